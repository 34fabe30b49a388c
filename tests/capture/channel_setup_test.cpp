// The Channel Setup dialog: list editing, storing and registering the list,
// its restore with the last mode, and the import of a channel list file.
#include <gtest/gtest.h>

#include <QTest>

#include "capture/capture_view_form.h"
#include "capture/channel_setup_form.h"
#include "platform/dshow/filtergraph.h"
#include "platform/registry/store.h"
#include "platform/registry/tregistry.h"
#include "support/folders.h"
#include "support/player.h"
#include "support/registry.h"
#include "support/tv.h"

using namespace testsupport;

namespace {

// The value "canale" holds the zero-based index of the last line, while the lines sit in values
// named from "1". With canale = 3 the loop reads "1" to "4", and a value past that, left over from
// a longer list, is not reported. A missing key gives a marker line, so it cannot be mistaken for
// an empty list.
QStringList stored_lines() {
  registry::TRegistry reg;
  if (!reg.OpenKeyReadOnly(QString("\\") + settings::kChannelsKey)) return {"<no key>"};
  QStringList lines;
  const int last = reg.ReadInteger("canale");
  for (int i = 1; i <= last + 1; ++i) lines << reg.ReadString(QString::number(i));
  return lines;
}

void Click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }

// TV mode on the simulated card with a stored list, the dialog open.
class ChannelSetup : public testing::Test {
 protected:
  // The list has to be in the registry before Start builds the player, as the forms load it while
  // they come up.
  void SetUp() override {
    ResetTvDevices();
    StoreChannels({"A | 48.25", "B | 55.25", "C | 175.25"});
  }

  // Returns void because the ASSERT macros can be used in nothing else. The optional callback lets
  // a test set options on the main form.
  void Start(const std::function<void(TForm1*)>& before = {}) {
    player = std::make_unique<Player>(QStringList{}, before);
    ASSERT_TRUE(ChooseCard(*player));
    player->Press((*player)->SpeedButton16);
    ASSERT_TRUE(player->WaitPlaying());
    player->Select((*player)->ChannelSetup1);
    ASSERT_TRUE(Form9->isVisible());
    // Drops whatever the start asked, so a later count of one box refers to the test's own action.
    Dialogs().Clear();
  }

  TForm1* main() { return player->Main(); }
  // Held by pointer so that it can be built after SetUp has stored the list, and ended early by a
  // test that starts a second player.
  std::unique_ptr<Player> player;
};

TEST_F(ChannelSetup, EditOkExitAndRestartBringBackTheListAndTheMode) {
  // This option makes the second start below return to TV mode; without it the player would come
  // up idle.
  Start([](TForm1* f) { f->RetineModul1->SetChecked(true); });
  vcl::TListBox* list = Form9->ListBox1;
  // Showing put the current channel in the fields, ready for change.
  EXPECT_EQ(Form9->LabeledEdit1->Text(), "A");
  EXPECT_EQ(Form9->Button1->Caption(), "Change");

  // Change line 2, drag the first line onto the third, add one.
  ClickLine(list, 1);
  // Clicking a line loads both of its halves into the fields. Only the name is replaced below, so
  // 55.25 must survive the change.
  EXPECT_EQ(Form9->LabeledEdit2->Text(), "55.25");
  Form9->LabeledEdit1->SetText("Bee");
  Click(Form9->Button1);
  // The list now reads A, Bee, C. Pressing on row 0 and releasing on row 2 moves A to the end,
  // giving Bee, C, A. The events go to the viewport, which is where an item view receives its
  // mouse input.
  QTest::mousePress(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->item(0)).center());
  QTest::mouseRelease(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(2)).center());
  Click(Form9->Button7);  // "Channel | 100.25", in change mode
  EXPECT_EQ(Form9->Button1->Caption(), "Change");
  Form9->LabeledEdit1->SetText("D");
  Click(Form9->Button1);
  const QStringList lines{"Bee | 55.25", "C | 175.25", "A | 48.25", "D | 100.25"};
  EXPECT_EQ(list->Items().ToList(), lines);

  Click(Form9->Button2);  // OK
  EXPECT_FALSE(Form9->isVisible());
  EXPECT_EQ(stored_lines(), lines);
  EXPECT_EQ(main()->ListBox2->Items().ToList(), (QStringList{"Bee", "C", "A", "D"}));
  // Overrides are numbered by position in the list, so A is found under "3" after the drag. Its
  // 48.25 MHz is registered in Hz, as 48,250,000.
  EXPECT_EQ(Override("3"), 48'250'000u);
  EXPECT_EQ(Override("4"), 100'250'000u);
  EXPECT_EQ(main()->ChannelCount, 4);
  EXPECT_TRUE(ErrorsShown().empty());

  // Exit runs while the forms still exist, and the player is then destroyed so that the next one
  // starts from the registry alone.
  main()->Exit1Click(nullptr);
  player.reset();

  // The next start loads the list and re-enters TV mode.
  ResetTvDevices();
  Player again;
  EXPECT_EQ(Form9->ListBox1->Items().ToList(), lines);
  // Zero-based, so four lines give 3.
  EXPECT_EQ(StoredChannelLastIndex, 3);
  EXPECT_TRUE(again.WaitPlaying());
  EXPECT_EQ(again->FilterGraph1->Mode(), dshow::gmCapture);
  EXPECT_EQ(again->ListBox2->Items().ToList(), (QStringList{"Bee", "C", "A", "D"}));
  EXPECT_TRUE(ErrorsShown().empty());
}

TEST_F(ChannelSetup, AddNeedsBothFieldsAndAnEmptyListDeletesTheKey) {
  Start();
  Click(Form9->Button5);  // Clear List
  EXPECT_EQ(Form9->ListBox1->Count(), 0);
  EXPECT_EQ(Form9->Button1->Caption(), "Change");  // Remove keeps the caption
  Form9->LabeledEdit1->SetText("Only a name");
  // Enabled by hand so that the click reaches the check for empty fields, whatever state clearing
  // the list left the button in.
  Form9->Button1->SetEnabled(true);
  Click(Form9->Button1);
  ASSERT_EQ(Dialogs().Asked().size(), 1u);
  EXPECT_EQ(Dialogs().Asked()[0].text, "Please fill both editboxes.");
  EXPECT_EQ(Form9->ListBox1->Count(), 0);

  // OK with no lines removes the whole key instead of storing an empty list, and it empties the
  // main window's list and menu too.
  Click(Form9->Button2);
  registry::TRegistry reg;
  EXPECT_FALSE(reg.KeyExists(QString("\\") + settings::kChannelsKey));
  EXPECT_EQ(main()->ListBox2->Count(), 0);
  EXPECT_EQ(main()->Channels1->Count(), 0);
  EXPECT_EQ(main()->ChannelCount, 0);
}

TEST_F(ChannelSetup, FrequencyTextsAreMegahertzWithUpToTwoDecimals) {
  Start();
  // The accepted cases come first because the refused ones rely on the list they leave behind.
  // With the fix on, 5.75 MHz is taken off, so 100.25 becomes 94.5. The table pins both ends of
  // the range: 48.00 passes and 47.75 does not, 999.99 passes and 1000 does not. 4294.97 MHz would
  // be 4,294,970,000 Hz, just above the 32-bit limit of 4,294,967,295.
  const struct {
    const char* frequency;
    bool fix;
    std::optional<uint32_t> hz;  // none: refused
  } cases[] = {
      {"100.25", false, 100'250'000},
      {"100.25", true, 94'500'000},
      {"100", false, 100'000'000},
      {"100.5", false, 100'500'000},
      {"48.00", false, 48'000'000},
      {"999.99", false, 999'990'000},
      {"47.75", false, {}},
      {"1000", false, {}},
      {"100.255", false, {}},
      {"429497", false, {}},
      {"4294.97", false, {}},
      {"-100", false, {}},
      {"abc", false, {}},
      {"", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frequency);
    Dialogs().Clear();
    // Set on every turn, because the same form serves all cases and would keep the previous
    // setting.
    Form9->CheckBox1->SetChecked(c.fix);
    const QStringList lines{"A | 48.25", QString("X | ") + c.frequency};
    // Assigning the lines directly bypasses the edit fields, so the raw text gets as far as the OK
    // button.
    Form9->ListBox1->Items().Assign(lines);
    Click(Form9->Button2);
    if (c.hz) {
      EXPECT_TRUE(Dialogs().Asked().empty());
      EXPECT_EQ(Override("2"), *c.hz);
      EXPECT_EQ(stored_lines(), lines);
    } else {
      ASSERT_EQ(Dialogs().Asked().size(), 1u);
      EXPECT_TRUE(Dialogs().Asked()[0].text.contains(QString("'") + c.frequency + "'"))
          << Dialogs().Asked()[0].text.toStdString();
      // OK stays in the dialog; the stored list and the main window's list are the last good ones.
      EXPECT_TRUE(Form9->isVisible());
      EXPECT_NE(stored_lines(), lines);
      // Two lines, not the three from SetUp, since the last accepted case registered A and X.
      EXPECT_EQ(main()->ListBox2->Count(), 2);
    }
    // An accepted OK closed the dialog, so it is reopened for the next case.
    Form9->Show();
  }
}

TEST_F(ChannelSetup, ALineThatDoesNotParseLeavesTheStoredListWhole) {
  Start();
  const QStringList before = stored_lines();
  const auto o1 = Override("1"), o3 = Override("3");
  // The bad line is second on purpose. Storing line by line would already have replaced "1" when
  // the error came up, which the comparison with the earlier list and overrides would reveal.
  Form9->ListBox1->Items().Assign({"N | 60.25", "Bad | 6x.25", "M | 62.25", "L | 63.25"});
  Click(Form9->Button2);
  ASSERT_EQ(Dialogs().Asked().size(), 1u);
  EXPECT_EQ(Dialogs().Asked()[0].text, "'6x.25' is not a valid integer value.");
  EXPECT_EQ(stored_lines(), before);
  EXPECT_EQ(Override("1"), o1);
  EXPECT_EQ(Override("3"), o3);
  EXPECT_EQ(main()->ListBox2->Items().ToList(), (QStringList{"A", "B", "C"}));
  EXPECT_EQ(main()->ChannelCount, 3);

  // A key that cannot be written: nothing stored, nothing registered.
  Dialogs().Clear();
  Form9->ListBox1->Items().Assign({"N | 60.25", "M | 62.25"});
  registry::SetWriteRefused(registry::HKEY_CURRENT_USER, settings::kChannelsKey, true);
  Click(Form9->Button2);
  // The refusal is kept outside the form, so it is lifted at once and cannot reach later tests.
  registry::ClearWriteRefusals();
  EXPECT_EQ(stored_lines(), before);
  EXPECT_EQ(main()->ListBox2->Items().ToList(), (QStringList{"A", "B", "C"}));
}

TEST_F(ChannelSetup, ATypedFrequencyIsStoredAsTyped) {
  Start();
  ASSERT_TRUE(Form9->GroupBox1->isEnabled());
  Click(Form9->Button5);
  Form9->LabeledEdit1->SetText("X");
  Form9->LabeledEdit2->setFocus();
  QTest::keyClicks(Form9->LabeledEdit2, "101.50");
  EXPECT_EQ(Form9->LabeledEdit2->Text(), "101.50");
  // The track bar followed to the whole MHz and tuned there.
  EXPECT_EQ(Form9->TrackBar1->Position(), 101);
  // The trial tuning uses override "199", apart from the numbers of the listed lines. Track bar
  // position 101 comes out as 101.25 MHz there.
  EXPECT_EQ(Override("199"), 101'250'000u);
  Click(Form9->Button1);
  Click(Form9->Button2);
  // The line must keep the typed text with its trailing zero, not a value taken back from the
  // track bar.
  EXPECT_EQ(stored_lines(), QStringList{"X | 101.50"});
  EXPECT_EQ(Override("1"), 101'500'000u);
}

TEST_F(ChannelSetup, ImportTakesOnlyTheChannelListAndTheTunerFrequencies) {
  Start();
  const QString file = TempDir() + "/channels.reg";
  WriteFile(file,
            "REGEDIT4\r\n\r\n"
            "[HKEY_CURRENT_USER\\Software\\Brindlewave\\ZOLPlayer\\Channels]\r\n"
            "\"canale\"=dword:00000001\r\n"
            "\"1\"=\"One | 48.25\"\r\n"
            "\"2\"=\"Two | 175.25\"\r\n"
            "\"junk\"=\"x\"\r\n"
            "\r\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\TV System Services\\TVAutoTune\\TS0-1]\r\n"
            "\"7\"=dword:02e0b1c0\r\n"
            "\r\n"
            "[HKEY_CURRENT_USER\\Software\\Brindlewave\\ZOLPlayer]\r\n"
            "\"VALUE1\"=dword:00000001\r\n"
            "\r\n"
            "[HKEY_CURRENT_USER\\Software\\Elsewhere]\r\n"
            "\"a\"=\"b\"\r\n"
            "\"c\"=\"d\"\r\n"
            "\r\n"
            "[-HKEY_CURRENT_USER\\Software\\Brindlewave]\r\n");
  Dialogs().AnswerFiles({file});
  Click(Form9->Button9);
  const auto asked = Dialogs().Take();
  ASSERT_EQ(asked.size(), 2u);  // the file, then the count
  EXPECT_EQ(asked[1].text,
            "4 entries imported; 5 entries skipped: only the channel list and its tuner "
            "frequencies are imported.");
  EXPECT_EQ(stored_lines(), (QStringList{"One | 48.25", "Two | 175.25"}));
  EXPECT_EQ(Form9->ListBox1->Items().ToList(), (QStringList{"One | 48.25", "Two | 175.25"}));
  EXPECT_EQ(Override("7"), 48'280'000u);
  registry::TRegistry reg;
  EXPECT_FALSE(reg.KeyExists("\\Software\\Elsewhere"));
  ASSERT_TRUE(reg.OpenKeyReadOnly(QString("\\") + settings::kChannelsKey));
  EXPECT_FALSE(reg.ValueExists("junk"));
  reg.CloseKey();
  EXPECT_TRUE(reg.KeyExists(QString("\\") + settings::kSettingsKey));

  // Export writes the key alone, which imports back whole; the dialog
  // proposes the file's name beside the executable and the export is praised.
  const QString exported = TempDir() + "/zolplayer_channels.reg";
  Dialogs().AnswerFiles({exported});
  Click(Form9->Button8);
  const auto export_asked = Dialogs().Take();
  ASSERT_EQ(export_asked.size(), 2u);
  EXPECT_EQ(export_asked[0].kind, vcl::DialogKind::SaveFile);
  EXPECT_EQ(export_asked[0].file_name, "zolplayer_channels.reg");
  EXPECT_EQ(export_asked[0].initial_dir, ExeDir());
  EXPECT_EQ(export_asked[1].text, "Your settings were exported succesfully.");
  const QString text = ReadFile(exported);
  EXPECT_TRUE(text.contains("[HKEY_CURRENT_USER\\SOFTWARE\\Brindlewave\\ZOLPlayer\\Channels]"));
  EXPECT_FALSE(text.contains("VALUE1"));
  Dialogs().AnswerFiles({exported});
  Click(Form9->Button9);
  const auto again = Dialogs().Take();
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(again.back().text, "4 entries imported.");  // with the older line "3"
}

// The video pop-up menu's "Channel Setup" opens the dialog as the Settings
// item does, its scan enabled in TV mode.
TEST_F(ChannelSetup, PopupItemOpensTheDialogWithTheScan) {
  Start();
  Click(Form9->Button3);
  Form9->GroupBox1->SetEnabled(false);
  ASSERT_TRUE(main()->ChannelSetup2->Visible());
  player->Select(main()->ChannelSetup2);
  EXPECT_TRUE(Form9->isVisible());
  EXPECT_TRUE(Form9->GroupBox1->isEnabled());
}

// A stored line whose frequency does not read (an older import, a hand
// edit) is left out at TV start; the other channels play.
TEST_F(ChannelSetup, AStoredLineThatDoesNotParseIsSkippedAtTvStart) {
  StoreChannels({"A | 48.25", "Bad | abc", "C | 175.25"});
  player = std::make_unique<Player>();
  ASSERT_TRUE(ChooseCard(*player));
  player->Press(main()->SpeedButton16);
  EXPECT_TRUE(player->WaitPlaying());
  EXPECT_EQ(main()->ListBox2->Items().ToList(), (QStringList{"A", "C"}));
  EXPECT_EQ(main()->Channels1->Count(), 2);
  EXPECT_EQ(Override("3"), 175'250'000u);
  EXPECT_TRUE(Dialogs().Asked().empty());
  EXPECT_EQ(stored_lines(), (QStringList{"A | 48.25", "Bad | abc", "C | 175.25"}));
}

// The first run: the list set up and stored with OK stays in the main
// window when TV mode starts again, from the T button or Video Options' OK.
TEST_F(ChannelSetup, TheListStoredInTheFirstRunStaysThroughTvRestarts) {
  {
    registry::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(settings::kSettingsKey, true));
    reg.DeleteKey("Channels");
  }
  Start();
  ASSERT_EQ(StoredChannelLastIndex, -1);
  Form9->ListBox1->Items().Assign({"Red | 48.25", "Green | 55.25"});
  Click(Form9->Button2);
  const QStringList names{"Red", "Green"};
  EXPECT_EQ(main()->ListBox2->Items().ToList(), names);
  player->Press(main()->SpeedButton16);
  ASSERT_TRUE(player->WaitPlaying());
  EXPECT_EQ(main()->ListBox2->Items().ToList(), names);
  WhenModal(Form6, [] { Click(Form6->Button1); });
  player->Select(main()->CaptureView1);
  ASSERT_TRUE(player->WaitPlaying());
  EXPECT_EQ(main()->ListBox2->Items().ToList(), names);
  EXPECT_EQ(main()->Channels1->Count(), 2);
  EXPECT_TRUE(ErrorsShown().empty());
}

// Import says why lines are left out: past the 999 channels the list
// holds, or a frequency that does not read (with the line's number).
TEST_F(ChannelSetup, ImportSaysWhyChannelLinesAreLeftOut) {
  Start();
  QByteArray text =
      "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Brindlewave\\ZOLPlayer\\Channels]\r\n"
      "\"canale\"=dword:000004af\r\n";
  for (int i = 1; i <= 1200; ++i) {
    const QString line = i == 2 ? "Bad | abc" : QString("Ch%1 | %2.25").arg(i).arg(48 + i % 900);
    text += QString("\"%1\"=\"%2\"\r\n").arg(i).arg(line).toUtf8();
  }
  const QString file = TempDir() + "/many.reg";
  WriteFile(file, text);
  Dialogs().AnswerFiles({file});
  Click(Form9->Button9);
  const auto asked = Dialogs().Take();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].text,
            "999 entries imported. 201 channel lines were left out: the list holds at most 999 "
            "channels. Not imported, as their frequency is not a number of MHz from 48 to 999: "
            "line 2 (\"Bad | abc\").");
  EXPECT_EQ(Form9->ListBox1->Count(), 999);
  EXPECT_EQ(Form9->ListBox1->Items().Strings(1), "B | 55.25");  // the line stored before

  // OK stores and registers them; the next TV start too.
  Click(Form9->Button2);
  EXPECT_FALSE(Form9->isVisible());
  EXPECT_EQ(main()->ListBox2->Count(), 999);
  EXPECT_EQ(Override("999"), 147'250'000u);
  EXPECT_TRUE(ErrorsShown().empty());
}

// The remembered mode starts once every form exists, whatever the forms
// after the dialog are asked on the way.
TEST(RememberMode, ReentersTheLastModeOnlyWhenRemembered) {
  // Mode 2 is TV, entered with the button below; mode 1 leaves the player as it started.
  const struct {
    bool remember;
    int mode;
    bool tv;
  } cases[] = {{true, 2, true}, {true, 1, false}, {false, 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // All cases run in one test, so without a fresh registry the mode remembered by one would
    // decide the next.
    FreshRegistry();
    ResetTvDevices();
    StoreChannels({"A | 48.25"});
    {
      // The inner block destroys the first player before the second is built.
      Player first;
      ASSERT_TRUE(ChooseCard(first));
      first->RetineModul1->SetChecked(c.remember);
      if (c.mode == 2) {
        first.Press(first->SpeedButton16);
        ASSERT_TRUE(first.WaitPlaying());
      }
      first->Exit1Click(nullptr);
    }
    Dialogs().Clear();
    Player again;
    EXPECT_EQ(again->FilterGraph1->Mode() == dshow::gmCapture, c.tv);
    if (c.tv) {
      EXPECT_TRUE(again.WaitPlaying());
    }
    EXPECT_TRUE(ErrorsShown().empty());
  }
}

}  // namespace
