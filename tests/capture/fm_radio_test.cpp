// FM mode with the simulated card: entering it, tuning with the slider and
// the stations, the station list's menu, its editor and the stored list.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <algorithm>

#include "app/settings_table.h"
#include "capture/fm_station_form.h"
#include "platform/dshow/filter.h"
#include "platform/dshow/filtergraph.h"
#include "platform/registry/store.h"
#include "platform/registry/tregistry.h"
#include "support/fake_v4l2.h"
#include "support/player.h"
#include "support/registry.h"
#include "support/tv.h"

using namespace testsupport;
using dshow::sim::Card;

namespace {

// The card's stations: 98.00 and 101.70 MHz, heard as 600 and 650 Hz.
constexpr double kFirstTone = 600, kSecondTone = 650;

const QStringList kStartLog{
    "initializing fm mode...", "initialization complete...", "crossbar ok",
    "loaded additional data",  "interfaces found",           "setting fm mode - success",
    "additional settings ok",  "end of fm procedure"};

void StoreStations(const QStringList& lines) {
  registry::TRegistry reg;
  reg.OpenKey(settings::kFmStationsKey, true);
  reg.WriteInteger("statii", int(lines.size()) - 1);
  for (int i = 0; i < lines.size(); ++i) reg.WriteString(QString::number(i), lines[i]);
}

QStringList StoredValues() {
  registry::TRegistry reg;
  if (!reg.OpenKeyReadOnly(settings::kFmStationsKey)) return {};
  QStringList values{QString::number(reg.ReadInteger("statii"))};
  for (int i = 0; reg.ValueExists(QString::number(i)); ++i)
    values << reg.ReadString(QString::number(i));
  return values;
}

QStringList StationMenu(Player& player) {
  QStringList captions;
  for (int i = 0; i < player->Stations1->Count(); ++i)
    captions << player->Stations1->Items(i)->Caption();
  return captions;
}

QStringList MessagesShown() {
  QStringList texts;
  for (const auto& r : Dialogs().Asked()) texts << r.text;
  return texts;
}

// The user drags the FM slider to a frequency in 10-kHz units.
void Drag(Player& player, int units) { player->TrackBar2->setValue(units); }

bool Hears(Player& player, double hz) {
  return player.WaitFor([&] { return Card().LiveToneHz() == hz; });
}

// A fresh registry and card, the card chosen, FM entered with the "F" button.
struct FmPlayer {
  explicit FmPlayer(bool fresh = true) {
    if (fresh) {
      FreshRegistry();
      ResetTvDevices();
    }
    player = std::make_unique<Player>();
    EXPECT_TRUE(ChooseCard(*player));
    (*player).Press((*player)->SpeedButton10);
    EXPECT_TRUE((*player)->InFmMode());
  }
  Player& operator*() { return *player; }
  TForm1* operator->() { return player->Main(); }
  std::unique_ptr<Player> player;
};

// Every entry point puts the card's tuner into FM mode over its range, and
// the first start of a run tunes the bottom of the band.
TEST(FmMode, EntersFromTheMenuAndTheButtonAndTunesTheBandsBottom) {
  const struct {
    const char* name;
    bool choose_card;
    bool compatibility;
    void (*enter)(Player&);
    QStringList log;
    QStringList calls;
  } cases[] = {
      {"menu",
       true,
       true,
       [](Player& p) { p.Select(p->Radio1); },
       kStartLog,
       {"put_Mode(2)", "put_Channel(87500000,1,1)"}},
      {"button",
       true,
       true,
       [](Player& p) { p.Press(p->SpeedButton10); },
       kStartLog,
       {"put_Mode(2)", "put_Channel(87500000,1,1)"}},
      {"routing",
       true,
       false,
       [](Player& p) { p.Press(p->SpeedButton10); },
       kStartLog,
       {"Route(1,3)", "put_Mode(2)", "put_Channel(87500000,1,1)"}},
      {"no device",
       false,
       true,
       [](Player& p) { p.Press(p->SpeedButton10); },
       {"initializing fm mode...", "end of fm procedure"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FreshRegistry();
    ResetTvDevices();
    Player player;
    if (c.choose_card) {
      ASSERT_TRUE(ChooseCard(player));
    }
    player->CompatibilityMode = c.compatibility;
    player->Memo1->Lines().Clear();
    TakeCardCalls();
    c.enter(player);
    EXPECT_EQ(player.Log(), c.log);
    const std::vector<QString> calls = TakeCardCalls();
    EXPECT_EQ(QStringList(calls.begin(), calls.end()), c.calls);
    EXPECT_TRUE(Dialogs().Asked().empty());
    EXPECT_EQ(player->InFmMode(), c.choose_card);
    if (!c.choose_card) continue;
    EXPECT_EQ(player->TrackBar2->Min(), 8750);
    EXPECT_EQ(player->TrackBar2->Max(), 10800);
    EXPECT_EQ(player->FmRangeMin, 87'500'000);
    EXPECT_EQ(player->FmRangeMax, 108'000'000);
    EXPECT_EQ(player.Panel(0), "FM: 87.50");
    EXPECT_EQ(player->ListBox2->PopupMenu(), player->PopupMenu3);
    EXPECT_TRUE(player->Stations1->Visible());
    EXPECT_FALSE(player->Channels1->Visible());
    EXPECT_FALSE(player->ChannelSetup2->Visible());
    EXPECT_FALSE(player->RecallChannel1->Visible());
    EXPECT_TRUE(player.WaitPlaying());
    // No station at the band's bottom: noise.
    EXPECT_TRUE(Hears(player, 0));
  }
}

// The slider tunes in 10-kHz steps and the sound follows the station.
TEST(FmMode, TheSliderTunesAndTheToneFollowsTheStation) {
  FmPlayer player;
  TakeCardCalls();
  Drag(*player, 9800);
  EXPECT_EQ((*player).Panel(0), "FM: 98.00");
  EXPECT_EQ(player->FmFrequencyText, "98.00");
  EXPECT_TRUE(Hears(*player, kFirstTone));
  Drag(*player, 10170);
  EXPECT_TRUE(Hears(*player, kSecondTone));
  // One step of the arrow key: 10 kHz, off the station.
  player->TrackBar2->setFocus();
  QTest::keyClick(player->TrackBar2, Qt::Key_Right);
  EXPECT_EQ((*player).Panel(0), "FM: 101.71");
  QTest::keyClick(player->TrackBar2, Qt::Key_Right);
  QTest::keyClick(player->TrackBar2, Qt::Key_Right);
  QTest::keyClick(player->TrackBar2, Qt::Key_Right);
  QTest::keyClick(player->TrackBar2, Qt::Key_Right);
  EXPECT_EQ((*player).Panel(0), "FM: 101.75");
  EXPECT_TRUE(Hears(*player, kSecondTone));
  QTest::keyClick(player->TrackBar2, Qt::Key_Right);
  EXPECT_TRUE(Hears(*player, 0));
  const std::vector<QString> calls = TakeCardCalls();
  const QStringList expected{"put_Channel(98000000,1,1)",  "put_Channel(101700000,1,1)",
                             "put_Channel(101710000,1,1)", "put_Channel(101720000,1,1)",
                             "put_Channel(101730000,1,1)", "put_Channel(101740000,1,1)",
                             "put_Channel(101750000,1,1)", "put_Channel(101760000,1,1)"};
  EXPECT_EQ(QStringList(calls.begin(), calls.end()), expected);
  EXPECT_TRUE(ErrorsShown().empty());
}

// Stations added, named and saved are there again after a restart, which
// comes back in FM mode with the last station tuned.
TEST(FmStations, SavedStationsComeBackAfterARestart) {
  FreshRegistry();
  ResetTvDevices();
  {
    FmPlayer first(false);
    first->RetineModul1->SetChecked(true);
    Drag(*first, 9800);
    (*first).Select(first->Add2);
    Drag(*first, 10170);
    (*first).Select(first->Add2);
    EXPECT_EQ(first->ListBox2->Items().ToList(), (QStringList{"98.00", "101.70"}));
    ClickLine(first->ListBox2, 1);
    WhenModal(Form12, [] {
      EXPECT_EQ(Form12->Edit1->Text(), "101.70");
      EXPECT_EQ(Form12->Edit2->Text(), "");
      Type(Form12->Edit2, "Jazz");
      Click(Form12->Button1);
    });
    (*first).Select(first->Edit1);
    EXPECT_EQ(first->ListBox2->Items().ToList(), (QStringList{"98.00", "101.70 - Jazz"}));
    // Not stored until saved: the menu shows the list of the start.
    EXPECT_TRUE(StationMenu(*first).isEmpty());
    (*first).Select(first->Save1);
    EXPECT_EQ(MessagesShown(), QStringList{"FM stations saved succesfully"});
    EXPECT_EQ(StoredValues(), (QStringList{"1", "98.00", "101.70 - Jazz"}));
    first->Exit1Click(nullptr);
  }
  registry::ResetRegistryStore();
  Dialogs().Clear();
  Card().Reset();
  Player again;
  ASSERT_TRUE(again->InFmMode());
  EXPECT_EQ(again->ListBox2->Items().ToList(), (QStringList{"98.00", "101.70 - Jazz"}));
  EXPECT_EQ(StationMenu(again), (QStringList{"98.00", "101.70 - Jazz"}));
  EXPECT_EQ(again->ListBox2->ItemIndex(), 1);
  EXPECT_EQ(again.Panel(0), "FM: 101.70 - Jazz");
  EXPECT_EQ(again->TrackBar2->Position(), 10170);
  EXPECT_TRUE(Hears(again, kSecondTone));
  // The "FM Stations" submenu tunes its station.
  again.Select(again->Stations1->Items(0));
  EXPECT_EQ(again.Panel(0), "FM: 98.00");
  EXPECT_EQ(again->ListBox2->ItemIndex(), 0);
  EXPECT_TRUE(Hears(again, kFirstTone));
  EXPECT_TRUE(ErrorsShown().empty());
}

// A shorter list keeps the longer one's extra values, which are never read;
// an empty one is "statii" -1; cleared but unsaved lines come back.
TEST(FmStations, DeleteClearAndSaveRewriteOnlyTheCount) {
  FreshRegistry();
  ResetTvDevices();
  StoreStations({"88.00", "98.00 - One", "101.70 - Two", "104.00", "106.00"});
  FmPlayer player(false);
  player->ListBox2->SetItemIndex(-1);
  player->LastStation = -1;
  player->Radio1Click(nullptr);
  EXPECT_EQ(player->ListBox2->ItemIndex(), -1);
  // Nothing selected: Delete changes nothing.
  (*player).Select(player->Delete1);
  EXPECT_EQ(player->ListBox2->Count(), 5);
  ClickLine(player->ListBox2, 0);
  (*player).Select(player->Delete1);
  ClickLine(player->ListBox2, 3);
  (*player).Select(player->Delete1);
  (*player).Select(player->Save1);
  EXPECT_EQ(StoredValues(),
            (QStringList{"2", "98.00 - One", "101.70 - Two", "104.00", "104.00", "106.00"}));
  player->Radio1Click(nullptr);
  EXPECT_EQ(player->ListBox2->Items().ToList(),
            (QStringList{"98.00 - One", "101.70 - Two", "104.00"}));
  EXPECT_EQ(StationMenu(*player), player->ListBox2->Items().ToList());

  (*player).Select(player->Clear2);
  EXPECT_EQ(player->ListBox2->Count(), 0);
  player->Radio1Click(nullptr);
  EXPECT_EQ(player->ListBox2->Count(), 3);

  (*player).Select(player->Clear2);
  (*player).Select(player->Save1);
  EXPECT_EQ(StoredValues().value(0), "-1");
  player->Radio1Click(nullptr);
  EXPECT_EQ(player->ListBox2->Count(), 0);
  EXPECT_TRUE(StationMenu(*player).isEmpty());
  EXPECT_TRUE(ErrorsShown().empty());
}

// What FM start makes of stored lists: a remembered station beyond the end
// selects and tunes nothing; a count beyond the stored lines reads those
// there are; an unreadable count is the registry's error and ends the start.
TEST(FmStations, StoredListsAsFmStartReadsThem) {
  const struct {
    const char* name;
    void (*store)();
    int last_station;
    QStringList lines;
    bool error;
  } cases[] = {
      {"station beyond the end",
       [] {
         StoreStations({"98.00", "101.70"});
       },
       2,
       {"98.00", "101.70"},
       false},
      {"count beyond the lines",
       [] {
         StoreStations({"98.00", "101.70"});
         registry::TRegistry reg;
         reg.OpenKey(settings::kFmStationsKey, false);
         reg.WriteInteger("statii", 2'000'000'000);
       },
       1,
       {"98.00", "101.70"},
       false},
      {"count of the wrong type",
       [] {
         registry::TRegistry reg;
         reg.OpenKey(settings::kFmStationsKey, true);
         reg.WriteString("statii", "two");
       },
       -1,
       {},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FreshRegistry();
    ResetTvDevices();
    c.store();
    Player player;
    ASSERT_TRUE(ChooseCard(player));
    player->LastStation = c.last_station;
    TakeCardCalls();
    player.Press(player->SpeedButton10);
    EXPECT_EQ(player->ListBox2->Items().ToList(), c.lines);
    EXPECT_EQ(ErrorsShown().size(), c.error ? 1u : 0u);
    EXPECT_EQ(player.Log().contains("loaded additional data"), !c.error);
    if (c.error) continue;
    const std::vector<QString> calls = TakeCardCalls();
    const bool tuned_station = c.last_station >= 0 && c.last_station < c.lines.size();
    EXPECT_EQ(player->ListBox2->ItemIndex(), tuned_station ? c.last_station : -1);
    // Only the band's bottom when no station is tuned.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), QString("put_Channel(87500000,1,1)")), 1);
    EXPECT_EQ(calls.size(), tuned_station ? 3u : 2u);
  }
}

// The station editor splits a line into frequency and name and puts it back;
// a frequency without a point is refused and the editor stays open.
TEST(FmStationEditor, EditsTheSelectedLine) {
  const struct {
    const char* line;
    const char* shown_frequency;
    const char* shown_name;
    const char* typed_frequency;  // nullptr: left as shown
    const char* typed_name;
    QString result;  // empty: refused
  } cases[] = {
      {"100.50 - Rock", "100.50", "Rock", nullptr, "Rock FM", "100.50 - Rock FM"},
      {"100.50 - Rock", "100.50", "Rock", nullptr, "", "100.50"},
      {"100.50", "100.50", "", "99.10", "Pop", "99.10 - Pop"},
      {"100.50", "100.50", "", "100", "", ""},
      {"100.50", "100.50", "", "abc", "Name", ""},
  };
  FmPlayer player;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " / " + (c.typed_frequency ? c.typed_frequency : "") +
                 " / " + c.typed_name);
    Dialogs().Clear();
    player->ListBox2->Clear();
    player->ListBox2->Items().Add(c.line);
    ClickLine(player->ListBox2, 0);
    bool still_open = false;
    WhenModal(Form12, [&] {
      EXPECT_EQ(Form12->Caption(), "FM Station");
      EXPECT_EQ(Form12->Edit1->Text(), c.shown_frequency);
      EXPECT_EQ(Form12->Edit2->Text(), c.shown_name);
      if (c.typed_frequency) Type(Form12->Edit1, c.typed_frequency);
      Type(Form12->Edit2, c.typed_name);
      Click(Form12->Button1);
      still_open = Form12->Visible();
      if (still_open) Click(Form12->Button2);
    });
    (*player).Select(player->Edit1);
    EXPECT_FALSE(Form12->Visible());
    EXPECT_EQ(Form12->AlphaBlendValue, 0);
    if (c.result.isEmpty()) {
      EXPECT_TRUE(still_open);
      EXPECT_EQ(MessagesShown(), QStringList{"Incorrect FM frequency"});
      EXPECT_EQ(player->ListBox2->Items().Strings(0), c.line);
    } else {
      EXPECT_FALSE(still_open);
      EXPECT_TRUE(MessagesShown().isEmpty());
      EXPECT_EQ(player->ListBox2->Items().Strings(0), c.result);
    }
  }
}

// Edit without a selected station says so and opens no editor.
TEST(FmStationEditor, EditWithoutAStationOpensNothing) {
  FmPlayer player;
  player->ListBox2->Items().Add("100.50");
  player->ListBox2->SetItemIndex(-1);
  bool opened = false;
  QTimer guard;
  QObject::connect(&guard, &QTimer::timeout, [&] {
    if (!Form12->Modal()) return;
    opened = true;
    Form12->Close();
  });
  guard.start(10);
  (*player).Select(player->Edit1);
  QTest::qWait(100);
  EXPECT_FALSE(opened);
  EXPECT_EQ(MessagesShown(), QStringList{"Please select a station to edit."});
  EXPECT_EQ(player->ListBox2->Items().ToList(), QStringList{"100.50"});
}

// A station whose frequency is no number shows the conversion error and
// tunes nothing.
TEST(FmStations, AStationThatIsNoFrequencyShowsTheConversionError) {
  FmPlayer player;
  player->ListBox2->Items().Add("ab.cd - Bad");
  TakeCardCalls();
  const int before = player->TrackBar2->Position();
  ClickLine(player->ListBox2, 0);
  const auto errors = ErrorsShown();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].text.contains("abcd"));
  EXPECT_TRUE(TakeCardCalls().empty());
  EXPECT_EQ(player->TrackBar2->Position(), before);
  EXPECT_TRUE(player->InFmMode());
}

// A save the registry refuses is reported as failed, not as saved.
TEST(FmStations, AFailedSaveIsReported) {
  FmPlayer player;
  (*player).Select(player->Add2);
  registry::SetWriteRefused(registry::HKEY_CURRENT_USER, settings::kFmStationsKey, true);
  (*player).Select(player->Save1);
  registry::ClearWriteRefusals();
  EXPECT_EQ(MessagesShown(), QStringList{"The FM stations could not be saved."});
  EXPECT_EQ(Dialogs().Asked().back().icon, vcl::MsgIcon::Error);
  EXPECT_TRUE(StoredValues().isEmpty());
}

// A V4L2 card's radio is its radio node, tuned in its 62.5 Hz units over
// the range that node reports; its sound comes through the line input.
TEST(FmMode, AV4l2CardTunesItsRadioNode) {
  FreshRegistry();
  ResetTvDevices();
  fakev4l2::FakeV4l2 fake;
  const QString video = fake.AddVideoNode(0, fakev4l2::BttvCard());
  fake.AddRadioNode(0, video);
  Player player;
  player->VideoFilter->SetMoniker({QStringLiteral("v4l2"), video, QStringLiteral("bt878")});
  player->VideoDeviceSelected = true;
  player.Press(player->SpeedButton10);
  ASSERT_TRUE(player->InFmMode());
  EXPECT_TRUE(player.Log().contains("setting fm mode - success"));
  EXPECT_EQ(player->TrackBar2->Min(), 8750);
  EXPECT_EQ(player->TrackBar2->Max(), 10800);
  EXPECT_EQ(player.Panel(0), "FM: 87.50");
  fake.TakeWrites();
  Drag(player, 10170);
  const std::vector<std::string> writes = fake.TakeWrites();
  EXPECT_EQ(std::count(writes.begin(), writes.end(), "S_FREQUENCY radio 1627200"), 1);
  EXPECT_EQ(fake.CardAt(video).radio_frequency, 1'627'200u);
  player.WaitFor([] { return false; }, 200);
  EXPECT_TRUE(Dialogs().Asked().empty());
}

}  // namespace
