// A file named on the real program's command line: it is opened while the
// windows are still being made, and plays through with its pictures painted
// in whichever window the stored settings choose.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include "app/settings_table.h"
#include "platform/registry/store.h"
#include "platform/registry/tregistry.h"
#include "support/folders.h"
#include "support/media.h"
#include "support/player.h"
#include "support/registry.h"

using namespace testsupport;

namespace {

// What the program's playback report says about one run: first frame, frames
// painted, and whether the end of the stream was reached.
struct Report {
  bool first_frame = false;
  int painted = -1;
  bool done = false;
};

Report play_from_command_line(const QString& clip, const QStringList& options = {}) {
  const QString report = TempDir() + "report.txt";
  QFile::remove(report);
  QProcess player;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ZOL_BENCH_REPORT", report);
  player.setProcessEnvironment(env);
  player.setProcessChannelMode(QProcess::ForwardedChannels);
  player.start(ZOL_PLAYER_BINARY, options + QStringList{clip});
  // A bound, not a timing: the program quits at the end of the file.
  if (!player.waitForFinished(90000)) {
    player.kill();
    player.waitForFinished(5000);
  }
  Report r;
  for (const QByteArray& line : ReadFile(report).split('\n')) {
    if (line.startsWith("first_frame_ms ")) r.first_frame = true;
    if (line.startsWith("frames_painted ")) r.painted = line.mid(15).toInt();
    if (line.trimmed() == "done") r.done = true;
  }
  return r;
}

}  // namespace

TEST(StartFile, PlaysThroughWithItsPicturesInEitherWindow) {
  if (qgetenv("QT_QPA_PLATFORM") != "xcb") GTEST_SKIP() << "needs the X display of the suite";
  const QString clip = TempClip("start.avi", 2.0, true, true);
  ASSERT_FALSE(clip.isEmpty());
  const struct {
    const char* window;
    bool vmr9;  // stored "VMR9" renderer: the early sink is not this window's
  } cases[] = {{"overlay", false}, {"VMR9", true}};
  for (const auto& c : cases) {
    FreshRegistry();
    {
      Player first;
      first->Exit1Click(nullptr);  // a complete settings key
    }
    registry::ResetRegistryStore();
    {
      registry::TRegistry reg;
      ASSERT_TRUE(reg.OpenKey(QString("\\") + settings::kSettingsKey, true));
      reg.WriteBool("VALUE19", c.vmr9);
    }
    registry::FlushRegistry();
    const Report r = play_from_command_line(clip);
    EXPECT_TRUE(r.first_frame) << c.window << ": no picture painted";
    // 50 frames in the clip; a loaded machine may drop a few.
    EXPECT_GE(r.painted, 40) << c.window;
    EXPECT_TRUE(r.done) << c.window << ": the end of the file was not reached";
  }
}

// GStreamer's own options come off the command line before the file is read
// from it.
TEST(StartFile, GStreamerOptionBeforeTheFileIsTakenOff) {
  if (qgetenv("QT_QPA_PLATFORM") != "xcb") GTEST_SKIP() << "needs the X display of the suite";
  const QString clip = TempClip("start-option.avi", 1.0, true, true);
  ASSERT_FALSE(clip.isEmpty());
  FreshRegistry();
  const Report r = play_from_command_line(clip, {"--gst-debug-no-color"});
  EXPECT_TRUE(r.first_frame);
  EXPECT_TRUE(r.done);
}
