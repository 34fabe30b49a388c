// The settings store and the exit path.
#include <QDir>
#include <QFile>
#include <QSet>
#include <algorithm>
#include <variant>

#include "app/exe_files.h"
#include "app/main_form.h"
#include "app/minireg.h"
#include "app/program.h"
#include "app/settings_table.h"
#include "capture/audio_setup_form.h"
#include "platform/dshow/devices.h"
#include "platform/dshow/filter.h"
#include "platform/dshow/filtergraph.h"
#include "platform/registry/store.h"
#include "platform/registry/tregistry.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/sysutils.h"
#include "platform/win/exe_dir.h"
#include "playback/file_properties_form.h"
#include "playback/open_url_form.h"

using namespace settings;
using registry::TRegistry;

namespace {

// --- loading

void read_routes(TForm1& f, TRegistry& reg) {
  // The route table has ten slots; a larger count reads the first ten.
  f.CrossbarPinCount = std::clamp(f.CrossbarPinCount, 0, kCrossbarRoutes);
  // PinName counts from 1 and the array from 0, so "PIN1" fills slot 0. The clamped count stays in
  // the field.
  for (int i = 1; i <= f.CrossbarPinCount; ++i) f.CrossbarPins[i - 1] = reg.ReadInteger(PinName(i));
}

// Reads one row into its field, then applies what the new value implies. The first switch decides
// whether the row is read at all, from flags that earlier rows have set, so VALUE11 and VALUE13
// must come before the device indexes, and VALUE67 before the window's position and size.
void load_value(TForm1& f, TRegistry& reg, const Setting& s) {
  switch (s.rule) {
    case Rule::VideoDevice:
      if (!f.VideoDeviceSaved) return;
      break;
    case Rule::AudioDevice:
      if (!f.VideoDeviceSaved || !f.AudioDeviceSaved) return;
      break;
    case Rule::WindowTop:
    case Rule::WindowLeft:
    case Rule::WindowWidth:
    case Rule::WindowHeight:
      if (f.SmallWindowAtExit) return;
      break;
    default:
      break;
  }

  const QString name = QLatin1String(s.name);
  // The kind of field selects the registry type: flags and check marks are booleans, captions and
  // hints are strings. write_value has to keep the same pairing, or a saved value would be read
  // back as another type.
  std::visit(field::Overloaded{
                 [&](field::Flag r) { r.ref(f) = reg.ReadBool(name); },
                 [&](field::CheckMark r) { r.item(f)->SetChecked(reg.ReadBool(name)); },
                 [&](field::Integer r) { r.ref(f) = reg.ReadInteger(name); },
                 [&](field::String r) { r.ref(f) = reg.ReadString(name); },
                 [&](field::Caption r) { r.set(f, reg.ReadString(name)); },
                 [&](field::Hint r) { r.set(f, reg.ReadString(name)); },
             },
             s.field);

  switch (s.rule) {
    case Rule::VideoDevice: {
      // The device enumerators of the main window come later in its creation.
      const dshow::TSysDevEnum devices(dshow::CLSID_VideoInputDeviceCategory);
      f.VideoFilter->SetMoniker(devices.GetMoniker(f.VideoDeviceIndex));
      f.VideoDeviceSelected = true;
      f.CaptureView1->SetVisible(true);
      f.ChannelSetup1->SetVisible(true);
      break;
    }
    case Rule::AudioDevice: {
      const dshow::TSysDevEnum devices(dshow::CLSID_AudioInputDeviceCategory);
      f.AudioDeviceMoniker = devices.GetMoniker(f.AudioDeviceIndex);
      f.AudioDeviceSelected = true;
      break;
    }
    case Rule::VmrRenderer:
      if (f.VMR1->Checked()) f.Renderer("vmr");
      break;
    case Rule::CrossbarRoutes:
      read_routes(f, reg);
      break;
    case Rule::SettingsLoaded:
      // Reached only once VALUE40 has been read. If the user declines the old settings or a read
      // throws before this row, the flag is not cleared here; while it is true, the save resets
      // the resume count and the stored channel and station.
      f.SettingsNotLoaded = false;
      break;
    case Rule::UseLanguagePack:
      // VALUE41 has just filled LanguageName, and this replaces it when no pack is used; with the
      // two rows swapped the stored name would win.
      if (!f.Uselangpak1->Checked()) f.LanguageName = "English";
      break;
    default:
      break;
  }
}

void load_settings(TForm1& f) {
  TRegistry reg;
  reg.RootKey = registry::HKEY_CURRENT_USER;
  // Each key is opened below the one before it, and a missing step ends the load with the fields
  // as they were. VALUE0, which save_settings writes ahead of the rows, marks a branch that has
  // been saved before.
  if (!reg.OpenKey("Software", true) || !reg.KeyExists("Brindlewave")) return;
  if (!reg.OpenKey("Brindlewave", false) || !reg.KeyExists("ZOLPlayer")) return;
  if (!reg.OpenKey("ZOLPlayer", false) || !reg.ValueExists("VALUE0")) return;

  const QString stored = reg.ReadString("VALUE0");
  const bool same_version = stored == f.ProgramVersion;
  if (!same_version &&
      vcl::MessageDlg(VersionQuestion(stored, f.ProgramVersion), vcl::MsgIcon::Information,
                      {vcl::MsgButton::Yes, vcl::MsgButton::No}, "Information") != vcl::mrYes)
    return;

  const auto table = SettingsTable();
  for (const Setting& s : table) {
    // Rows with read_after are left out of the main pass and loaded right behind the row they
    // name: VALUE271 waits for VALUE67, although it stands well above it in the table. A row
    // skipped for its version skips its followers too.
    if (s.read_after) continue;
    if (s.rule == Rule::SameVersionOnly && !same_version) continue;
    load_value(f, reg, s);
    for (const Setting& later : table)
      if (later.read_after && qstrcmp(later.read_after, s.name) == 0) load_value(f, reg, later);
  }
  if (same_version) {
    f.Log("all settings loaded succesfully");
    if (!f.lastart->Checked()) f.autodownload->SetEnabled(false);
  }
}

// A hive the store could not read is told to the user once.
void report_corrupt_hives() {
  static QSet<QString> reported;
  for (const registry::CorruptHive& hive : registry::CorruptHives()) {
    if (reported.contains(hive.path + '\n' + hive.moved_to)) continue;
    reported.insert(hive.path + '\n' + hive.moved_to);
    const QString kept = hive.moved_to.isEmpty()
                             ? QString(" and could not be moved aside (%1)").arg(hive.reason)
                             : " and was kept as " + hive.moved_to;
    vcl::MessageDlg("The settings file " + hive.path + " could not be read" + kept +
                        ". ZOL Player starts with default settings.",
                    vcl::MsgIcon::Warning, {vcl::MsgButton::OK});
  }
}

// --- saving

void write_value(TForm1& f, TRegistry& reg, const Setting& s) {
  const QString name = QLatin1String(s.name);
  std::visit(field::Overloaded{
                 [&](field::Flag r) { reg.WriteBool(name, r.ref(f)); },
                 [&](field::CheckMark r) { reg.WriteBool(name, r.item(f)->Checked()); },
                 [&](field::Integer r) { reg.WriteInteger(name, r.ref(f)); },
                 [&](field::String r) { reg.WriteString(name, r.ref(f)); },
                 [&](field::Caption r) { reg.WriteString(name, r.get(f)); },
                 [&](field::Hint r) { reg.WriteString(name, r.get(f)); },
             },
             s.field);
}

// Writes both VALUE27 and VALUE271, because one list box serves channels and stations. In capture
// mode only the kind now shown is updated; the other value stays as stored, or at -1 when no
// settings were loaded. A channel selection of -1 does not replace the stored channel. Outside
// capture mode the last known pair is written.
void write_channel_and_station(TForm1& f, TRegistry& reg) {
  if (f.SettingsNotLoaded) {
    reg.WriteInteger("VALUE27", -1);
    reg.WriteInteger("VALUE271", -1);
  }
  if (f.FilterGraph1->Mode() == dshow::gmCapture) {
    const int selected = f.ListBox2->ItemIndex();
    if (f.StationShown())
      reg.WriteInteger("VALUE271", selected);
    else if (selected >= 0)
      reg.WriteInteger("VALUE27", selected);
  } else {
    reg.WriteInteger("VALUE27", f.LastChannel);
    reg.WriteInteger("VALUE271", f.LastStation);
  }
}

// The counterpart of load_value, except that several rules take the value from the live window,
// graph or list instead of the field. A case that returns without writing leaves the stored value
// as it was.
void save_value(TForm1& f, TRegistry& reg, const Setting& s) {
  switch (s.rule) {
    case Rule::VideoDevice:
      if (f.VideoDeviceSaved) write_value(f, reg, s);
      return;
    case Rule::AudioDevice:
      if (f.VideoDeviceSaved && f.AudioDeviceSaved) write_value(f, reg, s);
      return;
    case Rule::ResumeCount:
      // The field is zeroed along with VALUE16 because SaveResumePosition passes ResumeCount on: a
      // position stored now becomes entry 1.
      if (f.SettingsNotLoaded) {
        reg.WriteInteger("VALUE16", 0);
        // The old entries are forgotten: new ones count from 1 again.
        f.ResumeCount = 0;
      }
      f.SaveResumePosition();
      return;
    case Rule::LastChannel:
      write_channel_and_station(f, reg);
      return;
    case Rule::LastStation:
      return;  // written with VALUE27
    case Rule::LastMode:
      switch (f.FilterGraph1->Mode()) {
        case dshow::gmNormal:
          reg.WriteInteger("VALUE29", 1);
          break;
        case dshow::gmCapture:
          reg.WriteInteger("VALUE29", f.InFmMode() ? 3 : 2);
          break;
        case dshow::gmDVD:
          break;  // the stored mode stays
      }
      return;
    case Rule::CrossbarRoutes: {
      write_value(f, reg, s);
      const int routes = std::clamp(f.CrossbarPinCount, 0, kCrossbarRoutes);
      for (int i = 1; i <= routes; ++i) reg.WriteInteger(PinName(i), f.CrossbarPins[i - 1]);
      return;
    }
    case Rule::FmTuningStation:
      reg.WriteInteger(s.name, f.InFmMode() ? f.ListBox2->ItemIndex() : -1);
      return;
    case Rule::SmallWindow:
      reg.WriteBool(s.name, !f.StatusBar1->Visible());
      return;
    case Rule::WindowTop:
      reg.WriteInteger(s.name, f.Top());
      return;
    case Rule::WindowLeft:
      reg.WriteInteger(s.name, f.Left());
      return;
    case Rule::WindowWidth:
      reg.WriteInteger(s.name, f.Width());
      return;
    case Rule::WindowHeight:
      reg.WriteInteger(s.name, f.Height());
      return;
    default:
      write_value(f, reg, s);
      return;
  }
}

// Writes the table's rows in order, once the dialogs have handed over their values. The first
// TakeWriteError call discards an error left by earlier writes, so the one after CloseKey speaks
// for this save. An exception from here stops Exit1Click before the graph is torn down, and the
// program stays open.
void save_settings(TForm1& f) {
  registry::TakeWriteError();
  TRegistry reg;
  reg.RootKey = registry::HKEY_CURRENT_USER;
  if (!reg.OpenKey("Software", true)) return;
  if (!reg.OpenKey("Brindlewave", true) || !reg.OpenKey("ZOLPlayer", true)) return;
  f.TakeDialogSettings();
  reg.WriteString("VALUE0", f.ProgramVersion);
  for (const Setting& s : SettingsTable()) save_value(f, reg, s);
  // The values reach the file when the key closes; a folder that cannot be
  // written fails only then, and is shown like a value that cannot be.
  reg.CloseKey();
  if (const QString why = registry::TakeWriteError(); !why.isEmpty())
    throw vcl::EWriteError(registry::HiveFilePath(registry::HKEY_CURRENT_USER), why);
  f.Log("all settings saved succesfully");
}

// The overrides the channel list wrote for channels 0..count; fine tuning's
// "199" stays unless the count reaches it.
void remove_tuner_overrides(int channel_count) {
  TRegistry reg;
  reg.RootKey = registry::HKEY_LOCAL_MACHINE;
  if (!reg.OpenKey(QLatin1String(kTunerOverrides), true)) return;
  for (int i = 0; i <= channel_count; ++i)
    DropRegValue(registry::HKEY_LOCAL_MACHINE, QLatin1String(kTunerOverrides) + QString::number(i));
}

void append_debug_log(const QStringList& lines) {
  const QString path = ExeFileToWrite(kDebugLogFile);
  QByteArray text;
  for (const QString& line : lines) text += line.toUtf8() + "\r\n";
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
    throw vcl::EFOpenError(path, file.errorString());
  // QFile buffers what it is given, so a full disk may show only at the flush; checking both turns
  // a log cut short into an error.
  if (file.write(text) != text.size() || !file.flush())
    throw vcl::EWriteError(path, file.errorString());
  file.close();
}

// The steps differ by mode: normal playback is stopped only while active and then cleared, capture
// is stopped in any case and not cleared, and a DVD graph is cleared without a stop call.
void tear_down_graph(dshow::TFilterGraph& graph) {
  switch (graph.Mode()) {
    case dshow::gmNormal:
      if (graph.Active()) graph.Stop();
      graph.ClearGraph();
      graph.SetActive(false);
      break;
    case dshow::gmCapture:
      graph.Stop();
      graph.SetActive(false);
      break;
    case dshow::gmDVD:
      graph.ClearGraph();
      graph.SetActive(false);
      break;
  }
}

// Set while Exit1Click is under way; FormCloseQuery reads it to tell a close during the exit from
// a new request.
bool exit_running = false;

}  // namespace

void TForm1::BindSettings() {
  On(OnCloseQuery, &TForm1::FormCloseQuery);
  On(Exit1->OnClick, &TForm1::Exit1Click);
  On(Exit2->OnClick, &TForm1::Exit2Click);
}

// The default recording name goes in first so that a stored VALUE52 can replace it. Unreadable
// settings files are reported on both ways out, and before a load error is passed on, since they
// may be its cause.
void TForm1::LoadSettings() {
  // The recording file's default is in the home folder, known only now.
  if (RecFileName.isEmpty()) RecFileName = QDir::homePath() + "/capture.avi";
  try {
    load_settings(*this);
  } catch (...) {
    report_corrupt_hives();
    throw;
  }
  report_corrupt_hives();
}

// The dialogs that own a persisted value while the program runs hand it to
// its mailbox here, just before the save:
//   Audio Setup (Form14): ComboBox1, ComboBox2, ComboBox3, the track bar and
//     the check box -> AudioSetupDestination, -Connection, -Mixer, -Volume, -Mute
//   Open From URL (Form4): Edit1 -> LastUrl
//   File Properties (Form5): CheckBox2 -> AutoTitleQuery
// Until a dialog has its controls, its mailboxes keep what was loaded.
void TForm1::TakeDialogSettings() {
  if (Form4) LastUrl = Form4->Edit1->Text();
  if (Form5) AutoTitleQuery = Form5->CheckBox2->Checked();
  if (Form14) {
    const TForm14::Choice c = Form14->SavedChoice();
    AudioSetupDestination = c.destination;
    AudioSetupConnection = c.connection;
    AudioSetupMixer = c.mixer;
    AudioSetupVolume = c.volume;
    AudioSetupMute = c.mute;
  }
}

// Does nothing unless a graph is active in normal mode. Pausing holds the position still while it
// is read. This has to run before tear_down_graph, which clears the graph the positions come from.
void TForm1::SaveResumePosition() {
  if (FilterGraph1->Mode() != dshow::gmNormal || !FilterGraph1->Active()) return;
  FilterGraph1->Pause();
  StoreResumePosition(CurrentFile, ResumeCount, FilterGraph1->CurrentPosition(),
                      FilterGraph1->StopPosition());
}

// The exit path: save, drop the tuner overrides, write the log, tear down the graph, flush the
// registry, end the process. Saving comes before the teardown because rows read the graph's mode
// and position. An exception before EndProcess leaves the process running, and Reset clears the
// flag so that the user can try again.
void TForm1::Exit1Click(TObject*) {
  // The 100 ms wait below processes messages; a second request waits for this one.
  if (exit_running) return;
  exit_running = true;
  struct Reset {
    ~Reset() { exit_running = false; }
  } reset;

  SetCaption("ZOL Player is closing ...");
  Log("ZOL Player is shutting down...");

  if (!StatusBar1->Visible()) {
    // The rows VALUE23 to VALUE26 write these fields, so they have to be current before
    // save_settings runs.
    SmallWindowWidth = Width();
    SmallWindowHeight = SmallWindowTitledHeight();
    SmallWindowTop = Top();
    SmallWindowLeft = Left();
  }

  if (FilterGraph1->Mode() == dshow::gmCapture && SilentChannelChange1->Checked()) {
    SetLineInMute(true);
    Delay(100);
  }

  save_settings(*this);
  remove_tuner_overrides(ChannelCount);

  Log("releasing used memory by ZOL Player");
  Log("thank you for debugging help");
  Log(QString("please send dev.txt to ") + kSupportAddress);
  Log("session terminated, over and out!");
  Log("-----------------------------------------------");
  Log(" ");

  // Comes after the closing lines so that they reach the file too; anything logged later would
  // not.
  if (bug->Checked()) append_debug_log(Memo1->Lines().ToList());

  tear_down_graph(*FilterGraph1);
  registry::FlushRegistry();
  EndProcess(0);
}

// Close asks FormCloseQuery, which runs Exit1Click, so both menu items leave through the same
// path.
void TForm1::Exit2Click(TObject*) { Close(); }

void TForm1::FormCloseQuery(TObject* Sender, bool& CanClose) {
  // A running exit finishes the close itself; when it fails the window stays.
  if (exit_running) {
    CanClose = false;
    return;
  }
  // Otherwise closing is never refused; only a failed exit path leaves the window open.
  try {
    Exit1Click(Sender);
  } catch (...) {
    CanClose = false;
    throw;
  }
}
