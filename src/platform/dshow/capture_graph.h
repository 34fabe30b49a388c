#pragma once

// The capture graph builder of a graph in capture mode. Calls are checked
// when they are made and recorded; the recorded streams become one
// GStreamer pipeline when the graph runs.

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/dshow/analog_decoder.h"
#include "platform/dshow/crossbar.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/media_type.h"
#include "platform/dshow/stream_config.h"
#include "platform/dshow/tuner.h"
#include "platform/dshow/video_procamp.h"

namespace dshow {

class CaptureDevice;
class TFilter;

// Look in the capture filter's upstream filters (crossbar, tuner) only.
inline constexpr GUID LOOK_UPSTREAM_ONLY{
    0xAC798BE1, 0x98E3, 0x11D1, {0xB3, 0xF1, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5}};
// Look on the filter and downstream of it only.
inline constexpr GUID LOOK_DOWNSTREAM_ONLY{
    0xAC798BE0, 0x98E3, 0x11D1, {0xB3, 0xF1, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5}};

class ICaptureGraphBuilder2 {
 public:
  virtual ~ICaptureGraphBuilder2() = default;

  // Finds an interface on the filter (or upstream of it with
  // LOOK_UPSTREAM_ONLY). Category and media type may be null. S_OK with
  // *out set, or a failure (E_NOINTERFACE, E_POINTER, ...) with *out null.
  // The interface lives as long as the filter's device in this graph.
  virtual HRESULT FindInterface(const GUID* category, const GUID* media_type, TFilter* filter,
                                IAMCrossbar** out) = 0;
  virtual HRESULT FindInterface(const GUID* category, const GUID* media_type, TFilter* filter,
                                IAMAnalogVideoDecoder** out) = 0;
  virtual HRESULT FindInterface(const GUID* category, const GUID* media_type, TFilter* filter,
                                IAMTVTuner** out) = 0;
  virtual HRESULT FindInterface(const GUID* category, const GUID* media_type, TFilter* filter,
                                IAMStreamConfig** out) = 0;
  virtual HRESULT FindInterface(const GUID* category, const GUID* media_type, TFilter* filter,
                                IAMVideoProcAmp** out) = 0;

  // Connects the source's pin of the category and media type through the
  // optional intermediate filter to the sink (a renderer, a writer, a
  // filter). Checked now; built when the graph runs.
  virtual HRESULT RenderStream(const GUID* category, const GUID* media_type,
                               TGraphComponent* source, TGraphComponent* intermediate,
                               TGraphComponent* sink) = 0;

  // The AVI multiplexer and its file writer for a file (MEDIASUBTYPE_Avi
  // only); streams rendered into the multiplexer are recorded there. A
  // second call replaces the file. E_NOTIMPL for another subtype,
  // E_INVALIDARG for no file name.
  virtual HRESULT SetOutputFileName(const GUID* subtype, const QString& file, TGraphComponent** mux,
                                    TGraphComponent** sink) = 0;
};

// The multiplexer and file writer of a recording, owned by the builder.
class TRecordingWriter : public TGraphComponent {
 public:
  explicit TRecordingWriter(bool is_mux) : is_mux_(is_mux) {}
  bool IsMux() const { return is_mux_; }

 private:
  bool is_mux_;
};

// One stream recorded by RenderStream.
struct TCaptureStream {
  GUID category;                    // PIN_CATEGORY_CAPTURE or PIN_CATEGORY_PREVIEW
  GUID media_type;                  // MEDIATYPE_Video, MEDIATYPE_Interleaved or _Audio
  TFilter* source = nullptr;        // the capture filter
  TFilter* intermediate = nullptr;  // a transform filter or a codec, or null
  TGraphComponent* sink = nullptr;  // a renderer, the multiplexer; null for the sound output
  bool IsVideo() const { return !(media_type == MEDIATYPE_Audio); }
};

// The builder a graph creates when it is activated in capture mode. It
// opens the device of each capture filter asked about (once, until the
// graph is cleared) and keeps the streams rendered.
//
// Capture filters are the TFilters attached to the graph that carry a
// device moniker. Crossbar and tuner are found upstream of the filter
// (LOOK_UPSTREAM_ONLY, or no category); the analog decoder and the stream
// configuration on the filter's video pins (no category or a pin category,
// no media type or MEDIATYPE_Video / MEDIATYPE_Interleaved; the stream
// configuration needs a pin category); the picture controls on the filter
// itself (no category or a pin category). A device opened here restarts
// its picture through the graph when it refuses a change while streaming. Results: E_POINTER for a
// null out, E_INVALIDARG for a filter that is no capture filter of this graph,
// VFW_E_NO_CAPTURE_HARDWARE when the device cannot be opened,
// E_NOINTERFACE when it has no such interface.
//
// RenderStream takes a capture filter of this graph as source, null or an
// attached transform filter (TFilter of a known kind) as intermediate, and
// an attached renderer as sink for video; a sound stream (MEDIATYPE_Audio)
// goes to the sound output with a null sink and no intermediate. Results:
// E_INVALIDARG for components that do not fit, VFW_E_NO_CAPTURE_HARDWARE,
// E_FAIL when the source has no stream of that pin category and media type,
// VFW_E_ALREADY_CONNECTED when the stream or the renderer is taken,
// VFW_E_CANNOT_RENDER when the transform is not installed, E_NOTIMPL for a
// writer as sink. A failed call records nothing.
class TCaptureGraphBuilder final : public ICaptureGraphBuilder2 {
 public:
  explicit TCaptureGraphBuilder(TFilterGraph* graph);
  ~TCaptureGraphBuilder() override;

  HRESULT FindInterface(const GUID* category, const GUID* media_type, TFilter* filter,
                        IAMCrossbar** out) override;
  HRESULT FindInterface(const GUID* category, const GUID* media_type, TFilter* filter,
                        IAMAnalogVideoDecoder** out) override;
  HRESULT FindInterface(const GUID* category, const GUID* media_type, TFilter* filter,
                        IAMTVTuner** out) override;
  HRESULT FindInterface(const GUID* category, const GUID* media_type, TFilter* filter,
                        IAMStreamConfig** out) override;
  HRESULT FindInterface(const GUID* category, const GUID* media_type, TFilter* filter,
                        IAMVideoProcAmp** out) override;
  HRESULT RenderStream(const GUID* category, const GUID* media_type, TGraphComponent* source,
                       TGraphComponent* intermediate, TGraphComponent* sink) override;
  HRESULT SetOutputFileName(const GUID* subtype, const QString& file, TGraphComponent** mux,
                            TGraphComponent** sink) override;

  // The file being recorded into; empty when no stream goes to a file.
  QString RecordingFile() const;
  TRecordingWriter* RecordingMux() const { return mux_.get(); }

  TFilterGraph* Graph() const { return graph_; }
  // The streams recorded, in the order rendered.
  const std::vector<TCaptureStream>& Streams() const { return streams_; }
  // Bumped by every change of the streams.
  uint64_t Revision() const { return revision_; }

  // The device of a capture filter of this graph, opened on first use.
  // Null (and the result in *hr) when the filter is none or it cannot be
  // opened.
  CaptureDevice* Device(TFilter* filter, HRESULT* hr = nullptr);
  // Whether the filter's device is open in this graph now.
  bool IsDeviceOpen(const TFilter* filter) const;
  // The filter's device if it is open in this graph now, else null.
  CaptureDevice* OpenedDevice(const TFilter* filter) const;

  // Drops the streams and closes the devices (the graph was cleared).
  void Clear();
  // A component left the graph: the streams through it and its device go.
  // True when a stream was dropped.
  bool ComponentDetached(TGraphComponent* component);

 private:
  struct OpenDevice;
  void drop_writers();
  template <typename I>
  HRESULT find(const GUID* category, const GUID* media_type, TFilter* filter, I** out,
               I* (*lookup)(CaptureDevice&, const GUID* category, const GUID* media_type));

  TFilterGraph* graph_;
  std::vector<TCaptureStream> streams_;
  std::vector<std::unique_ptr<OpenDevice>> devices_;
  std::unique_ptr<TRecordingWriter> mux_, sink_;
  QString file_;
  uint64_t revision_ = 0;
};

}  // namespace dshow
