/*
 * Lists the devices of a category and opens the one a moniker names. TSysDevEnum fills its list
 * once, in its constructor, from the simulated devices, the V4L2 nodes, the ALSA cards or the
 * encoder lists, so an index is good only for the object that gave it. OpenCaptureDevice then goes
 * by the moniker's backend string alone and needs no enumerator, so a moniker can be kept and
 * opened later. The compressor categories are listed here but have no opener here.
 */
#include "platform/dshow/devices.h"

#include <alsa/asoundlib.h>
#include <gst/gst.h>

#include "platform/backends.h"
#include "platform/dshow/device.h"
#include "platform/dshow/device_sim.h"
#include "platform/dshow/device_v4l2.h"
#include "platform/dshow/encoder.h"
#include "platform/dshow/gst_ptr.h"

namespace dshow {

namespace {

bool simulated_devices() { return platform::IsTest(platform::Slot::CaptureDevices); }

// Capture PCMs of every sound card, by card number and then device number.
// Each is named by the card's id, which stays the same when cards are
// numbered differently.
std::vector<TMoniker> alsa_capture_devices() {
  std::vector<TMoniker> out;
  int card = -1;
  // snd_card_next starts from -1 and sets the number back to -1 after the last card, which ends
  // the loop. A card that cannot be opened or described is skipped and the rest are still listed.
  while (snd_card_next(&card) == 0 && card >= 0) {
    snd_ctl_t* ctl = nullptr;
    const QByteArray hw = "hw:" + QByteArray::number(card);
    if (snd_ctl_open(&ctl, hw.constData(), 0) < 0) continue;
    snd_ctl_card_info_t* card_info = nullptr;
    snd_ctl_card_info_alloca(&card_info);
    if (snd_ctl_card_info(ctl, card_info) < 0) {
      snd_ctl_close(ctl);
      continue;
    }
    const QString card_id = QString::fromUtf8(snd_ctl_card_info_get_id(card_info));
    const QString card_name = QString::fromUtf8(snd_ctl_card_info_get_name(card_info));
    int device = -1;
    while (snd_ctl_pcm_next_device(ctl, &device) == 0 && device >= 0) {
      snd_pcm_info_t* pcm_info = nullptr;
      snd_pcm_info_alloca(&pcm_info);
      snd_pcm_info_set_device(pcm_info, static_cast<unsigned>(device));
      snd_pcm_info_set_subdevice(pcm_info, 0);
      snd_pcm_info_set_stream(pcm_info, SND_PCM_STREAM_CAPTURE);
      // Fails for a device without a capture stream, so playback-only outputs drop out here.
      if (snd_ctl_pcm_info(ctl, pcm_info) < 0) continue;
      const QString pcm_name = QString::fromUtf8(snd_pcm_info_get_name(pcm_info));
      // A PCM "Analog" on the card "HDA Intel" shows as "Analog (HDA Intel)"; a PCM without a name
      // shows the card name alone.
      const QString friendly =
          pcm_name.isEmpty() ? card_name : QStringLiteral("%1 (%2)").arg(pcm_name, card_name);
      // The id is a complete ALSA device string, such as "hw:CARD=PCH,DEV=0", because AlsaDevice
      // hands it to alsasrc unchanged.
      out.push_back({QStringLiteral("alsa"),
                     QStringLiteral("hw:CARD=%1,DEV=%2").arg(card_id).arg(device), friendly});
    }
    snd_ctl_close(ctl);
  }
  return out;
}

// Keeps only the moniker: making the object opens no hardware, so a card that has gone shows up
// when the source element is used, not in OpenCaptureDevice.
class AlsaDevice : public AudioCaptureDevice {
 public:
  explicit AlsaDevice(TMoniker moniker) : moniker_(std::move(moniker)) {}
  TMoniker Moniker() const override { return moniker_; }
  GstElement* CreateAudioSource() override {
    GstElement* src = gst_element_factory_make("alsasrc", nullptr);
    // Null when GStreamer has no alsasrc plugin installed.
    if (!src) return nullptr;
    g_object_set(src, "device", moniker_.id.toUtf8().constData(), nullptr);
    return src;
  }

 private:
  TMoniker moniker_;
};

}  // namespace

QString AudioFormatText(const TAudioFormat& f) {
  return QStringLiteral("%1 Hertz, %2 Bits, %3 Channels").arg(f.rate).arg(f.bits).arg(f.channels);
}

// The formats every sound input here records in (resampled where the
// hardware's own differ).
std::vector<TAudioFormat> CaptureDevice::AudioFormats() const {
  // A device without sound gives an empty list, not the fixed one.
  if (!HasAudio()) return {};
  return {{44100, 16, 2}, {48000, 16, 2}, {44100, 16, 1}, {22050, 16, 2},
          {22050, 16, 1}, {11025, 16, 1}, {11025, 8, 1},  {8000, 8, 1}};
}

// A GUID matching none of the four categories leaves the list empty, which is no error:
// CountFilters() is then 0.
TSysDevEnum::TSysDevEnum(const QString& category_guid) {
  auto is = [&](const char* guid) {
    return category_guid.compare(QLatin1String(guid), Qt::CaseInsensitive) == 0;
  };
  // The simulated devices come first, so their index does not depend on
  // the hardware present.
  if (is(CLSID_VideoInputDeviceCategory)) {
    if (simulated_devices())
      devices_.push_back(
          {QStringLiteral("sim"), QLatin1String(sim::kCardId), QLatin1String(sim::kCardName)});
    for (auto& m : v4l2::EnumerateCaptureDevices()) devices_.push_back(std::move(m));
  } else if (is(CLSID_AudioInputDeviceCategory)) {
    if (simulated_devices())
      devices_.push_back({QStringLiteral("sim"), QLatin1String(sim::kMicrophoneId),
                          QLatin1String(sim::kMicrophoneName)});
    for (auto& m : alsa_capture_devices()) devices_.push_back(std::move(m));
  } else if (is(CLSID_VideoCompressorCategory)) {
    devices_ = VideoCompressors();
  } else if (is(CLSID_AudioCompressorCategory)) {
    devices_ = AudioCompressors();
  }
}

QString TSysDevEnum::FriendlyName(int index) const { return GetMoniker(index).friendly_name; }

TMoniker TSysDevEnum::GetMoniker(int index) const {
  if (index < 0 || index >= CountFilters()) return {};
  return devices_[static_cast<size_t>(index)];
}

// Null for an unknown backend, an unknown simulated id or an ALSA moniker without an id. Encoder
// monikers ("gst") end here too, as they name no capture device.
std::unique_ptr<CaptureDevice> OpenCaptureDevice(const TMoniker& moniker) {
  if (moniker.backend == QLatin1String("sim")) {
    if (moniker.id == QLatin1String(sim::kCardId)) return sim::OpenCard();
    if (moniker.id == QLatin1String(sim::kMicrophoneId)) return sim::OpenMicrophone();
    return nullptr;
  }
  if (moniker.backend == QLatin1String("v4l2")) return v4l2::OpenDevice(moniker);
  if (moniker.backend == QLatin1String("alsa") && !moniker.id.isEmpty())
    return std::make_unique<AlsaDevice>(moniker);
  return nullptr;
}

}  // namespace dshow
