/*
 * Holds the tuner rules that do not depend on the hardware: it checks arguments, turns channels
 * into frequencies and records what was tuned in state_. The interface calls pass Admit before
 * they look at their arguments. put_Channel and AutoTune meet in Tune, which checks the frequency
 * against FrequencyRange, hands it to TuneFrequency and records it only on success. The signal and
 * frequency getters build on that record, in which a frequency of 0 means that nothing is tuned.
 */
#include "platform/dshow/tuner.h"

#include <utility>

namespace dshow {

namespace {

// A run of evenly spaced channels, both ends included.
struct ChannelBand {
  long first, last;
  uint32_t base_hz, step_hz;
};

constexpr ChannelBand kCcirBands[] = {
    {2, 4, 48'250'000, 7'000'000},
    {5, 12, 175'250'000, 7'000'000},
    {21, 69, 471'250'000, 8'000'000},
};

// The sound carrier of the CCIR B/G standards.
constexpr uint32_t kAudioCarrierOffsetHz = 5'500'000;

}  // namespace

std::optional<uint32_t> BuiltinChannelFrequency(long channel) {
  // Channel 7 lies two steps into the second band: 175.25 + 2 * 7 = 189.25 MHz. Numbers between
  // the bands, such as 13 to 20, give nothing.
  for (const auto& band : kCcirBands)
    if (channel >= band.first && channel <= band.last)
      return band.base_hz + band.step_hz * static_cast<uint32_t>(channel - band.first);
  return std::nullopt;
}

// The lookup may be empty; ChannelFrequency tests it before calling.
TunerBase::TunerBase(TunerState& state, TuningOverrideLookup override_lookup)
    : state_(state), override_lookup_(std::move(override_lookup)) {}

HRESULT TunerBase::get_AvailableModes(long* modes) {
  if (const HRESULT hr = Admit({"get_AvailableModes"}); FAILED(hr)) return hr;
  if (!modes) return E_POINTER;
  *modes = AvailableModes();
  return S_OK;
}

HRESULT TunerBase::put_Mode(long mode) {
  if (const HRESULT hr = Admit({"put_Mode", CallArguments({mode})}); FAILED(hr)) return hr;
  if (mode == AMTUNER_MODE_DEFAULT) mode = AMTUNER_MODE_TV;
  // The mode must be available and a single bit: 4 & 3 is 0, but 6 & 5 leaves 4, so two modes at
  // once are refused.
  if ((AvailableModes() & mode) == 0 || (mode & (mode - 1)) != 0) return E_INVALIDARG;
  const HRESULT hr = ApplyMode(mode);
  // A channel number means something else in another mode, so a real change forgets the tuning.
  // Setting the current mode again keeps it.
  if (SUCCEEDED(hr) && state_.mode != mode) {
    state_.mode = mode;
    state_.channel = state_.video_subchannel = state_.audio_subchannel = -1;
    state_.frequency_hz = 0;
  }
  return hr;
}

HRESULT TunerBase::get_Mode(long* mode) {
  if (const HRESULT hr = Admit({"get_Mode"}); FAILED(hr)) return hr;
  if (!mode) return E_POINTER;
  *mode = state_.mode;
  return S_OK;
}

HRESULT TunerBase::put_TuningSpace(long tuning_space) {
  if (const HRESULT hr = Admit({"put_TuningSpace", CallArguments({tuning_space})}); FAILED(hr))
    return hr;
  if (tuning_space < 0) return E_INVALIDARG;
  // Does not retune; the new space counts from the next channel lookup.
  state_.tuning_space = tuning_space;
  return S_OK;
}

HRESULT TunerBase::get_TuningSpace(long* tuning_space) {
  if (const HRESULT hr = Admit({"get_TuningSpace"}); FAILED(hr)) return hr;
  if (!tuning_space) return E_POINTER;
  *tuning_space = state_.tuning_space;
  return S_OK;
}

HRESULT TunerBase::put_CountryCode(long country) {
  if (const HRESULT hr = Admit({"put_CountryCode", CallArguments({country})}); FAILED(hr))
    return hr;
  if (country < 0) return E_INVALIDARG;
  state_.country_code = country;
  return S_OK;
}

HRESULT TunerBase::get_CountryCode(long* country) {
  if (const HRESULT hr = Admit({"get_CountryCode"}); FAILED(hr)) return hr;
  if (!country) return E_POINTER;
  *country = state_.country_code;
  return S_OK;
}

HRESULT TunerBase::put_InputType(long index, long input_type) {
  if (const HRESULT hr = Admit({"put_InputType", CallArguments({index, input_type})}); FAILED(hr))
    return hr;
  // There is one input, at index 0.
  if (index != 0 || (input_type != TunerInputCable && input_type != TunerInputAntenna))
    return E_INVALIDARG;
  // Like the tuning space, this decides whether the next lookup consults the overrides and leaves
  // the current frequency alone.
  state_.input_type = input_type;
  return S_OK;
}

HRESULT TunerBase::get_InputType(long index, long* input_type) {
  if (const HRESULT hr = Admit({"get_InputType"}); FAILED(hr)) return hr;
  if (!input_type) return E_POINTER;
  if (index != 0) return E_INVALIDARG;
  *input_type = state_.input_type;
  return S_OK;
}

std::optional<uint32_t> TunerBase::ChannelFrequency(long channel) const {
  if (channel < kTvChannelMin || channel > kTvChannelMax) return std::nullopt;
  // The overrides belong to tuning space 0 with the antenna input.
  if (state_.tuning_space == 0 && state_.input_type == TunerInputAntenna && override_lookup_) {
    const std::optional<uint32_t> hz = override_lookup_(channel);
    // A missing entry or one of 0 Hz falls through to the built-in bands.
    if (hz && *hz > 0) return hz;
  }
  return BuiltinChannelFrequency(channel);
}

HRESULT TunerBase::put_Channel(long channel, long video_subchannel, long audio_subchannel) {
  if (const HRESULT hr =
          Admit({"put_Channel", CallArguments({channel, video_subchannel, audio_subchannel})});
      FAILED(hr))
    return hr;
  return Tune(channel, video_subchannel, audio_subchannel);
}

// Kept apart from put_Channel so that AutoTune can tune without passing Admit a second time. On
// failure the recorded channel and frequency stay as they were.
HRESULT TunerBase::Tune(long channel, long video_subchannel, long audio_subchannel) {
  std::optional<uint32_t> hz;
  if (state_.mode == AMTUNER_MODE_TV) {
    hz = ChannelFrequency(channel);
  } else if (channel > 0) {
    // Outside TV mode the channel number is the frequency in Hz: 100,000,000 tunes to 100 MHz.
    hz = static_cast<uint32_t>(channel);
  }
  if (!hz) return E_INVALIDARG;
  uint32_t low = 0, high = 0;
  FrequencyRange(state_.mode, &low, &high);
  // Both limits are themselves allowed.
  if (*hz < low || *hz > high) return E_INVALIDARG;
  const HRESULT hr = TuneFrequency(state_.mode, *hz);
  if (FAILED(hr)) return hr;
  state_.channel = channel;
  state_.video_subchannel = video_subchannel;
  state_.audio_subchannel = audio_subchannel;
  state_.frequency_hz = *hz;
  return S_OK;
}

HRESULT TunerBase::get_Channel(long* channel, long* video_subchannel, long* audio_subchannel) {
  if (const HRESULT hr = Admit({"get_Channel"}); FAILED(hr)) return hr;
  if (!channel || !video_subchannel || !audio_subchannel) return E_POINTER;
  *channel = state_.channel;
  *video_subchannel = state_.video_subchannel;
  *audio_subchannel = state_.audio_subchannel;
  return S_OK;
}

HRESULT TunerBase::ChannelMinMax(long* min, long* max) {
  if (const HRESULT hr = Admit({"ChannelMinMax"}); FAILED(hr)) return hr;
  if (!min || !max) return E_POINTER;
  if (state_.mode == AMTUNER_MODE_TV) {
    *min = kTvChannelMin;
    *max = kTvChannelMax;
  } else {
    // Here the limits are frequencies in Hz, matching how Tune reads the channel in these modes.
    uint32_t low = 0, high = 0;
    FrequencyRange(state_.mode, &low, &high);
    *min = low;
    *max = high;
  }
  return S_OK;
}

HRESULT TunerBase::AutoTune(long channel, long* found_signal) {
  if (const HRESULT hr = Admit({"AutoTune", CallArguments({channel})}); FAILED(hr)) {
    // Cleared on refusal too, so a caller that looks only at the output sees no signal.
    if (found_signal) *found_signal = 0;
    return hr;
  }
  if (!found_signal) return E_POINTER;
  *found_signal = 0;
  // The subchannels get -1, the value put_Mode also resets them to. The channel stays tuned even
  // if no signal is found.
  const HRESULT hr = Tune(channel, -1, -1);
  if (FAILED(hr)) return hr;
  *found_signal = SettledSignalStrength() == AMTUNER_SIGNALPRESENT ? 1 : 0;
  return S_OK;
}

// Until something is tuned, and again after a change of mode, this answers "no signal" without
// asking SignalStrength.
HRESULT TunerBase::SignalPresent(long* strength) {
  if (const HRESULT hr = Admit({"SignalPresent"}); FAILED(hr)) return hr;
  if (!strength) return E_POINTER;
  *strength = state_.frequency_hz == 0 ? AMTUNER_NOSIGNAL : SignalStrength();
  return S_OK;
}

// Gives 0 outside TV mode, and in TV mode until a channel is tuned.
HRESULT TunerBase::get_VideoFrequency(long* hz) {
  if (const HRESULT hr = Admit({"get_VideoFrequency"}); FAILED(hr)) return hr;
  if (!hz) return E_POINTER;
  *hz = state_.mode == AMTUNER_MODE_TV ? state_.frequency_hz : 0;
  return S_OK;
}

HRESULT TunerBase::get_AudioFrequency(long* hz) {
  if (const HRESULT hr = Admit({"get_AudioFrequency"}); FAILED(hr)) return hr;
  if (!hz) return E_POINTER;
  // Tested first, or an untuned TV mode would report the bare carrier offset. For channel 5 the
  // result is 175.25 + 5.5 = 180.75 MHz.
  if (state_.frequency_hz == 0)
    *hz = 0;
  else
    *hz = state_.mode == AMTUNER_MODE_TV ? state_.frequency_hz + kAudioCarrierOffsetHz
                                         : state_.frequency_hz;
  return S_OK;
}

}  // namespace dshow
