/*
 * Keeps one choice, real or test, for each backend slot and applies it when a feature reaches
 * outside the program. A single board, built at first use, holds the environment, the choices and
 * the recorded requests. Dialogs and the mixer have switches in their own layers, so Select sets
 * those too and Selected consults them before the board.
 */
#include "platform/backends.h"

#include <array>

#include "platform/dshow/pipeline_bench.h"
#include "platform/vcl/dialogs.h"
#include "platform/win/mixer.h"

namespace platform {
namespace {

// Indexed by the enum's value, so the order must match Slot. A name left out still compiles and
// leaves a null pointer at the end.
constexpr const char* kSlotNames[kSlotCount] = {
    "Dialogs",  "Mixer", "CaptureDevices", "AudioOutput",     "Browser",    "PowerOff",
    "KeyGrabs", "Tray",  "UpdateDownload", "BroadcastServer", "ChatServer",
};

struct Board {
  Environment env;
  std::array<Choice, kSlotCount> choice{};
  std::array<QStringList, kSlotCount> recorded;

  // Runs while board() is still creating its static, so it writes the choices directly; calling
  // Select or Env here would enter board() again.
  Board() : env(ReadEnvironment(QProcessEnvironment::systemEnvironment())) {
    choice.fill(Choice::Real);
    if (env.simulated_devices) {
      // The simulated card's sound comes in through the simulated mixer.
      choice[int(Slot::CaptureDevices)] = Choice::Test;
      choice[int(Slot::Mixer)] = Choice::Test;
      win::UseSimulatedMixer(true);
    }
    if (env.null_audio) choice[int(Slot::AudioOutput)] = Choice::Test;
    if (!env.bench_report.isEmpty()) dshow::AttachBenchReport(env.bench_report);
  }
};

// Built once, at the first call; later changes to the environment are not seen.
Board& board() {
  static Board b;
  return b;
}

bool is_action_slot(Slot slot) {
  return slot == Slot::Browser || slot == Slot::PowerOff || slot == Slot::KeyGrabs ||
         slot == Slot::Tray;
}

}  // namespace

const char* SlotName(Slot slot) {
  const int i = int(slot);
  return i >= 0 && i < kSlotCount ? kSlotNames[i] : "";
}

// A switch counts only when it is exactly "1"; "true" leaves it off. Empty PATH entries are
// dropped, so "/usr/bin::/bin" gives two directories.
Environment ReadEnvironment(const QProcessEnvironment& env) {
  Environment e;
  e.simulated_devices = env.value(QStringLiteral("ZOL_SIMULATED_DEVICES")) == QLatin1String("1");
  e.null_audio = env.value(QStringLiteral("ZOL_NULL_AUDIO")) == QLatin1String("1");
  e.bench_report = env.value(QStringLiteral("ZOL_BENCH_REPORT"));
  e.registry_dir = env.value(QStringLiteral("ZOL_REGISTRY_DIR"));
  e.config_home = env.value(QStringLiteral("XDG_CONFIG_HOME"));
  e.data_home = env.value(QStringLiteral("XDG_DATA_HOME"));
  e.home = env.value(QStringLiteral("HOME"));
  e.search_path = env.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
  return e;
}

const Environment& Env() { return board().env; }

void SelectBackends() { board(); }

void UseTestBackends() {
  for (int i = 0; i < kSlotCount; ++i) Select(Slot(i), Choice::Test);
}

Choice Selected(Slot slot) {
  // The layers may also be switched directly (a test's own scripted dialogs).
  if (slot == Slot::Dialogs && dynamic_cast<vcl::ScriptedDialogs*>(&vcl::Dialogs()))
    return Choice::Test;
  // The mixer layer has the last word, whatever the board has stored.
  if (slot == Slot::Mixer) return win::UsingSimulatedMixer() ? Choice::Test : Choice::Real;
  return board().choice[size_t(slot)];
}

void Select(Slot slot, Choice choice) {
  Board& b = board();
  const bool test = choice == Choice::Test;
  switch (slot) {
    case Slot::Dialogs:
      if (test)
        vcl::UseScriptedDialogs();
      else
        vcl::UseQtDialogs();
      break;
    case Slot::Mixer:
      win::UseSimulatedMixer(test);
      break;
    // The remaining slots have nothing to switch here; their callers see the stored choice through
    // Selected.
    default:
      break;
  }
  b.choice[size_t(slot)] = choice;
}

bool Act(Slot slot, const QString& request, const std::function<bool()>& real) {
  // A slot outside the action group gets false and nothing is recorded.
  if (!is_action_slot(slot)) return false;
  if (!IsTest(slot)) return real ? real() : false;
  board().recorded[size_t(slot)] << request;
  return true;
}

QStringList Recorded(Slot slot) { return board().recorded[size_t(slot)]; }

void ClearRecorded() {
  for (QStringList& list : board().recorded) list.clear();
}

bool MayConnect(Slot slot, const QHostAddress& address) {
  return !IsTest(slot) || address.isLoopback();
}

QHostAddress ListenAddress(Slot slot, const QHostAddress& wanted) {
  if (!IsTest(slot) || wanted.isLoopback()) return wanted;
  return wanted.protocol() == QAbstractSocket::IPv6Protocol
             ? QHostAddress(QHostAddress::LocalHostIPv6)
             : QHostAddress(QHostAddress::LocalHost);
}

}  // namespace platform
