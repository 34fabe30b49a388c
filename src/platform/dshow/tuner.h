#pragma once

// The TV/FM tuner of a capture device.
//
// In TV mode a channel is a number; its frequency is the tuning override
// named by the number (tuning space 0, antenna input), else the built-in
// channel table. In FM mode the channel is the frequency in Hz.

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/dshow/admission.h"

namespace dshow {

enum AMTunerModeType : long {
  AMTUNER_MODE_DEFAULT = 0,
  AMTUNER_MODE_TV = 0x1,
  AMTUNER_MODE_FM_RADIO = 0x2,
  AMTUNER_MODE_AM_RADIO = 0x4,
  AMTUNER_MODE_DSS = 0x8,
};

enum AMTunerSignalStrength : long {
  AMTUNER_HASNOSIGNALSTRENGTH = -1,
  AMTUNER_NOSIGNAL = 0,
  AMTUNER_SIGNALPRESENT = 1,
};

enum TunerInputType : long {
  TunerInputCable = 0,
  TunerInputAntenna = 1,
};

inline constexpr long kTvChannelMin = 1;
inline constexpr long kTvChannelMax = 999;
inline constexpr uint32_t kFmMinHz = 87'500'000;
inline constexpr uint32_t kFmMaxHz = 108'000'000;

class IAMTVTuner {
 public:
  virtual ~IAMTVTuner() = default;
  virtual HRESULT get_AvailableModes(long* modes) = 0;
  virtual HRESULT put_Mode(long mode) = 0;
  virtual HRESULT get_Mode(long* mode) = 0;
  virtual HRESULT put_TuningSpace(long tuning_space) = 0;
  virtual HRESULT get_TuningSpace(long* tuning_space) = 0;
  virtual HRESULT put_CountryCode(long country) = 0;
  virtual HRESULT get_CountryCode(long* country) = 0;
  virtual HRESULT put_InputType(long index, long input_type) = 0;
  virtual HRESULT get_InputType(long index, long* input_type) = 0;
  // TV mode: a channel number; FM mode: the frequency in Hz.
  virtual HRESULT put_Channel(long channel, long video_subchannel, long audio_subchannel) = 0;
  virtual HRESULT get_Channel(long* channel, long* video_subchannel, long* audio_subchannel) = 0;
  // TV mode: channel numbers; FM mode: the frequency range in Hz.
  virtual HRESULT ChannelMinMax(long* min, long* max) = 0;
  // Tunes the channel and tells whether a signal was found there (1 or 0).
  virtual HRESULT AutoTune(long channel, long* found_signal) = 0;
  // AMTUNER_SIGNALPRESENT, AMTUNER_NOSIGNAL or AMTUNER_HASNOSIGNALSTRENGTH.
  virtual HRESULT SignalPresent(long* strength) = 0;
  // The tuned frequency in Hz (TV: the picture carrier).
  virtual HRESULT get_VideoFrequency(long* hz) = 0;
  virtual HRESULT get_AudioFrequency(long* hz) = 0;
};

// The frequency override of a TV channel number, in Hz.
using TuningOverrideLookup = std::function<std::optional<uint32_t>(long channel)>;

// Reads the overrides of tuning space 0 from the machine hive.
std::optional<uint32_t> LookupTuningOverride(long channel);

// The built-in channel table (CCIR bands) used when a channel has no
// override: 2-4 from 48.25 MHz, 5-12 from 175.25 MHz, 21-69 from 471.25 MHz.
std::optional<uint32_t> BuiltinChannelFrequency(long channel);

// What a tuner remembers; backends that model hardware keep it where every
// opening of the device sees it.
struct TunerState {
  long mode = AMTUNER_MODE_TV;
  long tuning_space = 0;
  long country_code = 0;
  long input_type = TunerInputAntenna;
  long channel = -1;  // TV channel number or FM frequency, -1 before any tune
  long video_subchannel = -1;
  long audio_subchannel = -1;
  uint32_t frequency_hz = 0;
};

// The tuner semantics every backend shares; the backend tunes its hardware
// and reports the signal.
class TunerBase : public IAMTVTuner, public TAdmission {
 public:
  TunerBase(TunerState& state, TuningOverrideLookup override_lookup);

  HRESULT get_AvailableModes(long* modes) override;
  HRESULT put_Mode(long mode) override;
  HRESULT get_Mode(long* mode) override;
  HRESULT put_TuningSpace(long tuning_space) override;
  HRESULT get_TuningSpace(long* tuning_space) override;
  HRESULT put_CountryCode(long country) override;
  HRESULT get_CountryCode(long* country) override;
  HRESULT put_InputType(long index, long input_type) override;
  HRESULT get_InputType(long index, long* input_type) override;
  HRESULT put_Channel(long channel, long video_subchannel, long audio_subchannel) override;
  HRESULT get_Channel(long* channel, long* video_subchannel, long* audio_subchannel) override;
  HRESULT ChannelMinMax(long* min, long* max) override;
  HRESULT AutoTune(long channel, long* found_signal) override;
  HRESULT SignalPresent(long* strength) override;
  HRESULT get_VideoFrequency(long* hz) override;
  HRESULT get_AudioFrequency(long* hz) override;

  // The frequency a TV channel number resolves to, if any.
  std::optional<uint32_t> ChannelFrequency(long channel) const;

 protected:
  virtual long AvailableModes() const = 0;
  virtual HRESULT ApplyMode(long mode) = 0;
  // Frequencies the hardware can tune in a mode, in Hz.
  virtual void FrequencyRange(long mode, uint32_t* low_hz, uint32_t* high_hz) const = 0;
  virtual HRESULT TuneFrequency(long mode, uint32_t hz) = 0;
  virtual long SignalStrength() = 0;
  // The signal once the tuner has settled on a frequency it was just given;
  // hardware that needs time to lock waits here.
  virtual long SettledSignalStrength() { return SignalStrength(); }

  TunerState& State() { return state_; }

 private:
  HRESULT Tune(long channel, long video_subchannel, long audio_subchannel);

  TunerState& state_;
  TuningOverrideLookup override_lookup_;
};

}  // namespace dshow
