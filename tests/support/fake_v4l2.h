#pragma once

// A fake Video4Linux2 card behind the device code's system calls: nodes
// are empty files in a temporary folder (so listing the folder finds them)
// and every open, close and ioctl on them is answered here and recorded.

#include <linux/videodev2.h>

#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fakev4l2 {

struct Input {
  std::string name;
  uint32_t type = V4L2_INPUT_TYPE_CAMERA;
  uint64_t std = 0;
  bool signal = true;  // for camera inputs; a tuner input follows the tuner
};

struct Format {
  uint32_t pixelformat = 0;
  // Empty: the driver answers no VIDIOC_ENUM_FRAMESIZES (it scales).
  std::vector<std::pair<uint32_t, uint32_t>> sizes;
  // Discrete frame intervals (numerator, denominator) of every size.
  std::vector<std::pair<uint32_t, uint32_t>> intervals;
};

struct Control {
  uint32_t id = 0;
  int32_t minimum = 0, maximum = 1, value = 0;
};

struct Card {
  std::string driver, card, bus_info;
  uint32_t device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
  std::vector<Input> inputs;
  std::vector<std::string> audio_inputs;  // empty: no VIDIOC_ENUMAUDIO
  std::vector<std::pair<uint64_t, std::string>> standards;
  bool has_tuner = false;
  uint32_t tuner_capability = 0;           // of the TV tuner
  uint32_t range_low = 0, range_high = 0;  // TV tuner, in its units
  // Frequencies (TV tuner units) with a station.
  std::vector<std::pair<uint32_t, uint32_t>> stations;
  // The tuner shows a station only this long after its frequency was set.
  int lock_ms = 0;
  std::vector<Format> formats;
  std::vector<Control> controls;
  uint32_t max_width = 768, max_height = 576;

  // Live state.
  // While set, input, sound input and standard changes fail with EBUSY, as
  // drivers refuse them while a picture streams.
  bool streaming = false;
  int input = 0;
  uint32_t audio = 0;
  uint64_t std = 0;
  uint32_t frequency = 0;
  uint32_t radio_frequency = 0;
  std::chrono::steady_clock::time_point tuned_at;
  v4l2_pix_format pix{};

  Control* FindControl(uint32_t id);
};

// A PCI card of the bt878 kind: a tuner in 62.5 kHz units, composite and
// S-video inputs, PAL/NTSC/SECAM, scaling to any size, the audio mute
// control (muted at load), a colour layout GStreamer lacks (Y41P) and an FM
// radio node of the same card.
Card BttvCard();
// A USB stick: a tuner in 62.5 Hz units, one composite input, two sound
// inputs, PAL and NTSC, fixed frame sizes with their frame rates, no mute.
Card UsbStickCard();

class FakeV4l2 {
 public:
  FakeV4l2();   // installs the fake
  ~FakeV4l2();  // restores the real calls

  // Adds /<folder>/videoN for the card; the path.
  QString AddVideoNode(int number, Card card);
  // Adds /<folder>/radioN for the radio of the card at video_path.
  QString AddRadioNode(int number, const QString& video_path);
  // A node that captures nothing (a VBI or metadata node).
  QString AddOtherNode(int number);

  QString Folder() const { return dir_.path(); }
  Card& CardAt(const QString& video_path);

  // Writes the device code made (S_INPUT 1, S_FREQUENCY 0 2 772, ...), in order.
  std::vector<std::string> TakeWrites();
  int OpenHandles() const { return int(fds_.size()); }

  // The system calls the fake answers.
  static int Open(const char* path, int flags);
  static int Close(int fd);
  static int Ioctl(int fd, unsigned long request, void* arg);

 private:
  struct Node {
    int card = -1;  // index in cards_, -1 for a node that captures nothing
    bool radio = false;
  };
  int ioctl(const Node& node, unsigned long request, void* arg);
  void touch(const QString& path);

  QTemporaryDir dir_;
  std::deque<Card> cards_;
  std::map<std::string, Node> nodes_;
  std::map<int, Node> fds_;
  int next_fd_ = 1000;
  std::vector<std::string> writes_;
};

}  // namespace fakev4l2
