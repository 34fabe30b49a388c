#pragma once

// A capture device opened from its moniker: the interfaces it offers (each
// null when the device lacks it) and the GStreamer sources of its picture
// and sound.

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/dshow/analog_decoder.h"
#include "platform/dshow/crossbar.h"
#include "platform/dshow/devices.h"
#include "platform/dshow/media_type.h"
#include "platform/dshow/stream_config.h"
#include "platform/dshow/tuner.h"
#include "platform/dshow/video_procamp.h"

typedef struct _GstElement GstElement;

namespace dshow {

// Stops the picture of the graph that reads the device, makes the change
// and starts the picture again; the change's result.
using StreamRestart = std::function<HRESULT(const std::function<HRESULT()>& change)>;

// A change some devices refuse while their picture streams (an input or a
// standard): made at once, and when refused as busy made again around a
// restart of the stream.
class TBusyRetry {
 public:
  void Set(StreamRestart restart) { restart_ = std::move(restart); }
  HRESULT Apply(const std::function<HRESULT()>& change) const {
    const HRESULT hr = change();
    if (hr != HR_DEVICE_BUSY || !restart_) return hr;
    return restart_(change);
  }

 private:
  StreamRestart restart_;
};

// A raw sound format a device records in.
struct TAudioFormat {
  int rate = 44100;
  int bits = 16;
  int channels = 2;
  bool operator==(const TAudioFormat&) const = default;
};
// "44100 Hertz, 16 Bits, 2 Channels".
QString AudioFormatText(const TAudioFormat& format);

class CaptureDevice {
 public:
  virtual ~CaptureDevice() = default;

  virtual TMoniker Moniker() const = 0;

  // The interfaces live as long as the device; null when it lacks them.
  virtual IAMCrossbar* Crossbar() = 0;
  virtual IAMAnalogVideoDecoder* AnalogVideoDecoder() = 0;
  virtual IAMTVTuner* TVTuner() = 0;
  // For PIN_CATEGORY_CAPTURE or PIN_CATEGORY_PREVIEW; null for other pins.
  virtual IAMStreamConfig* StreamConfig(const GUID& pin_category) = 0;
  // The picture controls; null when the device has none.
  virtual IAMVideoProcAmp* VideoProcAmp() { return nullptr; }
  // How the graph that reads the device restarts its picture; set by the
  // graph when it opens the device.
  virtual void SetStreamRestart(StreamRestart) {}

  virtual bool HasVideo() const = 0;
  virtual bool HasAudio() const = 0;

  // A new source element (a bin with one "src" pad) giving live raw video
  // in the format the pin's stream configuration holds, or raw audio. The
  // caller owns the floating reference (adding it to a bin sinks it). Null
  // when the device has no such stream or it cannot be made.
  virtual GstElement* CreateVideoSource(const GUID& pin_category) = 0;
  virtual GstElement* CreateAudioSource() = 0;
  // The frame size of the pin's video as CreateVideoSource gives it; none
  // when the device leaves it to the stream.
  virtual std::optional<SIZE> VideoSize(const GUID& pin_category) const = 0;

  // The raw formats of the sound pin, in the order offered; none without sound.
  virtual std::vector<TAudioFormat> AudioFormats() const;
  // The format the sound is recorded in; none leaves it to the device.
  const std::optional<TAudioFormat>& AudioFormat() const { return audio_format_; }
  void SetAudioFormat(std::optional<TAudioFormat> format) { audio_format_ = format; }

 private:
  std::optional<TAudioFormat> audio_format_;
};

// A device that only records sound (a microphone, a sound card's input).
class AudioCaptureDevice : public CaptureDevice {
 public:
  IAMCrossbar* Crossbar() override { return nullptr; }
  IAMAnalogVideoDecoder* AnalogVideoDecoder() override { return nullptr; }
  IAMTVTuner* TVTuner() override { return nullptr; }
  IAMStreamConfig* StreamConfig(const GUID&) override { return nullptr; }
  bool HasVideo() const override { return false; }
  bool HasAudio() const override { return true; }
  GstElement* CreateVideoSource(const GUID&) override { return nullptr; }
  std::optional<SIZE> VideoSize(const GUID&) const override { return std::nullopt; }
};

// Opens the device a moniker names; null for a null or unknown moniker or
// a device that cannot be opened (encoders are not capture devices).
std::unique_ptr<CaptureDevice> OpenCaptureDevice(const TMoniker& moniker);

}  // namespace dshow
