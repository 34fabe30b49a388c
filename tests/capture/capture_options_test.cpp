// Capture View Options and Advanced Settings driven through their real
// controls: what OK commits, how TV mode restarts with it, what the card
// receives, what survives a restart.
#include <gtest/gtest.h>

#include <QDialog>
#include <QTest>

#include "app/settings_table.h"
#include "capture/advanced_settings_form.h"
#include "capture/capture_format.h"
#include "capture/capture_view_form.h"
#include "capture/channel_setup_form.h"
#include "platform/dshow/analog_decoder.h"
#include "platform/dshow/crossbar.h"
#include "platform/dshow/filter.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/property_pages.h"
#include "platform/registry/store.h"
#include "support/media.h"
#include "support/player.h"
#include "support/registry.h"
#include "support/tv.h"

using namespace testsupport;
using dshow::sim::Card;

namespace {

constexpr const char* kEngageFirst = "Please engage capture mode first";
constexpr const char* kFpsRange = "Please select a number between 1 and 30";

class CaptureOptions : public testing::Test {
 protected:
  void SetUp() override { ResetTvDevices(); }

  // Opens Capture View Options from the Settings menu; `steps` run in it.
  static void InCaptureView(Player& player, std::function<void()> steps) {
    WhenModal(Form6, std::move(steps));
    player.Select(player->CaptureView1);
  }
  // From inside Capture View Options: "Advanced", then `steps` in it.
  static void InAdvanced(std::function<void()> steps) {
    WhenModal(Form15, std::move(steps));
    Click(Form6->Button7);
  }
  // Picks a colour format from the list with the keyboard.
  static void PickColour(int index) {
    vcl::TComboBox* list = Form15->ComboBox2;
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Home);
    for (int i = 0; i < index; ++i) QTest::keyClick(list, Qt::Key_Down);
  }
  static QStringList Asked() {
    QStringList texts;
    for (const auto& r : Dialogs().Asked()) texts << r.text;
    return texts;
  }
  static QString LastFormat() {
    QString last;
    for (const QString& call : Card().calls)
      if (call.startsWith("SetFormat(")) last = call;
    return last;
  }
};

TEST_F(CaptureOptions, OkRestartsTvWithTheChosenFormatAndStoresTheRoutes) {
  Player player;
  ASSERT_TRUE(ChooseCard(player));
  player.Press(player->SpeedButton16);
  ASSERT_TRUE(player.WaitPlaying());
  EXPECT_TRUE(player.WaitFor([&] { return player.Frame().size() == QSize(768, 576); }));
  // The user moves the card to composite and PAL-D, as the device's pages do.
  dshow::ICaptureGraphBuilder2* builder = player->FilterGraph1->CaptureGraphBuilder();
  dshow::IAMCrossbar* crossbar = nullptr;
  ASSERT_EQ(FindUpstream(builder, player->VideoFilter.get(), &crossbar), dshow::S_OK);
  ASSERT_EQ(crossbar->Route(dshow::sim::kOutputVideoDecoder, dshow::sim::kInputComposite),
            dshow::S_OK);
  dshow::IAMAnalogVideoDecoder* decoder = nullptr;
  ASSERT_EQ(builder->FindInterface(&dshow::PIN_CATEGORY_PREVIEW, &dshow::MEDIATYPE_Video,
                                   player->VideoFilter.get(), &decoder),
            dshow::S_OK);
  ASSERT_EQ(decoder->put_TVFormat(dshow::AnalogVideo_PAL_D), dshow::S_OK);
  TakeCardCalls();

  // The pop-up item of the capture layout opens the dialog too.
  bool advanced_closed = false;
  WhenModal(Form6, [&] {
    EXPECT_EQ(Form6->RadioGroup1->ItemIndex(), 8);  // 768 x 576
    Click(Form6->RadioGroup1->Button(4));           // 320 x 240
    InAdvanced([&] {
      Type(Form15->Edit1, "20");
      PickColour(1);  // UYVY
      Click(Form15->Button1);
      advanced_closed = !Form15->isVisible();
    });
    Click(Form6->Button1);
  });
  player.Select(player->CaptureOptions1);
  EXPECT_TRUE(advanced_closed);
  EXPECT_FALSE(Form6->isVisible());
  EXPECT_EQ(player->CaptureWidth, 320);
  EXPECT_EQ(player->CaptureHeight, 240);
  EXPECT_EQ(player->CaptureFps, 20);
  EXPECT_EQ(player->ColorFormat, 1);

  // Routes and standard read back from the card, then TV starts again with
  // them and the chosen rate.
  EXPECT_FALSE(player->RoutingNotSaved);
  EXPECT_EQ(player->CrossbarPinCount, 2);
  EXPECT_EQ(player->CrossbarPins[0], dshow::sim::kInputComposite);
  EXPECT_EQ(player->CrossbarPins[1], dshow::sim::kInputTunerAudio);
  EXPECT_EQ(player->CrossbarPins[settings::kTvStandardSlot], dshow::AnalogVideo_PAL_D);
  const std::vector<QString> calls = TakeCardCalls();
  const QStringList formats = [&] {
    QStringList f;
    for (const QString& c : calls)
      if (c.startsWith("SetFormat(")) f << c;
    return f;
  }();
  EXPECT_EQ(formats,
            QStringList({"SetFormat(UYVY 320x240 400000)", "SetFormat(UYVY 320x240 500000)"}));
  EXPECT_NE(std::find(calls.begin(), calls.end(),
                      QString("put_TVFormat(%1)").arg(dshow::AnalogVideo_PAL_D)),
            calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), QString("Route(0,1)")), calls.end());
  EXPECT_TRUE(player.Log().contains("setting tv format - succesfully"));
  ASSERT_TRUE(player.WaitPlaying());
  EXPECT_TRUE(player.WaitFor([&] { return player.Frame().size() == QSize(320, 240); }));
  EXPECT_TRUE(ErrorsShown().empty());
}

// The check boxes reach TV start through OK.
TEST_F(CaptureOptions, CheckBoxesChangeTheNextTvStart) {
  struct Case {
    const char* name;
    vcl::TCheckBox* TForm6::*box;
    const char* logged;      // a line the restart logs
    const char* not_logged;  // and one it must not
  };
  const Case cases[] = {
      {"deinterlace", &TForm6::CheckBox2, "attempting deinterlace on overlay...",
       "attempting overlay (no deint)..."},
      {"webcam", &TForm6::CheckBox3, "attempting overlay (no deint)...",
       "setting tvtuner mode to TV - success"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetTvDevices();
    FreshRegistry();
    Player player;
    ASSERT_TRUE(ChooseCard(player));
    player.Press(player->SpeedButton16);
    ASSERT_TRUE(player.WaitPlaying());
    player->Memo1->Lines().Clear();
    InCaptureView(player, [&] {
      Click(Form6->*c.box);
      Click(Form6->Button1);
    });
    EXPECT_TRUE((Form6->*c.box)->Checked());
    EXPECT_TRUE(player.Log().contains(c.logged)) << player.Log().join('\n').toStdString();
    EXPECT_FALSE(player.Log().contains(c.not_logged));
    // Shown again, the boxes show what was committed.
    InCaptureView(player, [&] {
      EXPECT_TRUE((Form6->*c.box)->Checked());
      Click(Form6->Button4);
    });
  }
}

TEST_F(CaptureOptions, OutsideCaptureModeOkOnlyCommitsUnlessWebcamModeIsOn) {
  Player player;
  ASSERT_TRUE(ChooseCard(player));
  // "Channel Setup" shows its dialog beside this one.
  bool channel_setup_shown = false;
  WhenModal(Form6, [&] {
    Click(Form6->Button6);
    channel_setup_shown = Form9->isVisible();
    Form9->Hide();
    Click(Form6->Button1);
  });
  player.Select(player->CaptureView1);
  EXPECT_TRUE(channel_setup_shown);
  EXPECT_FALSE(Form6->isVisible());
  EXPECT_EQ(player->FilterGraph1->Mode(), dshow::gmNormal);
  EXPECT_TRUE(player->RoutingNotSaved);
  EXPECT_TRUE(Card().calls.empty());

  // With the webcam mode on, OK enters TV mode without any device set-up.
  InCaptureView(player, [&] {
    Click(Form6->CheckBox3);
    Click(Form6->Button1);
  });
  EXPECT_TRUE(player->WebcamCompatibility);
  EXPECT_EQ(player->FilterGraph1->Mode(), dshow::gmCapture);
  EXPECT_TRUE(player.WaitPlaying());
  EXPECT_TRUE(player->RoutingNotSaved);
  for (const QString& call : Card().calls)
    EXPECT_FALSE(call.startsWith("Route")) << call.toStdString();
}

TEST_F(CaptureOptions, AdvancedOkChecksTheFrameRate) {
  struct Case {
    const char* typed;
    bool closes;
    const char* told;  // null: nothing
  };
  const Case cases[] = {
      {"0", false, kFpsRange}, {"31", false, kFpsRange}, {"x7", false, nullptr},
      {"1", true, nullptr},    {"30", true, nullptr},
  };
  Player player;
  ASSERT_TRUE(ChooseCard(player));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Dialogs().Clear();
    player->UseCapturePin = false;
    bool open_after_ok = true;
    InCaptureView(player, [&] {
      InAdvanced([&] {
        Type(Form15->Edit1, c.typed);
        Click(Form15->CheckBox1);
        Click(Form15->Button1);
        open_after_ok = Form15->isVisible();
        if (open_after_ok) Click(Form15->Button2);
      });
      Click(Form6->Button4);
    });
    EXPECT_EQ(open_after_ok, !c.closes);
    EXPECT_EQ(player->UseCapturePin, c.closes);
    if (c.told) {
      EXPECT_EQ(Asked(), QStringList{c.told});
    }
    if (QString(c.typed) == "x7") {
      ASSERT_EQ(ErrorsShown().size(), 1u);
      EXPECT_EQ(ErrorsShown()[0].text, "'x7' is not a valid integer value.");
    }
    if (c.closes) {
      EXPECT_TRUE(Asked().isEmpty());
    }
    // Cancel of Capture View Options commits no frame rate.
    EXPECT_EQ(player->CaptureFps, 25);
    Click(Form15->CheckBox1);  // back for the next case
  }
}

// What Cancel leaves: the colour list and a typed rate stay, the hidden
// compatibility box is reset.
TEST_F(CaptureOptions, CancelKeepsWhatTheDesignKeeps) {
  Player player;
  ASSERT_TRUE(ChooseCard(player));
  player.Press(player->SpeedButton16);
  ASSERT_TRUE(player.WaitPlaying());
  InCaptureView(player, [&] {
    InAdvanced([&] {
      PickColour(6);  // YVYU
      Type(Form15->Edit1, "0");
      Click(Form15->Button2);
    });
    Form6->CheckBox1->SetChecked(false);
    Click(Form6->Button4);
  });
  EXPECT_EQ(player->ColorFormat, 6);
  EXPECT_TRUE(Form6->CheckBox1->Checked());
  EXPECT_EQ(player->CaptureFps, 25);

  // A later OK commits the 0 typed before; the format step then fails.
  Dialogs().Clear();
  InCaptureView(player, [&] { Click(Form6->Button1); });
  EXPECT_EQ(player->CaptureFps, 0);
  EXPECT_TRUE(player->CompatibilityMode);
  EXPECT_EQ(Asked(),
            QStringList({"Division by zero", "Failed setting video mode. Capture mode aborted."}));
}

// The pages need a running capture graph; a paused file is not resumed to say so.
TEST_F(CaptureOptions, PageButtonsOutsideCaptureModeLeaveAPausedFilePaused) {
  const QString clip = TempClip("clip.avi", 4.0, true, true, 160, 120);
  ASSERT_FALSE(clip.isEmpty());
  Player player;
  ASSERT_TRUE(ChooseCard(player));
  player.OpenFiles({clip});
  ASSERT_TRUE(player.WaitPlaying());
  player.Press(player->SpeedButton2);
  ASSERT_EQ(player->FilterGraph1->State(), dshow::GraphState::Paused);
  for (vcl::TButton* TForm6::*page : {&TForm6::Button2, &TForm6::Button3, &TForm6::Button5}) {
    Dialogs().Clear();
    InCaptureView(player, [&] {
      Click(Form6->*page);
      Click(Form6->Button4);
    });
    EXPECT_EQ(Asked(), QStringList{kEngageFirst});
    EXPECT_EQ(player->FilterGraph1->State(), dshow::GraphState::Paused);
    EXPECT_EQ(player->FilterGraph1->Mode(), dshow::gmNormal);
  }
}

// In TV mode the three buttons open the running card's pages.
TEST_F(CaptureOptions, PageButtonsInTvModeOpenTheCardsPages) {
  Player player;
  ASSERT_TRUE(ChooseCard(player));
  player.Press(player->SpeedButton16);
  ASSERT_TRUE(player.WaitPlaying());
  const QString card = dshow::sim::kCardName;
  const struct {
    vcl::TButton* TForm6::*button;
    QString title;
  } pages[] = {{&TForm6::Button2, card},
               {&TForm6::Button3, card + " Crossbar"},
               {&TForm6::Button5, card + " TV Tuner"}};
  for (const auto& p : pages) {
    SCOPED_TRACE(p.title.toStdString());
    Dialogs().Clear();
    QString opened;
    InCaptureView(player, [&] {
      Click(Form6->*p.button);
      if (QDialog* page = dshow::OpenPropertyPage()) {
        opened = page->windowTitle();
        delete page;
      }
      Click(Form6->Button4);
    });
    EXPECT_EQ(opened, p.title);
    EXPECT_TRUE(Asked().isEmpty());
    EXPECT_EQ(player->FilterGraph1->State(), dshow::GraphState::Running);
  }
}

TEST_F(CaptureOptions, DialogSettingsSurviveARestart) {
  {
    Player player;
    ASSERT_TRUE(ChooseCard(player));
    InCaptureView(player, [&] {
      Click(Form6->RadioGroup1->Button(2));  // 160 x 120
      Click(Form6->CheckBox2);
      InAdvanced([&] {
        Type(Form15->Edit1, "12");
        PickColour(3);  // Y41P
        Click(Form15->CheckBox1);
        Click(Form15->Button1);
      });
      Click(Form6->Button1);
    });
    player.Select(player->Exit1);
  }
  registry::ResetRegistryStore();
  Dialogs().Clear();
  {
    Player again;
    EXPECT_EQ(again->CaptureWidth, 160);
    EXPECT_EQ(again->CaptureHeight, 120);
    EXPECT_EQ(again->CaptureFps, 12);
    EXPECT_EQ(again->ColorFormat, 3);
    EXPECT_TRUE(again->UseCapturePin);
    EXPECT_TRUE(again->UseDeinterlace);
    EXPECT_EQ(Form6->RadioGroup1->ItemIndex(), 2);
    EXPECT_EQ(Form15->Edit1->Text(), "12");
    EXPECT_EQ(Form15->ComboBox2->Text(), "Y41P");
    EXPECT_TRUE(Form15->CheckBox1->Checked());
    // A stored width no item has selects none, and OK then means 768 by 576.
    again->CaptureWidth = 720;
    again.Select(again->Exit1);
  }
  registry::ResetRegistryStore();
  Player third;
  ASSERT_TRUE(ChooseCard(third));
  EXPECT_EQ(Form6->RadioGroup1->ItemIndex(), -1);
  InCaptureView(third, [&] { Click(Form6->Button1); });
  EXPECT_EQ(third->CaptureWidth, 768);
  EXPECT_EQ(third->CaptureHeight, 576);
}

}  // namespace
