// The one place that decides which mixer backend the program talks to.
#include <QCoreApplication>

#include "platform/win/mixer.h"

namespace win {
namespace {

struct Backends {
  bool simulated = false;
  std::unique_ptr<IMixer> alsa;
  std::unique_ptr<TSimMixer> sim;
};

void release_backends();

Backends& backends() {
  static Backends b;
  static bool hooked = false;
  if (!hooked && QCoreApplication::instance()) {
    // Socket notifiers and queued events must go before the application does.
    qAddPostRoutine(release_backends);
    hooked = true;
  }
  return b;
}

void release_backends() {
  Backends& b = backends();
  b.alsa.reset();
  b.sim.reset();
}

}  // namespace

void UseSimulatedMixer(bool simulated) { backends().simulated = simulated; }

bool UsingSimulatedMixer() { return backends().simulated; }

TSimMixer& SimMixer() {
  Backends& b = backends();
  if (!b.sim) b.sim = std::make_unique<TSimMixer>();
  return *b.sim;
}

MixerStatus IMixer::switch_loop(bool mute) {
  if (mute) {
    loop_.Stop();
    return {};
  }
  QString error;
  if (!loop_.Start(line_in_source_, error)) return {MixerResult::OpenFailed, error};
  return {};
}

IMixer& Mixer() {
  Backends& b = backends();
  if (b.simulated) return SimMixer();
  if (!b.alsa) b.alsa = CreateAlsaMixer();
  return *b.alsa;
}

}  // namespace win
