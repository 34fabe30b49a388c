// Broadcasting Options through the real window: opened from the Settings
// menu, worked with clicks and typing, and what it leaves in the settings
// and in the broadcast writer.
#include <gtest/gtest.h>

#include "app/settings_table.h"
#include "capture/broadcast_options_form.h"
#include "platform/dshow/asfwriter.h"
#include "platform/registry/tregistry.h"
#include "support/player.h"
#include "support/tv.h"

using namespace testsupport;

namespace {

QStringList Messages() {
  QStringList texts;
  for (const auto& r : Dialogs().Asked()) texts << r.text;
  return texts;
}

class BroadcastOptions : public testing::Test {
 protected:
  void SetUp() override { ResetTvDevices(); }

  // Shows the dialog from the menu and runs `steps` inside it.
  void Show(Player& player, std::function<void()> steps) {
    WhenModal(Form8, std::move(steps));
    player.Select(player->BroadcastingOptions1);
    EXPECT_FALSE(Form8->isVisible());
  }
};

// The stored quality is checked from the start and so sets the writer's
// profile; Cancel still stores the buttons as they were left.
TEST_F(BroadcastOptions, QualityButtonsSetTheProfileAndAreStoredOnCancel) {
  Player player;
  EXPECT_EQ(player->ASFWriter1->Profile(), "wmp_V80_FAIRVBRVideo");
  Show(player, [&] {
    EXPECT_TRUE(Form8->RadioButton3->Checked());  // Fair, the default
    EXPECT_EQ(player->ASFWriter1->Profile(), "wmp_V80_FAIRVBRVideo");
    Click(Form8->RadioButton1);
    EXPECT_EQ(player->ASFWriter1->Profile(), "wmp_V80_BESTVBRVideo");
    Click(Form8->Button4);  // Cancel
  });
  EXPECT_TRUE(player->BroadcastBest);
  EXPECT_FALSE(player->BroadcastFair);

  const struct {
    vcl::TRadioButton* TForm8::*button;
    const char* profile;
  } qualities[] = {{&TForm8::RadioButton2, "wmp_V80_HIGHVBRVideo"},
                   {&TForm8::RadioButton4, "wmp_V80_288MonoAudio"},
                   {&TForm8::RadioButton3, "wmp_V80_FAIRVBRVideo"}};
  for (const auto& q : qualities) {
    Show(player, [&] {
      Click(Form8->*q.button);
      Click(Form8->Button1);
    });
    EXPECT_EQ(player->ASFWriter1->Profile(), q.profile);
  }
  EXPECT_TRUE(player->BroadcastFair);
  EXPECT_FALSE(player->BroadcastBest || player->BroadcastHigh || player->BroadcastAudioOnly);
}

// OK stores the stream size, rate and bit rates; the disabled preview group
// always gives the TV capture size 768 x 576. The total follows each key.
TEST_F(BroadcastOptions, OkStoresTheStreamSettings) {
  Player player({}, [](TForm1* f) {
    f->CaptureWidth = 320;
    f->CaptureHeight = 240;
  });
  Show(player, [&] {
    EXPECT_FALSE(Form8->RadioGroup1->Enabled());
    EXPECT_EQ(Form8->RadioGroup2->ItemIndex(), 3);  // 240 x 180
    EXPECT_EQ(Form8->LabeledEdit3->Text(), "100");
    Click(Form8->RadioGroup2->Button(4));  // 320 x 240
    Type(Form8->Edit1, "15");
    Type(Form8->LabeledEdit1, "25");
    EXPECT_EQ(Form8->LabeledEdit3->Text(), "65");
    Type(Form8->LabeledEdit2, "8");
    EXPECT_EQ(Form8->LabeledEdit3->Text(), "33");
    Click(Form8->CheckBox1);  // preview off
    Click(Form8->CheckBox2);  // copy on
    Click(Form8->Button1);
  });
  EXPECT_EQ(player->StreamWidth, 320);
  EXPECT_EQ(player->StreamHeight, 240);
  EXPECT_EQ(player->BroadcastFps, 15);
  EXPECT_EQ(player->VideoBitrate, 25);
  EXPECT_EQ(player->AudioBitrate, 8);
  EXPECT_FALSE(player->PreviewBroadcast);
  EXPECT_TRUE(player->SaveBroadcastCopy);
  EXPECT_EQ(player->CaptureWidth, 768);
  EXPECT_EQ(player->CaptureHeight, 576);
}

// The frame rate must be 1 to 30: outside, a message and the dialog stays.
TEST_F(BroadcastOptions, FrameRateIsOneToThirty) {
  Player player;
  const struct {
    const char* text;
    bool accepted;
  } rates[] = {{"0", false}, {"31", false}, {"1", true}, {"30", true}};
  for (const auto& rate : rates) {
    SCOPED_TRACE(rate.text);
    Dialogs().Clear();
    Show(player, [&] {
      Type(Form8->Edit1, rate.text);
      Click(Form8->Button1);
      EXPECT_EQ(Form8->isVisible(), !rate.accepted);
      if (!rate.accepted) Click(Form8->Button4);
    });
    EXPECT_EQ(Messages().contains("Please select a number between 1 and 30"), !rate.accepted);
    if (rate.accepted) EXPECT_EQ(player->BroadcastFps, QString(rate.text).toInt());
  }
}

// A stored width outside the table leaves the group unselected and OK
// stores 240 x 180; a changed edit cancelled keeps its text for next time.
TEST_F(BroadcastOptions, UnknownWidthAndCancelledEdits) {
  {
    Player first;
    first->Exit1Click(nullptr);
  }
  {
    registry::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(settings::kSettingsKey, true));
    reg.WriteInteger("VALUE4", 300);  // edited by hand
  }
  Player player;
  ASSERT_EQ(player->StreamWidth, 300);
  Show(player, [&] {
    EXPECT_EQ(Form8->RadioGroup2->ItemIndex(), -1);
    Type(Form8->LabeledEdit1, "99");
    Click(Form8->Button4);
  });
  EXPECT_EQ(player->VideoBitrate, 60);
  Show(player, [&] {
    EXPECT_EQ(Form8->LabeledEdit1->Text(), "99");
    Type(Form8->LabeledEdit1, "60");
    Click(Form8->Button1);
  });
  EXPECT_EQ(player->StreamWidth, 240);
  EXPECT_EQ(player->StreamHeight, 180);
}

// The device pages need a running capture graph.
TEST_F(BroadcastOptions, PropertyPagesNeedACaptureMode) {
  Player player;
  for (vcl::TButton* TForm8::*button : {&TForm8::Button2, &TForm8::Button3, &TForm8::Button5}) {
    Dialogs().Clear();
    Show(player, [&] {
      Click(Form8->*button);
      Click(Form8->Button4);
    });
    EXPECT_EQ(Messages(), QStringList{"Please engage broadcast mode first"});
  }
}

// A quality chosen while a broadcast runs changes the running writer and is
// what the next broadcast starts from.
TEST_F(BroadcastOptions, QualityDuringABroadcastChangesTheWriterAndTheNextBroadcast) {
  Player player;
  ASSERT_TRUE(ChooseCard(player));
  for (int i = 0; i < player->Devices2->Count(); ++i)
    if (player->Devices2->Items(i)->Caption() == dshow::sim::kMicrophoneName)
      player.Select(player->Devices2->Items(i));
  Show(player, [&] { Click(Form8->Button1); });  // Fair stored
  player.Select(player->Broadcast1);
  ASSERT_EQ(player.Panel(0), "Broadcasting mode on ZOL Player");
  EXPECT_EQ(player->ASFWriter1->GetCurrentProfile().name, "wmp_V80_FAIRVBRVideo");
  Show(player, [&] {
    Click(Form8->RadioButton2);
    Click(Form8->Button1);
  });
  EXPECT_EQ(player->ASFWriter1->GetCurrentProfile().name, "wmp_V80_HIGHVBRVideo");
  EXPECT_EQ(player->ASFWriter1->Profile(), "wmp_V80_HIGHVBRVideo");
  player.Select(player->Broadcast1);
  EXPECT_EQ(player->ASFWriter1->GetCurrentProfile().name, "wmp_V80_HIGHVBRVideo");
}

}  // namespace
