// Playing real files through the graph: preroll, picture, end of stream,
// seeking, transport states and rate.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <cmath>

#include "platform/dshow/filtergraph.h"
#include "platform/dshow/videowindow.h"
#include "support/media.h"
#include "support/picture.h"

using namespace dshow;
using testsupport::kDecodedTolerance;
using testsupport::NearColour;
using testsupport::WaitUntil;

namespace {

constexpr int64_t kSecond = 10'000'000;  // 100-ns units

class GraphPlayback : public testing::Test {
 protected:
  void SetUp() override {
    clip = testsupport::TempClip("bars.avi", 3.0, true, true);
    ASSERT_FALSE(clip.isEmpty());
  }
  QString clip;
};

TEST_F(GraphPlayback, PlaysToTheEndWithPictureAndCompletesOnTheGuiThread) {
  TFilterGraph graph;
  TDSVideoWindowEx2 window;
  window.resize(320, 240);
  window.show();
  window.SetFilterGraph(&graph);

  int completions = 0;
  bool on_gui_thread = false;
  graph.OnGraphComplete = [&] {
    ++completions;
    on_gui_thread = QThread::currentThread() == QCoreApplication::instance()->thread();
  };

  graph.RenderFile(clip);
  EXPECT_TRUE(graph.Active());
  EXPECT_EQ(graph.State(), GraphState::Paused);
  EXPECT_EQ(graph.VideoStreamCount(), 1);
  EXPECT_EQ(graph.AudioStreamCount(), 1);
  EXPECT_NEAR(double(graph.Duration()), 3.0 * kSecond, 0.2 * kSecond);
  EXPECT_TRUE(graph.CanSeek());

  // The prerolled picture is there before playing: SMPTE bars, white
  // on the left, red in the sixth band.
  ASSERT_TRUE(WaitUntil([&] { return !window.CurrentFrame().isNull(); }, 5000));
  const QImage first = window.CurrentFrame();
  EXPECT_EQ(first.size(), QSize(320, 240));
  EXPECT_TRUE(NearColour(first.pixel(10, 40), qRgb(235, 235, 235), kDecodedTolerance))
      << std::hex << first.pixel(10, 40);
  EXPECT_TRUE(NearColour(first.pixel(320 * 11 / 14, 40), qRgb(235, 0, 0), kDecodedTolerance))
      << std::hex << first.pixel(320 * 11 / 14, 40);

  ASSERT_TRUE(graph.Play());
  EXPECT_EQ(graph.State(), GraphState::Running);
  ASSERT_TRUE(WaitUntil([&] { return completions > 0; }, 15000));
  EXPECT_TRUE(on_gui_thread);
  EXPECT_EQ(completions, 1);
  EXPECT_GT(window.FramesReceived(), 30);  // 75 frames in the clip
  EXPECT_GT(window.FramesPainted(), 1);
  EXPECT_GT(graph.CurrentPosition(), 2 * kSecond);
}

TEST_F(GraphPlayback, SeekingPauseAndStopKeepThePositionAndTheRate) {
  TFilterGraph graph;  // no renderer: video goes to a null sink
  graph.RenderFile(clip);

  ASSERT_TRUE(graph.SetCurrentPosition(kSecond * 3 / 2));
  EXPECT_NEAR(double(graph.CurrentPosition()), 1.5 * kSecond, 0.1 * kSecond);

  ASSERT_TRUE(graph.Play());
  ASSERT_TRUE(graph.SetRate(2.0));
  EXPECT_DOUBLE_EQ(graph.Rate(), 2.0);

  ASSERT_TRUE(graph.Pause());
  EXPECT_EQ(graph.State(), GraphState::Paused);
  const int64_t paused_at = graph.CurrentPosition();
  EXPECT_GE(paused_at, kSecond * 3 / 2);

  ASSERT_TRUE(graph.Stop());
  EXPECT_EQ(graph.State(), GraphState::Stopped);
  EXPECT_NEAR(double(graph.CurrentPosition()), double(paused_at), 0.05 * kSecond);
  EXPECT_DOUBLE_EQ(graph.Rate(), 2.0);

  ASSERT_TRUE(graph.SetCurrentPosition(kSecond / 2));
  EXPECT_NEAR(double(graph.CurrentPosition()), 0.5 * kSecond, 0.1 * kSecond);
  EXPECT_DOUBLE_EQ(graph.Rate(), 2.0);

  // Rates the platform refuses leave the rate alone.
  EXPECT_FALSE(graph.SetRate(0.0));
  EXPECT_FALSE(graph.SetRate(-1.0));
  EXPECT_DOUBLE_EQ(graph.Rate(), 2.0);

  bool complete = false;
  graph.OnGraphComplete = [&] { complete = true; };
  ASSERT_TRUE(graph.Play());
  EXPECT_DOUBLE_EQ(graph.Rate(), 2.0);
  EXPECT_TRUE(WaitUntil([&] { return complete; }, 15000));

  // A new file starts at the normal rate.
  graph.RenderFile(clip);
  EXPECT_DOUBLE_EQ(graph.Rate(), 1.0);
  EXPECT_EQ(graph.CurrentPosition(), 0);
}

TEST_F(GraphPlayback, ClearAndReleaseDropTheFileAndItsEvents) {
  TFilterGraph graph;
  int completions = 0;
  graph.OnGraphComplete = [&] { ++completions; };
  graph.RenderFile(clip);
  ASSERT_TRUE(graph.SetCurrentPosition(graph.Duration() - kSecond / 10));
  ASSERT_TRUE(graph.Play());
  graph.ClearGraph();
  EXPECT_TRUE(graph.Active());
  EXPECT_EQ(graph.StreamCount(), 0);
  EXPECT_EQ(graph.Duration(), 0);
  EXPECT_FALSE(graph.Play());
  EXPECT_FALSE(graph.CanSeek());

  graph.SetActive(false);
  EXPECT_FALSE(graph.Active());
  graph.SetActive(true);
  EXPECT_TRUE(graph.Active());
  EXPECT_EQ(graph.State(), GraphState::Stopped);

  // The cleared file never reports its end.
  WaitUntil([] { return false; }, 500);
  EXPECT_EQ(completions, 0);
}

TEST(GraphVolume, SliderPositionsMapToDecibelsAndGain) {
  struct Case {
    int position;
    double decibels;
    double gain;
  };
  constexpr Case cases[] = {
      {10000, 0.0, 1.0},  {5000, -50.0, 0.0031623}, {9000, -10.0, 0.3162278},
      {8000, -20.0, 0.1}, {1, -99.99, 1.00115e-5},  {0, -100.0, 0.0},
      {-5, -100.0, 0.0},  {20000, 0.0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_NEAR(VolumeToDecibels(c.position), c.decibels, 1e-9);
    EXPECT_NEAR(VolumeToGain(c.position), c.gain, c.gain * 1e-4 + 1e-12);
  }
  EXPECT_EQ(VolumeToGain(0), 0.0);  // silence, not merely -100 dB

  TFilterGraph graph;
  graph.SetVolume(20000);
  EXPECT_EQ(graph.Volume(), 10000);
  graph.SetVolume(-1);
  EXPECT_EQ(graph.Volume(), 0);
}

}  // namespace
