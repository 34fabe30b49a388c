#pragma once

// The simulated TV card and microphone, listed by the capture devices slot's
// test backend (ZOL_SIMULATED_DEVICES=1).
//
// Every opening of the card shares one state, as a real card keeps its
// routes, standard and frequency between openings. Tests reach it through
// Card(): its configuration (signal ranges, missing interfaces, refused
// calls), its current state and the record of the calls it received.
//
// Like the hardware, the card's picture, its sound and the microphone each
// stream to one reader at a time: a live source that starts while another
// source of the same input streams posts a busy error and gives nothing.

#include <QSet>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/dshow/device.h"

namespace dshow::sim {

inline constexpr const char* kCardName = "ZOL Simulated TV Card";
inline constexpr const char* kMicrophoneName = "ZOL Simulated Microphone";
inline constexpr const char* kCardId = "tvcard";
inline constexpr const char* kMicrophoneId = "microphone";

// Crossbar pins of the card.
enum CardInput : long {
  kInputTunerVideo = 0,
  kInputComposite = 1,
  kInputSVideo = 2,
  kInputTunerAudio = 3,
  kInputLineAudio = 4,
};
enum CardOutput : long { kOutputVideoDecoder = 0, kOutputAudioDecoder = 1 };

inline constexpr long kCardStandards = AnalogVideo_NTSC_M | AnalogVideo_PAL_B | AnalogVideo_PAL_D |
                                       AnalogVideo_PAL_G | AnalogVideo_PAL_I | AnalogVideo_SECAM_D |
                                       AnalogVideo_SECAM_K;

// Frequencies with a station, inclusive. A station sends in the standards
// of its mask (0: any); tuned in another standard its picture has no colour.
struct SignalRange {
  uint32_t low_hz;
  uint32_t high_hz;
  long standards = 0;
};

enum class Interface { Crossbar, AnalogVideoDecoder, TVTuner, StreamConfig, VideoProcAmp };

// The card's picture controls: brightness, contrast and saturation 0..255
// (128 leaves the picture as sent), hue -180..180 degrees.
inline constexpr long kProcAmpProperties[] = {VideoProcAmp_Brightness, VideoProcAmp_Contrast,
                                              VideoProcAmp_Hue, VideoProcAmp_Saturation};
ProcAmpRange CardProcAmpRange(long property);
// A solid colour as the card's controls change it.
uint32_t AdjustColour(uint32_t argb, long brightness, long contrast, long hue, long saturation);

// What the picture shows. Pattern is a videotestsrc pattern number.
struct Picture {
  int pattern;
  uint32_t argb;  // the colour of a solid picture, else 0
  bool operator==(const Picture&) const = default;
};

inline constexpr int kPatternSmpte = 0;
inline constexpr int kPatternSnow = 1;
inline constexpr int kPatternSmpte75 = 13;
inline constexpr int kPatternSolid = 17;

class CardState {
 public:
  CardState();
  ~CardState();
  CardState(const CardState&) = delete;
  CardState& operator=(const CardState&) = delete;

  // Back to the defaults: configuration, device state, record.
  void Reset();

  // --- configuration, set by tests ---
  std::vector<SignalRange> tv_signal;
  std::vector<SignalRange> fm_signal;
  // Frequency of a TV channel number; defaults to the machine hive's
  // tuning overrides.
  TuningOverrideLookup override_lookup;
  void Lack(Interface which, bool lacking = true);
  bool Lacks(Interface which) const;
  // Calls by method name ("Route", "put_TVFormat", "SetFormat", ...) that
  // return E_FAIL without effect.
  QSet<QString> refused;
  bool Refuses(const char* method) const { return refused.contains(QLatin1String(method)); }
  // Calls by method name ("Route", "put_TVFormat") that the card refuses as
  // busy while its picture streams, as some drivers do; counted when they are.
  QSet<QString> busy_while_streaming;
  int busy_refusals = 0;
  // Whether a live picture of the card is playing now.
  bool Streaming() const;

  // --- the calls received that change the card, in order, with their
  // arguments: "Route(1,3)", "put_TVFormat(16)", "put_Mode(1)",
  // "put_Channel(5,1,1)", "put_TuningSpace(0)", "AutoTune(199)",
  // "SetFormat(YUY2 768x576 400000)". Refused calls are recorded too. ---
  std::vector<QString> calls;
  void Record(const QString& call) { calls.push_back(call); }

  // --- device state, as the hardware keeps it ---
  long routed_video = kInputTunerVideo;
  long routed_audio = kInputTunerAudio;
  long standard = AnalogVideo_PAL_B;
  TunerState tuner;
  long brightness = 128, contrast = 128, hue = 0, saturation = 128;
  AM_MEDIA_TYPE capture_format;
  AM_MEDIA_TYPE preview_format;

  // The station on the tuned frequency in the current mode, -1 if none.
  int StationIndex() const;
  bool SignalPresent() const { return StationIndex() >= 0; }
  // What the picture shows now, from the input, tuner mode, frequency and
  // standard.
  Picture ExpectedPicture() const;
  // The colour of a solid picture as ARGB, 0 for a pattern.
  uint32_t ExpectedPictureColour() const { return ExpectedPicture().argb; }
  // The tone's frequency in Hz; 0 for noise.
  double ExpectedToneHz() const;
  // What the card's live sound plays now: the tone in Hz, 0 for noise,
  // -1 when no sound of the card is live.
  double LiveToneHz() const;

  // Pushes the current picture and tone to every live source made by the
  // card; called after each change of state.
  void UpdateSources();
  // Remembers a live source element (weakly) so state changes reach it.
  void TrackVideoSource(GstElement* videotestsrc);
  void TrackAudioSource(GstElement* audiotestsrc);

 private:
  struct Live;
  std::unique_ptr<Live> live_;
  QSet<int> lacking_;
};

// The shared state of the simulated card.
CardState& Card();

std::unique_ptr<CaptureDevice> OpenCard();
std::unique_ptr<CaptureDevice> OpenMicrophone();

}  // namespace dshow::sim
