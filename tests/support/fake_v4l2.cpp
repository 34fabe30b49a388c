/*
 * Plays V4L2 devices in memory: while a FakeV4l2 lives, the open, close and ioctl calls that
 * dshow::v4l2 makes through its call table land here. The Add functions create empty files and map
 * their paths to cards; Open hands out an invented descriptor for such a path, and Ioctl uses it
 * to find the node and answer from the card's state. A radio node shares the card of a video node,
 * and so its controls. Accepted changes are logged as text, which a test collects with TakeWrites.
 */
#include "support/fake_v4l2.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dshow/device_v4l2.h"

namespace fakev4l2 {

namespace {

// The functions in the call table get no object argument, so they find the current fake here. That
// allows one FakeV4l2 at a time; while this is null, they fail.
FakeV4l2* g_fake = nullptr;

// Declared early for the constructor; the definition needs the class's static functions and stands
// at the end.
const dshow::v4l2::SystemCalls* fake_calls();

// Zeroing first and copying at most N - 1 bytes keeps the text terminated. The bttv card name has
// 31 characters and just fits a 32-byte field. N comes from the array type, so a bare pointer does
// not compile.
template <size_t N>
void copy_text(__u8 (&to)[N], const std::string& from) {
  std::memset(to, 0, N);
  std::memcpy(to, from.data(), std::min(N - 1, from.size()));
}

// The first character is in the lowest byte, so V4L2_PIX_FMT_YUYV gives "YUYV".
std::string fourcc(uint32_t code) {
  std::string s(4, ' ');
  for (int i = 0; i < 4; ++i) s[size_t(i)] = char((code >> (8 * i)) & 0xff);
  return s;
}

// These names appear both in VIDIOC_QUERYCTRL answers and in the write log, so tests that compare
// log lines depend on them. Other ids appear as decimal numbers.
std::string control_name(uint32_t id) {
  switch (id) {
    case V4L2_CID_AUDIO_MUTE:
      return "mute";
    case V4L2_CID_AUDIO_VOLUME:
      return "volume";
    case V4L2_CID_BRIGHTNESS:
      return "brightness";
    case V4L2_CID_CONTRAST:
      return "contrast";
    case V4L2_CID_SATURATION:
      return "saturation";
    case V4L2_CID_HUE:
      return "hue";
    default:
      return std::to_string(id);
  }
}

// Fails the way a system call does, with errno set and -1 returned, in one expression.
int fail(int error) {
  errno = error;
  return -1;
}

// 62.5 kHz units from MHz and 62.5 Hz units from MHz.
constexpr uint32_t units(double mhz) { return uint32_t(mhz * 16 + 0.5); }
// Adding 0.5 rounds to the nearest unit before the cast cuts off the fraction. 48.25 MHz is 772 in
// the coarse units and 772000 in the fine ones, so the range, stations and frequency of one card
// must use the same kind.
constexpr uint32_t low_units(double mhz) { return uint32_t(mhz * 16000 + 0.5); }

// Radio nodes count in the fine units whatever the card's TV tuner uses: 1400000 to 1728000.
constexpr uint32_t kRadioLow = low_units(87.5), kRadioHigh = low_units(108);

}  // namespace

// The pointer leads into the card's own list, so a write through it changes the card. Null means
// that the card lacks the control, which the callers turn into EINVAL.
Control* Card::FindControl(uint32_t id) {
  for (auto& c : controls)
    if (c.id == id) return &c;
  return nullptr;
}

// A card whose formats list no sizes or intervals, so enumerating those and VIDIOC_S_PARM fail
// with ENOTTY.
Card BttvCard() {
  Card c;
  c.driver = "bttv";
  c.card = "BT878 video (Hauppauge (bt878))";
  c.bus_info = "PCI:0000:05:00.0";
  c.device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VBI_CAPTURE | V4L2_CAP_TUNER |
                  V4L2_CAP_READWRITE | V4L2_CAP_STREAMING;
  const uint64_t all = V4L2_STD_PAL | V4L2_STD_NTSC | V4L2_STD_SECAM;
  // The last value tells whether a camera input has a signal; the tuner input goes by the tuned
  // frequency instead.
  c.inputs = {{"Television", V4L2_INPUT_TYPE_TUNER, all},
              {"Composite1", V4L2_INPUT_TYPE_CAMERA, all, false},
              {"S-Video", V4L2_INPUT_TYPE_CAMERA, all, true}};
  c.standards = {{V4L2_STD_PAL, "PAL"}, {V4L2_STD_NTSC, "NTSC"}, {V4L2_STD_SECAM, "SECAM"}};
  c.has_tuner = true;
  c.range_low = units(44);
  c.range_high = units(958);
  // One station, 2 units or 125 kHz to either side: 770 to 774.
  c.stations = {{units(48.25) - 2, units(48.25) + 2}};
  c.formats = {{V4L2_PIX_FMT_YUYV, {}, {}},
               {V4L2_PIX_FMT_UYVY, {}, {}},
               {V4L2_PIX_FMT_Y41P, {}, {}},
               {V4L2_PIX_FMT_GREY, {}, {}},
               {V4L2_PIX_FMT_YUV420, {}, {}}};
  // Each entry is id, minimum, maximum and current value. The card starts muted.
  c.controls = {{V4L2_CID_BRIGHTNESS, 0, 65535, 32768}, {V4L2_CID_CONTRAST, 0, 65535, 27648},
                {V4L2_CID_SATURATION, 0, 65535, 32768}, {V4L2_CID_HUE, 0, 65535, 32768},
                {V4L2_CID_AUDIO_MUTE, 0, 1, 1},         {V4L2_CID_AUDIO_VOLUME, 0, 65535, 65535}};
  c.std = V4L2_STD_PAL;
  c.pix.width = 640;
  c.pix.height = 480;
  c.pix.pixelformat = V4L2_PIX_FMT_YUYV;
  return c;
}

// Unlike the bttv card, this one has audio inputs, a tuner in the fine units, and listed sizes and
// frame intervals.
Card UsbStickCard() {
  Card c;
  c.driver = "em28xx";
  c.card = "Pinnacle PCTV USB Stick";
  c.bus_info = "usb-0000:00:14.0-2";
  c.device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_TUNER | V4L2_CAP_AUDIO | V4L2_CAP_STREAMING;
  // Inputs give no standards: they come from VIDIOC_ENUMSTD.
  c.inputs = {{"Television", V4L2_INPUT_TYPE_TUNER, 0}, {"Composite1", V4L2_INPUT_TYPE_CAMERA, 0}};
  c.audio_inputs = {"Television", "Line In"};
  c.standards = {{V4L2_STD_PAL_B | V4L2_STD_PAL_B1 | V4L2_STD_PAL_G, "PAL-BG"},
                 {V4L2_STD_NTSC_M, "NTSC-M"}};
  c.has_tuner = true;
  // V4L2_TUNER_CAP_LOW tells callers to use 62.5 Hz units, so it has to go with the low_units
  // values below.
  c.tuner_capability = V4L2_TUNER_CAP_LOW | V4L2_TUNER_CAP_STEREO;
  c.range_low = low_units(44);
  c.range_high = low_units(864);
  c.stations = {{low_units(48.25) - 2000, low_units(48.25) + 2000}};
  c.formats = {{V4L2_PIX_FMT_YUYV, {{720, 576}, {360, 288}}, {{1, 25}}}};
  c.max_width = 720;
  c.std = V4L2_STD_PAL_B | V4L2_STD_PAL_B1 | V4L2_STD_PAL_G;
  c.pix.width = 720;
  c.pix.height = 576;
  c.pix.pixelformat = V4L2_PIX_FMT_YUYV;
  return c;
}

// The pointer is set before the table is installed, and the destructor undoes both in reverse, so
// the table is never in place without a fake behind it.
FakeV4l2::FakeV4l2() {
  g_fake = this;
  dshow::v4l2::SetSystemCalls(fake_calls());
}

FakeV4l2::~FakeV4l2() {
  dshow::v4l2::SetSystemCalls(nullptr);
  g_fake = nullptr;
}

// Only makes the path exist, since Open looks paths up in nodes_ and does not touch the file. An
// existing file is emptied.
void FakeV4l2::touch(const QString& path) {
  QFile f(path);
  f.open(QIODevice::WriteOnly);
}

// The node stores the card's index, not a pointer, so adding more cards cannot leave it dangling.
// The returned path is the key for AddRadioNode and CardAt.
QString FakeV4l2::AddVideoNode(int number, Card card) {
  const QString path = QDir(dir_.path()).filePath(QStringLiteral("video%1").arg(number));
  touch(path);
  cards_.push_back(std::move(card));
  nodes_[path.toStdString()] = Node{int(cards_.size()) - 1, false};
  return path;
}

// video_path must come from an earlier AddVideoNode; an unknown path makes at() throw.
QString FakeV4l2::AddRadioNode(int number, const QString& video_path) {
  const QString path = QDir(dir_.path()).filePath(QStringLiteral("radio%1").arg(number));
  touch(path);
  nodes_[path.toStdString()] = Node{nodes_.at(video_path.toStdString()).card, true};
  return path;
}

// Card index -1 marks a node that answers only VIDIOC_QUERYCAP, as a VBI device.
QString FakeV4l2::AddOtherNode(int number) {
  const QString path = QDir(dir_.path()).filePath(QStringLiteral("video%1").arg(number));
  touch(path);
  nodes_[path.toStdString()] = Node{-1, false};
  return path;
}

// The path must belong to a node with a card, so not to one from AddOtherNode.
Card& FakeV4l2::CardAt(const QString& video_path) {
  return cards_[size_t(nodes_.at(video_path.toStdString()).card)];
}

// Swapping empties the log, so each call returns just the writes since the previous one.
std::vector<std::string> FakeV4l2::TakeWrites() {
  std::vector<std::string> out;
  out.swap(writes_);
  return out;
}

// The open flags are ignored. Numbers only count up, so a closed descriptor is not given out again
// and its later use fails with EBADF.
int FakeV4l2::Open(const char* path, int) {
  if (!g_fake) return fail(ENOENT);
  const auto it = g_fake->nodes_.find(path);
  if (it == g_fake->nodes_.end()) return fail(ENOENT);
  const int fd = g_fake->next_fd_++;
  g_fake->fds_[fd] = it->second;
  return fd;
}

// erase returns 0 for an unknown or already closed descriptor, so a second close is reported as an
// error.
int FakeV4l2::Close(int fd) {
  if (!g_fake || g_fake->fds_.erase(fd) == 0) return fail(EBADF);
  return 0;
}

int FakeV4l2::Ioctl(int fd, unsigned long request, void* arg) {
  if (!g_fake) return fail(EBADF);
  const auto it = g_fake->fds_.find(fd);
  if (it == g_fake->fds_.end()) return fail(EBADF);
  return g_fake->ioctl(it->second, request, arg);
}

// The checks go from general to special: capabilities for every node, then requests that radio and
// video nodes share, then those for video nodes only. Moving a case across one of the checks
// between them changes which nodes answer it.
int FakeV4l2::ioctl(const Node& node, unsigned long request, void* arg) {
  if (request == VIDIOC_QUERYCAP) {
    auto* cap = static_cast<v4l2_capability*>(arg);
    std::memset(cap, 0, sizeof(*cap));
    if (node.card < 0) {
      copy_text(cap->driver, "vbi");
      cap->device_caps = V4L2_CAP_VBI_CAPTURE;
    } else {
      const Card& c = cards_[size_t(node.card)];
      copy_text(cap->driver, c.driver);
      copy_text(cap->card, c.card);
      copy_text(cap->bus_info, c.bus_info);
      cap->device_caps = node.radio ? V4L2_CAP_TUNER | V4L2_CAP_RADIO : c.device_caps;
    }
    // V4L2_CAP_DEVICE_CAPS tells the caller that device_caps is filled in.
    cap->capabilities = cap->device_caps | V4L2_CAP_DEVICE_CAPS;
    return 0;
  }
  if (node.card < 0) return fail(ENOTTY);
  Card& c = cards_[size_t(node.card)];
  // Both ends of a station count as tuned: with 770 to 774, 774 has a signal and 775 has none. The
  // frequency is read at the time of the call.
  auto has_station = [&] {
    return std::any_of(c.stations.begin(), c.stations.end(), [&](const auto& s) {
      return c.frequency >= s.first && c.frequency <= s.second;
    });
  };

  // What a radio node answers.
  switch (request) {
    case VIDIOC_G_TUNER: {
      auto* t = static_cast<v4l2_tuner*>(arg);
      if (!c.has_tuner || t->index != 0) return fail(EINVAL);
      std::memset(t->reserved, 0, sizeof(t->reserved));
      if (node.radio) {
        copy_text(t->name, "Radio");
        t->type = V4L2_TUNER_RADIO;
        t->capability = V4L2_TUNER_CAP_LOW | V4L2_TUNER_CAP_STEREO;
        t->rangelow = kRadioLow;
        t->rangehigh = kRadioHigh;
        // The radio reports full signal at any frequency.
        t->signal = 0xffff;
      } else {
        copy_text(t->name, "Television");
        t->type = V4L2_TUNER_ANALOG_TV;
        t->capability = c.tuner_capability | V4L2_TUNER_CAP_NORM;
        t->rangelow = c.range_low;
        t->rangehigh = c.range_high;
        // The signal appears only lock_ms after the last tuning. With lock_ms at 50, a read after
        // 20 ms gives 0 even on a station, so a scan has to wait.
        const bool locked =
            std::chrono::steady_clock::now() - c.tuned_at >= std::chrono::milliseconds(c.lock_ms);
        t->signal = has_station() && locked ? 0xffff : 0;
      }
      return 0;
    }
    case VIDIOC_G_FREQUENCY: {
      auto* f = static_cast<v4l2_frequency*>(arg);
      if (!c.has_tuner || f->tuner != 0) return fail(EINVAL);
      f->type = node.radio ? V4L2_TUNER_RADIO : V4L2_TUNER_ANALOG_TV;
      f->frequency = node.radio ? c.radio_frequency : c.frequency;
      return 0;
    }
    case VIDIOC_S_FREQUENCY: {
      auto* f = static_cast<v4l2_frequency*>(arg);
      const uint32_t type = node.radio ? V4L2_TUNER_RADIO : V4L2_TUNER_ANALOG_TV;
      // The type must fit the node: a TV request on a radio node gets EINVAL and changes nothing.
      if (!c.has_tuner || f->tuner != 0 || f->type != type) return fail(EINVAL);
      if (node.radio)
        c.radio_frequency = std::clamp(f->frequency, kRadioLow, kRadioHigh);
      else
        c.frequency = std::clamp(f->frequency, c.range_low, c.range_high);
      c.tuned_at = std::chrono::steady_clock::now();
      // Logs the frequency as asked for, not as stored: on the bttv card 16000 is stored as 15328
      // but logged as 16000.
      writes_.push_back(std::string("S_FREQUENCY ") + (node.radio ? "radio " : "tv ") +
                        std::to_string(f->frequency));
      return 0;
    }
    case VIDIOC_QUERYCTRL: {
      auto* q = static_cast<v4l2_queryctrl*>(arg);
      const Control* ctrl = c.FindControl(q->id);
      if (!ctrl) return fail(EINVAL);
      copy_text(q->name, control_name(q->id));
      // A control with maximum 1, such as mute, is reported as a switch.
      q->type = ctrl->maximum == 1 ? V4L2_CTRL_TYPE_BOOLEAN : V4L2_CTRL_TYPE_INTEGER;
      q->minimum = ctrl->minimum;
      q->maximum = ctrl->maximum;
      q->step = 1;
      q->default_value = ctrl->value;
      q->flags = 0;
      return 0;
    }
    case VIDIOC_G_CTRL: {
      auto* ctl = static_cast<v4l2_control*>(arg);
      const Control* ctrl = c.FindControl(ctl->id);
      if (!ctrl) return fail(EINVAL);
      ctl->value = ctrl->value;
      return 0;
    }
    case VIDIOC_S_CTRL: {
      auto* ctl = static_cast<v4l2_control*>(arg);
      Control* ctrl = c.FindControl(ctl->id);
      if (!ctrl) return fail(EINVAL);
      // Out-of-range values are clamped, not refused, and the log shows the result: volume 70000
      // is logged as "S_CTRL volume=65535".
      ctrl->value = std::clamp(ctl->value, ctrl->minimum, ctrl->maximum);
      writes_.push_back("S_CTRL " + control_name(ctl->id) + "=" + std::to_string(ctrl->value));
      return 0;
    }
    // Not a failure yet: video nodes go on to the second switch.
    default:
      break;
  }
  if (node.radio) return fail(ENOTTY);
  // While streaming is set, input, audio and standard cannot be changed; format, frequency and
  // controls still can.
  if (c.streaming &&
      (request == VIDIOC_S_INPUT || request == VIDIOC_S_AUDIO || request == VIDIOC_S_STD))
    return fail(EBUSY);

  switch (request) {
    case VIDIOC_ENUMINPUT: {
      auto* in = static_cast<v4l2_input*>(arg);
      // EINVAL past the last index is how a V4L2 enumeration ends, so callers count up from 0
      // until it comes.
      if (in->index >= c.inputs.size()) return fail(EINVAL);
      const Input& i = c.inputs[in->index];
      copy_text(in->name, i.name);
      in->type = i.type;
      in->tuner = 0;
      in->std = i.std;
      // Unlike VIDIOC_G_TUNER, this ignores the lock time.
      const bool signal = i.type == V4L2_INPUT_TYPE_TUNER ? has_station() : i.signal;
      in->status = signal ? 0 : V4L2_IN_ST_NO_SIGNAL | V4L2_IN_ST_NO_H_LOCK;
      return 0;
    }
    case VIDIOC_G_INPUT:
      *static_cast<int*>(arg) = c.input;
      return 0;
    case VIDIOC_S_INPUT: {
      const int i = *static_cast<int*>(arg);
      // The negative check must come first, as the cast would turn -1 into a huge number.
      if (i < 0 || size_t(i) >= c.inputs.size()) return fail(EINVAL);
      c.input = i;
      writes_.push_back("S_INPUT " + std::to_string(i));
      return 0;
    }
    case VIDIOC_ENUMAUDIO:
    case VIDIOC_G_AUDIO:
    case VIDIOC_S_AUDIO: {
      auto* a = static_cast<v4l2_audio*>(arg);
      if (c.audio_inputs.empty()) return fail(ENOTTY);
      // Here the index is an answer, taken from the card; in the other two requests the caller
      // supplies it.
      if (request == VIDIOC_G_AUDIO) a->index = c.audio;
      if (a->index >= c.audio_inputs.size()) return fail(EINVAL);
      copy_text(a->name, c.audio_inputs[a->index]);
      if (request == VIDIOC_S_AUDIO) {
        c.audio = a->index;
        writes_.push_back("S_AUDIO " + std::to_string(a->index));
      }
      return 0;
    }
    case VIDIOC_ENUMSTD: {
      auto* s = static_cast<v4l2_standard*>(arg);
      if (s->index >= c.standards.size()) return fail(EINVAL);
      s->id = c.standards[s->index].first;
      copy_text(s->name, c.standards[s->index].second);
      return 0;
    }
    case VIDIOC_G_STD:
      *static_cast<v4l2_std_id*>(arg) = c.std;
      return 0;
    case VIDIOC_S_STD: {
      const v4l2_std_id id = *static_cast<v4l2_std_id*>(arg);
      uint64_t supported = 0;
      for (const auto& s : c.standards) supported |= s.first;
      if ((id & supported) == 0) return fail(EINVAL);
      // Keeps only the bits that the card supports. On the USB stick V4L2_STD_PAL shrinks to its
      // B, B1 and G bits, while SECAM shares none and gets EINVAL. The log holds the id as asked
      // for.
      c.std = id & supported;
      char text[32];
      std::snprintf(text, sizeof(text), "S_STD 0x%llx", static_cast<unsigned long long>(id));
      writes_.push_back(text);
      return 0;
    }
    case VIDIOC_ENUM_FMT: {
      auto* d = static_cast<v4l2_fmtdesc*>(arg);
      if (d->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || d->index >= c.formats.size())
        return fail(EINVAL);
      d->pixelformat = c.formats[d->index].pixelformat;
      copy_text(d->description, fourcc(d->pixelformat));
      return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
      auto* s = static_cast<v4l2_frmsizeenum*>(arg);
      for (const Format& f : c.formats) {
        if (f.pixelformat != s->pixel_format) continue;
        // An empty list means that the driver lacks the request, which differs from running past
        // the end of a list.
        if (f.sizes.empty()) return fail(ENOTTY);
        if (s->index >= f.sizes.size()) return fail(EINVAL);
        s->type = V4L2_FRMSIZE_TYPE_DISCRETE;
        s->discrete.width = f.sizes[s->index].first;
        s->discrete.height = f.sizes[s->index].second;
        return 0;
      }
      return fail(EINVAL);
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
      auto* e = static_cast<v4l2_frmivalenum*>(arg);
      // The intervals depend on the pixel format alone; the frame size in the request is not
      // looked at.
      for (const Format& f : c.formats) {
        if (f.pixelformat != e->pixel_format) continue;
        if (f.intervals.empty()) return fail(ENOTTY);
        if (e->index >= f.intervals.size()) return fail(EINVAL);
        e->type = V4L2_FRMIVAL_TYPE_DISCRETE;
        e->discrete.numerator = f.intervals[e->index].first;
        e->discrete.denominator = f.intervals[e->index].second;
        return 0;
      }
      return fail(EINVAL);
    }
    case VIDIOC_G_FMT: {
      auto* f = static_cast<v4l2_format*>(arg);
      if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return fail(EINVAL);
      f->fmt.pix = c.pix;
      return 0;
    }
    // Both requests write the adjusted format back to the caller; only VIDIOC_S_FMT stores and
    // logs it.
    case VIDIOC_S_FMT:
    case VIDIOC_TRY_FMT: {
      auto* f = static_cast<v4l2_format*>(arg);
      if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || c.formats.empty()) return fail(EINVAL);
      // Like drivers: an unknown layout becomes the first one, sizes are
      // brought into range.
      auto fmt = std::find_if(c.formats.begin(), c.formats.end(), [&](const Format& x) {
        return x.pixelformat == f->fmt.pix.pixelformat;
      });
      if (fmt == c.formats.end()) fmt = c.formats.begin();
      f->fmt.pix.pixelformat = fmt->pixelformat;
      // Width and height are limited separately, so the shape may change: on the USB stick a width
      // of 1920 becomes 720.
      f->fmt.pix.width = std::clamp<uint32_t>(f->fmt.pix.width, 48, c.max_width);
      f->fmt.pix.height = std::clamp<uint32_t>(f->fmt.pix.height, 32, c.max_height);
      if (request == VIDIOC_S_FMT) {
        c.pix = f->fmt.pix;
        writes_.push_back("S_FMT " + fourcc(f->fmt.pix.pixelformat) + " " +
                          std::to_string(f->fmt.pix.width) + "x" +
                          std::to_string(f->fmt.pix.height));
      }
      return 0;
    }
    case VIDIOC_S_PARM: {
      auto* p = static_cast<v4l2_streamparm*>(arg);
      // One format with intervals is enough, whichever is selected. The requested interval is
      // logged and handed back unchanged.
      const bool rates = std::any_of(c.formats.begin(), c.formats.end(),
                                     [](const Format& f) { return !f.intervals.empty(); });
      if (!rates) return fail(ENOTTY);
      p->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
      writes_.push_back("S_PARM " + std::to_string(p->parm.capture.timeperframe.numerator) + "/" +
                        std::to_string(p->parm.capture.timeperframe.denominator));
      return 0;
    }
    default:
      return fail(ENOTTY);
  }
}

namespace {

// The table is static because its address is handed out and must stay valid after this function
// returns.
const dshow::v4l2::SystemCalls* fake_calls() {
  static const dshow::v4l2::SystemCalls calls = {
      [](const char* path, int flags) { return FakeV4l2::Open(path, flags); },
      [](int fd) { return FakeV4l2::Close(fd); },
      [](int fd, unsigned long request, void* arg) { return FakeV4l2::Ioctl(fd, request, arg); },
  };
  return &calls;
}

}  // namespace

}  // namespace fakev4l2
