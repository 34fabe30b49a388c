// The DVD bookmark file as the player reads it back. Odd first byte: the
// rest is a state that must read back the same once saved; otherwise the
// rest is the file, which may be refused, and what is read must save and
// read back the same.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "fuzz_support.h"
#include "platform/dshow/dvd_state.h"

using dshow::BookmarkResult;
using dshow::TDvdState;

namespace {

QString describe(const TDvdState& s) {
  return QString("title %1 chapter %2 seconds %3 domain %4 audio %5 sub %6 id %7")
      .arg(s.title)
      .arg(s.chapter)
      .arg(s.seconds)
      .arg(int(s.domain))
      .arg(s.audio)
      .arg(s.subpicture)
      .arg(QString::fromLatin1(s.disc_id.toHex()));
}

void check_round_trip(const QString& path, const TDvdState& state) {
  FUZZ_CHECK(dshow::SaveDvdState(path, state, nullptr), describe(state));
  TDvdState back;
  FUZZ_CHECK(dshow::LoadDvdState(path, &back) == BookmarkResult::Ok, describe(state));
  FUZZ_CHECK(back == state, describe(state) + " / " + describe(back));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                               ? QStringLiteral("/dev/shm/zolfuzz-XXXXXX")
                               : QDir::tempPath() + QStringLiteral("/zolfuzz-XXXXXX"));
  const QString path = dir.filePath(QStringLiteral("bookmark.bmk"));
  FuzzedDataProvider in(data, size);
  if (in.ConsumeBool()) {
    TDvdState state;
    const std::vector<uint8_t> id = in.ConsumeBytes<uint8_t>(16);
    state.disc_id = zolfuzz::Bytes(id.data(), id.size());
    state.disc_id.resize(16, '\0');
    state.title = in.ConsumeIntegralInRange(0, 0xFFFF);
    state.chapter = in.ConsumeIntegralInRange(0, 0xFFFF);
    state.seconds = in.ConsumeIntegralInRange(0, 0x7FFFFFFF);
    state.domain = dshow::DVD_DOMAIN(in.ConsumeIntegralInRange(1, 5));
    state.audio = in.ConsumeIntegralInRange(0, 254);
    state.subpicture = in.ConsumeIntegralInRange(-1, 254);
    check_round_trip(path, state);
    return 0;
  }
  {
    QFile f(path);
    FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const std::vector<uint8_t> rest = in.ConsumeRemainingBytes<uint8_t>();
    f.write(zolfuzz::Bytes(rest.data(), rest.size()));
  }
  TDvdState state;
  state.title = 77;
  const TDvdState untouched = state;
  const BookmarkResult result = dshow::LoadDvdState(path, &state);
  if (result != BookmarkResult::Ok) {
    FUZZ_CHECK(state == untouched, describe(state));
    return 0;
  }
  check_round_trip(path, state);
  return 0;
}
