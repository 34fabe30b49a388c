// The colour controls through the main window: the sliders change the
// painted picture, reset brings the defaults back, the brightness carries
// over to the next file.
#include <gtest/gtest.h>

#include <QCursor>
#include <QMenu>

#include "platform/dshow/videowindow.h"
#include "playback/color_control_form.h"
#include "support/desktop.h"
#include "support/media.h"
#include "support/player.h"

using namespace testsupport;

namespace {

// Reads the brightness as painted on the desktop, not as the control reports it, so a slider value
// that never reaches the screen fails the test. The window must be showing a picture, as an empty
// grab has no centre pixel.
int centre_grey(Player& player) {
  const QImage shot = testsupport::desktop::WindowShows(player->DSVideoWindowEx1);
  return qGray(shot.pixel(shot.width() / 2, shot.height() / 2));
}

TEST(ColorControls, SlidersChangeThePictureAndResetRestoresTheDefaults) {
  // Flat grey makes the centre pixel stand for the whole frame, and 20 seconds keep the clip
  // playing while the sliders move.
  const QString clip =
      TempFfmpegFile("grey.mp4", {"-f", "lavfi", "-i", "color=gray:s=320x240:r=25:d=20", "-c:v",
                                  "libx264", "-pix_fmt", "yuv420p"});
  ASSERT_FALSE(clip.isEmpty());
  Player player;
  player->resize(900, 700);
  player->show();
  player.OpenFiles({clip});
  ASSERT_TRUE(player.WaitPlaying());
  ASSERT_TRUE(player.WaitFrames(3));
  // Measured, not assumed, because decoding may shift the grey a little. Later checks are relative
  // to it: from 128, the brighter picture must exceed 188.
  const int normal = centre_grey(player);
  EXPECT_NEAR(normal, 128, 20);

  player.Press(player->SpeedButton5);
  TColorControlForm* form = ColorControlForm;
  ASSERT_TRUE(form->isVisible());
  const QPoint video_centre =
      player->DSVideoWindowEx1->mapToGlobal(player->DSVideoWindowEx1->rect().center());
  // Both centres are in screen coordinates; two pixels of slack absorb the rounding of odd sizes.
  EXPECT_NEAR(form->geometry().center().x(), video_centre.x(), 2);
  EXPECT_NEAR(form->geometry().center().y(), video_centre.y(), 2);
  EXPECT_EQ(form->TrackBar1->Position(), 750);
  EXPECT_EQ(form->TrackBar2->Position(), 10000);
  EXPECT_EQ(form->TrackBar3->Position(), 0);
  EXPECT_EQ(form->TrackBar4->Position(), 10000);
  EXPECT_TRUE(form->CheckBox1->Checked());

  form->TrackBar1->SetPosition(6000);
  // The new brightness shows only once a frame is repainted, so each poll grabs the window again.
  EXPECT_TRUE(player.WaitFor([&] { return centre_grey(player) > normal + 60; }));
  EXPECT_TRUE(player->BrightnessChanged);
  EXPECT_EQ(player->BrightnessValue, 6000);
  form->TrackBar2->SetPosition(0);  // no contrast: one flat grey
  form->TrackBar3->SetPosition(90);
  form->TrackBar4->SetPosition(3000);
  form->CheckBox1->SetChecked(false);
  // Five differing values, in slider order with the check box last, would expose two controls
  // wired to each other's field.
  EXPECT_EQ(player->DSVideoWindowEx1->ColorControl(),
            (dshow::TColorControl{6000, 0, 90, 3000, false}));

  Click(form->SpeedButton1);
  // Reset has to restore both sides: the values held by the video window and the positions shown
  // by the form.
  EXPECT_EQ(player->DSVideoWindowEx1->ColorControl(), dshow::TColorControl{});
  EXPECT_EQ(form->TrackBar1->Position(), 750);
  EXPECT_EQ(form->TrackBar2->Position(), 10000);
  EXPECT_EQ(form->TrackBar3->Position(), 0);
  EXPECT_EQ(form->TrackBar4->Position(), 10000);
  EXPECT_TRUE(form->CheckBox1->Checked());
  EXPECT_TRUE(player.WaitFor([&] { return std::abs(centre_grey(player) - normal) < 10; }));

  // The brightness, not the contrast, goes on to the next file.
  form->TrackBar1->SetPosition(5000);
  form->TrackBar2->SetPosition(15000);
  player.OpenFiles({clip});
  ASSERT_TRUE(player.WaitPlaying());
  // 5000 is far from the default 750, so a brightness reset on opening would be noticed.
  EXPECT_EQ(player->DSVideoWindowEx1->ColorControl().Brightness, 5000);
}

// The video's pop-up menu opens the window, and every text on the black
// panel is drawn before the pointer comes near it.
TEST(ColorControls, ImageSettingsIsInTheVideoMenuAndTheResetButtonReads) {
  const QString clip = TempClip("clip.avi", 3.0, true, false);
  Player player;
  player->show();
  player.OpenFiles({clip});
  ASSERT_TRUE(player.WaitPlaying());
  QMenu* menu = player->PopupMenu1->Items()->SubMenu();
  ASSERT_TRUE(menu->actions().contains(player->ColorControl1->Action()));
  EXPECT_TRUE(player->ColorControl1->Visible());
  EXPECT_TRUE(player->ColorControl1->Enabled());
  EXPECT_EQ(player->ColorControl1->Caption(), "Image Settings");

  // The form opens over the video, so a pointer resting there could already hover over the button
  // and change how it is drawn.
  QCursor::setPos(0, 0);
  player.Select(player->ColorControl1);
  TColorControlForm* form = ColorControlForm;
  ASSERT_TRUE(form->isVisible());
  ASSERT_TRUE(player.WaitFor([&] { return !form->SpeedButton1->underMouse(); }));
  // The button's geometry is relative to its parent, which matches the form's coordinates only
  // while it is a direct child.
  const QImage shot = form->grab(form->SpeedButton1->geometry()).toImage();
  int lime = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      // Pure lime (0, 255, 0) and darker edge pixels such as (0, 160, 0) count; white fails on
      // red, black on green.
      if (c.green() > 150 && c.red() < 120 && c.blue() < 120) ++lime;
    }
  EXPECT_GT(lime, 30) << "\"Reset to Default\" is not drawn in lime";
}

}  // namespace
