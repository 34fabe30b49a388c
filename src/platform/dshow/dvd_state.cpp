/*
 * Saves a DVD position as one fixed-size record inside an OLE compound file and reads it back.
 * Saving flattens the state to bytes, writes them to a temporary file through libgsf and renames
 * that over the target. Loading goes the other way and checks identity, layout and length before
 * it decodes a field. The encoder's order of fields and the loader's offsets must change together.
 */
#include "platform/dshow/dvd_state.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <QFile>
#include <QFileInfo>
#include <array>
#include <cstdio>

#include "platform/dshow/gst_ptr.h"

namespace dshow {
namespace {

constexpr std::array<uint8_t, 16> kClassId = {0xDB, 0x0D, 0xED, 0xF5, 0x5A, 0x2A, 0xFC, 0x4D,
                                              0xBF, 0x05, 0x96, 0xB3, 0xC3, 0x9F, 0xF6, 0x71};
constexpr uint32_t kLayout = 1;

template <class T>
using GsfPtr = GObjectPtr<T>;

// Low byte first whatever the host's order: 300 in 2 bytes becomes 2C 01. Higher bits are dropped.
void put(QByteArray& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.append(char((v >> (8 * i)) & 0xFF));
}

// The caller must have checked that `at + bytes` lies within `in`. The cast through uint8_t keeps
// a byte such as 0xFF from being sign-extended over the higher bytes.
uint32_t get(const QByteArray& in, int at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint32_t(uint8_t(in[at + i])) << (8 * i);
  return v;
}

QByteArray encode(const TDvdState& state) {
  QByteArray out(reinterpret_cast<const char*>(kClassId.data()), 16);
  put(out, kLayout, 4);
  // Cut or zero-padded to exactly 16 bytes, so the fields after it stay at fixed offsets.
  QByteArray id = state.disc_id.left(16);
  id.resize(16, '\0');
  out.append(id);
  put(out, uint32_t(state.title), 2);
  put(out, uint32_t(state.chapter), 2);
  put(out, uint32_t(state.seconds), 4);
  put(out, uint32_t(state.domain), 1);
  put(out, uint32_t(state.audio), 1);
  // 255 stands for no subpicture (-1), so a real stream number must stay below it.
  put(out, state.subpicture < 0 ? 255u : uint32_t(state.subpicture), 1);
  // Fills the record to 16+4+16+2+2+4+1+1+1+1 = 48 bytes.
  put(out, 0, 1);
  return out;
}

void init_gsf() {
  static const bool done = [] {
    gsf_init();
    return true;
  }();
  (void)done;
}

}  // namespace

bool SaveDvdState(const QString& path, const TDvdState& state, QString* error) {
  init_gsf();
  const QFileInfo info(path);
  // In the target's own folder, so the rename stays on one file system and replaces the old
  // bookmark in one step.
  const QString temp = info.absolutePath() + "/." + info.fileName() + ".part";
  const QByteArray data = encode(state);
  GError* raw = nullptr;
  bool ok = false;
  {
    GsfPtr<GsfOutput> file(gsf_output_stdio_new(QFile::encodeName(temp).constData(), &raw));
    GErrorPtr err(raw);
    if (!file) {
      if (error) *error = err ? QString::fromUtf8(err->message) : QString("cannot be created");
      return false;
    }
    GsfPtr<GsfOutfile> storage(gsf_outfile_msole_new(file.get()));
    GsfPtr<GsfOutput> stream(gsf_outfile_new_child(storage.get(), kBookmarkStream, FALSE));
    ok = stream &&
         gsf_output_write(stream.get(), data.size(), reinterpret_cast<const guint8*>(data.data()));
    // Each close comes before `&& ok`, so it runs even after an earlier failure; children close
    // before their container.
    ok = stream && gsf_output_close(stream.get()) && ok;
    ok = gsf_output_close(GSF_OUTPUT(storage.get())) && ok;
    ok = (gsf_output_is_closed(file.get()) || gsf_output_close(file.get())) && ok;
  }
  if (ok)
    ok = std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) == 0;
  if (!ok) {
    QFile::remove(temp);
    if (error) *error = "cannot be written";
  }
  return ok;
}

BookmarkResult LoadDvdState(const QString& path, TDvdState* state) {
  init_gsf();
  if (!QFileInfo(path).isFile()) return BookmarkResult::Missing;
  GError* raw = nullptr;
  GsfPtr<GsfInput> file(gsf_input_stdio_new(QFile::encodeName(path).constData(), &raw));
  GErrorPtr err(raw);
  if (!file) return BookmarkResult::Unreadable;
  // GLib wants an empty error pointer for each call; `err` already owns the first error.
  raw = nullptr;
  GsfPtr<GsfInfile> storage(gsf_infile_msole_new(file.get(), &raw));
  GErrorPtr storage_err(raw);
  if (!storage) return BookmarkResult::Unreadable;
  GsfPtr<GsfInput> stream(gsf_infile_child_by_name(storage.get(), kBookmarkStream));
  if (!stream) return BookmarkResult::OtherLayout;
  const gsf_off_t size = gsf_input_size(stream.get());
  if (size < 20) return size < 16 ? BookmarkResult::Unreadable : BookmarkResult::OtherLayout;
  QByteArray data(int(std::min<gsf_off_t>(size, 4096)), '\0');
  if (!gsf_input_read(stream.get(), data.size(), reinterpret_cast<guint8*>(data.data())))
    return BookmarkResult::Unreadable;
  // Tested before the exact length, so a record of another layout and size is reported as
  // OtherLayout, not Unreadable.
  if (data.left(16) != QByteArray(reinterpret_cast<const char*>(kClassId.data()), 16) ||
      get(data, 16, 4) != kLayout)
    return BookmarkResult::OtherLayout;
  if (data.size() != kDvdStateSize) return BookmarkResult::Unreadable;
  // Filled locally, so the caller's state is untouched unless the result is Ok.
  TDvdState read;
  read.disc_id = data.mid(20, 16);
  read.title = int(get(data, 36, 2));
  read.chapter = int(get(data, 38, 2));
  read.seconds = int(get(data, 40, 4));
  const uint32_t domain = get(data, 44, 1);
  if (domain < DVD_DOMAIN_FirstPlay || domain > DVD_DOMAIN_Stop) return BookmarkResult::OtherLayout;
  read.domain = DVD_DOMAIN(domain);
  read.audio = int(get(data, 45, 1));
  const uint32_t sub = get(data, 46, 1);
  read.subpicture = sub == 255 ? -1 : int(sub);
  *state = read;
  return BookmarkResult::Ok;
}

}  // namespace dshow
