// The settings key as the user meets it: what a start loads from it, what
// the first exit writes into it, the version question, and a load that
// stops at a bad value.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QVariant>
#include <functional>
#include <map>

#include "app/program.h"
#include "app/settings_table.h"
#include "platform/dshow/devices.h"
#include "platform/dshow/filter.h"
#include "platform/registry/store.h"
#include "platform/registry/tregistry.h"
#include "platform/win/mixer.h"
#include "playback/open_url_form.h"
#include "support/player.h"
#include "support/registry.h"

using namespace testsupport;
using namespace registry;

namespace {

// TRegistry users below put a backslash in front, which makes the path start at the root key.
const QString kKey = settings::kSettingsKey;

using Getter = std::function<QVariant(TForm1*)>;
// Both macros make a lambda that wraps what the form holds in a QVariant, so one table can compare
// numbers, Booleans and strings alike. FIELD reads a member of the form; MARK reads the check mark
// of one of its items.
#define FIELD(name) [](TForm1* f) { return QVariant(f->name); }
#define MARK(item) [](TForm1* f) { return QVariant(f->item->Checked()); }
// An invalid QVariant serves as the marker, and the tests recognise it with isValid().
#define NO_DEFAULT QVariant()

// Every value of the key in the order the exit writes it: kind, the value a
// first exit writes (NO_DEFAULT: not written, or taken from the window), the
// value the load fixture stores, and where the loaded value shows.
struct Value {
  const char* name;
  // The kind decides how the first-exit test reads the value back. write_key() does not look at it
  // and goes by the type of the variant instead.
  char kind;  // 'S' string, 'I' integer, 'B' Boolean
  QVariant first_exit;
  QVariant stored;
  Getter loaded;
};

// The default of VALUE58 comes from the mixer, so the table asks the simulated mixer for it
// instead of fixing a number. That happens once, when values() first builds its table.
int first_line_volume() {
  win::TMixerLineState state;
  win::SimMixer().GetLineState(0, 0, -1, state);
  return state.left_volume;
}

// The order here is the order of writing, which the first-exit test compares name by name. Loading
// follows another order: VALUE271 is read after VALUE67, and VALUE401 between VALUE63 and VALUE64.
// Most stored values differ from the defaults, so a value that was not loaded shows. VALUE42 and
// VALUE67 keep theirs on purpose: a changed VALUE42 would force English, and a changed VALUE67
// would skip the window rectangle.
const std::vector<Value>& values() {
  static const std::vector<Value> table = {
      {"VALUE0", 'S', "0.60", "0.60", FIELD(ProgramVersion)},
      {"VALUE1", 'B', true, false, FIELD(PreviewBroadcast)},
      {"VALUE2", 'I', 768, 640, FIELD(CaptureWidth)},
      {"VALUE3", 'I', 576, 480, FIELD(CaptureHeight)},
      {"VALUE4", 'I', 240, 320, FIELD(StreamWidth)},
      {"VALUE5", 'I', 180, 200, FIELD(StreamHeight)},
      {"VALUE6", 'I', 60, 61, FIELD(VideoBitrate)},
      {"VALUE7", 'I', 40, 41, FIELD(AudioBitrate)},
      {"VALUE8", 'B', false, true, FIELD(SaveBroadcastCopy)},
      {"VALUE9", 'B', true, false, MARK(Remaining1)},
      {"VALUE10", 'B', false, true, MARK(Elapsed1)},
      {"VALUE11", 'B', false, true, FIELD(VideoDeviceSaved)},
      {"VALUE12", 'I', NO_DEFAULT, 0, FIELD(VideoDeviceIndex)},
      {"VALUE13", 'B', false, true, FIELD(AudioDeviceSaved)},
      {"VALUE14", 'I', NO_DEFAULT, 0, FIELD(AudioDeviceIndex)},
      {"VALUE15", 'B', false, true, FIELD(FrequencyFix)},
      {"VALUE16", 'I', 0, 4, FIELD(ResumeCount)},
      {"VALUE17", 'B', true, false, MARK(AutoResume1)},
      {"VALUE18", 'B', true, false, MARK(Overlay1)},
      {"VALUE19", 'B', false, true, MARK(VMR1)},
      {"VALUE23", 'I', 384, 352, FIELD(SmallWindowWidth)},
      {"VALUE24", 'I', 288, 240, FIELD(SmallWindowHeight)},
      {"VALUE25", 'I', 0, 12, FIELD(SmallWindowTop)},
      {"VALUE26", 'I', 0, 13, FIELD(SmallWindowLeft)},
      {"VALUE27", 'I', 0, 5, FIELD(LastChannel)},
      {"VALUE271", 'I', 0, 6, FIELD(LastStation)},
      {"VALUE28", 'B', false, true, MARK(RetineModul1)},
      {"VALUE29", 'I', 1, 1, FIELD(LastMode)},
      {"VALUE31", 'B', false, true, MARK(CompactMode1)},
      {"VALUE32", 'B', true, false, FIELD(CompatibilityMode)},
      {"VALUE33", 'B', true, false, MARK(SilentChannelChange1)},
      {"VALUE34", 'I', 0, 2, FIELD(CrossbarPinCount)},
      {"VALUE35", 'I', 0, 16, [](TForm1* f) { return QVariant(f->CrossbarPins[10]); }},
      {"VALUE36", 'B', true, false, FIELD(RoutingNotSaved)},
      {"VALUE38", 'B', false, true, FIELD(BroadcastBest)},
      {"VALUE39", 'B', false, true, FIELD(BroadcastHigh)},
      {"VALUE40", 'B', true, false, FIELD(BroadcastFair)},
      {"VALUE401", 'B', false, true, FIELD(BroadcastAudioOnly)},
      {"VALUE41", 'S', "English", "Deutsch", FIELD(LanguageName)},
      {"VALUE42", 'B', true, true, MARK(Uselangpak1)},
      {"VALUE43", 'B', false, true, MARK(lastart)},
      {"VALUE44", 'B', false, true, MARK(autodownload)},
      {"VALUE45", 'B', false, true, FIELD(UseDeinterlace)},
      {"VALUE46", 'I', 0, 2, FIELD(RecVideoCodec)},
      {"VALUE47", 'I', 0, 3, FIELD(RecAudioCodec)},
      {"VALUE48", 'I', 0, 4, FIELD(RecAudioFormat)},
      {"VALUE49", 'I', 5, 1, FIELD(ColorFormat)},
      {"VALUE50", 'I', 384, 320, FIELD(RecWidth)},
      {"VALUE51", 'I', 288, 240, FIELD(RecHeight)},
      {"VALUE52", 'S', QDir::homePath() + "/capture.avi", "/tmp/rec.avi", FIELD(RecFileName)},
      {"VALUE53", 'B', true, false, FIELD(RecPreview)},
      {"VALUE54", 'B', true, false, MARK(fs)},
      {"VALUE55", 'I', 0, 1, FIELD(AudioSetupDestination)},
      {"VALUE56", 'I', 0, 2, FIELD(AudioSetupConnection)},
      {"VALUE57", 'I', 0, 1, FIELD(AudioSetupMixer)},
      // Audio Setup shows the first mixer line, and its slider is saved.
      {"VALUE58", 'I', first_line_volume(), 30000, FIELD(AudioSetupVolume)},
      {"VALUE59", 'B', false, true, FIELD(AudioSetupMute)},
      {"VALUE60", 'I', 25, 15, FIELD(CaptureFps)},
      {"VALUE61", 'I', 25, 10, FIELD(BroadcastFps)},
      {"VALUE62", 'B', false, true, FIELD(UseCapturePin)},
      {"VALUE63", 'I', -1, 3, FIELD(StoredStationIndex)},
      {"VALUE64", 'B', false, true, FIELD(WebcamCompatibility)},
      {"VALUE65", 'S', "", "http://127.0.0.1/live", FIELD(LastUrl)},
      {"VALUE66", 'B', false, true, MARK(StayOnTop1)},
      {"VALUE67", 'B', false, false, FIELD(SmallWindowAtExit)},
      {"VALUE68", 'B', false, true, MARK(RememberWindowPosition1)},
      {"VALUE69", 'I', NO_DEFAULT, 40, FIELD(SavedWindowTop)},
      {"VALUE70", 'I', NO_DEFAULT, 30, FIELD(SavedWindowLeft)},
      {"VALUE71", 'I', NO_DEFAULT, 700, FIELD(SavedWindowWidth)},
      {"VALUE72", 'I', NO_DEFAULT, 500, FIELD(SavedWindowHeight)},
      {"VALUE73", 'I', 200, 210, FIELD(TimelineLeft)},
      {"VALUE74", 'I', 300, 310, FIELD(TimelineTop)},
      {"VALUE75", 'I', 0, 40000, FIELD(DefaultVolume)},
      {"VALUE76", 'B', false, true, MARK(AutoFullScreenStart1)},
      {"VALUE77", 'B', false, true, FIELD(AutoTitleQuery)},
  };
  return table;
}

// A mistyped name throws and so fails the test instead of comparing against some other row. The
// reference stays valid because the table is static.
const Value& value(const QString& name) {
  for (const Value& v : values())
    if (name == v.name) return v;
  throw std::logic_error("no such value");
}

void fresh_start() {
  FreshRegistry();
  Dialogs().Clear();
}

// Writes the settings key: every value as `stored` in the table (with
// PIN1 and PIN2 for its VALUE34 = 2), then `changes` (a null variant
// removes the value).
void write_key(const std::map<QString, QVariant>& changes = {}) {
  // The map is filled in layers, and later ones win: the table, then the two pins, then the
  // changes of the case. It sorts by name, so VALUE10 is written before VALUE2; that does no harm,
  // since the load asks for values by name.
  std::map<QString, QVariant> all;
  for (const Value& v : values()) all[v.name] = v.stored;
  all["PIN1"] = 7;
  all["PIN2"] = 8;
  for (const auto& [name, v] : changes) all[name] = v;
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\" + kKey, true));
  for (const auto& [name, v] : all) {
    // Skipping an invalid variant is how a case leaves a value out of the key altogether.
    if (!v.isValid()) continue;
    // The variant's type picks the registry type. A case that passes "768" for VALUE2 therefore
    // stores text where the load expects an integer, which is what the bad-value cases rely on.
    if (v.typeId() == QMetaType::QString)
      reg.WriteString(name, v.toString());
    else if (v.typeId() == QMetaType::Bool)
      reg.WriteBool(name, v.toBool());
    else
      reg.WriteInteger(name, v.toInt());
  }
}

class SettingsTest : public ::testing::Test {
 protected:
  // The parameterised fixtures derive from this one, so each of their cases also starts with an
  // empty registry and no recorded dialogs.
  void SetUp() override { fresh_start(); }
};

}  // namespace

TEST_F(SettingsTest, EveryValueLoadsIntoItsPlace) {
  // The key has to exist before the Player is constructed, because the settings are loaded during
  // its start.
  write_key();
  Player player;
  EXPECT_TRUE(Dialogs().Asked().empty()) << "same version: no question, no error";
  for (const Value& v : values()) EXPECT_EQ(v.loaded(player.Main()), v.stored) << v.name;
  // Pin names count from 1 and the slots from 0, so PIN1 lands in slot 0. The stored VALUE34 of 2
  // is what makes the load read two pins.
  EXPECT_EQ(player->CrossbarPins[0], 7);
  EXPECT_EQ(player->CrossbarPins[1], 8);
  EXPECT_FALSE(player->SettingsNotLoaded);
  EXPECT_EQ(player.Panel(3), "VMR9");  // VALUE19 switched the renderer
  EXPECT_TRUE(player.Log().contains("all settings loaded succesfully"));
  // This line is logged at the end of the creation, so finding it last shows that nothing stopped
  // the start on the way.
  EXPECT_EQ(player.Log().last(), "initialization complete, standing by");
}

// A case is the standard key from write_key() with some values replaced or removed, plus the
// checks that matter for that difference.
struct LoadCase {
  const char* name;
  std::map<QString, QVariant> changes;
  std::function<void(TForm1*)> check;
};

// GoogleTest finds this overload through the type of its argument and prints the case's name in a
// failure instead of its raw bytes.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class LoadCaseTest : public SettingsTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadCaseTest, Effects) {
  write_key(GetParam().changes);
  Player player;
  // An error box would mean that the load stopped early. This check also lets a case remove a
  // value to prove that it is not read, since a missing integer or Boolean raises an error.
  EXPECT_TRUE(ErrorsShown().empty());
  GetParam().check(player.Main());
}

// The expected device comes from a fresh enumeration, independent of what the form under test
// holds. The enumerator is a temporary, so the moniker is returned by value.
const dshow::TMoniker video_device(int i) {
  return dshow::TSysDevEnum(dshow::CLSID_VideoInputDeviceCategory).GetMoniker(i);
}
const dshow::TMoniker audio_device(int i) {
  return dshow::TSysDevEnum(dshow::CLSID_AudioInputDeviceCategory).GetMoniker(i);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, LoadCaseTest,
    ::testing::Values(
        LoadCase{"DevicesChosen",
                 {},
                 [](TForm1* f) {
                   // Without this check a machine with no devices would compare two null monikers
                   // and pass without testing anything.
                   ASSERT_FALSE(video_device(0).IsNull());
                   EXPECT_EQ(f->VideoFilter->Moniker(), video_device(0));
                   EXPECT_EQ(f->AudioDeviceMoniker, audio_device(0));
                   EXPECT_TRUE(f->VideoDeviceSelected);
                   EXPECT_TRUE(f->AudioDeviceSelected);
                   EXPECT_TRUE(f->CaptureView1->Visible());
                   EXPECT_TRUE(f->ChannelSetup1->Visible());
                 }},
        LoadCase{"DeviceIndexBeyondTheDevices",
                 {{"VALUE12", 99}, {"VALUE14", 99}},
                 [](TForm1* f) {
                   // An index of 99 finds no device, so the monikers stay null. The flags still
                   // follow VALUE11 and VALUE13, which are true, and the capture menu is still
                   // shown.
                   EXPECT_TRUE(f->VideoFilter->Moniker().IsNull());
                   EXPECT_TRUE(f->AudioDeviceMoniker.IsNull());
                   EXPECT_TRUE(f->VideoDeviceSelected);
                   EXPECT_TRUE(f->AudioDeviceSelected);
                   EXPECT_TRUE(f->CaptureView1->Visible());
                 }},
        LoadCase{"NoVideoDeviceSkipsBothIndexes",
                 {{"VALUE11", false}, {"VALUE12", 1}, {"VALUE14", 1}},
                 [](TForm1* f) {
                   // Both indexes are stored as 1, so 0 shows that neither was read: VALUE11
                   // guards the audio index as well as the video one. VALUE13 is read regardless,
                   // which the next check but one confirms.
                   EXPECT_EQ(f->VideoDeviceIndex, 0);
                   EXPECT_EQ(f->AudioDeviceIndex, 0);
                   EXPECT_TRUE(f->AudioDeviceSaved);
                   EXPECT_FALSE(f->VideoDeviceSelected);
                   EXPECT_FALSE(f->AudioDeviceSelected);
                   EXPECT_TRUE(f->VideoFilter->Moniker().IsNull());
                   EXPECT_FALSE(f->CaptureView1->Visible());
                 }},
        LoadCase{"NoAudioDeviceSkipsItsIndex",
                 {{"VALUE13", false}, {"VALUE14", QVariant()}},
                 [](TForm1* f) {
                   // VALUE14 is missing from this key. Reading it would raise an error, so the
                   // absence of an error box shows that VALUE13 guards it.
                   EXPECT_FALSE(f->AudioDeviceSelected);
                   EXPECT_TRUE(f->AudioDeviceMoniker.IsNull());
                   EXPECT_TRUE(f->VideoDeviceSelected);
                 }},
        LoadCase{"OverlayStays",
                 {{"VALUE18", true}, {"VALUE19", false}},
                 [](TForm1* f) {
                   EXPECT_EQ(f->StatusBar1->Panels(3).Text(), "Overlay");
                   EXPECT_TRUE(f->Overlay1->Checked());
                 }},
        LoadCase{
            "ThreeRoutesAndTheStandard",
            {{"VALUE34", 3}, {"PIN1", 4}, {"PIN2", 0}, {"PIN3", 2}, {"PIN4", 9}, {"VALUE35", 7}},
            [](TForm1* f) {
              // With a count of 3, PIN1 to PIN3 fill slots 0 to 2, and the stored PIN4 of 9 is
              // ignored. VALUE35 goes to slot 10, behind the ten route slots.
              EXPECT_EQ(f->CrossbarPinCount, 3);
              EXPECT_EQ(f->CrossbarPins[0], 4);
              EXPECT_EQ(f->CrossbarPins[1], 0);
              EXPECT_EQ(f->CrossbarPins[2], 2);
              EXPECT_EQ(f->CrossbarPins[3], 0) << "PIN4 is beyond the count";
              EXPECT_EQ(f->CrossbarPins[10], 7);
            }},
        LoadCase{"MoreRoutesThanTheTableReadsTen",
                 [] {
                   // The lambda is called on the spot to build the map: PIN1 is 21, PIN2 is 22 and
                   // so on up to PIN12 with 32.
                   std::map<QString, QVariant> m{{"VALUE34", 12}, {"VALUE35", 3}};
                   for (int i = 1; i <= 12; ++i) m[QString("PIN%1").arg(i)] = 20 + i;
                   // With these two removed, a load that followed the stored count of 12 would
                   // stop with an error at PIN11.
                   m.erase("PIN11");  // never read
                   m.erase("PIN12");
                   return m;
                 }(),
                 [](TForm1* f) {
                   // The stored 12 is cut to 10, the number of route slots. A larger count would
                   // run into slot 10, which belongs to VALUE35.
                   EXPECT_EQ(f->CrossbarPinCount, 10);
                   for (int i = 0; i < 10; ++i) EXPECT_EQ(f->CrossbarPins[i], 21 + i);
                   EXPECT_EQ(f->CrossbarPins[10], 3) << "the standard's slot is not a route";
                 }},
        LoadCase{"NoLanguagePackMeansEnglish",
                 {{"VALUE42", false}},
                 [](TForm1* f) {
                   // The key still says "Deutsch" in VALUE41, so English here comes from VALUE42
                   // alone.
                   EXPECT_EQ(f->LanguageName, "English");
                   EXPECT_FALSE(f->Uselangpak1->Checked());
                 }},
        LoadCase{"MissingStringReadsEmpty",
                 {{"VALUE41", QVariant()}, {"VALUE65", QVariant()}},
                 [](TForm1* f) {
                   // A missing string does not stop the load the way a missing integer or Boolean
                   // does. The form gets an empty text, not its default "English".
                   EXPECT_EQ(f->LanguageName, "");
                   EXPECT_EQ(f->LastUrl, "");
                   EXPECT_EQ(f->Memo1->Lines().ToList().last(),
                             "initialization complete, standing by");
                 }},
        LoadCase{"SmallWindowSkipsTheWindowRectangle",
                 {{"VALUE67", true}},
                 [](TForm1* f) {
                   EXPECT_TRUE(f->SmallWindowAtExit);
                   // The key holds 40, 30, 700 and 500 for the rectangle, so the zeros show that
                   // VALUE69 to VALUE72 were passed over.
                   EXPECT_EQ(f->SavedWindowTop, 0);
                   EXPECT_EQ(f->SavedWindowLeft, 0);
                   EXPECT_EQ(f->SavedWindowWidth, 0);
                   EXPECT_EQ(f->SavedWindowHeight, 0);
                   EXPECT_TRUE(f->RememberWindowPosition1->Checked()) << "VALUE68 still read";
                   EXPECT_EQ(f->LastStation, 6) << "VALUE271 is read after VALUE67";
                 }},
        LoadCase{"NoUpdateCheckDisablesAutoDownload",
                 {{"VALUE43", false}},
                 [](TForm1* f) { EXPECT_FALSE(f->autodownload->Enabled()); }},
        LoadCase{"UpdateCheckKeepsAutoDownload",
                 {{"VALUE43", true}},
                 [](TForm1* f) { EXPECT_TRUE(f->autodownload->Enabled()); }}),
    [](const auto& info) { return std::string(info.param.name); });

// This checks three things about the first exit: which values it writes, in which order and with
// what content. The Player is destroyed and the store reset before anything is read back.
TEST_F(SettingsTest, FirstRunAsksNothingAndTheFirstExitWritesEveryDefault) {
  {
    Player player;
    EXPECT_TRUE(Dialogs().Asked().empty());
    // With no key to load, the flag stays set and no version question appears, because there is no
    // earlier version to ask about.
    EXPECT_TRUE(player->SettingsNotLoaded);
    EXPECT_FALSE(player.Log().contains("all settings loaded succesfully"));
    player->Exit1Click(nullptr);
  }
  ResetRegistryStore();  // read what reached the disk, as the next run would

  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\" + kKey));
  QStringList expected_order;
  // The exit writes these four from the actual window, so only their presence is checked and not
  // their numbers. The other rows without a default, VALUE12 and VALUE14, must be absent, as no
  // device was saved.
  const QStringList window{"VALUE69", "VALUE70", "VALUE71", "VALUE72"};
  for (const Value& v : values())
    if (v.first_exit.isValid() || window.contains(v.name)) expected_order << v.name;
  EXPECT_EQ(reg.GetValueNames(), expected_order) << "every value once, in table order";
  for (const Value& v : values()) {
    // Rows without a default are either unwritten or depend on the window, so there is nothing
    // fixed to compare them with.
    if (!v.first_exit.isValid()) continue;
    switch (v.kind) {
      case 'S':
        // The Open From URL dialog's address is saved: its default at first.
        if (v.name == QLatin1String("VALUE65")) {
          // The table says "" because that is LastUrl before anything is saved, which the test
          // that answers No relies on. The exit takes the address from the dialog instead.
          EXPECT_EQ(reg.ReadString(v.name), "mms://127.0.0.1:2032");
          break;
        }
        EXPECT_EQ(reg.ReadString(v.name), v.first_exit.toString()) << v.name;
        break;
      case 'B':
        // Booleans are compared as the integers 1 and 0, the form in which they are stored.
        EXPECT_EQ(reg.ReadInteger(v.name), v.first_exit.toBool() ? 1 : 0) << v.name;
        break;
      default:
        EXPECT_EQ(reg.ReadInteger(v.name), v.first_exit.toInt()) << v.name;
    }
  }
}

TEST_F(SettingsTest, AnotherVersionAnsweredYesLoadsAllButTheLastValue) {
  // VALUE43 is false here. In a key of the same version that would disable the download item, so
  // finding it enabled further down shows that the rule was not applied.
  write_key({{"VALUE0", "0.59"}, {"VALUE43", false}});
  // The question comes up while the Player is being constructed, so its answer has to be queued
  // beforehand.
  Dialogs().Answer(vcl::mrYes);
  Player player;
  ASSERT_EQ(Dialogs().Asked().size(), 1u);
  const vcl::DialogRequest& q = Dialogs().Asked()[0];
  EXPECT_EQ(q.caption, "Information");
  EXPECT_EQ(q.icon, vcl::MsgIcon::Information);
  EXPECT_EQ(q.buttons, (std::vector<vcl::MsgButton>{vcl::MsgButton::Yes, vcl::MsgButton::No}));
  EXPECT_EQ(q.text,
            "Detected a new version of ZOL Player (previous version: 0.59, new version: 0.60). "
            "Try to keep existing settings? (If you encounter any error messages please close "
            "and restart the program)");
  for (const Value& v : values()) {
    // The changes above replaced these two, so the table's stored column does not hold for them.
    if (QString(v.name) == "VALUE0" || QString(v.name) == "VALUE43") continue;
    if (QString(v.name) == "VALUE77")
      EXPECT_FALSE(player->AutoTitleQuery) << "VALUE77 is read only from this version's key";
    else
      EXPECT_EQ(v.loaded(player.Main()), v.stored) << v.name;
  }
  // Keeping another version's settings counts as loaded, although the success line is logged only
  // when the versions match.
  EXPECT_FALSE(player->SettingsNotLoaded);
  EXPECT_FALSE(player.Log().contains("all settings loaded succesfully"));
  EXPECT_TRUE(player->autodownload->Enabled())
      << "the update-check rule belongs to the same version";
  EXPECT_EQ(player.Log().last(), "initialization complete, standing by");
}

// A stored version of any length: the question names its start and stays a
// question a box can show.
TEST_F(SettingsTest, AHugeStoredVersionIsShownByItsStart) {
  // The stored version is 1,048,580 characters long: "0.59" followed by 1,048,576 times x.
  const QString huge = "0.59" + QString(1 << 20, 'x');
  write_key({{"VALUE0", huge}});
  Dialogs().Answer(vcl::mrNo);
  Player player;
  ASSERT_EQ(Dialogs().Asked().size(), 1u);
  const QString text = Dialogs().Asked()[0].text;
  // The limit covers the whole question, fixed wording included, so the version part has to be cut
  // well below that.
  EXPECT_LT(text.size(), 400);
  EXPECT_TRUE(text.startsWith("Detected a new version of ZOL Player (previous version: 0.59xxx"));
  // 0x2026 is the ellipsis character. Its place directly before the comma shows that the cut is
  // marked and that the rest of the question survives.
  EXPECT_TRUE(text.contains(QString(QChar(0x2026)) +
                            ", new version: 0.60). Try to keep existing settings?"))
      << text.toStdString();
  EXPECT_TRUE(player->SettingsNotLoaded);
}

// Answering No must leave the old key without effect twice: on the fields of this run, and on the
// key itself once the exit has written the defaults over it.
TEST_F(SettingsTest, AnotherVersionAnsweredNoKeepsDefaultsAndTheExitOverwrites) {
  write_key({{"VALUE0", "0.59"}});
  Dialogs().Answer(vcl::mrNo);
  {
    Player player;
    ASSERT_EQ(Dialogs().Asked().size(), 1u);
    for (const Value& v : values()) {
      // LastMode starts at 0; the Audio Setup volume is the line's own until saved.
      if (v.first_exit.isValid() && QString(v.name) != "VALUE29" && QString(v.name) != "VALUE58") {
        // The old key holds other values for most of these rows, so a match with the default shows
        // that they were not taken over.
        EXPECT_EQ(v.loaded(player.Main()), v.first_exit) << v.name;
      }
    }
    EXPECT_TRUE(player->SettingsNotLoaded);
    // The old key asks for the other renderer through VALUE19, so this also shows that its effect
    // on the status panel did not happen.
    EXPECT_EQ(player.Panel(3), "Overlay");
    player->Exit1Click(nullptr);
  }
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\" + kKey));
  EXPECT_EQ(reg.ReadString("VALUE0"), "0.60");
  EXPECT_EQ(reg.ReadInteger("VALUE2"), 768);
  // The old key had 4 here. Left in place, the count would point the next start at entries of the
  // settings the user gave up.
  EXPECT_EQ(reg.ReadInteger("VALUE16"), 0) << "the old auto-resume entries are forgotten";
  EXPECT_EQ(reg.ReadInteger("VALUE27"), 0);
  EXPECT_EQ(reg.ReadInteger("VALUE271"), 0);
  EXPECT_EQ(reg.ReadInteger("VALUE11"), 0) << "no device chosen in this run";
  EXPECT_EQ(reg.ReadInteger("VALUE34"), 0);
}

// The missing VALUE64 lies well inside the load, so both sides can be checked: what was read
// before it stays loaded, and the rest keeps its defaults. The failure also ends the creation
// handler that called the load.
TEST_F(SettingsTest, MissingValueStopsTheLoadAndTheRestOfTheCreation) {
  write_key({{"VALUE0", "0.59"}, {"VALUE64", QVariant()}});
  Dialogs().Answer(vcl::mrYes);
  Player player;
  const auto errors = ErrorsShown();
  // The version question was asked too but does not count as an error, so the one entry left is
  // the registry's message.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].caption, "ZOL Player");
  EXPECT_EQ(errors[0].text, "Failed to get data for 'VALUE64'.");

  // Read before the stop (VALUE401 comes right before VALUE64).
  for (const char* name : {"VALUE1", "VALUE41", "VALUE63", "VALUE401"})
    EXPECT_EQ(value(name).loaded(player.Main()), value(name).stored) << name;
  // The flag is cleared before VALUE64 is reached, so it does not mean that the load ran to its
  // end.
  EXPECT_FALSE(player->SettingsNotLoaded);
  // VALUE64 and everything after it keep their defaults.
  for (const char* name :
       {"VALUE64", "VALUE65", "VALUE66", "VALUE68", "VALUE69", "VALUE73", "VALUE76", "VALUE77"})
    EXPECT_EQ(value(name).loaded(player.Main()),
              value(name).first_exit.isValid() ? value(name).first_exit : QVariant(0))
        << name;
  // The creation handler ended there.
  EXPECT_EQ(player->Devices->Count(), 0);
  EXPECT_FALSE(player->Capture1->Enabled());
  EXPECT_FALSE(player->Timer3->Enabled());
  EXPECT_FALSE(player.Log().contains("initialization complete, standing by"));
  EXPECT_TRUE(player->Visible()) << "the window is shown all the same";
}

// `error` is the exact text of the one error box. `settings_loaded` tells whether the load had
// already cleared SettingsNotLoaded when it stopped: a bad VALUE2 comes before that point and a
// bad VALUE41 after it. Cases without checks of their own get an empty function, so the test can
// call it without asking.
struct BadValueCase {
  const char* name;
  std::map<QString, QVariant> changes;
  const char* error;
  bool settings_loaded;
  std::function<void(TForm1*)> check = [](TForm1*) {};
};

void PrintTo(const BadValueCase& c, std::ostream* os) { *os << c.name; }

class BadValueTest : public SettingsTest, public ::testing::WithParamInterface<BadValueCase> {};

TEST_P(BadValueTest, StopsWithTheRegistryError) {
  // No case changes VALUE0, so the versions match and no question gets in the way of the error.
  write_key(GetParam().changes);
  Player player;
  const auto errors = ErrorsShown();
  // Exactly one error is expected because the load stops at the first bad value and does not go on
  // to collect more.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text, GetParam().error);
  EXPECT_EQ(player->SettingsNotLoaded, !GetParam().settings_loaded);
  EXPECT_FALSE(player.Log().contains("initialization complete, standing by"));
  GetParam().check(player.Main());
}

// RouteMissing needs only a count of 3, because write_key() supplies just PIN1 and PIN2, and the
// load then fails on PIN3. LastValueMissing removes the value read only from a key of the same
// version, so even the very last step of the load can stop the start.
INSTANTIATE_TEST_SUITE_P(
    Settings, BadValueTest,
    ::testing::Values(
        BadValueCase{
            "IntegerStoredAsText", {{"VALUE2", "768"}}, "Invalid data type for 'VALUE2'.", false},
        BadValueCase{"BooleanStoredAsText",
                     {{"VALUE66", "1"}},
                     "Invalid data type for 'VALUE66'.",
                     true,
                     [](TForm1* f) {
                       // VALUE27 was read before the bad VALUE66 and shows its stored 5. VALUE271
                       // would have been 6, and its 0 shows that the load never got there.
                       EXPECT_EQ(f->LastChannel, 5);
                       EXPECT_EQ(f->LastStation, 0) << "VALUE271 comes after VALUE67";
                       EXPECT_TRUE(f->WebcamCompatibility);
                     }},
        BadValueCase{"TextStoredAsNumber",
                     {{"VALUE41", 3}},
                     "Invalid data type for 'VALUE41'.",
                     true,
                     [](TForm1* f) {
                       // Both fields are false, but for opposite reasons. BroadcastAudioOnly still
                       // has its default, as VALUE401 was not reached, while BroadcastFair is true
                       // by default and took the stored false before the stop.
                       EXPECT_FALSE(f->BroadcastAudioOnly) << "VALUE401 comes after VALUE63";
                       EXPECT_FALSE(f->BroadcastFair);
                     }},
        BadValueCase{"RouteMissing", {{"VALUE34", 3}}, "Failed to get data for 'PIN3'.", false},
        BadValueCase{"LastValueMissing",
                     {{"VALUE77", QVariant()}},
                     "Failed to get data for 'VALUE77'.",
                     true}),
    [](const auto& info) { return std::string(info.param.name); });

// Here the program itself writes the key, so this catches a value that is saved under one name or
// type and loaded under another, which a key made by write_key() can't show.
TEST_F(SettingsTest, SettingsSurviveARealRoundTrip) {
  {
    Player player;
    // Choosing the elapsed time also has to clear the mark for the remaining time, which is set by
    // default. Both marks are checked after the restart.
    player.Select(player->Elapsed1);
    player.Select(player->AutoResume1);
    player.Select(player->RetineModul1);
    player.Select(player->lastart);
    player.Select(player->VMR1);
    player->CaptureWidth = 720;
    // The address is typed into the dialog and not into LastUrl, because the exit saves the
    // dialog's text. The space in it checks that the text comes back unchanged.
    Form4->Edit1->SetText("http://127.0.0.1:8080/a b");
    player.Select(player->Exit1);
  }
  ResetRegistryStore();  // a new run reads the hive from disk
  // Boxes from the first run would otherwise be counted against the second start.
  Dialogs().Clear();
  Player again;
  EXPECT_TRUE(Dialogs().Asked().empty());
  EXPECT_TRUE(again->Elapsed1->Checked());
  EXPECT_FALSE(again->Remaining1->Checked());
  EXPECT_FALSE(again->AutoResume1->Checked());
  EXPECT_TRUE(again->RetineModul1->Checked());
  EXPECT_TRUE(again->lastart->Checked());
  // This follows from `lastart`, which was switched on above; by default it is off, and a load
  // would then disable the download item.
  EXPECT_TRUE(again->autodownload->Enabled());
  EXPECT_TRUE(again->VMR1->Checked());
  EXPECT_EQ(again.Panel(3), "VMR9");
  EXPECT_EQ(again->CaptureWidth, 720);
  EXPECT_EQ(again->LastUrl, "http://127.0.0.1:8080/a b");
  EXPECT_FALSE(again->SettingsNotLoaded);
  EXPECT_TRUE(again.Log().contains("all settings loaded succesfully"));
}

TEST_F(SettingsTest, CorruptHiveIsKeptAsideAndToldOnce) {
  const QString hive = HiveFilePath(HKEY_CURRENT_USER);
  // The header and the key line are valid, but "zz" is not a hexadecimal number, so the hive fails
  // only at its value line.
  const QByteArray garbage =
      "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software]\r\n\"VALUE1\"=dword:zz\r\n";
  {
    // The file object lives in its own block, so its destructor closes the file and writes out the
    // bytes before the Player reads the hive.
    QFile f(hive);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(garbage);
  }
  {
    Player player;
    ASSERT_EQ(Dialogs().Asked().size(), 1u);
    const vcl::DialogRequest& told = Dialogs().Asked()[0];
    const auto reports = CorruptHives();
    // The name of the kept file is known only at run time, so the expected message is put together
    // from this report.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(told.text, "The settings file " + hive + " could not be read and was kept as " +
                             reports[0].moved_to + ". ZOL Player starts with default settings.");
    QFile kept(reports[0].moved_to);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The damaged file must survive byte for byte, so that its contents can still be recovered by
    // hand.
    EXPECT_EQ(kept.readAll(), garbage);
    EXPECT_TRUE(player->SettingsNotLoaded);
    EXPECT_EQ(player->CaptureWidth, 768);
    EXPECT_EQ(player.Log().last(), "initialization complete, standing by");
    // This exit writes the new, valid hive that the later starts depend on.
    player->Exit1Click(nullptr);
  }
  // Not told again in the same run; the next start finds a good hive.
  Dialogs().Clear();
  {
    // The store is not reset before this start, so it still belongs to the same run, in which the
    // message has already been shown.
    Player again;
    EXPECT_TRUE(Dialogs().Asked().empty());
  }
  // The reset makes the next Player read the hive from disk, as a new run would. It must find the
  // settings saved by the first exit, which is why SettingsNotLoaded is false at the end.
  ResetRegistryStore();
  Dialogs().Clear();
  Player next_run;
  EXPECT_TRUE(Dialogs().Asked().empty());
  EXPECT_FALSE(next_run->SettingsNotLoaded);
}
