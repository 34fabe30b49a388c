// Mending the AVI file a recording leaves when the disk fills up: a file
// cut off in the middle of its data plays after it, and what is not such a
// file is left alone.
#include "platform/dshow/avi_repair.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include "support/folders.h"
#include "support/probe.h"

using namespace testsupport;

namespace {

// A live recording of picture and MP2 sound, killed while it writes: the
// sizes and lengths of its header are the placeholders of an unfinished file.
QString unfinished_recording() {
  const QString file = QDir(TempDir()).filePath("cut.avi");
  QProcess p;
  p.start("gst-launch-1.0", {"-q",
                             "videotestsrc",
                             "is-live=true",
                             "!",
                             "video/x-raw,width=160,height=120,framerate=25/1",
                             "!",
                             "avenc_mjpeg",
                             "!",
                             "queue",
                             "!",
                             "avimux",
                             "name=m",
                             "!",
                             "filesink",
                             "location=" + file,
                             "audiotestsrc",
                             "is-live=true",
                             "!",
                             "audioconvert",
                             "!",
                             "avenc_mp2",
                             "!",
                             "queue",
                             "!",
                             "m."});
  if (!p.waitForStarted(5000)) return {};
  for (int i = 0; i < 100 && QFile(file).size() < 200'000; ++i) QThread::msleep(50);
  p.kill();
  p.waitForFinished(5000);
  return file;
}

TEST(AviRepair, AFileCutOffInItsDataPlaysWithBothStreams) {
  const QString file = unfinished_recording();
  ASSERT_GT(QFile(file).size(), 100'000);
  // Cut in the middle of a chunk, as a full disk does.
  ASSERT_TRUE(QFile::resize(file, QFile(file).size() - 7));
  EXPECT_FALSE(Discover(file).second);  // the sound stream is not seen yet

  ASSERT_TRUE(dshow::RepairUnfinishedAvi(file));
  const auto [seconds, both] = Discover(file);
  EXPECT_GT(seconds, 0.5);
  EXPECT_TRUE(both);
  const Decoded decoded = FfmpegDecode(file);
  ASSERT_TRUE(decoded.finished);
  EXPECT_EQ(decoded.exit_code, 0) << decoded.errors;
  EXPECT_EQ(decoded.errors, "");
}

TEST(AviRepair, WhatIsNotAnUnfinishedAviIsLeftAlone) {
  const QByteArray riff_only = QByteArray("RIFF\x04\0\0\0AVI ", 12);
  const QByteArray no_movi = QByteArray("RIFF\x10\0\0\0AVI LIST\x04\0\0\0hdrl", 24);
  const struct {
    const char* what;
    QByteArray bytes;
  } cases[] = {{"empty", {}},
               {"text", "not a recording at all"},
               {"a wave file", QByteArray("RIFF\x04\0\0\0WAVE", 12)},
               {"a header only", riff_only},
               {"no data list", no_movi}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString file = QDir(TempDir()).filePath("other.avi");
    WriteFile(file, c.bytes);
    EXPECT_FALSE(dshow::RepairUnfinishedAvi(file));
    EXPECT_EQ(ReadFile(file), c.bytes);
  }
  EXPECT_FALSE(dshow::RepairUnfinishedAvi(QDir(TempDir()).filePath("missing.avi")));
}

}  // namespace
