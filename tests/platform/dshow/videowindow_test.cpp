// What the renderers paint: the picture placed by aspect mode and zoom on
// a black background, events, and the on-screen text hook.
#include "platform/dshow/videowindow.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include "platform/dshow/filtergraph.h"
#include "support/desktop.h"
#include "support/media.h"
#include "support/picture.h"

using namespace dshow;
using testsupport::kDecodedTolerance;
using testsupport::NearColour;
using testsupport::WaitUntil;

namespace {

// The SMPTE bars along the top: white, yellow, cyan, green, magenta, red, blue.
constexpr QRgb kWhite = qRgb(235, 235, 235), kYellow = qRgb(235, 235, 0), kCyan = qRgb(0, 235, 235),
               kBlack = qRgb(0, 0, 0);

class Renderer : public testing::Test {
 protected:
  void SetUp() override {
    clip = testsupport::TempClip("bars.avi", 1.0, true, false, 320, 240);
    ASSERT_FALSE(clip.isEmpty());
  }
  // Renders the clip into `window` and returns what the window shows.
  QImage show_clip(TVideoRenderer& window, const QSize& size) {
    window.resize(size);
    window.show();
    window.SetFilterGraph(&graph);
    graph.RenderFile(clip);
    EXPECT_TRUE(WaitUntil([&] { return !window.CurrentFrame().isNull(); }, 5000));
    WaitUntil([] { return false; }, 300);
    return testsupport::desktop::WindowShows(&window);
  }
  QString clip;
  TFilterGraph graph;
};

TEST_F(Renderer, AspectModesAndZoomPlaceThePicture) {
  struct Case {
    TRatioMode mode;
    int zoom;
    QSize window;
    QPoint at;
    QRgb expected;
  };
  // A 4:3 picture in a tall window: letter box leaves black above, crop
  // cuts the sides (the third band reaches the left edge), stretch keeps
  // every band. Zoom 50 shows the middle half: the second band at the edge.
  const Case cases[] = {
      {rmLetterBox, 0, {200, 400}, {100, 20}, kBlack},
      {rmLetterBox, 0, {200, 400}, {4, 160}, kWhite},
      {rmCrop, 0, {200, 400}, {4, 20}, kCyan},
      {rmStretched, 0, {200, 400}, {4, 20}, kWhite},
      {rmLetterBox, 50, {400, 300}, {4, 40}, kYellow},
      {rmLetterBox, 0, {400, 300}, {4, 40}, kWhite},
  };
  TDSVideoWindowEx2 window;
  EXPECT_EQ(window.AspectRatio(), rmLetterBox);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " zoom " << c.zoom << " at " << c.at.x()
                                    << "," << c.at.y());
    window.SetAspectRatio(c.mode);
    window.SetDigitalZoom(c.zoom);
    const QImage shown = show_clip(window, c.window);
    ASSERT_EQ(shown.size(), c.window);
    EXPECT_TRUE(NearColour(shown.pixel(c.at), c.expected, kDecodedTolerance))
        << std::hex << shown.pixel(c.at);
  }
  window.SetDigitalZoom(150);
  EXPECT_EQ(window.DigitalZoom(), 99);
  window.SetDigitalZoom(-3);
  EXPECT_EQ(window.DigitalZoom(), 0);
}

TEST_F(Renderer, PictureSmallerThanTheFrameShowsWholeAndAfterAResize) {
  TDSVideoWindowEx2 window;
  // Bars across the top in window columns, for a picture `width` wide.
  auto bars_shown = [&](const QImage& shown, int width) {
    const QRgb expected[] = {kWhite, kYellow, kCyan};
    for (int i = 0; i < 3; ++i) {
      const int x = (2 * i + 1) * width / 14;
      EXPECT_TRUE(NearColour(shown.pixel(x, 10), expected[i], kDecodedTolerance))
          << "bar " << i << " at " << x << ": " << std::hex << shown.pixel(x, 10);
    }
  };
  bars_shown(show_clip(window, {160, 120}), 160);
  EXPECT_EQ(window.CurrentFrame().size(), QSize(320, 240)) << "the copy is at the decoded size";
  EXPECT_TRUE(NearColour(window.CurrentFrame().pixel(300, 40), qRgb(0, 0, 235), kDecodedTolerance));
  // The frame made for the old size, drawn at the new one.
  ASSERT_TRUE(graph.Pause());
  WaitUntil([] { return false; }, 300);
  window.resize(280, 210);
  WaitUntil([] { return false; }, 300);
  bars_shown(testsupport::desktop::WindowShows(&window), 280);
}

TEST_F(Renderer, PlainWindowKeepsTheAspectAndDrawsTheOverlayText) {
  TVideoWindow window;
  QRect overlay_rect;
  window.OnPaintOverlay = [&](QPainter& painter, const QRect& video) {
    overlay_rect = video;
    painter.fillRect(QRect(video.topLeft(), QSize(10, 10)), Qt::green);
  };
  const QImage shown = show_clip(window, {400, 200});
  EXPECT_EQ(window.VideoRect(), QRect(66, 0, 267, 200));
  EXPECT_EQ(overlay_rect, window.VideoRect());
  EXPECT_TRUE(NearColour(shown.pixel(30, 100), kBlack, kDecodedTolerance));
  EXPECT_TRUE(NearColour(shown.pixel(72, 5), qRgb(0, 255, 0), kDecodedTolerance));
  EXPECT_TRUE(NearColour(shown.pixel(72, 50), kWhite, kDecodedTolerance));
}

TEST_F(Renderer, PaintedPictureOfOddHeightHasItsLastLine) {
  // 4:3 in 400x201: the picture is shrunk to 268x201, whose last line is
  // converted apart from the others. The bars' bottom row is noise past
  // two thirds of the width.
  TVideoWindow window;
  show_clip(window, {400, 201});
  // Frames come shrunk once the first was drawn at that size.
  ASSERT_TRUE(graph.Play());
  WaitUntil([] { return false; }, 400);
  ASSERT_TRUE(graph.Pause());
  WaitUntil([] { return false; }, 200);
  const QImage shown = testsupport::desktop::WindowShows(&window);
  const QRect picture = window.VideoRect();
  ASSERT_EQ(picture.height(), 201);
  for (int x = picture.left() + 4; x < picture.left() + picture.width() * 2 / 3; x += 12) {
    const int bottom = picture.bottom();
    EXPECT_TRUE(NearColour(shown.pixel(x, bottom), shown.pixel(x, bottom - 1), kDecodedTolerance))
        << "at " << x << ": " << std::hex << shown.pixel(x, bottom) << " under "
        << shown.pixel(x, bottom - 1);
  }
}

TEST_F(Renderer, WindowPointsMapToThePicturesOwnPixels) {
  struct Case {
    TRatioMode mode;
    int zoom;
    QPoint at;
    std::optional<QPoint> expected;
  };
  // The 320x240 picture in a 400x200 window.
  const Case cases[] = {
      {rmLetterBox, 0, {30, 100}, std::nullopt},  // the black band beside it
      {rmLetterBox, 0, {199, 100}, QPoint(159, 120)},
      {rmLetterBox, 0, {66, 0}, QPoint(0, 0)},
      {rmStretched, 0, {0, 199}, QPoint(0, 239)},
      {rmStretched, 0, {399, 0}, QPoint(319, 0)},
      {rmCrop, 0, {0, 0}, QPoint(0, 40)},  // 40 rows cut off the top and the bottom
      {rmStretched, 50, {0, 0}, QPoint(80, 60)},
  };
  TDSVideoWindowEx2 window;
  EXPECT_EQ(window.MapToVideo({10, 10}), std::nullopt);  // no picture yet
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " at " << c.at.x() << "," << c.at.y());
    window.SetAspectRatio(c.mode);
    window.SetDigitalZoom(c.zoom);
    show_clip(window, {400, 200});
    const std::optional<QPoint> mapped = window.MapToVideo(c.at);
    ASSERT_EQ(mapped.has_value(), c.expected.has_value());
    if (mapped) {
      EXPECT_NEAR(mapped->x(), c.expected->x(), 1);
      EXPECT_NEAR(mapped->y(), c.expected->y(), 1);
    }
  }
}

TEST_F(Renderer, BalanceSettingsReachThePicture) {
  TDSVideoWindowEx2 window;
  window.SetVideoBalance({.brightness = -1.0, .contrast = 1.0, .hue = 0.0, .saturation = 1.0});
  QImage shown = show_clip(window, {320, 240});
  EXPECT_TRUE(NearColour(shown.pixel(10, 40), kBlack, kDecodedTolerance))
      << std::hex << shown.pixel(10, 40);
  // Changed while the file is loaded: shows with the next frame (a seek).
  window.SetVideoBalance({});
  graph.SetCurrentPosition(0);
  ASSERT_TRUE(WaitUntil(
      [&] { return NearColour(window.CurrentFrame().pixel(10, 40), kWhite, kDecodedTolerance); },
      5000));
}

TEST(RendererEvents, ClicksReachTheHandlers) {
  TDSVideoWindowEx2 window;
  window.resize(100, 100);
  window.show();
  int double_clicks = 0;
  Qt::MouseButton pressed = Qt::NoButton;
  QPoint pressed_at;
  window.OnDblClick = [&] { ++double_clicks; };
  window.OnMouseDown = [&](Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
    pressed = button;
    pressed_at = {x, y};
  };
  QTest::mousePress(&window, Qt::RightButton, Qt::ShiftModifier, QPoint(30, 40));
  EXPECT_EQ(pressed, Qt::RightButton);
  EXPECT_EQ(pressed_at, QPoint(30, 40));
  QTest::mouseDClick(&window, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(double_clicks, 1);
  EXPECT_EQ(window.Color(), QColor(Qt::black));
  // Without a picture the window is its colour.
  WaitUntil([] { return false; }, 300);
  const QImage empty = testsupport::desktop::WindowShows(&window);
  EXPECT_TRUE(NearColour(empty.pixel(50, 50), kBlack, kDecodedTolerance));
}

}  // namespace
