// Auto-resume entries under a stored count far beyond the entries there are:
// the question and the exit's save look at the entries that exist.
#include <gtest/gtest.h>

#include <QRadioButton>
#include <QTimer>
#include <limits>

#include "app/minireg.h"
#include "app/settings_table.h"
#include "platform/dshow/filtergraph.h"
#include "playback/auto_resume_form.h"
#include "support/media.h"
#include "support/player.h"

using namespace testsupport;
using registry::HKEY_CURRENT_USER;

namespace {

constexpr int kHuge = std::numeric_limits<int>::max();  // "VALUE16"=dword:7fffffff
constexpr int64_t kSecond = 10'000'000;

void put(const QString& key, const QString& name, const QString& text) {
  PutRegString(HKEY_CURRENT_USER, key + name, text);
}

QString fetch(const QString& key, const QString& name) {
  QString text;
  FetchRegString(HKEY_CURRENT_USER, key + name, text);
  return text;
}

int stored_count() {
  std::vector<uint8_t> data;
  registry::DWORD size = 0;
  if (!FetchRegValue(HKEY_CURRENT_USER, QString(settings::kSettingsKey) + "\\VALUE16",
                     registry::REG_DWORD, data, size) ||
      size != 4)
    return -1;
  return int(data[0] | data[1] << 8 | data[2] << 16 | uint32_t(data[3]) << 24);
}

class ResumeEntries : public testing::Test {
 protected:
  void SetUp() override {
    const QString names = settings::kResumeNames, positions = settings::kResumePositions;
    put(names, "1", "/x/a.avi");
    put(positions, "1", "10000000");
    put(names, "3", "/y/c.avi");
    put(positions, "3", "30000000");
    // Not the name of an entry: entries are addressed as "3".
    put(names, "03", "/z/other.avi");
    put(positions, "03", "40000000");
    PutRegDword(HKEY_CURRENT_USER, QString(settings::kSettingsKey) + "\\VALUE16", kHuge);
  }
  const QString names = settings::kResumeNames, positions = settings::kResumePositions;
};

TEST_F(ResumeEntries, TheExitSaveUnderAHugeCount) {
  const int64_t twelve_minutes = 720 * kSecond, forty = 2400 * kSecond;
  const struct {
    const char* file;
    int count;
    int written;  // the entry written, 0 for none
  } cases[] = {
      {"/e/c.avi", kHuge, 3},
      {"/e/other.avi", kHuge, 0},  // no number left for a new entry
      {"/e/new.avi", kHuge, 0},
      {"/e/c.avi", 2, 3},  // entry 3 lies beyond a count of 2: a new entry 3
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << " among " << c.count);
    const int count_before = stored_count();
    EXPECT_EQ(settings::StoreResumePosition(c.file, c.count, twelve_minutes, forty), c.written);
    if (c.written > 0) {
      EXPECT_EQ(fetch(positions, QString::number(c.written)), "7200000000");
    }
    EXPECT_EQ(stored_count(), c.written > c.count ? c.written : count_before);
  }
  EXPECT_EQ(fetch(names, "3"), "/e/c.avi");
  EXPECT_EQ(fetch(positions, "03"), "40000000");
  EXPECT_EQ(fetch(names, "2"), "");
}

TEST_F(ResumeEntries, TheQuestionUnderAHugeCount) {
  const QString clip = TempClip("c.avi", 4.0, true, true, 160, 120);
  const QString other = TempClip("other.avi", 4.0, true, true, 160, 120);
  Player player;
  player->ResumeCount = kHuge;
  // Every showing is answered "Start playback from the beginning": the
  // look-up goes on past the entry, to the end of the entries there are.
  int shown = 0;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (!Form10->isVisible()) return;
    ++shown;
    Form10->RadioButton2->setChecked(true);
    Form10->Button1->Click();
  });
  answer.start(20);
  for (const QString& file : {clip, other}) {
    SCOPED_TRACE(qPrintable(file));
    player.OpenFiles({file});
    EXPECT_EQ(player->CurrentFile, file);
    EXPECT_EQ(player->FilterGraph1->State(), dshow::GraphState::Running);
  }
  EXPECT_EQ(shown, 1);  // c.avi only: "03" is no entry
}

}  // namespace
