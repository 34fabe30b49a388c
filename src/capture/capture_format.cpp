// The video format of a capture pin.
#include "capture/capture_format.h"

#include <cstdint>
#include <exception>
#include <iterator>

#include "platform/dshow/capture_graph.h"
#include "platform/dshow/hresult.h"
#include "platform/dshow/stream_config.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/sysutils.h"

using namespace dshow;

namespace {

void show_error(const QString& text) {
  vcl::MessageBox(text, QString(), vcl::MB_OK | vcl::MB_ICONERROR);
}

// A failed step of the format set-up: the result's text is shown.
struct FormatFailure {
  // The code of the step that failed. It only selects the message text and is not itself returned
  // to the caller.
  HRESULT hr;
};

// Throws FormatFailure for a failed step and writes result only when no capability fits, so
// SetCaptureFormat returns E_FAIL for the other failures, whatever code the box describes.
HRESULT set_format(ICaptureGraphBuilder2* builder, const GUID& category, TFilter* filter, int width,
                   int height, uint16_t bit_count, unsigned fps, int color_index, HRESULT& result) {
  if (!builder) throw FormatFailure{E_POINTER};
  IAMStreamConfig* config = nullptr;
  HRESULT hr = builder->FindInterface(&category, &MEDIATYPE_Video, filter, &config);
  // A device that offers no plain video stream may still offer an interleaved one.
  if (hr != S_OK || !config)
    hr = builder->FindInterface(&category, &MEDIATYPE_Interleaved, filter, &config);
  // S_FALSE, or S_OK with a null pointer, is no failure code, so E_NOINTERFACE is reported in its
  // place.
  if (hr != S_OK || !config) throw FormatFailure{FAILED(hr) ? hr : E_NOINTERFACE};

  int count = 0, size = 0;
  hr = config->GetNumberOfCapabilities(&count, &size);
  if (FAILED(hr)) throw FormatFailure{hr};

  AM_MEDIA_TYPE media_type;
  bool found = false;
  for (int i = 0; i < count && !found; ++i) {
    VIDEO_STREAM_CONFIG_CAPS caps;
    hr = config->GetStreamCaps(i, &media_type, &caps);
    if (FAILED(hr)) throw FormatFailure{hr};
    // Ends the loop with media_type holding this capability, which is the one edited below.
    found = hr == S_OK && media_type.HasVideoInfo();
  }
  if (!found) {
    result = E_NOTIMPL;
    throw FormatFailure{E_NOTIMPL};
  }

  // An index outside the table, such as -1, keeps the subtype the device reported.
  if (color_index >= 0 && color_index < static_cast<int>(std::size(kColorFormatSubtypes)))
    media_type.subtype = kColorFormatSubtypes[color_index];
  VIDEOINFOHEADER* vih = media_type.VideoInfo();
  vih->bmiHeader.biWidth = width;
  vih->bmiHeader.biHeight = height;
  vih->bmiHeader.biBitCount = bit_count;
  if (fps == 0) throw vcl::EDivByZero();
  // Counted in 100 ns units: 25 frames a second give 400000.
  vih->AvgTimePerFrame = 10'000'000 / fps;
  // No device takes a frame without pixels or one whose size does not fit
  // the format's 32-bit image size.
  const int64_t image_size = ((int64_t(width) + 3) & ~int64_t(3)) * height * bit_count / 8;
  // The width is rounded up to a multiple of four pixels: 322 x 240 at 24 bits counts as 324 * 240
  // * 24 / 8 = 233280 bytes. Only the local media type has been edited so far, so a throw here
  // comes before SetFormat.
  if (width <= 0 || height <= 0 || image_size > int64_t(UINT32_MAX))
    throw FormatFailure{VFW_E_INVALIDMEDIATYPE};
  media_type.lSampleSize = static_cast<uint32_t>(image_size);
  vih->bmiHeader.biSizeImage = static_cast<uint32_t>(image_size);

  hr = config->SetFormat(media_type);
  if (FAILED(hr)) throw FormatFailure{hr};
  return S_OK;
}

}  // namespace

HRESULT SetCaptureFormat(ICaptureGraphBuilder2* builder, const GUID& category, TFilter* filter,
                         int width, int height, uint16_t bit_count, unsigned fps, int color_index) {
  // The stream configuration belongs to the builder's device; nothing is
  // held past this call.
  HRESULT result = E_FAIL;
  try {
    return set_format(builder, category, filter, width, height, bit_count, fps, color_index,
                      result);
  } catch (const FormatFailure& failure) {
    show_error(ErrorText(failure.hr));
  } catch (const std::exception& e) {
    show_error(QString::fromUtf8(e.what()));
  }
  return result;
}
