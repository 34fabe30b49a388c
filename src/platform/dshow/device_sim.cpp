/*
 * Simulates a TV capture card and a microphone on GStreamer test sources, behind the same
 * interfaces as a real device. The card's settings live in one CardState, reached through Card(),
 * so each SimCard opened works on the same state. A change made through the crossbar, decoder,
 * picture controls or tuner ends in UpdateSources, which works out the picture and tone to expect
 * and passes them to the live sources. Video sources take a new picture on their own streaming
 * thread through a PictureSlot, while audio sources are set directly. Pad probes also make sources
 * of the same input compete for it, so the second one to stream fails as busy.
 */
#include "platform/dshow/device_sim.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <list>
#include <mutex>

#include "platform/dshow/gst_ptr.h"
#include "platform/dshow/gst_util.h"
#include "platform/dshow/v4l2_convert.h"

namespace dshow::sim {

namespace {

constexpr uint32_t kMHz = 1'000'000;
// The TV band the tuner accepts, 40 to 870 MHz; SimTuner also reports it for modes other than FM
// radio.
constexpr uint32_t kTvLowHz = 40 * kMHz;
constexpr uint32_t kTvHighHz = 870 * kMHz;

// The position in this list is the station index, which picks the colour and the tone. Tuning to
// 471'250'000 Hz hits index 3: yellow, and 300 + 100 * 3 = 600 Hz.
constexpr SignalRange kDefaultTvSignal[] = {
    {48'150'000, 48'350'000},    // E2
    {55'150'000, 55'350'000},    // E3
    {175'150'000, 175'350'000},  // E5
    {471'150'000, 471'350'000},  // E21
};
// Indexed like the TV list but heard only, since the picture is snow in radio mode. 101'700'000 Hz
// is index 1, a tone of 600 + 50 * 1 = 650 Hz.
constexpr SignalRange kDefaultFmSignal[] = {
    {97'950'000, 98'050'000},
    {101'650'000, 101'750'000},
};

// The colours of the stations, in the order of the signal ranges.
constexpr uint32_t kStationColours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00,
                                        0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF, 0xFFFF8000};

constexpr GUID kCardSubtypes[] = {MEDIASUBTYPE_YUY2, MEDIASUBTYPE_UYVY,  MEDIASUBTYPE_YVYU,
                                  MEDIASUBTYPE_YUYV, MEDIASUBTYPE_AYUV,  MEDIASUBTYPE_Y411,
                                  MEDIASUBTYPE_I420, MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32};
constexpr SIZE kMinSize{48, 32};
constexpr SIZE kMaxSize{1920, 1080};
constexpr SIZE kDefaultSize{768, 576};
constexpr REFERENCE_TIME kMinInterval = 333'333;     // 30 frames per second
constexpr REFERENCE_TIME kMaxInterval = 10'000'000;  // 1 frame per second
// Intervals count 100 ns units: 400'000 is 40 ms, so 25 frames per second.
constexpr REFERENCE_TIME kDefaultInterval = 400'000;

// Luma in integer arithmetic: the weights add up to 1000 and the 500 rounds to nearest. Pure red
// gives (299 * 255 + 500) / 1000 = 76, so 0xFFFF0000 becomes 0xFF4C4C4C.
uint32_t grey_of(uint32_t argb) {
  const uint32_t r = argb >> 16 & 0xff, g = argb >> 8 & 0xff, b = argb & 0xff;
  const uint32_t y = (299 * r + 587 * g + 114 * b + 500) / 1000;
  return 0xFF000000 | y << 16 | y << 8 | y;
}

// The format both pins hold after a Reset.
AM_MEDIA_TYPE default_format() {
  return MakeVideoMediaType(MEDIASUBTYPE_YUY2, kDefaultSize.cx, kDefaultSize.cy, kDefaultInterval);
}

// Gives each subtype the same limits, and the default size and rate as its own format.
std::vector<VideoCapability> card_capabilities() {
  std::vector<VideoCapability> caps;
  for (const GUID& subtype : kCardSubtypes) {
    VideoCapability cap =
        MakeVideoCapability(subtype, kMinSize, kMaxSize, kDefaultSize, kMinInterval, kMaxInterval);
    cap.media_type =
        MakeVideoMediaType(subtype, kDefaultSize.cx, kDefaultSize.cy, kDefaultInterval);
    caps.push_back(cap);
  }
  return caps;
}

// Every interface of the card: the calls that change it are recorded with
// their arguments, and the calls a test names are refused. A new interface
// of the card is CardInterface<ItsBase>.
template <class Base>
class CardInterface : public Base {
 public:
  using Base::Base;

 protected:
  HRESULT Admit(const TInterfaceCall& call) override {
    // Recorded before the refusal is looked up, so a refused call is recorded as well. Calls
    // without arguments leave no record.
    if (!call.arguments.isEmpty()) Card().Record(QLatin1String(call.method) + call.arguments);
    return Card().Refuses(call.method) ? E_FAIL : S_OK;
  }
};

// A change the card refuses as busy while its picture streams, when a test
// asks for that.
HRESULT busy_or(const char* method, const std::function<HRESULT()>& change) {
  // The method name has to match the string passed by the caller, such as "Route" or
  // "put_TVFormat". The check comes before the change, so a refusal leaves the card's state as it
  // was and the same change can be made again.
  if (Card().busy_while_streaming.contains(QLatin1String(method)) && Card().Streaming()) {
    // Counts each refusal, so a change refused again inside the restart counts twice.
    ++Card().busy_refusals;
    return HR_DEVICE_BUSY;
  }
  return change();
}

// Keeps the current routes in CardState, where ExpectedPicture and ExpectedToneHz read them.
class SimCrossbar : public CardInterface<CrossbarBase> {
 public:
  // The place of a pin in its list is its index, so the order must agree with the kOutput and
  // kInput constants. Composite and S-Video share the line audio input, which can name only one
  // partner and names composite.
  explicit SimCrossbar(const TBusyRetry& retry)
      : CardInterface({{PhysConn_Video_VideoDecoder, kOutputAudioDecoder},
                       {PhysConn_Audio_AudioDecoder, kOutputVideoDecoder}},
                      {{PhysConn_Video_Tuner, kInputTunerAudio},
                       {PhysConn_Video_Composite, kInputLineAudio},
                       {PhysConn_Video_SVideo, kInputLineAudio},
                       {PhysConn_Audio_Tuner, kInputTunerVideo},
                       {PhysConn_Audio_Line, kInputComposite}}),
        retry_(retry) {
    // Takes over the routes the card already has, so a card opened after a route was changed
    // reports the changed one.
    SetRouted(kOutputVideoDecoder, Card().routed_video);
    SetRouted(kOutputAudioDecoder, Card().routed_audio);
  }

 protected:
  // Wraps the change twice: busy_or may refuse it while the picture streams, and the retry then
  // runs the same change, busy check included, within the stream restart. The change therefore has
  // to stay repeatable.
  HRESULT ApplyRoute(long output, long input) override {
    return retry_.Apply([&] {
      return busy_or("Route", [&] {
        if (output == kOutputVideoDecoder)
          Card().routed_video = input;
        else
          Card().routed_audio = input;
        Card().UpdateSources();
        return S_OK;
      });
    });
  }

 private:
  // A reference, so a restart set on the SimCard after construction is seen here too.
  const TBusyRetry& retry_;
};

// Reads and writes the standard in CardState, and judges the lock from the picture the card should
// be showing.
class SimDecoder : public CardInterface<AnalogVideoDecoderBase> {
 public:
  explicit SimDecoder(const TBusyRetry& retry) : retry_(retry) {}

 protected:
  long AvailableStandards() override { return kCardStandards; }
  HRESULT ApplyTVFormat(long standard) override {
    // Checked outside the retry, so a bad standard fails at once and never restarts the stream.
    if (!IsSingleStandard(standard) || !(standard & kCardStandards)) return E_INVALIDARG;
    return retry_.Apply([&] {
      return busy_or("put_TVFormat", [&] {
        Card().standard = standard;
        Card().UpdateSources();
        return S_OK;
      });
    });
  }
  HRESULT ReadTVFormat(long* standard) override {
    *standard = Card().standard;
    return S_OK;
  }
  HRESULT ReadHorizontalLocked(long* locked) override {
    // Snow alone counts as no lock. A station sent in another standard than the one set shows in
    // grey but is still locked.
    const int pattern = Card().ExpectedPicture().pattern;
    *locked = pattern != kPatternSnow ? 1 : 0;
    return S_OK;
  }
  // Follows the standard that is set, whether or not a signal is present.
  HRESULT ReadNumberOfLines(long* lines) override {
    *lines = NumberOfLines(Card().standard);
    return S_OK;
  }

 private:
  const TBusyRetry& retry_;
};

// Maps a property to its field in CardState. Null marks a property the card lacks, which is how
// Range turns it down; a new control needs a case here and a range in CardProcAmpRange.
long* procamp_value(long property) {
  switch (property) {
    case VideoProcAmp_Brightness:
      return &Card().brightness;
    case VideoProcAmp_Contrast:
      return &Card().contrast;
    case VideoProcAmp_Hue:
      return &Card().hue;
    case VideoProcAmp_Saturation:
      return &Card().saturation;
    default:
      return nullptr;
  }
}

// The picture follows the controls at once, while it streams.
class SimProcAmp : public CardInterface<VideoProcAmpBase> {
 protected:
  bool Range(long property, ProcAmpRange* range) override {
    if (!procamp_value(property)) return false;
    *range = CardProcAmpRange(property);
    return true;
  }
  // Expects a property that Range accepts; the same holds for Write.
  HRESULT Read(long property, long* value) override {
    *value = *procamp_value(property);
    return S_OK;
  }
  HRESULT Write(long property, long value) override {
    *procamp_value(property) = value;
    // No busy check here: these controls may change during streaming.
    Card().UpdateSources();
    return S_OK;
  }
};

// Leaves the tuning rules to TunerBase and refreshes the sources after each call that can move the
// tuner.
class SimTuner : public CardInterface<TunerBase> {
 public:
  SimTuner()
      : CardInterface(Card().tuner, [](long channel) -> std::optional<uint32_t> {
          // Looked up at each call, so a test may replace it at any time.
          const auto& lookup = Card().override_lookup;
          // Without a lookup function no channel has an override.
          return lookup ? lookup(channel) : std::nullopt;
        }) {}

  // The picture follows the tuner.
  HRESULT put_Mode(long mode) override { return updated(TunerBase::put_Mode(mode)); }
  HRESULT put_Channel(long channel, long video_sub, long audio_sub) override {
    // The base call is evaluated first, as the argument, so the sources are refreshed from the new
    // tuner state.
    return updated(TunerBase::put_Channel(channel, video_sub, audio_sub));
  }
  HRESULT AutoTune(long channel, long* found) override {
    return updated(TunerBase::AutoTune(channel, found));
  }

 protected:
  long AvailableModes() const override { return AMTUNER_MODE_TV | AMTUNER_MODE_FM_RADIO; }
  HRESULT ApplyMode(long) override { return S_OK; }
  void FrequencyRange(long mode, uint32_t* low, uint32_t* high) const override {
    if (mode == AMTUNER_MODE_FM_RADIO) {
      *low = kFmMinHz;
      *high = kFmMaxHz;
    } else {
      *low = kTvLowHz;
      *high = kTvHighHz;
    }
  }
  // Any frequency is accepted here; whether a station is found there is decided later by
  // StationIndex.
  HRESULT TuneFrequency(long, uint32_t) override { return S_OK; }
  long SignalStrength() override {
    return Card().SignalPresent() ? AMTUNER_SIGNALPRESENT : AMTUNER_NOSIGNAL;
  }

 private:
  // Refreshes even when the call failed and passes the result on unchanged.
  static HRESULT updated(HRESULT hr) {
    Card().UpdateSources();
    return hr;
  }
};

// One pin's format, kept in CardState so that it outlasts the SimCard.
class SimStreamConfig : public CardInterface<StreamConfigBase> {
 public:
  explicit SimStreamConfig(AM_MEDIA_TYPE& format) : CardInterface(card_capabilities(), format) {}

 protected:
  // Nothing to apply: CreateVideoSource reads the format when it builds a source, so a new format
  // shows in the next source and not in one already made.
  HRESULT ApplyFormat(const AM_MEDIA_TYPE&) override { return S_OK; }
};

// The card's picture, the card's sound and the microphone each stream to
// one reader at a time, as V4L2 and ALSA hardware do: a source that starts
// while another source of the same input streams fails as busy.
enum class Input { CardVideo, CardAudio, Microphone };

// Records which source holds an input. The reference is weak, so the claim keeps no source alive
// and a destroyed holder frees the input by itself.
class StreamClaim {
 public:
  StreamClaim() { g_weak_ref_init(&holder_, nullptr); }
  ~StreamClaim() { g_weak_ref_clear(&holder_); }

  // Whether the source may stream now; it holds the input from then on.
  bool Take(GstElement* source) {
    // Probes call this from the streaming threads of different sources, so checking and taking the
    // claim must be one step.
    std::lock_guard lock(mutex_);
    GstElementPtr holder(static_cast<GstElement*>(g_weak_ref_get(&holder_)));
    // The usual case, as the probe asks again for each frame.
    if (holder.get() == source) return true;
    // A holder that is still alive but below PAUSED loses the input to the newcomer.
    if (holder && streams(holder.get())) return false;
    g_weak_ref_set(&holder_, source);
    return true;
  }
  void Release() {
    std::lock_guard lock(mutex_);
    g_weak_ref_set(&holder_, nullptr);
  }

 private:
  // Paused or playing keeps the device's buffers, as a driver does.
  static bool streams(GstElement* element) {
    // The state is written by other threads under the object lock.
    GST_OBJECT_LOCK(element);
    const bool on = GST_STATE(element) >= GST_STATE_PAUSED;
    GST_OBJECT_UNLOCK(element);
    return on;
  }

  std::mutex mutex_;
  GWeakRef holder_;
};

// One claim per Input value, shared by all opened devices. Capture and preview sources both use
// CardVideo, so they compete even within one card. A new Input value needs a larger array.
StreamClaim& claim_of(Input input) {
  static StreamClaim claims[3];
  return claims[static_cast<int>(input)];
}

const char* name_of(Input input) {
  return input == Input::Microphone ? kMicrophoneName : kCardName;
}

// Runs for each buffer leaving the source; the Input value itself travels in the data pointer, so
// there is nothing to free.
GstPadProbeReturn claim_or_refuse(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  const auto input = static_cast<Input>(GPOINTER_TO_INT(data));
  GstElementPtr source(gst_pad_get_parent_element(pad));
  if (!source || claim_of(input).Take(source.get())) return GST_PAD_PROBE_OK;
  GErrorPtr error(g_error_new(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_BUSY, "Device '%s' is busy",
                              name_of(input)));
  // The message goes to the bus as a resource error, and the posting call takes ownership of it.
  gst_element_post_message(source.get(),
                           gst_message_new_error(GST_OBJECT(source.get()), error.get(),
                                                 "another source of the device is streaming"));
  // The source stops here, as a driver that refuses to stream a second time.
  gst_buffer_unref(GST_PAD_PROBE_INFO_BUFFER(info));
  // HANDLED tells GStreamer that the probe has disposed of the buffer, so the buffer is released
  // above and its pointer cleared to keep it from being used again.
  GST_PAD_PROBE_INFO_DATA(info) = nullptr;
  // FLUSHING ends the source's loop without a second error message from the source itself.
  GST_PAD_PROBE_INFO_FLOW_RETURN(info) = GST_FLOW_FLUSHING;
  return GST_PAD_PROBE_HANDLED;
}

// Lets the source's frames through only while it holds its input.
void claim_input(GstElement* source, Input input) {
  // A null source is accepted, so callers can pass the result of a lookup by name directly.
  if (!source) return;
  if (GstPadPtr pad{gst_element_get_static_pad(source, "src")})
    gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, claim_or_refuse,
                      GINT_TO_POINTER(static_cast<int>(input)), nullptr);
}

// Sets a capsfilter of the bin to the raw video of a media type.
void set_video_caps(GstElement* bin, const AM_MEDIA_TYPE& mt) {
  const VIDEOINFOHEADER* vih = mt.VideoInfo();
  const v4l2::PixelFormat* f = v4l2::FindBySubtype(mt.subtype);
  // An unknown or compressed subtype, or one without a GStreamer format, is shown as YUY2.
  const char* format = f && f->gst_format && !f->compressed ? f->gst_format : "YUY2";
  GstCapsPtr caps(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, format, nullptr));
  // The height may be negative, which marks a top-down image; its absolute value is the number of
  // lines. A missing size or frame rate stays out of the caps and is left to negotiation.
  if (vih && vih->bmiHeader.biWidth > 0 && vih->bmiHeader.biHeight != 0) {
    gst_caps_set_simple(caps.get(), "width", G_TYPE_INT, int(vih->bmiHeader.biWidth), "height",
                        G_TYPE_INT, std::abs(int(vih->bmiHeader.biHeight)), nullptr);
  }
  if (vih && vih->AvgTimePerFrame > 0) {
    int num = 0, den = 1;
    v4l2::FrameRateOf(vih->AvgTimePerFrame, &num, &den);
    gst_caps_set_simple(caps.get(), "framerate", GST_TYPE_FRACTION, num, den, nullptr);
  }
  // "caps" must be the name the capsfilter has in the bin description.
  SetCapsFilter(bin, "caps", std::move(caps));
}

// Owns the interface objects, while the settings they change stay in CardState.
class SimCard : public CaptureDevice {
 public:
  TMoniker Moniker() const override {
    return {QStringLiteral("sim"), QLatin1String(kCardId), QLatin1String(kCardName)};
  }
  IAMCrossbar* Crossbar() override {
    // Asked at each call, so a test can take an interface away from a card already open. The
    // object itself remains, and pointers handed out earlier stay valid.
    return Card().Lacks(Interface::Crossbar) ? nullptr : &crossbar_;
  }
  IAMVideoProcAmp* VideoProcAmp() override {
    return Card().Lacks(Interface::VideoProcAmp) ? nullptr : &procamp_;
  }
  // Reaches the crossbar and the decoder at once, as both refer to this retry_.
  void SetStreamRestart(StreamRestart restart) override { retry_.Set(std::move(restart)); }
  IAMAnalogVideoDecoder* AnalogVideoDecoder() override {
    return Card().Lacks(Interface::AnalogVideoDecoder) ? nullptr : &decoder_;
  }
  IAMTVTuner* TVTuner() override { return Card().Lacks(Interface::TVTuner) ? nullptr : &tuner_; }
  IAMStreamConfig* StreamConfig(const GUID& pin) override {
    if (Card().Lacks(Interface::StreamConfig)) return nullptr;
    if (pin == PIN_CATEGORY_CAPTURE) return &capture_;
    if (pin == PIN_CATEGORY_PREVIEW) return &preview_;
    return nullptr;
  }
  bool HasVideo() const override { return true; }
  bool HasAudio() const override { return true; }

  // Builds the source in the format the pin holds now. The claim probe goes on the pad before the
  // picture probe, so a frame has to pass the claim first.
  GstElement* CreateVideoSource(const GUID& pin) override {
    const AM_MEDIA_TYPE* format = pin == PIN_CATEGORY_CAPTURE   ? &Card().capture_format
                                  : pin == PIN_CATEGORY_PREVIEW ? &Card().preview_format
                                                                : nullptr;
    if (!format) return nullptr;
    GstElement* bin = ParseBin("videotestsrc name=picture is-live=true ! capsfilter name=caps",
                               "simulated device");
    if (!bin) return nullptr;
    set_video_caps(bin, *format);
    // The lookup returns a reference of its own, dropped at the end of the function; the bin keeps
    // the element.
    GstElementPtr src(gst_bin_get_by_name(GST_BIN(bin), "picture"));
    claim_input(src.get(), Input::CardVideo);
    Card().TrackVideoSource(src.get());
    return bin;
  }
  std::optional<SIZE> VideoSize(const GUID& pin) const override {
    const AM_MEDIA_TYPE* format = pin == PIN_CATEGORY_CAPTURE   ? &Card().capture_format
                                  : pin == PIN_CATEGORY_PREVIEW ? &Card().preview_format
                                                                : nullptr;
    const VIDEOINFOHEADER* vih = format ? format->VideoInfo() : nullptr;
    // A format without a usable size gives none, in line with set_video_caps, which then sets no
    // size.
    if (!vih || vih->bmiHeader.biWidth <= 0 || vih->bmiHeader.biHeight == 0) return std::nullopt;
    return SIZE{vih->bmiHeader.biWidth, std::abs(vih->bmiHeader.biHeight)};
  }
  GstElement* CreateAudioSource() override {
    GstElement* bin = ParseBin("audiotestsrc name=tone is-live=true", "simulated device");
    if (!bin) return nullptr;
    GstElementPtr src(gst_bin_get_by_name(GST_BIN(bin), "tone"));
    claim_input(src.get(), Input::CardAudio);
    // Sets the tone too, so the bin description needs no wave or frequency.
    Card().TrackAudioSource(src.get());
    return bin;
  }

 private:
  // Declared ahead of crossbar_ and decoder_, which keep references to it, so it is built before
  // them and destroyed after them.
  TBusyRetry retry_;
  SimCrossbar crossbar_{retry_};
  SimDecoder decoder_{retry_};
  SimProcAmp procamp_;
  SimTuner tuner_;
  SimStreamConfig capture_{Card().capture_format};
  SimStreamConfig preview_{Card().preview_format};
};

// Plays a fixed 440 Hz tone. Its source isn't tracked, so the card's routes and tuner don't affect
// it, and having its own claim it can stream alongside the card.
class SimMicrophone : public AudioCaptureDevice {
 public:
  TMoniker Moniker() const override {
    return {QStringLiteral("sim"), QLatin1String(kMicrophoneId), QLatin1String(kMicrophoneName)};
  }
  GstElement* CreateAudioSource() override {
    GstElement* bin = ParseBin("audiotestsrc name=tone is-live=true wave=sine freq=440 volume=0.3",
                               "simulated device");
    if (!bin) return nullptr;
    claim_input(ChildByName(bin, "tone").get(), Input::Microphone);
    return bin;
  }
};

}  // namespace

namespace {

// Snow is drawn in the foreground colour; a solid picture is the colour.
void show_picture(GstElement* src, const Picture& picture) {
  // Snow needs white set explicitly, because its Picture carries colour 0 and would be drawn
  // black.
  const guint colour = picture.pattern == kPatternSnow ? 0xFFFFFFFFu : guint(picture.argb);
  g_object_set(src, "pattern", picture.pattern, "foreground-color", colour, nullptr);
}

// The picture a live source is to show next. The source draws its frames
// on its streaming thread, so a new picture is handed to that thread and
// set there between two frames.
struct PictureSlot {
  // Guards both fields between the thread that changes the card and the streaming thread.
  std::mutex mutex;
  Picture wanted{kPatternSnow, 0};
  bool changed = false;

  void Want(const Picture& picture) {
    std::lock_guard lock(mutex);
    // A repeated picture doesn't set the flag, which spares the redraw when a change leaves the
    // picture as it was.
    if (picture == wanted) return;
    wanted = picture;
    changed = true;
  }
  // Returns a change once. Several changes between two frames collapse into the last one.
  std::optional<Picture> Take() {
    std::lock_guard lock(mutex);
    if (!changed) return std::nullopt;
    changed = false;
    return wanted;
  }
};

// One frame of the picture in the caps given; null when it cannot be made.
GstSamplePtr draw_frame(GstCaps* caps, const Picture& picture) {
  // Uses a throwaway pipeline in the caller's thread, so the live source's frame waits until this
  // returns.
  GstElementPtr pipeline = adopt_floating(gst_pipeline_new(nullptr));
  GstElement* src = gst_element_factory_make("videotestsrc", nullptr);
  GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
  GstElement* sink = gst_element_factory_make("appsink", nullptr);
  if (src) {
    g_object_set(src, "num-buffers", 1, nullptr);
    show_picture(src, picture);
  }
  if (filter) g_object_set(filter, "caps", caps, nullptr);
  // Without sync the sink delivers the frame at once and doesn't wait for its clock time.
  if (sink) g_object_set(sink, "sync", FALSE, nullptr);
  if (!pipeline || !AddChain(GST_BIN(pipeline.get()), {src, filter, sink})) return {};
  GstSamplePtr sample;
  // The state change may complete asynchronously; the pull waits for the frame, but for one second
  // at most.
  if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE)
    sample.reset(gst_app_sink_try_pull_sample(GST_APP_SINK(sink), GST_SECOND));
  // A pipeline must be back in NULL before its last reference goes. The sample holds its own
  // reference to the frame and survives this.
  gst_element_set_state(pipeline.get(), GST_STATE_NULL);
  return sample;
}

// A card's frame shows what it captured when it delivers the frame, while
// the source draws each frame one interval before it sends it: the frame
// going out as the picture changes is drawn again, with the new picture.
void redraw(GstPad* pad, GstPadProbeInfo* info, const Picture& picture) {
  GstCapsPtr caps(gst_pad_get_current_caps(pad));
  // With no caps, or no matching frame below, the old frame goes out and the new picture starts
  // with the next one.
  if (!caps) return;
  GstSamplePtr frame = draw_frame(caps.get(), picture);
  GstBuffer* drawn = frame ? gst_sample_get_buffer(frame.get()) : nullptr;
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  // Equal sizes keep the copy below within bounds. A 768x576 YUY2 frame has 768 * 576 * 2 =
  // 884'736 bytes.
  if (!drawn || gst_buffer_get_size(drawn) != gst_buffer_get_size(buffer)) return;
  // May return a different buffer and give up the reference to the old one, so the result has to
  // go back into the probe info at the end, even when mapping fails. Copying only the bytes keeps
  // the frame's timestamps.
  buffer = gst_buffer_make_writable(buffer);
  GstMapInfo from, to;
  if (gst_buffer_map(drawn, &from, GST_MAP_READ)) {
    if (gst_buffer_map(buffer, &to, GST_MAP_WRITE)) {
      std::memcpy(to.data, from.data, from.size);
      gst_buffer_unmap(buffer, &to);
    }
    gst_buffer_unmap(drawn, &from);
  }
  GST_PAD_PROBE_INFO_DATA(info) = buffer;
}

GstPadProbeReturn apply_wanted_picture(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  // The probe owns a heap-allocated shared_ptr, so the slot lives as long as the probe, even after
  // its list entry is gone.
  auto& slot = **static_cast<std::shared_ptr<PictureSlot>*>(data);
  if (const auto picture = slot.Take()) {
    // Setting the source affects the frames still to be drawn; the one in hand is replaced by
    // redraw.
    if (GstElementPtr src{gst_pad_get_parent_element(pad)}) show_picture(src.get(), *picture);
    redraw(pad, info, *picture);
  }
  return GST_PAD_PROBE_OK;
}

}  // namespace

// The sources made by the card, held weakly since their pipelines own them. Lists are used because
// an initialised GWeakRef must stay at its address.
struct CardState::Live {
  struct Video {
    GWeakRef ref;
    std::shared_ptr<PictureSlot> slot;
  };
  std::list<Video> video;
  std::list<GWeakRef> audio;

  ~Live() { clear(); }
  void clear() {
    // A weak reference has to be cleared before its memory is freed, so this comes ahead of
    // emptying the lists.
    for (auto& v : video) g_weak_ref_clear(&v.ref);
    for (auto& ref : audio) g_weak_ref_clear(&ref);
    video.clear();
    audio.clear();
  }
  static void track(std::list<GWeakRef>& list, GstElement* element) {
    // The node is created first and the reference initialised in place, so it never moves.
    list.emplace_back();
    g_weak_ref_init(&list.back(), element);
  }
  // Before the source streams its picture is set at once; later ones go
  // through the probe on its pad.
  void track_video(GstElement* element, const Picture& picture) {
    show_picture(element, picture);
    auto slot = std::make_shared<PictureSlot>();
    // Written directly and not through Want, so the flag stays false and the first frame isn't
    // drawn twice.
    slot->wanted = picture;
    if (GstPadPtr pad{gst_element_get_static_pad(element, "src")}) {
      gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, apply_wanted_picture,
                        new std::shared_ptr<PictureSlot>(slot), [](gpointer data) {
                          delete static_cast<std::shared_ptr<PictureSlot>*>(data);
                        });
    }
    video.push_back({});
    g_weak_ref_init(&video.back().ref, element);
    video.back().slot = std::move(slot);
  }
  // Calls f for each element still alive and forgets the dead ones.
  template <typename F>
  static void each(std::list<GWeakRef>& list, F f) {
    for (auto it = list.begin(); it != list.end();) {
      // Holds a strong reference while f runs, so the element can't disappear in the middle.
      GstElementPtr element(static_cast<GstElement*>(g_weak_ref_get(&*it)));
      if (!element) {
        g_weak_ref_clear(&*it);
        it = list.erase(it);
        continue;
      }
      f(element.get());
      ++it;
    }
  }
};

// Live must exist before Reset, which clears it. This runs while Card() is still building its
// static object, so neither this constructor nor Reset may call Card().
CardState::CardState() : live_(std::make_unique<Live>()) { Reset(); }
// Defined here because Live is a complete type only in this file.
CardState::~CardState() = default;

// Restores the defaults. Interface objects of a card that is already open are not rebuilt.
void CardState::Reset() {
  tv_signal.assign(std::begin(kDefaultTvSignal), std::end(kDefaultTvSignal));
  fm_signal.assign(std::begin(kDefaultFmSignal), std::end(kDefaultFmSignal));
  override_lookup = LookupTuningOverride;
  refused.clear();
  lacking_.clear();
  calls.clear();
  routed_video = kInputTunerVideo;
  routed_audio = kInputTunerAudio;
  standard = AnalogVideo_PAL_B;
  tuner = TunerState{};
  // The neutral settings, for which AdjustColour returns a colour unchanged; they must agree with
  // CardProcAmpRange.
  brightness = contrast = saturation = 128;
  hue = 0;
  busy_while_streaming.clear();
  busy_refusals = 0;
  capture_format = default_format();
  preview_format = default_format();
  // Sources still running are forgotten: they keep their last picture or tone and follow no later
  // change.
  live_->clear();
  // Frees the inputs even if an earlier source still streams, so the next source to send a frame
  // gets the claim.
  for (Input input : {Input::CardVideo, Input::CardAudio, Input::Microphone})
    claim_of(input).Release();
}

void CardState::Lack(Interface which, bool lacking) {
  if (lacking)
    lacking_.insert(static_cast<int>(which));
  else
    lacking_.remove(static_cast<int>(which));
}

bool CardState::Lacks(Interface which) const { return lacking_.contains(static_cast<int>(which)); }

// The index of the station at the tuned frequency, or -1. Both ends of a range count, and the
// first match wins where ranges overlap. In TV mode with the default signals, 48'250'000 Hz gives
// 0 and 50'000'000 Hz gives -1.
int CardState::StationIndex() const {
  // Frequency 0 means not tuned yet.
  if (tuner.frequency_hz == 0) return -1;
  const auto& ranges = tuner.mode == AMTUNER_MODE_FM_RADIO ? fm_signal : tv_signal;
  if (tuner.mode != AMTUNER_MODE_TV && tuner.mode != AMTUNER_MODE_FM_RADIO) return -1;
  for (size_t i = 0; i < ranges.size(); ++i)
    if (tuner.frequency_hz >= ranges[i].low_hz && tuner.frequency_hz <= ranges[i].high_hz)
      return static_cast<int>(i);
  return -1;
}

// Derives the picture from the state alone, so tests and live sources share one answer. The
// picture controls act on tuner stations only, not on the composite and S-Video patterns.
Picture CardState::ExpectedPicture() const {
  switch (routed_video) {
    case kInputComposite:
      return {kPatternSmpte, 0};
    case kInputSVideo:
      return {kPatternSmpte75, 0};
    case kInputTunerVideo:
      break;
    default:
      return {kPatternSnow, 0};
  }
  if (tuner.mode != AMTUNER_MODE_TV) return {kPatternSnow, 0};
  const int station = StationIndex();
  if (station < 0) return {kPatternSnow, 0};
  // The colours repeat after eight stations, so index 8 is red again.
  uint32_t colour = kStationColours[station % std::size(kStationColours)];
  const long sent = tv_signal[station].standards;
  // Standards of 0 match any setting. Otherwise a station that lacks the set standard loses its
  // colour, as red turning into 0xFF4C4C4C.
  if (sent != 0 && !(sent & standard)) colour = grey_of(colour);
  return {kPatternSolid, AdjustColour(colour, brightness, contrast, hue, saturation)};
}

// The tone for the routed audio input; 0 means noise. It depends on the audio route and not on the
// video route, so a radio station is heard while the picture is snow. TV station 2 gives 300 + 100
// * 2 = 500 Hz.
double CardState::ExpectedToneHz() const {
  if (routed_audio == kInputLineAudio) return 1000;
  if (routed_audio != kInputTunerAudio) return 0;
  const int station = StationIndex();
  if (station < 0) return 0;
  return tuner.mode == AMTUNER_MODE_FM_RADIO ? 600 + 50 * station : 300 + 100 * station;
}

void CardState::TrackVideoSource(GstElement* videotestsrc) {
  live_->track_video(videotestsrc, ExpectedPicture());
}

void CardState::TrackAudioSource(GstElement* audiotestsrc) {
  Live::track(live_->audio, audiotestsrc);
  // Gives the new source its tone at once.
  UpdateSources();
}

// Brings live sources in line with the state. It must follow each change to a field that
// ExpectedPicture or ExpectedToneHz reads, or running sources keep showing the old state. Entries
// of destroyed sources are dropped on the way.
void CardState::UpdateSources() {
  const Picture picture = ExpectedPicture();
  for (auto it = live_->video.begin(); it != live_->video.end();) {
    GstElementPtr element(static_cast<GstElement*>(g_weak_ref_get(&it->ref)));
    if (!element) {
      g_weak_ref_clear(&it->ref);
      it = live_->video.erase(it);
      continue;
    }
    // Only leaves the picture in the slot; the source's streaming thread picks it up with its next
    // frame.
    it->slot->Want(picture);
    ++it;
  }
  const double tone = ExpectedToneHz();
  Live::each(live_->audio, [&](GstElement* src) {
    // wave 0 is a sine, 5 white noise.
    if (tone > 0)
      g_object_set(src, "wave", 0, "freq", tone, "volume", 0.3, nullptr);
    else
      g_object_set(src, "wave", 5, "volume", 0.05, nullptr);
  });
}

// Reads the tone back from the sources: -1 when none is alive, 0 for noise, otherwise the
// frequency. With several alive, the last one tracked decides.
double CardState::LiveToneHz() const {
  double tone = -1;
  Live::each(live_->audio, [&](GstElement* src) {
    int wave = 0;
    double freq = 0;
    g_object_get(src, "wave", &wave, "freq", &freq, nullptr);
    tone = wave == 0 ? freq : 0;
  });
  return tone;
}

// True when at least one tracked video source is PLAYING. The zero timeout reads the current state
// without waiting, and a paused source doesn't count here, although it does keep its StreamClaim.
bool CardState::Streaming() const {
  bool playing = false;
  for (auto& v : live_->video) {
    GstElementPtr element(static_cast<GstElement*>(g_weak_ref_get(&v.ref)));
    GstState state = GST_STATE_NULL;
    if (element &&
        gst_element_get_state(element.get(), &state, nullptr, 0) != GST_STATE_CHANGE_FAILURE &&
        state == GST_STATE_PLAYING)
      playing = true;
  }
  return playing;
}

// Minimum, maximum, step and default of a control. Properties other than hue share one range, so
// the caller checks first that the card has the property.
ProcAmpRange CardProcAmpRange(long property) {
  if (property == VideoProcAmp_Hue) return {-180, 180, 1, 0};
  return {0, 255, 1, 128};
}

// Splits the colour into luma and two colour differences. Contrast scales luma around 128,
// brightness shifts it, hue rotates the differences and saturation scales them. Red with
// saturation 0 keeps only its luma of 76.245 and becomes 0xFF4C4C4C.
uint32_t AdjustColour(uint32_t argb, long brightness, long contrast, long hue, long saturation) {
  // Neutral settings skip the conversion, so the colour comes back exact, with no rounding.
  if (brightness == 128 && contrast == 128 && hue == 0 && saturation == 128) return argb;
  const double r = argb >> 16 & 0xff, g = argb >> 8 & 0xff, b = argb & 0xff;
  double y = 0.299 * r + 0.587 * g + 0.114 * b;
  double u = -0.168736 * r - 0.331264 * g + 0.5 * b;
  double v = 0.5 * r - 0.418688 * g - 0.081312 * b;
  y = (y - 128) * double(contrast) / 128 + 128 + double(brightness - 128);
  const double angle = double(hue) * M_PI / 180;
  const double su = double(saturation) / 128;
  const double ru = (u * std::cos(angle) - v * std::sin(angle)) * su;
  const double rv = (u * std::sin(angle) + v * std::cos(angle)) * su;
  // Strong settings can push a channel out of range, so it is clamped before the cast; a negative
  // value would otherwise wrap to a huge one.
  auto channel = [](double c) { return uint32_t(std::clamp(std::lround(c), 0L, 255L)); };
  return 0xFF000000 | channel(y + 1.402 * rv) << 16 |
         channel(y - 0.344136 * ru - 0.714136 * rv) << 8 | channel(y + 1.772 * ru);
}

// One state per process, built at the first call. It outlives the opened cards, so settings carry
// over to the next card until Reset.
CardState& Card() {
  static CardState state;
  return state;
}

std::unique_ptr<CaptureDevice> OpenCard() { return std::make_unique<SimCard>(); }
std::unique_ptr<CaptureDevice> OpenMicrophone() { return std::make_unique<SimMicrophone>(); }

}  // namespace dshow::sim
