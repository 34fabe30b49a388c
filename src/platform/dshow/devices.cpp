#include "platform/dshow/devices.h"

#include <alsa/asoundlib.h>
#include <gst/gst.h>

#include "platform/backends.h"
#include "platform/dshow/device.h"
#include "platform/dshow/device_sim.h"
#include "platform/dshow/device_v4l2.h"
#include "platform/dshow/gst_ptr.h"

namespace dshow {

namespace {

struct EncoderEntry {
  const char* factory;
  const char* friendly_name;
};

// Offered in this order when the element exists in the registry.
constexpr EncoderEntry kVideoEncoders[] = {
    {"avenc_mpeg4", "MPEG-4 Video"},
    {"x264enc", "H.264 Video"},
    {"avenc_msmpeg4v2", "Microsoft MPEG-4 Video V2"},
    {"avenc_msmpeg4", "Microsoft MPEG-4 Video V3"},
    {"avenc_wmv1", "Windows Media Video 7"},
    {"avenc_wmv2", "Windows Media Video 8"},
    {"avenc_mjpeg", "Motion JPEG"},
    {"avenc_mpeg2video", "MPEG-2 Video"},
    {"avenc_mpeg1video", "MPEG-1 Video"},
    {"theoraenc", "Theora Video"},
    {"vp8enc", "VP8 Video"},
};

constexpr EncoderEntry kAudioEncoders[] = {
    {"avenc_mp2", "MPEG Layer-2 Audio"},
    {"lamemp3enc", "MPEG Layer-3 Audio"},
    {"avenc_ac3", "Dolby AC-3 Audio"},
    {"avenc_wmav2", "Windows Media Audio 8"},
    {"avenc_wmav1", "Windows Media Audio 7"},
    {"avenc_aac", "AAC Audio"},
    {"vorbisenc", "Vorbis Audio"},
    {"avenc_adpcm_ms", "Microsoft ADPCM"},
};

bool simulated_devices() { return platform::IsTest(platform::Slot::CaptureDevices); }

template <size_t N>
std::vector<TMoniker> encoders(const EncoderEntry (&table)[N]) {
  std::vector<TMoniker> out;
  if (!gst_is_initialized()) return out;
  for (const auto& e : table) {
    if (!GstObjectPtr<GstElementFactory>(gst_element_factory_find(e.factory))) continue;
    out.push_back(
        {QStringLiteral("gst"), QLatin1String(e.factory), QString::fromUtf8(e.friendly_name)});
  }
  return out;
}

// Capture PCMs of every sound card, by card number and then device number.
// Each is named by the card's id, which stays the same when cards are
// numbered differently.
std::vector<TMoniker> alsa_capture_devices() {
  std::vector<TMoniker> out;
  int card = -1;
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
      if (snd_ctl_pcm_info(ctl, pcm_info) < 0) continue;
      const QString pcm_name = QString::fromUtf8(snd_pcm_info_get_name(pcm_info));
      const QString friendly =
          pcm_name.isEmpty() ? card_name : QStringLiteral("%1 (%2)").arg(pcm_name, card_name);
      out.push_back({QStringLiteral("alsa"),
                     QStringLiteral("hw:CARD=%1,DEV=%2").arg(card_id).arg(device), friendly});
    }
    snd_ctl_close(ctl);
  }
  return out;
}

class AlsaDevice : public AudioCaptureDevice {
 public:
  explicit AlsaDevice(TMoniker moniker) : moniker_(std::move(moniker)) {}
  TMoniker Moniker() const override { return moniker_; }
  GstElement* CreateAudioSource() override {
    GstElement* src = gst_element_factory_make("alsasrc", nullptr);
    if (!src) return nullptr;
    g_object_set(src, "device", moniker_.id.toUtf8().constData(), nullptr);
    return src;
  }

 private:
  TMoniker moniker_;
};

}  // namespace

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
    devices_ = encoders(kVideoEncoders);
  } else if (is(CLSID_AudioCompressorCategory)) {
    devices_ = encoders(kAudioEncoders);
  }
}

QString TSysDevEnum::FriendlyName(int index) const { return GetMoniker(index).friendly_name; }

TMoniker TSysDevEnum::GetMoniker(int index) const {
  if (index < 0 || index >= CountFilters()) return {};
  return devices_[static_cast<size_t>(index)];
}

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
