/*
 * Passes the component's calls to the shared Mixer() backend, adding the chosen device number to
 * the line calls. Change notices come back from the same backend and end in OnControlChange.
 */
#include "platform/win/audio_mixer.h"

#include "platform/win/mixer.h"

namespace win {

TAudioMixer::TAudioMixer(QObject* parent) : QObject(parent) {
  QObject::connect(&Mixer(), &IMixer::ControlChange, this, [this](int mixer) {
    // The number is compared when the notice arrives, so a later SetMixerId takes effect without a
    // new connection; notices of other devices are dropped.
    if (mixer == mixer_id_) vcl::SafeCall([this] { vcl::Fire(OnControlChange, this); });
  });
}

int TAudioMixer::MixerCount() const { return Mixer().MixerCount(); }

void TAudioMixer::SetMixerId(int id) {
  if (id >= 0 && id < MixerCount()) mixer_id_ = id;
}

QStringList TAudioMixer::Destinations() const { return Mixer().Destinations(mixer_id_); }

QStringList TAudioMixer::Connections(int destination) const {
  return Mixer().Connections(mixer_id_, destination);
}

bool TAudioMixer::GetVolume(int destination, int connection, int& left, int& right, int& mute,
                            bool& volume_disabled, bool& mute_disabled) const {
  TMixerLineState state;
  // On failure the caller's variables keep their old values.
  if (!Mixer().GetLineState(mixer_id_, destination, connection, state)) return false;
  left = state.left_volume;
  right = state.right_volume;
  mute = state.mute ? 1 : 0;
  volume_disabled = !state.has_volume;
  mute_disabled = !state.has_mute;
  return true;
}

bool TAudioMixer::SetVolume(int destination, int connection, int left, int right, int mute) {
  // Any nonzero mute switches muting on, while GetVolume gives just 0 or 1.
  return Mixer().SetLineState(mixer_id_, destination, connection, left, right, mute != 0);
}

}  // namespace win
