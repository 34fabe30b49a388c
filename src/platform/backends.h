#pragma once

// The switchboard: every backend that reaches past the program (the screen's
// boxes, sound, capture devices, the machine, the network) has one slot here
// with a real and a test backend. The environment is read here, once.
// UseTestBackends() selects every test backend at once; the test main calls
// it first, so that
//
//   a test never powers off the machine, grabs the user's keys or talks to a
//   non-loopback address:
//
//   slot              real backend                     test backend
//   Dialogs           Qt's modal boxes and dialogs     vcl::ScriptedDialogs: queued answers,
//                                                      every request recorded, never blocks
//   Mixer             ALSA (win::CreateAlsaMixer)      win::TSimMixer (also with
//                                                      ZOL_SIMULATED_DEVICES=1)
//   CaptureDevices    V4L2 and ALSA hardware           the simulated TV card and microphone
//                                                      listed first (ZOL_SIMULATED_DEVICES=1)
//   AudioOutput       the desktop's sound output       a synchronised null sink (ZOL_NULL_AUDIO=1)
//   Browser           the desktop's handler            recorded only (Act)
//   PowerOff          logind over the system bus       CanPowerOff and PowerOff recorded,
//                     (win/power_logind.cpp)           answers scripted (SetTestPowerAnswers)
//   KeyGrabs          X11 key grabs on the root        recorded only (Act); a combination
//                     window (win::THotKeyManager)     can be held elsewhere (a fault switch)
//   Tray              Qt's tray icon                   recorded only (Act); a tray host only
//                     (win::TCoolTrayIcon)             when a test says so
//   UpdateDownload    HTTP(S) for the hidden browser   loopback addresses only (net::MayReach);
//                     and the update (net/http.cpp)    updates checked with the test key
//   BroadcastServer   listens where the user chose *   listens on loopback (ListenAddress)
//   ChatServer        listens where the user chose *   listens on loopback (ListenAddress)
//
//   * filled by the feature that needs it; the slot and its test rule stand now.
//
// Two seams are not switched here, as each test picks its own:
//   - V4L2 system calls: dshow::v4l2::SetSystemCalls; fakev4l2::FakeV4l2 (tests/support)
//     installs a fake card for the test that builds one.
//   - Process start (win::StartProcessAndWait): real in tests too; tests start only the
//     helper programs they place beside the executable. The search PATH is read here.
//
// A feature with a new backend adds its slot to the enum and the table above,
// its test choice to UseTestBackends(), and reads IsTest(slot) (or goes
// through Act, MayConnect or ListenAddress) where it reaches out.

#include <QHostAddress>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>

namespace platform {

enum class Slot {
  Dialogs,
  Mixer,
  CaptureDevices,
  AudioOutput,
  Browser,
  PowerOff,
  KeyGrabs,
  Tray,
  UpdateDownload,
  BroadcastServer,
  ChatServer,
};
inline constexpr int kSlotCount = int(Slot::ChatServer) + 1;

enum class Choice { Real, Test };

// "Dialogs", "PowerOff", ...
const char* SlotName(Slot slot);

// What the environment gives, read once at first use.
struct Environment {
  bool simulated_devices = false;  // ZOL_SIMULATED_DEVICES=1
  bool null_audio = false;         // ZOL_NULL_AUDIO=1
  QString bench_report;            // ZOL_BENCH_REPORT: the playback benchmark's report file
  QString registry_dir;            // ZOL_REGISTRY_DIR
  QString config_home;             // XDG_CONFIG_HOME
  QString data_home;               // XDG_DATA_HOME
  QString home;                    // HOME
  QStringList search_path;         // PATH
};
Environment ReadEnvironment(const QProcessEnvironment& env);
const Environment& Env();

// Selects the backends the environment asks for (the real ones unless a
// switch names a test one) and attaches the benchmark's report when it is
// asked for. The program calls it at start; it also happens at first use.
void SelectBackends();
// Selects the test backend of every slot. Called once by the test main, once
// the application object exists.
void UseTestBackends();

Choice Selected(Slot slot);
inline bool IsTest(Slot slot) { return Selected(slot) == Choice::Test; }
// Switches one slot (a test of a real backend's listing, say).
void Select(Slot slot, Choice choice);

// The action slots (Browser, PowerOff, KeyGrabs, Tray): with the real
// backend the feature's real action runs and its result comes back; with
// the test backend the request is only recorded and true comes back.
bool Act(Slot slot, const QString& request, const std::function<bool()>& real);
// What the test backend of an action slot received, in order.
QStringList Recorded(Slot slot);
void ClearRecorded();

// The network slots (UpdateDownload, BroadcastServer, ChatServer). A test
// backend reaches loopback addresses only, and a server listens on the
// loopback address whatever was asked for.
bool MayConnect(Slot slot, const QHostAddress& address);
QHostAddress ListenAddress(Slot slot, const QHostAddress& wanted);

}  // namespace platform
