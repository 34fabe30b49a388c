// Files the graph cannot render raise the platform's error text; the graph
// stays usable. Sound-only files render without a picture.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "platform/dshow/filtergraph.h"
#include "platform/dshow/videowindow.h"
#include "support/media.h"

using namespace dshow;
using testsupport::WaitUntil;

namespace {

TEST(GraphErrors, UnplayableInputRaisesTheErrorTextAndLeavesTheGraphUsable) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The helper returns the path it wrote; an empty one means the file could not be made.
  const QString garbage = testsupport::MakeGarbage(dir.filePath("noise.avi"));
  ASSERT_FALSE(garbage.isEmpty());
  QFile empty(dir.filePath("empty.mpg"));
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  // Leaves a file of zero bytes, closed before the graph reads it.
  empty.close();
  const QString truncated = dir.filePath("cut.avi");
  {
    const QString whole = testsupport::MakeClip(dir.filePath("whole.avi"), 1.0, true, true);
    ASSERT_FALSE(whole.isEmpty());
    // Both files close at the end of this block, so the 300 bytes are on disk before RenderFile
    // opens the cut file.
    QFile in(whole), out(truncated);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
    out.write(in.read(300));  // the RIFF header and part of the stream list only
  }

  struct Case {
    QString path;
    HRESULT code;
  };
  // Noise and an empty file share one code, while a missing file and a missing folder are told
  // apart. A folder that exists is a third kind of failure.
  const Case cases[] = {
      {garbage, VFW_E_UNSUPPORTED_STREAM},
      {empty.fileName(), VFW_E_UNSUPPORTED_STREAM},
      {dir.filePath("missing.avi"), HR_FILE_NOT_FOUND},
      {dir.filePath("no-such-dir/missing.avi"), HR_PATH_NOT_FOUND},
      {dir.path(), VFW_E_CANNOT_RENDER},
      {"", HR_FILE_NOT_FOUND},
  };
  // A capital first, then a full stop and the code as eight upper-case hex digits, as in "Cannot
  // find the file specified. ($80070002)."
  const QRegularExpression form(R"(^[A-Z].*\. \(\$[0-9A-F]{8}\)\.$)");

  TFilterGraph graph;
  TDSVideoWindowEx2 window;
  window.SetFilterGraph(&graph);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    try {
      graph.RenderFile(c.path);
      // Records the failure without leaving the loop, so the state checks below still run for this
      // path.
      ADD_FAILURE() << "rendered";
    } catch (const EDirectShowError& e) {
      EXPECT_EQ(e.Code(), c.code) << std::hex << e.Code() << " " << e.what();
      EXPECT_TRUE(form.match(e.Text()).hasMatch()) << e.what();
      // Taken as unsigned 32 bits, a code with its top bit set gives exactly eight digits:
      // VFW_E_CANNOT_RENDER ends the text with "($80040218).".
      EXPECT_TRUE(e.Text().endsWith(
          QStringLiteral("($%1).").arg(QString::number(uint32_t(c.code), 16).toUpper())))
          << e.what();
    }
    // A failed render leaves the graph active but without streams, so Play refuses. The next case
    // uses the same graph, so anything left behind would show there.
    EXPECT_TRUE(graph.Active());
    EXPECT_EQ(graph.StreamCount(), 0);
    EXPECT_FALSE(graph.Play());
  }

  // A cut file is refused in one of the platform's ways, never a crash.
  try {
    // Rendering without an exception passes as well; only the form of an EDirectShowError is
    // checked, not which code it carries.
    graph.RenderFile(truncated);
  } catch (const EDirectShowError& e) {
    EXPECT_TRUE(form.match(e.Text()).hasMatch()) << e.what();
  }

  // The same graph still renders a good file afterwards.
  const QString good = testsupport::MakeClip(dir.filePath("good.avi"), 1.0, true, false);
  ASSERT_FALSE(good.isEmpty());
  graph.RenderFile(good);
  EXPECT_EQ(graph.VideoStreamCount(), 1);
  EXPECT_EQ(graph.AudioStreamCount(), 0);
  // The window was attached before the failures and still gets the picture, so failed renders do
  // not detach it.
  EXPECT_TRUE(WaitUntil([&] { return !window.CurrentFrame().isNull(); }, 5000));
}

TEST(GraphErrors, ErrorTextsCarryTheCodeInTheirLastWords) {
  // With a code alone the text is looked up; with a message the code is appended to it. A code
  // without a known text gives a plain sentence with no number.
  EXPECT_EQ(EDirectShowError(HR_FILE_NOT_FOUND).Text(),
            "Cannot find the file specified. ($80070002).");
  EXPECT_EQ(EDirectShowError("Something failed.", VFW_E_CANNOT_RENDER).Text(),
            "Something failed. ($80040218).");
  EXPECT_EQ(ErrorText(0x12345), "Unknown error.");
}

TEST(GraphSoundOnly, AudioFileHasNoVideoStreamAndPlaysToItsEnd) {
  QTemporaryDir dir;
  for (const char* name : {"tone.wav", "tone.mp3"}) {
    SCOPED_TRACE(name);
    const QString file = testsupport::MakeAudioOnly(dir.filePath(name), 1.0);
    ASSERT_FALSE(file.isEmpty());
    TFilterGraph graph;
    TVideoWindow window;
    window.SetFilterGraph(&graph);
    bool complete = false;
    // Set before rendering and playing, so the end of a short file cannot be missed.
    graph.OnGraphComplete = [&] { complete = true; };
    graph.RenderFile(file);
    EXPECT_EQ(graph.VideoStreamCount(), 0);
    EXPECT_EQ(graph.AudioStreamCount(), 1);
    EXPECT_EQ(graph.StreamCount(), 1);
    // Duration counts 100-ns units, so one second is 1.0e7. The margin of 0.15 s leaves room for
    // the padding an mp3 encoder adds.
    EXPECT_NEAR(double(graph.Duration()), 1.0e7, 0.15e7);
    ASSERT_TRUE(graph.Play());
    EXPECT_TRUE(WaitUntil([&] { return complete; }, 10000));
    EXPECT_TRUE(window.CurrentFrame().isNull());
  }
}

}  // namespace
