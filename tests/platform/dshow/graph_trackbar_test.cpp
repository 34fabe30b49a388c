// The seek bar follows the graph on its timer and seeks it when moved.
#include <gtest/gtest.h>

#include "platform/dshow/filtergraph.h"
#include "platform/dshow/trackbar.h"
#include "support/media.h"

using namespace dshow;
using testsupport::WaitUntil;

namespace {

constexpr int64_t kSecond = 10'000'000;

TEST(GraphTrackBar, FollowsPlaybackAndSeeksWhenMoved) {
  const QString clip = testsupport::TempClip("clip.avi", 3.0, true, true);
  ASSERT_FALSE(clip.isEmpty());

  TFilterGraph graph;
  TDSTrackBar bar;
  bar.SetTimerInterval(50);
  bar.SetFilterGraph(&graph);
  int ticks = 0;
  int64_t last_current = -1, last_stop = -1;
  bar.OnTimer = [&](int64_t current, int64_t stop) {
    ++ticks;
    last_current = current;
    last_stop = stop;
  };

  // No ticks reach the player while nothing is active.
  WaitUntil([] { return false; }, 200);
  EXPECT_EQ(ticks, 0);

  graph.RenderFile(clip);
  ASSERT_TRUE(graph.Play());
  ASSERT_TRUE(WaitUntil([&] { return bar.Position() > 300; }, 5000));
  EXPECT_NEAR(bar.maximum(), 3000, 200);
  EXPECT_NEAR(double(last_stop), double(graph.Duration()), 1.0);
  EXPECT_GT(last_current, 0);

  // A drag holds the bar where the user put it, and the release seeks.
  graph.Pause();
  bar.setSliderDown(true);
  bar.setValue(2500);
  WaitUntil([] { return false; }, 200);
  EXPECT_EQ(bar.Position(), 2500);
  EXPECT_LT(graph.CurrentPosition(), 2 * kSecond);
  bar.setSliderDown(false);
  EXPECT_NEAR(double(graph.CurrentPosition()), 2.5 * kSecond, 0.1 * kSecond);

  // Setting the position from code (the player's Stop) seeks too.
  bar.SetPosition(0);
  EXPECT_NEAR(double(graph.CurrentPosition()), 0.0, 0.1 * kSecond);
  const int before = ticks;
  ASSERT_TRUE(WaitUntil([&] { return ticks > before; }, 2000));
  EXPECT_LT(bar.Position(), 100);

  graph.SetActive(false);
  EXPECT_EQ(bar.maximum(), 0);
  const int after_release = ticks;
  WaitUntil([] { return false; }, 200);
  EXPECT_EQ(ticks, after_release);
}

}  // namespace
