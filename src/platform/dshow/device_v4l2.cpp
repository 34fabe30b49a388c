/*
 * Lists Linux video capture nodes and presents an opened one through DirectShow-style interfaces,
 * turning each request into V4L2 ioctls. OpenDevice checks the node and hands its descriptor to a
 * V4l2Device, which probes inputs, standards, controls and formats once and builds just the
 * interfaces the card can serve. These share that descriptor, and the device owns it. A format set
 * through a stream configuration is kept as the driver's answer, and CreateVideoSource later turns
 * it into caps for v4l2src, so the format has to be set before the source is made. System calls go
 * through a replaceable table.
 */
#include "platform/dshow/device_v4l2.h"

#include <fcntl.h>
#include <gst/gst.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "platform/dshow/gst_util.h"
#include "platform/dshow/v4l2_convert.h"

namespace dshow::v4l2 {

namespace {

const SystemCalls kRealCalls = {
    [](const char* path, int flags) { return ::open(path, flags); },
    [](int fd) { return ::close(fd); },
    [](int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); },
};

// The table in force for the whole process. It is a plain pointer with no lock, so it should be
// changed only while no other thread uses a device.
const SystemCalls* g_calls = &kRealCalls;

const SystemCalls& sys() { return *g_calls; }

// Sole owner of a descriptor, with -1 for none. Declaring the moves removes the copies, so two
// objects cannot close the same number. Closing goes through the table in force at that moment,
// not the one that opened it.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    // Without this test a move onto itself would close the descriptor and then keep -1.
    if (this != &o) {
      reset();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  void reset() {
    if (fd_ >= 0) sys().close(fd_);
    fd_ = -1;
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Repeats a call that a signal interrupted. On any other failure errno is left for the caller, who
// may read it through errno_result.
int xioctl(int fd, unsigned long request, void* arg) {
  int r;
  do {
    r = sys().ioctl(fd, request, arg);
  } while (r < 0 && errno == EINTR);
  return r;
}

// A failed open gives an invalid Fd rather than an error, so callers test valid(). Non-blocking
// mode keeps the open and later calls from waiting on the device, and close-on-exec keeps child
// processes from holding the node.
Fd open_node(const QString& path) {
  return Fd(sys().open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
}

std::optional<v4l2_capability> query_cap(int fd) {
  v4l2_capability cap{};
  if (xioctl(fd, VIDIOC_QUERYCAP, &cap) < 0) return std::nullopt;
  return cap;
}

// The capabilities field describes the whole card, device_caps just this node. A card with video
// and radio nodes may list capture in the first for both, so the node's own field is preferred
// when the driver fills it.
uint32_t node_caps(const v4l2_capability& cap) {
  return (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
}

// The driver's text sits in a fixed array; the length is bounded by n in case no terminator fits.
QString text_of(const __u8* s, size_t n) {
  return QString::fromUtf8(reinterpret_cast<const char*>(s),
                           int(strnlen(reinterpret_cast<const char*>(s), n)));
}

// Nodes named prefix<number> in a folder, by number.
std::vector<QString> numbered_nodes(const QString& dev_dir, const QString& prefix) {
  // Pairs sort by number first, so video2 comes before video10, which a sort by name would
  // reverse.
  std::vector<std::pair<int, QString>> found;
  // A prefix test rather than a name filter: the filter's pattern matching sets
  // up per-thread state, which waits while another thread loads a library
  // (the start file's decoders, as the main window is made).
  const QStringList names = QDir(dev_dir).entryList(QDir::System | QDir::Files);
  for (const QString& name : names) {
    if (!name.startsWith(prefix, Qt::CaseInsensitive)) continue;
    // A name whose rest is not a whole number, such as video or video-old, is left out.
    bool ok = false;
    const int n = name.mid(prefix.size()).toInt(&ok);
    if (ok) found.emplace_back(n, QDir(dev_dir).filePath(name));
  }
  std::sort(found.begin(), found.end());
  std::vector<QString> out;
  for (auto& [n, path] : found) out.push_back(path);
  return out;
}

// Reads errno, so it must come directly after the failed call. Busy keeps its own result because
// the retry around routes and standards has to tell it from other failures.
HRESULT errno_result() {
  if (errno == EBUSY) return HR_DEVICE_BUSY;
  return errno == EINVAL ? E_INVALIDARG : E_FAIL;
}

// TV cards come up with their own sound muted; the picture brings it back.
void unmute_card(int fd) {
  v4l2_queryctrl q{};
  q.id = V4L2_CID_AUDIO_MUTE;
  // Cards without a mute control, or with one that cannot be changed, are left as they are.
  if (xioctl(fd, VIDIOC_QUERYCTRL, &q) < 0 ||
      (q.flags & (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY)))
    return;
  v4l2_control c{};
  c.id = V4L2_CID_AUDIO_MUTE;
  // Skips the write if the sound is already on. If the value cannot be read, the write is tried
  // anyway.
  if (xioctl(fd, VIDIOC_G_CTRL, &c) == 0 && c.value == 0) return;
  c.value = 0;
  xioctl(fd, VIDIOC_S_CTRL, &c);
}

// --- crossbar ---

class V4l2Crossbar : public CrossbarBase {
 public:
  // Output 0 is the video decoder and output 1 the audio decoder, each naming the other as its
  // related pin. The starting routes are read from the card, so opening it does not switch
  // anything. retry is kept by reference and must outlive the crossbar.
  V4l2Crossbar(int fd, const std::vector<CrossbarInput>& inputs, const TBusyRetry& retry)
      : CrossbarBase({{PhysConn_Video_VideoDecoder, 1}, {PhysConn_Audio_AudioDecoder, 0}},
                     pins_of(inputs)),
        fd_(fd),
        inputs_(inputs),
        retry_(retry) {
    int current = 0;
    if (xioctl(fd_, VIDIOC_G_INPUT, &current) == 0) SetRouted(0, crossbar_index(current, false));
    v4l2_audio audio{};
    if (xioctl(fd_, VIDIOC_G_AUDIO, &audio) == 0)
      SetRouted(1, crossbar_index(int(audio.index), true));
    else
      SetRouted(1, first_audio_pin());
  }

 protected:
  HRESULT ApplyRoute(long output, long input) override {
    // The pin number is a position in inputs_, while the driver wants its own index, which may
    // differ. A negative index marks a pin with no driver input of its own.
    const int64_t index = inputs_[size_t(input)].v4l2_index;
    if (index < 0) return S_OK;  // switched by the card with the video input
    return retry_.Apply([&] {
      // Both branches report a busy card as HR_DEVICE_BUSY through errno_result, which is what
      // retry_ gets to see.
      if (output == 0) {
        int i = int(index);
        return xioctl(fd_, VIDIOC_S_INPUT, &i) == 0 ? S_OK : errno_result();
      }
      v4l2_audio audio{};
      audio.index = uint32_t(index);
      return xioctl(fd_, VIDIOC_S_AUDIO, &audio) == 0 ? S_OK : errno_result();
    });
  }

 private:
  static std::vector<CrossbarPin> pins_of(const std::vector<CrossbarInput>& inputs) {
    std::vector<CrossbarPin> pins;
    for (const auto& in : inputs) pins.push_back({in.physical_type, in.related});
    return pins;
  }
  // Video and audio inputs are numbered separately by the driver, so index 0 can exist in both;
  // the connector type decides which is meant. Gives -1 when no pin matches.
  long crossbar_index(int v4l2_index, bool audio) const {
    for (size_t i = 0; i < inputs_.size(); ++i)
      if (IsAudioConnector(inputs_[i].physical_type) == audio &&
          inputs_[i].v4l2_index == v4l2_index)
        return long(i);
    return -1;
  }
  long first_audio_pin() const {
    for (size_t i = 0; i < inputs_.size(); ++i)
      if (IsAudioConnector(inputs_[i].physical_type)) return long(i);
    return -1;
  }

  int fd_;
  std::vector<CrossbarInput> inputs_;
  const TBusyRetry& retry_;
};

// --- analog video decoder ---

class V4l2Decoder : public AnalogVideoDecoderBase {
 public:
  // available holds V4L2 standard bits, not the DirectShow ones; the conversions happen in the
  // methods below.
  V4l2Decoder(int fd, uint64_t available, const TBusyRetry& retry)
      : fd_(fd), available_(available), retry_(retry) {}

 protected:
  long AvailableStandards() override { return StandardFromV4l2(available_); }
  HRESULT ApplyTVFormat(long standard) override {
    if (!IsSingleStandard(standard)) return E_INVALIDARG;
    // One DirectShow standard can cover several V4L2 variants, so only those the card offers are
    // passed on. If none remain, the request is refused before the driver is asked.
    v4l2_std_id id = StandardToV4l2(standard) & available_;
    if (id == 0) return E_INVALIDARG;
    const HRESULT hr =
        retry_.Apply([&] { return xioctl(fd_, VIDIOC_S_STD, &id) == 0 ? S_OK : errno_result(); });
    if (FAILED(hr)) return hr;
    // Remembered only after success, so a refused standard never affects what ReadTVFormat names.
    last_set_ = standard;
    return S_OK;
  }
  // The last standard set wins while the driver still includes it. Otherwise the lowest bit of the
  // mask is taken: a mask of binary 0110 gives 0010, and an empty mask gives 0.
  HRESULT ReadTVFormat(long* standard) override {
    v4l2_std_id id = 0;
    if (xioctl(fd_, VIDIOC_G_STD, &id) < 0) return errno_result();
    const long mask = StandardFromV4l2(id);
    // The driver reports every variant it is set to; name the one chosen.
    if (last_set_ && (mask & last_set_))
      *standard = last_set_;
    else
      *standard = mask & -mask;
    return S_OK;
  }
  HRESULT ReadHorizontalLocked(long* locked) override {
    // The lock state belongs to an input, so the current input's index is fetched first and its
    // entry is then enumerated afresh for the status bits.
    int index = 0;
    if (xioctl(fd_, VIDIOC_G_INPUT, &index) < 0) return errno_result();
    v4l2_input input{};
    input.index = uint32_t(index);
    if (xioctl(fd_, VIDIOC_ENUMINPUT, &input) < 0) return errno_result();
    *locked = (input.status & (V4L2_IN_ST_NO_H_LOCK | V4L2_IN_ST_NO_SIGNAL)) ? 0 : 1;
    return S_OK;
  }
  HRESULT ReadNumberOfLines(long* lines) override {
    // The line count follows from the standard and is not asked of the driver, so it fails exactly
    // when the standard cannot be read.
    long standard = 0;
    const HRESULT hr = ReadTVFormat(&standard);
    if (FAILED(hr)) return hr;
    *lines = NumberOfLines(standard);
    return S_OK;
  }

 private:
  int fd_;
  uint64_t available_;
  const TBusyRetry& retry_;
  long last_set_ = 0;
};

// --- picture controls ---

struct ControlOf {
  long property;
  uint32_t id;
};
// Pairs each property with its V4L2 control. The constructor probes this list and id_of searches
// it, so a new control needs just an entry here, plus care where its meaning differs, as with the
// colour killer.
constexpr ControlOf kProcAmpControls[] = {
    {VideoProcAmp_Brightness, V4L2_CID_BRIGHTNESS},
    {VideoProcAmp_Contrast, V4L2_CID_CONTRAST},
    {VideoProcAmp_Hue, V4L2_CID_HUE},
    {VideoProcAmp_Saturation, V4L2_CID_SATURATION},
    {VideoProcAmp_Sharpness, V4L2_CID_SHARPNESS},
    {VideoProcAmp_Gamma, V4L2_CID_GAMMA},
    {VideoProcAmp_ColorEnable, V4L2_CID_COLOR_KILLER},
    {VideoProcAmp_WhiteBalance, V4L2_CID_WHITE_BALANCE_TEMPERATURE},
    {VideoProcAmp_BacklightCompensation, V4L2_CID_BACKLIGHT_COMPENSATION},
    {VideoProcAmp_Gain, V4L2_CID_GAIN},
};

// Controls set through the player's own handle on the node, so they change
// while v4l2src streams from its handle. The colour killer is inverted: the
// property says whether colour is on.
class V4l2ProcAmp : public VideoProcAmpBase {
 public:
  explicit V4l2ProcAmp(int fd) : fd_(fd) {
    for (const ControlOf& c : kProcAmpControls) {
      v4l2_queryctrl q{};
      q.id = c.id;
      // A control that is missing or disabled keeps an empty range, which is how Range knows to
      // refuse it.
      if (xioctl(fd_, VIDIOC_QUERYCTRL, &q) < 0 || (q.flags & V4L2_CTRL_FLAG_DISABLED)) continue;
      // Menus, buttons and other kinds do not fit a minimum, maximum and step.
      if (q.type != V4L2_CTRL_TYPE_INTEGER && q.type != V4L2_CTRL_TYPE_BOOLEAN) continue;
      ranges_[size_t(c.property)] =
          ProcAmpRange{q.minimum, q.maximum, std::max(1, q.step), q.default_value};
      // Replaces the driver's range by a plain switch and inverts its default: a killer that is
      // off by default (0) gives colour on (1).
      if (c.property == VideoProcAmp_ColorEnable)
        ranges_[size_t(c.property)] = ProcAmpRange{0, 1, 1, q.default_value ? 0 : 1};
    }
  }
  // True when the driver offered none of the controls; the device then drops the whole interface.
  bool Empty() const {
    return std::none_of(std::begin(ranges_), std::end(ranges_),
                        [](const auto& r) { return r.has_value(); });
  }

 protected:
  // Gives false for a property number outside the table as well as for one the card does not have.
  bool Range(long property, ProcAmpRange* range) override {
    if (property < 0 || property >= kVideoProcAmpPropertyCount || !ranges_[size_t(property)])
      return false;
    *range = *ranges_[size_t(property)];
    return true;
  }
  // For the colour property the value is inverted: a killer reading 1 is returned as 0, colour
  // off. Write inverts it the same way, so a value written reads back unchanged.
  HRESULT Read(long property, long* value) override {
    v4l2_control c{};
    c.id = id_of(property);
    if (xioctl(fd_, VIDIOC_G_CTRL, &c) < 0) return errno_result();
    *value = property == VideoProcAmp_ColorEnable ? (c.value ? 0 : 1) : c.value;
    return S_OK;
  }
  HRESULT Write(long property, long value) override {
    v4l2_control c{};
    c.id = id_of(property);
    c.value = property == VideoProcAmp_ColorEnable ? (value ? 0 : 1) : int32_t(value);
    return xioctl(fd_, VIDIOC_S_CTRL, &c) == 0 ? S_OK : errno_result();
  }

 private:
  static uint32_t id_of(long property) {
    for (const ControlOf& c : kProcAmpControls)
      if (c.property == property) return c.id;
    return 0;
  }

  int fd_;
  std::optional<ProcAmpRange> ranges_[kVideoProcAmpPropertyCount];
};

// --- tuner ---

// How long a tuner may take to lock after a new frequency (the 200 ms that
// Linux channel scanners wait), read every 20 ms.
constexpr std::chrono::milliseconds kTunerSettleTime{200};
// With the settle time above this allows about ten reads before giving up.
constexpr std::chrono::milliseconds kTunerSettlePoll{20};

// Where tuner calls go. The descriptor is borrowed, not owned; index is the driver's tuner number
// on that node.
struct TunerNode {
  int fd = -1;
  uint32_t index = 0;
  uint32_t type = V4L2_TUNER_ANALOG_TV;
};

// TV calls use the video node's descriptor, which the device owns, while FM calls use a radio node
// that this class opens and closes itself. FM calls fail until ApplyMode has opened that node.
class V4l2Tuner : public TunerBase {
 public:
  V4l2Tuner(std::optional<TunerNode> tv, QString radio_path)
      : TunerBase(state_, LookupTuningOverride), tv_(tv), radio_path_(std::move(radio_path)) {
    // A card with no TV tuner has radio as its one possible mode, so it starts there.
    if (!tv_) State().mode = AMTUNER_MODE_FM_RADIO;
  }

 protected:
  long AvailableModes() const override {
    return (tv_ ? long(AMTUNER_MODE_TV) : 0L) |
           (radio_path_.isEmpty() ? 0L : long(AMTUNER_MODE_FM_RADIO));
  }
  HRESULT ApplyMode(long mode) override {
    if (mode == AMTUNER_MODE_FM_RADIO) {
      // Holding the radio node open keeps the card in radio mode.
      if (!radio_.valid()) radio_ = open_node(radio_path_);
      return radio_.valid() ? S_OK : E_FAIL;
    }
    // Leaving radio closes the node, since an open one would hold the card in radio mode.
    radio_.reset();
    return S_OK;
  }
  // Both limits are 0 when the tuner cannot be read. Conversion is done in 64 bits and cut to
  // UINT32_MAX, about 4.29 GHz, so a wider driver range does not wrap around. FM is further
  // narrowed to the band limits.
  void FrequencyRange(long mode, uint32_t* low, uint32_t* high) const override {
    *low = *high = 0;
    v4l2_tuner t{};
    if (!read_tuner(mode, &t)) return;
    uint64_t lo = TunerUnitsToHz(t.rangelow, t.capability);
    uint64_t hi = TunerUnitsToHz(t.rangehigh, t.capability);
    if (mode == AMTUNER_MODE_FM_RADIO) {
      lo = std::max<uint64_t>(lo, kFmMinHz);
      hi = std::min<uint64_t>(hi, kFmMaxHz);
    }
    *low = uint32_t(std::min<uint64_t>(lo, UINT32_MAX));
    *high = uint32_t(std::min<uint64_t>(hi, UINT32_MAX));
  }
  // The tuner is read first because the unit of a V4L2 frequency depends on its capability bits.
  // In units of 62.5 kHz, 200 MHz is sent as 3200. The type also comes from the driver's answer.
  HRESULT TuneFrequency(long mode, uint32_t hz) override {
    const TunerNode* node = node_for(mode);
    v4l2_tuner t{};
    if (!node || !read_tuner(mode, &t)) return E_FAIL;
    v4l2_frequency f{};
    f.tuner = node->index;
    f.type = t.type;
    f.frequency = HzToTunerUnits(hz, t.capability);
    return xioctl(node->fd, VIDIOC_S_FREQUENCY, &f) == 0 ? S_OK : errno_result();
  }
  // An unreadable tuner counts as one without a strength reading, not as one without a signal. The
  // value is capped before narrowing to 16 bits, since 65536 would otherwise become 0.
  long SignalStrength() override {
    v4l2_tuner t{};
    if (!read_tuner(State().mode, &t)) return AMTUNER_HASNOSIGNALSTRENGTH;
    return SignalFromV4l2(uint16_t(std::min<uint32_t>(uint32_t(t.signal), 0xffff)));
  }
  // A tuner just given a frequency needs a moment to lock: the signal is read
  // until it shows or the settle time has passed.
  long SettledSignalStrength() override {
    // The steady clock keeps the limit right when the system time is changed. The signal is read
    // at least once, and a tuner that cannot report strength returns at once instead of waiting.
    // The calling thread blocks meanwhile.
    const auto until = std::chrono::steady_clock::now() + kTunerSettleTime;
    for (;;) {
      const long strength = SignalStrength();
      if (strength != AMTUNER_NOSIGNAL || std::chrono::steady_clock::now() >= until)
        return strength;
      std::this_thread::sleep_for(kTunerSettlePoll);
    }
  }

 private:
  const TunerNode* node_for(long mode) const {
    if (mode == AMTUNER_MODE_FM_RADIO) {
      if (!radio_.valid()) return nullptr;
      // Filled in on each call because the radio descriptor changes whenever the node is reopened.
      // The pointer is meant for immediate use.
      radio_node_ = TunerNode{radio_.get(), 0, V4L2_TUNER_RADIO};
      return &radio_node_;
    }
    return tv_ ? &*tv_ : nullptr;
  }
  // The caller passes a zeroed structure; only the index is filled in before the driver completes
  // it.
  bool read_tuner(long mode, v4l2_tuner* t) const {
    const TunerNode* node = node_for(mode);
    if (!node) return false;
    t->index = node->index;
    return xioctl(node->fd, VIDIOC_G_TUNER, t) == 0;
  }

  TunerState state_;
  std::optional<TunerNode> tv_;
  QString radio_path_;
  Fd radio_;
  mutable TunerNode radio_node_;
};

// --- stream configuration ---

struct Negotiated {
  uint32_t width = 0, height = 0;
  uint32_t pixelformat = 0;
  uint32_t interval_num = 0, interval_den = 0;
};

// Capture and preview each have one of these on the same descriptor. The result goes into the
// device's own Negotiated, held by reference, where CreateVideoSource and VideoSize read it.
class V4l2StreamConfig : public StreamConfigBase {
 public:
  V4l2StreamConfig(int fd, std::vector<VideoCapability> caps, AM_MEDIA_TYPE& format,
                   Negotiated& negotiated)
      : StreamConfigBase(std::move(caps), format), fd_(fd), negotiated_(negotiated) {}

 protected:
  HRESULT ApplyFormat(const AM_MEDIA_TYPE& mt) override {
    const PixelFormat* pf = FindBySubtype(mt.subtype);
    const VIDEOINFOHEADER* vih = mt.VideoInfo();
    // A layout the picture's pipeline cannot take is refused here rather
    // than captured as something else.
    if (!pf || pf->v4l2 == 0 || !pf->gst_format || !vih) return VFW_E_INVALIDMEDIATYPE;
    // The driver gets the layout of the pixel format; the bit count in the
    // media type is the caller's and stays there.
    const uint32_t width = uint32_t(vih->bmiHeader.biWidth);
    // A bitmap header uses a negative height for rows stored top down; the driver wants the plain
    // number of rows.
    const uint32_t height = uint32_t(std::abs(vih->bmiHeader.biHeight));
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    f.fmt.pix.width = width;
    f.fmt.pix.height = height;
    f.fmt.pix.pixelformat = pf->v4l2;
    f.fmt.pix.field = V4L2_FIELD_ANY;
    f.fmt.pix.bytesperline = BytesPerLine(*pf, width);
    f.fmt.pix.sizeimage = ImageSize(*pf, width, height);
    if (xioctl(fd_, VIDIOC_S_FMT, &f) < 0) {
      // Streaming elsewhere: the source sets it when it starts.
      if (errno != EBUSY || xioctl(fd_, VIDIOC_TRY_FMT, &f) < 0) return errno_result();
    }
    // A driver may answer with another pixel format instead of failing. That is refused, but a
    // changed size is accepted: if 800x600 is asked and 768x576 comes back, the latter is stored.
    if (f.fmt.pix.pixelformat != pf->v4l2) return VFW_E_INVALIDMEDIATYPE;
    // The interval starts at zero again, so a rate from an earlier format cannot stay behind.
    negotiated_ = Negotiated{f.fmt.pix.width, f.fmt.pix.height, pf->v4l2, 0, 0};
    if (vih->AvgTimePerFrame > 0) {
      v4l2_streamparm p{};
      p.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      // AvgTimePerFrame counts 100 ns units: 400000 is 40 ms, or 25 frames a second.
      ReferenceTimeToInterval(vih->AvgTimePerFrame, &p.parm.capture.timeperframe.numerator,
                              &p.parm.capture.timeperframe.denominator);
      // Cards whose rate follows the TV standard refuse this; not an error.
      if (xioctl(fd_, VIDIOC_S_PARM, &p) == 0 &&
          (p.parm.capture.capability & V4L2_CAP_TIMEPERFRAME)) {
        // Takes the interval the driver returned, which may differ from the one asked for.
        negotiated_.interval_num = p.parm.capture.timeperframe.numerator;
        negotiated_.interval_den = p.parm.capture.timeperframe.denominator;
      }
    }
    return S_OK;
  }

 private:
  int fd_;
  Negotiated& negotiated_;
};

// Smallest size offered for drivers that list no frame sizes.
constexpr SIZE kMinSize{48, 32};
// In units of 100 ns: 33.3 ms a frame, about 30 a second. With the next constant, one second a
// frame, it is the range assumed when the driver gives none.
constexpr REFERENCE_TIME kFastest = 333'333;
constexpr REFERENCE_TIME kSlowest = 10'000'000;

// Reduces the driver's list to its shortest and longest interval. Entries of 1/30 and 1/25 give
// 333333 and 400000; a driver with no list keeps the two default limits.
void frame_intervals(int fd, uint32_t pixelformat, uint32_t w, uint32_t h, REFERENCE_TIME* min,
                     REFERENCE_TIME* max) {
  *min = kFastest;
  *max = kSlowest;
  bool any = false;
  for (uint32_t i = 0;; ++i) {
    v4l2_frmivalenum e{};
    e.index = i;
    e.pixel_format = pixelformat;
    e.width = w;
    e.height = h;
    if (xioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &e) < 0) break;
    REFERENCE_TIME lo, hi;
    if (e.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
      lo = hi = IntervalToReferenceTime(e.discrete.numerator, e.discrete.denominator);
    } else {
      lo = IntervalToReferenceTime(e.stepwise.min.numerator, e.stepwise.min.denominator);
      hi = IntervalToReferenceTime(e.stepwise.max.numerator, e.stepwise.max.denominator);
    }
    // The first entry replaces the defaults instead of widening them; otherwise a card with just
    // 1/25 would still claim 333333 as its minimum.
    if (!any) {
      *min = lo;
      *max = hi;
      any = true;
    } else {
      *min = std::min(*min, lo);
      *max = std::max(*max, hi);
    }
    // A stepwise or continuous range is described by a single entry, so there is nothing further
    // to enumerate.
    if (e.type != V4L2_FRMIVAL_TYPE_DISCRETE) break;
  }
}

// Gives one entry for each discrete size, or one per pixel format when sizes form a range or are
// not listed. The driver's order is kept, and it matters: the device takes the first entry as its
// starting format.
std::vector<VideoCapability> capabilities(int fd) {
  std::vector<VideoCapability> caps;
  v4l2_format current{};
  current.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  const bool have_current = xioctl(fd, VIDIOC_G_FMT, &current) == 0;
  for (uint32_t i = 0;; ++i) {
    v4l2_fmtdesc d{};
    d.index = i;
    d.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd, VIDIOC_ENUM_FMT, &d) < 0) break;
    const PixelFormat* pf = FindByV4l2(d.pixelformat);
    // Formats the pipeline has no name for are not offered, in line with ApplyFormat, which
    // refuses them.
    if (!pf || !pf->gst_format) continue;
    bool sized = false;
    for (uint32_t j = 0;; ++j) {
      v4l2_frmsizeenum s{};
      s.index = j;
      s.pixel_format = d.pixelformat;
      if (xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &s) < 0) break;
      sized = true;
      REFERENCE_TIME lo, hi;
      if (s.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
        const SIZE size{int32_t(s.discrete.width), int32_t(s.discrete.height)};
        frame_intervals(fd, d.pixelformat, s.discrete.width, s.discrete.height, &lo, &hi);
        caps.push_back(MakeVideoCapability(pf->subtype, size, size, size, lo, hi));
        continue;
      }
      const SIZE min{int32_t(s.stepwise.min_width), int32_t(s.stepwise.min_height)};
      const SIZE max{int32_t(s.stepwise.max_width), int32_t(s.stepwise.max_height)};
      // The default is the largest size unless the driver's current one lies within the range.
      SIZE def = max;
      if (have_current && int32_t(current.fmt.pix.width) >= min.cx &&
          int32_t(current.fmt.pix.width) <= max.cx && int32_t(current.fmt.pix.height) >= min.cy &&
          int32_t(current.fmt.pix.height) <= max.cy)
        def = {int32_t(current.fmt.pix.width), int32_t(current.fmt.pix.height)};
      // Intervals are asked for the largest size and used for the entire range.
      frame_intervals(fd, d.pixelformat, uint32_t(max.cx), uint32_t(max.cy), &lo, &hi);
      caps.push_back(MakeVideoCapability(pf->subtype, min, max, def, lo, hi,
                                         int32_t(std::max<uint32_t>(1, s.stepwise.step_width))));
      break;
    }
    if (!sized) {
      // Older TV card drivers scale to any size up to the full picture.
      SIZE def{768, 576};
      // The current size becomes the default and can raise the limit: 640x480 keeps a maximum of
      // 768x576, while 1024x576 raises it to 1024x576.
      if (have_current) def = {int32_t(current.fmt.pix.width), int32_t(current.fmt.pix.height)};
      const SIZE max{std::max<int32_t>(def.cx, 768), std::max<int32_t>(def.cy, 576)};
      caps.push_back(MakeVideoCapability(pf->subtype, kMinSize, max, def, kFastest, kSlowest));
    }
  }
  return caps;
}

// The radio node of the same card, found by its bus.
QString radio_node_for(const QString& dev_dir, const v4l2_capability& video_cap) {
  for (const QString& path : numbered_nodes(dev_dir, QStringLiteral("radio"))) {
    // Each node tried is closed again on leaving the loop body; the tuner reopens the chosen one
    // by its path when radio is wanted.
    Fd fd = open_node(path);
    if (!fd.valid()) continue;
    const auto cap = query_cap(fd.get());
    if (cap && (node_caps(*cap) & V4L2_CAP_TUNER) &&
        std::memcmp(cap->bus_info, video_cap.bus_info, sizeof(cap->bus_info)) == 0)
      return path;
  }
  return {};
}

// Members hold raw descriptors and references into this object, so it must stay at one address;
// OpenDevice creates it on the heap.
class V4l2Device : public CaptureDevice {
 public:
  V4l2Device(TMoniker moniker, Fd fd, const v4l2_capability& cap)
      : moniker_(std::move(moniker)), fd_(std::move(fd)) {
    const int f = fd_.get();
    std::vector<VideoInputInfo> video;
    std::optional<TunerNode> tv;
    // Drivers number their inputs from 0 without gaps, so the first failed call ends the list. The
    // first tuner input supplies the TV tuner, and the standards of all inputs are merged.
    for (uint32_t i = 0;; ++i) {
      v4l2_input in{};
      in.index = i;
      if (xioctl(f, VIDIOC_ENUMINPUT, &in) < 0) break;
      const bool is_tuner = in.type == V4L2_INPUT_TYPE_TUNER;
      video.push_back({in.index, is_tuner, text_of(in.name, sizeof(in.name)).toStdString()});
      if (is_tuner && !tv) tv = TunerNode{f, in.tuner, V4L2_TUNER_ANALOG_TV};
      standards_ |= in.std;
    }
    std::vector<AudioInputInfo> audio;
    for (uint32_t i = 0;; ++i) {
      v4l2_audio a{};
      a.index = i;
      if (xioctl(f, VIDIOC_ENUMAUDIO, &a) < 0) break;
      audio.push_back({a.index, text_of(a.name, sizeof(a.name)).toStdString()});
    }
    // A lone video input without tuner or sound leaves nothing to route, so Crossbar() then
    // returns null.
    if (video.size() > 1 || tv || !audio.empty())
      crossbar_ = std::make_unique<V4l2Crossbar>(f, MapCrossbarInputs(video, audio), retry_);
    // Inputs that give no standards leave them to the card's list.
    const uint64_t standards_from_inputs = standards_;
    // The condition tests the copy made before the loop. Testing standards_ itself would stop
    // after the first standard found.
    for (uint32_t i = 0; standards_from_inputs == 0; ++i) {
      v4l2_standard s{};
      s.index = i;
      if (xioctl(f, VIDIOC_ENUMSTD, &s) < 0) break;
      standards_ |= s.id;
    }
    if (standards_) decoder_ = std::make_unique<V4l2Decoder>(f, standards_, retry_);
    procamp_ = std::make_unique<V4l2ProcAmp>(f);
    if (procamp_->Empty()) procamp_.reset();
    // The radio node is looked for in the folder the video node came from, and only if this node
    // reports a tuner.
    const QString radio = (node_caps(cap) & V4L2_CAP_TUNER)
                              ? radio_node_for(QFileInfo(moniker_.id).path(), cap)
                              : QString();
    if (tv || !radio.isEmpty()) tuner_ = std::make_unique<V4l2Tuner>(tv, radio);
    auto caps = capabilities(f);
    if (!caps.empty()) {
      // Both pins start with the first capability as their media type, but nothing is negotiated
      // yet, so a source made now gets no size from here.
      capture_format_ = preview_format_ = caps.front().media_type;
      capture_ = std::make_unique<V4l2StreamConfig>(f, caps, capture_format_, capture_negotiated_);
      preview_ = std::make_unique<V4l2StreamConfig>(f, caps, preview_format_, preview_negotiated_);
    }
  }

  TMoniker Moniker() const override { return moniker_; }
  IAMCrossbar* Crossbar() override { return crossbar_.get(); }
  IAMAnalogVideoDecoder* AnalogVideoDecoder() override { return decoder_.get(); }
  IAMTVTuner* TVTuner() override { return tuner_.get(); }
  IAMVideoProcAmp* VideoProcAmp() override { return procamp_.get(); }
  void SetStreamRestart(StreamRestart restart) override { retry_.Set(std::move(restart)); }
  IAMStreamConfig* StreamConfig(const GUID& pin) override {
    if (pin == PIN_CATEGORY_CAPTURE) return capture_.get();
    if (pin == PIN_CATEGORY_PREVIEW) return preview_.get();
    return nullptr;
  }
  bool HasVideo() const override { return true; }
  bool HasAudio() const override { return false; }

  // Returns null for a pin other than capture or preview, or if the bin cannot be built. v4l2src
  // opens the node by its path with a handle of its own, leaving fd_ free for controls and tuning.
  GstElement* CreateVideoSource(const GUID& pin) override {
    const Negotiated* n = pin == PIN_CATEGORY_CAPTURE   ? &capture_negotiated_
                          : pin == PIN_CATEGORY_PREVIEW ? &preview_negotiated_
                                                        : nullptr;
    if (!n) return nullptr;
    unmute_card(fd_.get());
    const PixelFormat* pf = FindByV4l2(n->pixelformat);
    const bool jpeg = pf && pf->compressed;
    // Compressed frames are decoded inside the bin, after the caps filter, so the filter has to
    // describe the JPEG stream and not the decoded picture.
    GstElement* bin = ParseBin(jpeg ? "v4l2src name=source ! capsfilter name=caps ! jpegdec"
                                    : "v4l2src name=source ! capsfilter name=caps",
                               moniker_.id.toUtf8().constData());
    if (!bin) return nullptr;
    g_object_set(ChildByName(bin, "source").get(), "device",
                 QFile::encodeName(moniker_.id).constData(), nullptr);
    if (pf && pf->gst_format && n->width > 0) {
      GstCapsPtr caps(jpeg ? gst_caps_new_empty_simple("image/jpeg")
                           : gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING,
                                                 pf->gst_format, nullptr));
      gst_caps_set_simple(caps.get(), "width", G_TYPE_INT, int(n->width), "height", G_TYPE_INT,
                          int(n->height), nullptr);
      // A frame rate is the inverse of an interval, hence denominator first: 1/25 becomes 25/1.
      // Without a negotiated interval the rate stays open.
      if (n->interval_num > 0)
        gst_caps_set_simple(caps.get(), "framerate", GST_TYPE_FRACTION, int(n->interval_den),
                            int(n->interval_num), nullptr);
      SetCapsFilter(bin, "caps", std::move(caps));
    }
    return bin;
  }
  // Empty until a format has been applied to that pin; the size is the driver's, not the one
  // requested.
  std::optional<SIZE> VideoSize(const GUID& pin) const override {
    const Negotiated* n = pin == PIN_CATEGORY_CAPTURE   ? &capture_negotiated_
                          : pin == PIN_CATEGORY_PREVIEW ? &preview_negotiated_
                                                        : nullptr;
    if (!n || n->width == 0 || n->height == 0) return std::nullopt;
    return SIZE{int32_t(n->width), int32_t(n->height)};
  }
  // The card's sound reaches the sound card's line input.
  GstElement* CreateAudioSource() override { return nullptr; }

 private:
  TMoniker moniker_;
  // Members are destroyed in reverse order, so the interfaces below go before the descriptor, the
  // retry object and the formats they use. Keep those declared first.
  Fd fd_;
  uint64_t standards_ = 0;
  TBusyRetry retry_;
  std::unique_ptr<V4l2Crossbar> crossbar_;
  std::unique_ptr<V4l2Decoder> decoder_;
  std::unique_ptr<V4l2Tuner> tuner_;
  std::unique_ptr<V4l2ProcAmp> procamp_;
  AM_MEDIA_TYPE capture_format_, preview_format_;
  Negotiated capture_negotiated_, preview_negotiated_;
  std::unique_ptr<V4l2StreamConfig> capture_, preview_;
};

bool captures(const v4l2_capability& cap) { return node_caps(cap) & V4L2_CAP_VIDEO_CAPTURE; }

}  // namespace

const SystemCalls& RealSystemCalls() { return kRealCalls; }

// Null brings back the real calls. The table is not copied and must live as long as it is in use,
// including the closing of devices opened through it.
void SetSystemCalls(const SystemCalls* calls) { g_calls = calls ? calls : &kRealCalls; }

// Nodes that cannot be opened or do not capture video are passed over silently, such as the
// metadata nodes of some webcams. Each is closed before the next is tried.
std::vector<TMoniker> EnumerateCaptureDevices(const QString& dev_dir) {
  std::vector<TMoniker> out;
  for (const QString& path : numbered_nodes(dev_dir, QStringLiteral("video"))) {
    Fd fd = open_node(path);
    if (!fd.valid()) continue;
    const auto cap = query_cap(fd.get());
    if (!cap || !captures(*cap)) continue;
    out.push_back({QStringLiteral("v4l2"), path, text_of(cap->card, sizeof(cap->card))});
  }
  return out;
}

// The node is checked again because it may have gone or changed since it was listed. Gives null on
// an empty id, a failed open or a node that does not capture; the descriptor is then closed by Fd.
std::unique_ptr<CaptureDevice> OpenDevice(const TMoniker& moniker) {
  if (moniker.id.isEmpty()) return nullptr;
  Fd fd = open_node(moniker.id);
  if (!fd.valid()) return nullptr;
  const auto cap = query_cap(fd.get());
  if (!cap || !captures(*cap)) return nullptr;
  return std::make_unique<V4l2Device>(moniker, std::move(fd), *cap);
}

}  // namespace dshow::v4l2
