#pragma once

#include <QString>
#include <vector>

namespace dshow {

// Device categories, by the GUIDs the player names them with.
inline constexpr const char* CLSID_VideoInputDeviceCategory =
    "{860BB310-5D01-11D0-BD3B-00A0C911CE86}";
inline constexpr const char* CLSID_AudioInputDeviceCategory =
    "{33D9A762-90C8-11D0-BD43-00A0C911CE86}";
inline constexpr const char* CLSID_VideoCompressorCategory =
    "{33D9A760-90C8-11D0-BD43-00A0C911CE86}";
inline constexpr const char* CLSID_AudioCompressorCategory =
    "{33D9A761-90C8-11D0-BD43-00A0C911CE86}";

// Names one device: which backend serves it and how that backend finds it
// again (a V4L2 node, an ALSA card, a simulated device, an encoder element).
struct TMoniker {
  QString backend;  // "v4l2", "alsa", "sim", "gst"
  QString id;
  QString friendly_name;
  bool IsNull() const { return backend.isEmpty(); }
  bool operator==(const TMoniker&) const = default;
};

// Lists one category in a stable order, like the system device enumerator.
class TSysDevEnum {
 public:
  explicit TSysDevEnum(const QString& category_guid);
  int CountFilters() const { return static_cast<int>(devices_.size()); }
  QString FriendlyName(int index) const;
  // A null moniker for an index beyond the devices present.
  TMoniker GetMoniker(int index) const;

 private:
  std::vector<TMoniker> devices_;
};

}  // namespace dshow
