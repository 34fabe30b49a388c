/*
 * Describes video formats and handles the choice of one for a stream. MakeVideoCapability takes
 * its media type and bit rate bounds from MakeVideoMediaType, and CapabilityAccepts tests a
 * requested type against such an entry. The public calls of StreamConfigBase ask Admit before they
 * check their arguments. SetFormat stores a type only after a capability accepts it and
 * ApplyFormat succeeds, and GetFormat hands out the stored one.
 */
#include "platform/dshow/stream_config.h"

#include <utility>

#include "platform/dshow/v4l2_convert.h"

namespace dshow {

QString GuidToString(const GUID& g) {
  return QString::asprintf("{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2,
                           g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                           g.Data4[5], g.Data4[6], g.Data4[7]);
}

QString SubtypeName(const GUID& subtype) {
  // A name from the pixel format table comes first. Otherwise a nonzero code is spelled lowest
  // byte first, so 0x32595559 reads YUY2, and a subtype with neither is shown as a GUID.
  if (const v4l2::PixelFormat* f = v4l2::FindBySubtype(subtype))
    return QString::fromLatin1(f->name);
  if (const uint32_t fourcc = FourCCOf(subtype)) {
    const char code[5] = {char(fourcc & 0xff), char(fourcc >> 8 & 0xff), char(fourcc >> 16 & 0xff),
                          char(fourcc >> 24 & 0xff), 0};
    return QString::fromLatin1(code);
  }
  return GuidToString(subtype);
}

QString DescribeFormat(const AM_MEDIA_TYPE& mt) {
  const VIDEOINFOHEADER* vih = mt.VideoInfo();
  // Without a video format block only the subtype can be named. With one, the last number is the
  // frame interval in units of 100 ns, so 333333 stands for about 30 frames per second.
  if (!vih) return SubtypeName(mt.subtype);
  return QStringLiteral("%1 %2x%3 %4")
      .arg(SubtypeName(mt.subtype))
      .arg(vih->bmiHeader.biWidth)
      .arg(vih->bmiHeader.biHeight)
      .arg(vih->AvgTimePerFrame);
}

AM_MEDIA_TYPE MakeVideoMediaType(const GUID& subtype, int32_t width, int32_t height,
                                 REFERENCE_TIME avg_time_per_frame) {
  AM_MEDIA_TYPE mt;
  mt.majortype = MEDIATYPE_Video;
  mt.subtype = subtype;
  mt.formattype = FORMAT_VideoInfo;
  VIDEOINFOHEADER& vih = mt.videoInfo;
  vih.AvgTimePerFrame = avg_time_per_frame;
  vih.bmiHeader.biWidth = width;
  vih.bmiHeader.biHeight = height;
  vih.bmiHeader.biCompression = FourCCOf(subtype);
  const v4l2::PixelFormat* f = v4l2::FindBySubtype(subtype);
  // A subtype missing from the table keeps the default bit count and image size, and the sample
  // size and bit rate below follow from that image size.
  if (f) {
    vih.bmiHeader.biBitCount = f->bits_per_pixel;
    vih.bmiHeader.biSizeImage =
        v4l2::ImageSize(*f, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    mt.bTemporalCompression = f->compressed;
    mt.bFixedSizeSamples = !f->compressed;
  }
  mt.lSampleSize = vih.bmiHeader.biSizeImage;
  // Image bits times the 10,000,000 interval units in a second, divided by the interval: 614400
  // bytes at 333333 give 147456147 bits per second. The product needs 64 bits, and the test avoids
  // dividing by a zero interval.
  if (avg_time_per_frame > 0)
    vih.dwBitRate = static_cast<uint32_t>(uint64_t(vih.bmiHeader.biSizeImage) * 8 * 10'000'000 /
                                          uint64_t(avg_time_per_frame));
  return mt;
}

VideoCapability MakeVideoCapability(const GUID& subtype, SIZE min_size, SIZE max_size,
                                    SIZE default_size, REFERENCE_TIME min_interval,
                                    REFERENCE_TIME max_interval, int32_t granularity) {
  VideoCapability cap;
  // The entry's own type pairs the default size with the shortest interval, that is, the highest
  // frame rate.
  cap.media_type = MakeVideoMediaType(subtype, default_size.cx, default_size.cy, min_interval);
  VIDEO_STREAM_CONFIG_CAPS& c = cap.caps;
  c.guid = FORMAT_VideoInfo;
  c.InputSize = max_size;
  c.MinOutputSize = min_size;
  c.MaxOutputSize = max_size;
  c.OutputGranularityX = c.OutputGranularityY = granularity;
  c.MinFrameInterval = min_interval;
  c.MaxFrameInterval = max_interval;
  // The lowest bit rate comes from the smallest picture at the longest interval, the highest from
  // the largest picture at the shortest.
  const AM_MEDIA_TYPE smallest =
      MakeVideoMediaType(subtype, min_size.cx, min_size.cy, max_interval);
  const AM_MEDIA_TYPE largest = MakeVideoMediaType(subtype, max_size.cx, max_size.cy, min_interval);
  c.MinBitsPerSecond = static_cast<int32_t>(smallest.videoInfo.dwBitRate);
  c.MaxBitsPerSecond = static_cast<int32_t>(largest.videoInfo.dwBitRate);
  return cap;
}

bool CapabilityAccepts(const VideoCapability& capability, const AM_MEDIA_TYPE& mt) {
  const VIDEOINFOHEADER* vih = mt.VideoInfo();
  if (mt.majortype != MEDIATYPE_Video || !vih) return false;
  if (mt.subtype != capability.media_type.subtype) return false;
  const VIDEO_STREAM_CONFIG_CAPS& c = capability.caps;
  // A negative height is a top-down picture of the same size.
  const int32_t w = vih->bmiHeader.biWidth;
  const int32_t h =
      vih->bmiHeader.biHeight < 0 ? -vih->bmiHeader.biHeight : vih->bmiHeader.biHeight;
  if (w < c.MinOutputSize.cx || w > c.MaxOutputSize.cx) return false;
  if (h < c.MinOutputSize.cy || h > c.MaxOutputSize.cy) return false;
  const REFERENCE_TIME t = vih->AvgTimePerFrame;
  if (t < 0) return false;
  // An interval of 0 leaves the rate open and passes; any other must lie within the bounds, which
  // are themselves allowed.
  if (t != 0 && (t < c.MinFrameInterval || t > c.MaxFrameInterval)) return false;
  return true;
}

StreamConfigBase::StreamConfigBase(std::vector<VideoCapability> capabilities, AM_MEDIA_TYPE& format)
    : capabilities_(std::move(capabilities)), format_(format) {}

HRESULT StreamConfigBase::SetFormat(const AM_MEDIA_TYPE& media_type) {
  const QString described = QLatin1Char('(') + DescribeFormat(media_type) + QLatin1Char(')');
  // A failure from Admit ends the call before the type is checked or applied.
  if (const HRESULT hr = Admit({"SetFormat", described}); FAILED(hr)) return hr;
  bool accepted = false;
  for (const auto& cap : capabilities_)
    if (CapabilityAccepts(cap, media_type)) accepted = true;
  if (!accepted) return VFW_E_INVALIDMEDIATYPE;
  const HRESULT hr = ApplyFormat(media_type);
  // Stored only on success, so after a refused change GetFormat still returns the earlier type.
  if (SUCCEEDED(hr)) format_ = media_type;
  return hr;
}

HRESULT StreamConfigBase::GetFormat(AM_MEDIA_TYPE* media_type) {
  if (const HRESULT hr = Admit({"GetFormat"}); FAILED(hr)) return hr;
  if (!media_type) return E_POINTER;
  *media_type = format_;
  return S_OK;
}

HRESULT StreamConfigBase::GetNumberOfCapabilities(int* count, int* size) {
  if (const HRESULT hr = Admit({"GetNumberOfCapabilities"}); FAILED(hr)) return hr;
  // Both pointers are required. The size written is that of the caps structure that GetStreamCaps
  // fills.
  if (!count || !size) return E_POINTER;
  *count = static_cast<int>(capabilities_.size());
  *size = static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS));
  return S_OK;
}

HRESULT StreamConfigBase::GetStreamCaps(int index, AM_MEDIA_TYPE* media_type,
                                        VIDEO_STREAM_CONFIG_CAPS* caps) {
  if (const HRESULT hr = Admit({"GetStreamCaps"}); FAILED(hr)) return hr;
  if (!media_type) return E_POINTER;
  // S_FALSE passes a SUCCEEDED test, so a caller looping over the entries must compare with S_OK;
  // neither output is written in this case.
  if (index < 0 || index >= static_cast<int>(capabilities_.size())) return S_FALSE;
  *media_type = capabilities_[index].media_type;
  // Unlike media_type, caps may be null when only the type is wanted.
  if (caps) *caps = capabilities_[index].caps;
  return S_OK;
}

}  // namespace dshow
