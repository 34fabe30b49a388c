#pragma once

#include <cstdint>

#include "platform/dshow/capture_graph.h"
#include "platform/dshow/media_type.h"

// Media subtypes of the colour formats, by the index the settings keep.
inline constexpr dshow::GUID kColorFormatSubtypes[] = {
    dshow::MEDIASUBTYPE_AYUV, dshow::MEDIASUBTYPE_UYVY, dshow::MEDIASUBTYPE_Y411,
    dshow::MEDIASUBTYPE_Y41P, dshow::MEDIASUBTYPE_Y211, dshow::MEDIASUBTYPE_YUY2,
    dshow::MEDIASUBTYPE_YVYU, dshow::MEDIASUBTYPE_YUYV,
};

// Sets the video format of the filter's output pin of the category: the
// first capability with a VIDEOINFOHEADER block, with the colour format's
// subtype, the frame size, bit count and frame rate. A failure is shown in
// an error box (the result's text) and returned as a negative result.
dshow::HRESULT SetCaptureFormat(dshow::ICaptureGraphBuilder2* builder, const dshow::GUID& category,
                                dshow::TFilter* filter, int width, int height, uint16_t bit_count,
                                unsigned fps, int color_index);

// Looks up an interface of the filter's upstream filters (crossbar, tuner).
// E_POINTER without a builder; *out is null on every failure.
template <class I>
dshow::HRESULT FindUpstream(dshow::ICaptureGraphBuilder2* builder, dshow::TFilter* filter,
                            I** out) {
  *out = nullptr;
  if (!builder) return dshow::E_POINTER;
  const dshow::HRESULT hr =
      builder->FindInterface(&dshow::LOOK_UPSTREAM_ONLY, nullptr, filter, out);
  if (hr != dshow::S_OK) *out = nullptr;
  return hr == dshow::S_OK && !*out ? dshow::E_NOINTERFACE : hr;
}
