/*
 * Checks that rectangles set by a test replace the real screens until they are cleared.
 */
#include "platform/win/monitors.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

namespace {

TEST(Monitors, TestOverrideStandsInForTheScreens) {
  win::SetMonitorsForTesting({QRect(0, 0, 1280, 1024)});
  EXPECT_EQ(win::MonitorCount(), 1);
  EXPECT_EQ(win::MonitorRect(0), QRect(0, 0, 1280, 1024));
  EXPECT_TRUE(win::MonitorRect(1).isNull());

  win::SetMonitorsForTesting({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)});
  EXPECT_EQ(win::MonitorCount(), 2);
  EXPECT_EQ(win::MonitorRect(1), QRect(1920, 0, 1280, 1024));
  // An index on either side of the range gives a null rectangle.
  EXPECT_TRUE(win::MonitorRect(-1).isNull());

  win::ClearMonitorsForTesting();
  ASSERT_EQ(win::MonitorCount(), QGuiApplication::screens().size());
  // Without a primary screen there is no geometry to compare.
  if (QGuiApplication::primaryScreen()) {
    EXPECT_EQ(win::MonitorRect(0), QGuiApplication::primaryScreen()->geometry());
  }
}

}  // namespace
