// The main window's file and capture layouts.
#include <gtest/gtest.h>

#include "platform/dshow/videowindow.h"
#include "support/player.h"

using namespace testsupport;

// Each layout call is made twice to show that a repeat changes nothing: a second widening would
// give width + 290, and a second restore would end 145 below the starting width.
TEST(Layouts, CaptureLayoutWidensOnceAndFileLayoutRestores) {
  Player player;
  const int width = player->Width();
  const int left = player->Left();
  player->Canale(true);
  player->Canale(true);  // TV mode restarted
  EXPECT_EQ(player->Width(), width + 145);
  // The extra 145 is spread over both sides: the left edge moves out by 73, which leaves 72 for
  // the right edge.
  EXPECT_EQ(player->Left(), left - 73);
  EXPECT_EQ(player->ChannelPanelState, "showing");
  EXPECT_TRUE(player->Panel5->Visible());
  EXPECT_TRUE(player->SoundLevel2->Visible());
  EXPECT_FALSE(player->SoundLevel->Visible());
  EXPECT_FALSE(player->SpeedButton6->Enabled());
  EXPECT_FALSE(player->SpeedButton7->Enabled());
  EXPECT_FALSE(player->FileProprieties1->Visible());
  EXPECT_TRUE(player->Channels1->Visible());
  EXPECT_FALSE(player->imeline1->Visible());
  EXPECT_FALSE(player->CheckBox1->Enabled());
  // Comparing as QImage compares the pixels, so this checks the picture on the button. The capture
  // layout shows picture 12 and the file layout picture 3.
  EXPECT_EQ(player->SpeedButton1->Glyph().toImage(), player->ImageList1.Image(12).toImage());

  player->Canale(false);
  player->Canale(false);
  EXPECT_EQ(player->Width(), width);
  EXPECT_EQ(player->Left(), left);
  EXPECT_EQ(player->ChannelPanelState, "notshowing");
  EXPECT_FALSE(player->Panel5->Visible());
  EXPECT_TRUE(player->SoundLevel->Visible());
  EXPECT_TRUE(player->SpeedButton11->Enabled());
  EXPECT_TRUE(player->SpeedButton12->Enabled());
  // An empty playlist has no line before or after.
  EXPECT_FALSE(player->SpeedButton6->Enabled());
  EXPECT_FALSE(player->SpeedButton7->Enabled());
  EXPECT_TRUE(player->Repeat1->Visible());
  EXPECT_EQ(player->SpeedButton1->Glyph().toImage(), player->ImageList1.Image(3).toImage());
}

TEST(Layouts, SelectedLineIsRememberedForItsMode) {
  struct Case {
    const char* panel0;
    int selected;  // -1: none
    int last_channel, last_station;
  };
  const Case cases[] = {
      {"FM: 101.70", 3, 0, 3},  // FM mode keeps the station
      {"Channel 1", 2, 2, 0},   // TV mode keeps the channel
      {"Channel 1", -1, 0, 0},  // nothing selected: nothing kept
  };
  for (const Case& c : cases) {
    // A new player for each row starts from unset fields: the last row expects 0 although the row
    // before it ended with channel 2.
    Player player;
    player->Canale(true);
    // Five lines make the selected indexes 2 and 3 valid.
    for (int i = 0; i < 5; ++i) player->ListBox2->Items().Add(QString("line %1").arg(i));
    player->ListBox2->SetItemIndex(c.selected);
    player->StatusBar1->Panels(0).SetText(c.panel0);
    player->Canale(false);
    EXPECT_EQ(player->LastChannel, c.last_channel) << c.panel0 << " " << c.selected;
    EXPECT_EQ(player->LastStation, c.last_station) << c.panel0 << " " << c.selected;
  }
}

TEST(Layouts, EitherLayoutReplacesTheLogoWithTheRendererInUse) {
  for (bool capture : {true, false}) {
    Player player;
    player->Renderer("vmr");
    // The logo and the renderer window start in the opposite of the expected state, so the checks
    // pass only if Canale changes both.
    player->Image1->SetVisible(true);
    player->videowindow->hide();
    player->Canale(capture);
    EXPECT_FALSE(player->Image1->Visible());
    // isHidden reports the widget's own hidden flag, so the result does not depend on whether its
    // parents are on screen.
    EXPECT_FALSE(player->videowindow->isHidden());
    EXPECT_TRUE(player->DSVideoWindowEx1->isHidden());
  }
}

TEST(Layouts, EveryButtonPictureLoadsAndTheButtonsShowTheirs) {
  Player player;
  // A wrong count stops the test here, before the loop asks for an index that the list may lack.
  ASSERT_EQ(player->ImageList1.Count(), kGlyphCount);
  for (int i = 0; i < kGlyphCount; ++i) {
    const QImage image = player->ImageList1.Image(i).toImage();
    ASSERT_EQ(image.size(), QSize(16, 16)) << i;
    // Each picture is compared with those before it, so picture 3 is checked against 0, 1 and 2.
    // Two equal pictures would let a button with the wrong glyph pass the comparisons below.
    for (int j = 0; j < i; ++j) EXPECT_NE(image, player->ImageList1.Image(j).toImage()) << i;
  }
  const struct {
    vcl::TSpeedButton* button;
    GlyphIndex glyph;
  } shown[] = {{player->SpeedButton8, kGlyphOpen},
               {player->SpeedButton5, kGlyphColours},
               {player->SpeedButton2, kGlyphPause},
               {player->SpeedButton7, kGlyphNext},
               {player->SpeedButton15, kGlyphSmallWindow}};
  for (const auto& s : shown)
    EXPECT_EQ(s.button->Glyph().toImage(), player->ImageList1.Image(s.glyph).toImage())
        << s.button->objectName().toStdString();
}
