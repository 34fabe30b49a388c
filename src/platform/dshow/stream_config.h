#pragma once

// The stream configuration of a capture device's output pin: the formats it
// offers and the one it is set to.

#include <QString>
#include <vector>

#include "platform/dshow/admission.h"

namespace dshow {

struct VIDEO_STREAM_CONFIG_CAPS {
  GUID guid;  // the format type
  unsigned long VideoStandard = 0;
  SIZE InputSize;
  SIZE MinOutputSize;
  SIZE MaxOutputSize;
  int32_t OutputGranularityX = 1;
  int32_t OutputGranularityY = 1;
  REFERENCE_TIME MinFrameInterval = 0;
  REFERENCE_TIME MaxFrameInterval = 0;
  int32_t MinBitsPerSecond = 0;
  int32_t MaxBitsPerSecond = 0;
};

class IAMStreamConfig {
 public:
  virtual ~IAMStreamConfig() = default;
  virtual HRESULT SetFormat(const AM_MEDIA_TYPE& media_type) = 0;
  virtual HRESULT GetFormat(AM_MEDIA_TYPE* media_type) = 0;
  // size: the size of one capability structure.
  virtual HRESULT GetNumberOfCapabilities(int* count, int* size) = 0;
  virtual HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE* media_type,
                                VIDEO_STREAM_CONFIG_CAPS* caps) = 0;
};

struct VideoCapability {
  AM_MEDIA_TYPE media_type;
  VIDEO_STREAM_CONFIG_CAPS caps;
};

// "YUY2", "RGB24", ... or the GUID in braces for an unknown subtype.
QString SubtypeName(const GUID& subtype);
QString GuidToString(const GUID& guid);
// "YUY2 768x576 400000": subtype, frame size, average frame time.
QString DescribeFormat(const AM_MEDIA_TYPE& media_type);

// A video media type with a VIDEOINFOHEADER filled in for the subtype.
AM_MEDIA_TYPE MakeVideoMediaType(const GUID& subtype, int32_t width, int32_t height,
                                 REFERENCE_TIME avg_time_per_frame);

// A capability of one subtype over a range of sizes and frame times; its
// media type is the default size at the fastest frame time.
VideoCapability MakeVideoCapability(const GUID& subtype, SIZE min_size, SIZE max_size,
                                    SIZE default_size, REFERENCE_TIME min_interval,
                                    REFERENCE_TIME max_interval, int32_t granularity = 1);

// Whether a capability accepts a media type: video, a VIDEOINFOHEADER
// format block, the capability's subtype, a size and frame time in range
// (a frame time of 0 means the device's default).
bool CapabilityAccepts(const VideoCapability& capability, const AM_MEDIA_TYPE& media_type);

// The rules every backend shares. The pin keeps the media type it was
// given exactly; the backend applies it to its hardware in ApplyFormat.
class StreamConfigBase : public IAMStreamConfig, public TAdmission {
 public:
  // format: where the pin's current media type lives (it outlives the
  // interface for devices that model hardware).
  StreamConfigBase(std::vector<VideoCapability> capabilities, AM_MEDIA_TYPE& format);

  HRESULT SetFormat(const AM_MEDIA_TYPE& media_type) override;
  HRESULT GetFormat(AM_MEDIA_TYPE* media_type) override;
  HRESULT GetNumberOfCapabilities(int* count, int* size) override;
  HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE* media_type,
                        VIDEO_STREAM_CONFIG_CAPS* caps) override;

  const std::vector<VideoCapability>& Capabilities() const { return capabilities_; }

 protected:
  virtual HRESULT ApplyFormat(const AM_MEDIA_TYPE& media_type) = 0;

 private:
  std::vector<VideoCapability> capabilities_;
  AM_MEDIA_TYPE& format_;
};

}  // namespace dshow
