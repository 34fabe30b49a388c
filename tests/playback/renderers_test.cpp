// The two video windows through the main window: aspect modes on clips of
// three shapes, renderer switching, full screen on a monitor, desktop
// playback, the hidden cursor and the held-off screen saver.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include "platform/dshow/filtergraph.h"
#include "platform/dshow/videowindow.h"
#include "platform/win/monitors.h"
#include "platform/win/screensaver.h"
#include "platform/win/tray_icon.h"
#include "support/desktop.h"
#include "support/media.h"
#include "support/player.h"

using namespace testsupport;

namespace {

// A white picture inside a red frame 1/16 of its height thick, so a cut
// edge shows: the frame is gone there.
QString framed_clip(const char* name, const char* size, const QStringList& codec) {
  const QString frame = "drawbox=x=0:y=0:w=iw:h=ih:color=red:t=ih/16";
  return TempFfmpegFile(
      name, QStringList{"-f", "lavfi", "-i", QString("color=white:s=%1:r=25:d=6").arg(size), "-vf",
                        frame} +
                codec);
}

bool lit(QRgb p) { return qRed(p) > 100 || qGreen(p) > 100 || qBlue(p) > 100; }
bool red(QRgb p) { return qRed(p) > 150 && qGreen(p) < 90 && qBlue(p) < 90; }

// What the window shows, as the X server holds it: windows of other tests
// on the same display cannot cover it as on the screen.
QImage screenshot(QWidget* window) { return testsupport::desktop::WindowShows(window); }

// Where a video window shows on the desktop: its whole top-level window.
QRect shown_at(QWidget* video) { return video->window()->geometry(); }

// The picture's extent along the middle row and the middle column.
QRect picture_edges(const QImage& shot) {
  const int row = shot.height() / 2, column = shot.width() / 2;
  int left = -1, right = -1, top = -1, bottom = -1;
  for (int x = 0; x < shot.width(); ++x)
    if (lit(shot.pixel(x, row))) {
      if (left < 0) left = x;
      right = x;
    }
  for (int y = 0; y < shot.height(); ++y)
    if (lit(shot.pixel(column, y))) {
      if (top < 0) top = y;
      bottom = y;
    }
  if (left < 0 || top < 0) return {};
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

class Renderers : public testing::Test {
 protected:
  // Plays `clip` in the main window and waits for its picture on screen.
  void play(Player& player, const QString& clip) {
    ASSERT_FALSE(clip.isEmpty());
    player->resize(900, 700);
    player->show();
    player.OpenFiles({clip});
    ASSERT_TRUE(player.WaitPlaying());
    ASSERT_TRUE(player.WaitFrames(3));
  }
  bool wait_for_picture(QWidget* window, const std::function<bool(const QImage&)>& good) {
    return WaitUntil([&] { return good(screenshot(window)); }, 5000);
  }
};

TEST_F(Renderers, AspectModesGiveThePictureItsShape) {
  struct Clip {
    const char* name;
    const char* size;
    QStringList codec;
    double display_aspect;
  };
  const Clip clips[] = {
      {"wide.mp4", "1920x1080", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}, 16.0 / 9},
      {"portrait.mp4", "360x640", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}, 360.0 / 640},
      {"anamorphic.mpg",
       "720x576",
       {"-c:v", "mpeg2video", "-aspect", "16:9", "-b:v", "2M"},
       16.0 / 9},
  };
  for (const Clip& c : clips) {
    SCOPED_TRACE(c.name);
    Player player;
    play(player, framed_clip(c.name, c.size, c.codec));
    QWidget* window = player->DSVideoWindowEx1;
    const int w = window->width(), h = window->height();
    ASSERT_GT(w, 100);
    ASSERT_GT(h, 100);

    // Letter box: the whole picture with its own shape, centred, its frame on every side.
    player.Select(player->LetterBox1);
    const QSize fitted =
        QSizeF(c.display_aspect * 1000, 1000).scaled(QSizeF(w, h), Qt::KeepAspectRatio).toSize();
    const QRect expected((w - fitted.width()) / 2, (h - fitted.height()) / 2, fitted.width(),
                         fitted.height());
    QRect edges;
    EXPECT_TRUE(wait_for_picture(window,
                                 [&](const QImage& shot) {
                                   edges = picture_edges(shot);
                                   return std::abs(edges.left() - expected.left()) <= 3 &&
                                          std::abs(edges.right() - expected.right()) <= 3 &&
                                          std::abs(edges.top() - expected.top()) <= 3 &&
                                          std::abs(edges.bottom() - expected.bottom()) <= 3;
                                 }))
        << "edges " << edges.x() << "," << edges.y() << " " << edges.width() << "x"
        << edges.height() << " expected " << expected.x() << "," << expected.y() << " "
        << expected.width() << "x" << expected.height();
    QImage shot = screenshot(window);
    EXPECT_TRUE(red(shot.pixel(edges.left() + 2, h / 2)));
    EXPECT_TRUE(red(shot.pixel(w / 2, edges.top() + 2)));

    // Stretched: the whole window, the frame on every side.
    player.Select(player->Stretched1);
    EXPECT_TRUE(wait_for_picture(window, [&](const QImage& s) {
      return picture_edges(s) == QRect(0, 0, w, h) && red(s.pixel(2, h / 2)) &&
             red(s.pixel(w / 2, 2));
    }));

    // Crop: the whole window; the picture's excess is cut across its long
    // side, so the frame is gone there and stays on the other sides.
    player.Select(player->Crop1);
    const bool cut_sides = c.display_aspect > double(w) / h;
    EXPECT_TRUE(wait_for_picture(window, [&](const QImage& s) {
      if (picture_edges(s) != QRect(0, 0, w, h)) return false;
      const bool side_red = red(s.pixel(2, h / 2)), top_red = red(s.pixel(w / 2, 2));
      return cut_sides ? (!side_red && top_red) : (side_red && !top_red);
    }));
  }
}

TEST_F(Renderers, SwitchingRendererContinuesTheFileInTheOtherWindow) {
  Player player;
  play(player, framed_clip("wide.mp4", "640x360", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}));
  ASSERT_TRUE(player.WaitFor([&] { return player->FilterGraph1->CurrentPosition() > 10000000; }));
  const int64_t before = player->FilterGraph1->CurrentPosition();

  player.Select(player->VMR1);
  EXPECT_EQ(player.Panel(3), "VMR9");
  EXPECT_FALSE(player->AspectRatio1->Enabled());
  EXPECT_FALSE(player->SpeedButton13->Enabled());
  EXPECT_FALSE(player->ExitDekstop1->Enabled());
  EXPECT_TRUE(player->videowindow->isVisible());
  EXPECT_FALSE(player->DSVideoWindowEx1->isVisible());
  EXPECT_TRUE(player.WaitPlaying());
  EXPECT_GE(player->FilterGraph1->CurrentPosition(), before - 5000000);
  EXPECT_TRUE(player.WaitFor([&] { return !player->videowindow->CurrentFrame().isNull(); }));

  // Paused stays paused across the switch back.
  player.Press(player->SpeedButton2);
  player.Select(player->Overlay1);
  EXPECT_EQ(player.Panel(3), "Overlay");
  EXPECT_TRUE(player->AspectRatio1->Enabled());
  EXPECT_TRUE(player->SpeedButton13->Enabled());
  EXPECT_TRUE(player->DSVideoWindowEx1->isVisible());
  EXPECT_FALSE(player->videowindow->isVisible());
  EXPECT_NE(player->FilterGraph1->State(), dshow::GraphState::Running);
  EXPECT_TRUE(player.WaitFor([&] { return !player->DSVideoWindowEx1->CurrentFrame().isNull(); }));
}

TEST_F(Renderers, FullScreenCoversTheScreenAndADoubleClickEndsIt) {
  Player player;
  play(player, framed_clip("wide.mp4", "640x360", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}));
  auto* overlay = player->DSVideoWindowEx1;
  const QRect screen = QGuiApplication::primaryScreen()->geometry();

  player.Press(player->SpeedButton4);
  EXPECT_TRUE(overlay->FullScreen());
  EXPECT_EQ(overlay->window(), overlay->Stage());
  EXPECT_FALSE(player->isVisible());
  ASSERT_TRUE(player.WaitFor([&] { return shown_at(overlay) == screen; }))
      << shown_at(overlay).width() << "x" << shown_at(overlay).height();
  // A 16:9 picture across the whole width, centred top to bottom.
  const int picture_height = screen.width() * 9 / 16;
  const QRect expected(0, (screen.height() - picture_height) / 2, screen.width(), picture_height);
  EXPECT_TRUE(wait_for_picture(overlay, [&](const QImage& shot) {
    const QRect e = picture_edges(shot);
    return e.left() == 0 && e.right() == screen.width() - 1 &&
           std::abs(e.top() - expected.top()) <= 3 && std::abs(e.bottom() - expected.bottom()) <= 3;
  }));
  // The pop-up menu marks the mode.
  player->PopupMenu1->Popup(QPoint(10, 10));
  EXPECT_TRUE(player->Fullscreen1->Checked());
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);

  // The cursor hides while it rests, and shows again when it moves.
  EXPECT_TRUE(player.WaitFor([&] { return overlay->cursor().shape() == Qt::BlankCursor; }, 8000));
  QTest::mouseMove(overlay, QPoint(100, 100));
  QTest::mouseMove(overlay, QPoint(120, 110));
  EXPECT_TRUE(player.WaitFor([&] { return overlay->cursor().shape() != Qt::BlankCursor; }));
  // The screen saver is held off while the video plays.
  EXPECT_TRUE(player.WaitFor([] { return win::ScreenSaverHolds() == 1; }));

  QTest::mouseDClick(overlay, Qt::LeftButton, {}, QPoint(200, 200));
  EXPECT_FALSE(overlay->FullScreen());
  EXPECT_EQ(overlay->Stage(), nullptr);
  EXPECT_EQ(overlay->parentWidget(), player->VideoArea);
  EXPECT_TRUE(player->isVisible());
  EXPECT_EQ(win::ScreenSaverHolds(), 0);
  EXPECT_TRUE(player.WaitFor([&] { return overlay->size() == player->VideoArea->size(); }));

  // The plain window has a full screen of its own.
  player.Select(player->VMR1);
  player.Select(player->Fullscreen1);
  EXPECT_TRUE(player->videowindow->FullScreen());
  EXPECT_TRUE(player.WaitFor([&] { return shown_at(player->videowindow) == screen; }));
  player.Press(player->SpeedButton4);
  EXPECT_FALSE(player->videowindow->FullScreen());
  EXPECT_TRUE(player->isVisible());
}

TEST_F(Renderers, ChosenMonitorAndOneThatIsGone) {
  const QRect left(0, 0, 800, 1200), right(800, 0, 800, 1200);
  win::SetMonitorsForTesting({left, right});
  Player player;
  QStringList items;
  for (int i = 0; i < player->Monitor1->Count(); ++i)
    items << player->Monitor1->Items(i)->Caption();
  EXPECT_EQ(items, (QStringList{"Current Monitor", "Monitor 0", "Monitor 1"}));
  play(player, framed_clip("wide.mp4", "640x360", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}));
  auto* overlay = player->DSVideoWindowEx1;

  player.Select(player->Monitor1->Items(2));
  EXPECT_EQ(player->MonitorChoice, 2);
  player.Press(player->SpeedButton4);
  EXPECT_TRUE(player.WaitFor([&] { return shown_at(overlay) == right; }))
      << shown_at(overlay).x() << "," << shown_at(overlay).y();
  player.Press(player->SpeedButton4);

  // Desktop playback goes to the chosen monitor too, below every window.
  player.Press(player->SpeedButton13);
  EXPECT_TRUE(overlay->DesktopPlayback());
  EXPECT_TRUE(player->ExitDekstop1->Checked());
  EXPECT_TRUE(player->CoolTrayIcon1->IconVisible());
  EXPECT_FALSE(player->isVisible());
  EXPECT_TRUE(player.WaitFor([&] { return shown_at(overlay) == right; }));
  EXPECT_EQ(overlay->window(), overlay->Stage());
  EXPECT_TRUE(overlay->window()->windowFlags() & Qt::WindowStaysOnBottomHint);
  EXPECT_TRUE(overlay->window()->windowFlags() & Qt::FramelessWindowHint);
  player.Select(player->ExitDekstop1);
  EXPECT_FALSE(overlay->DesktopPlayback());
  EXPECT_FALSE(player->ExitDekstop1->Checked());
  EXPECT_FALSE(player->CoolTrayIcon1->IconVisible());
  EXPECT_TRUE(player->isVisible());
  EXPECT_EQ(overlay->parentWidget(), player->VideoArea);

  // The second monitor is unplugged: the current one is used instead.
  const QRect whole(0, 0, 1600, 1200);
  win::SetMonitorsForTesting({whole});
  player.Press(player->SpeedButton4);
  EXPECT_TRUE(overlay->FullScreen());
  EXPECT_TRUE(player.WaitFor([&] { return shown_at(overlay) == whole; }))
      << shown_at(overlay).x() << "," << shown_at(overlay).y() << " " << shown_at(overlay).width();
  player.Press(player->SpeedButton4);
  win::ClearMonitorsForTesting();
}

}  // namespace
