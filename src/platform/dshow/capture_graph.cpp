/*
 * Records which capture streams go to which sinks and opens the capture devices they need.
 * Interface searches and stream requests both go through one cache, so a filter's device is opened
 * on first use and shared afterwards. Rendering checks a request in full and then stores a
 * description; no pipeline is built here, and a revision number marks each change to the plan.
 * Streams hold plain pointers to graph components, so a component that leaves must be reported for
 * its entries to be dropped. The two file writers belong to the builder and last until it is
 * cleared or destroyed.
 */
#include "platform/dshow/capture_graph.h"

#include <algorithm>

#include "platform/dshow/asfwriter.h"
#include "platform/dshow/device.h"
#include "platform/dshow/encoder.h"
#include "platform/dshow/filter.h"
#include "platform/dshow/pipeline_capture.h"
#include "platform/dshow/videowindow.h"

namespace dshow {
namespace {

// A null category counts as no pin category; callers that accept null test for it themselves.
bool is_pin_category(const GUID* category) {
  return category && (*category == PIN_CATEGORY_CAPTURE || *category == PIN_CATEGORY_PREVIEW);
}

// Crossbar and tuner are filters upstream of the capture filter.
bool looks_upstream(const GUID* category) { return !category || *category == LOOK_UPSTREAM_ONLY; }

// The capture filter's own video pins.
bool looks_at_video_pin(const GUID* category, const GUID* media_type) {
  // Null matches either pin, while LOOK_UPSTREAM_ONLY is turned away because it asks for the
  // filters before the capture filter.
  if (category && !is_pin_category(category)) return false;
  return !media_type || *media_type == MEDIATYPE_Video || *media_type == MEDIATYPE_Interleaved;
}

IAMCrossbar* lookup_crossbar(CaptureDevice& device, const GUID* category, const GUID*) {
  return looks_upstream(category) ? device.Crossbar() : nullptr;
}

IAMTVTuner* lookup_tuner(CaptureDevice& device, const GUID* category, const GUID*) {
  return looks_upstream(category) ? device.TVTuner() : nullptr;
}

IAMAnalogVideoDecoder* lookup_decoder(CaptureDevice& device, const GUID* category,
                                      const GUID* media_type) {
  return looks_at_video_pin(category, media_type) ? device.AnalogVideoDecoder() : nullptr;
}

IAMStreamConfig* lookup_stream_config(CaptureDevice& device, const GUID* category,
                                      const GUID* media_type) {
  // The format belongs to one pin, so unlike the other lookups this one needs a category that
  // names it.
  if (!is_pin_category(category) || !looks_at_video_pin(category, media_type)) return nullptr;
  return device.StreamConfig(*category);
}

IAMVideoProcAmp* lookup_procamp(CaptureDevice& device, const GUID* category, const GUID*) {
  return !category || is_pin_category(category) ? device.VideoProcAmp() : nullptr;
}

}  // namespace

// The filter is the borrowed search key and the device is owned. Since the device sits behind its
// own pointer, addresses given out by Device stay valid when the list grows.
struct TCaptureGraphBuilder::OpenDevice {
  TFilter* filter;
  std::unique_ptr<CaptureDevice> device;
};

TCaptureGraphBuilder::TCaptureGraphBuilder(TFilterGraph* graph) : graph_(graph) {}

// Returns the filter's device, opening it on the first call. The result code is optional, and null
// is returned with every failure.
CaptureDevice* TCaptureGraphBuilder::Device(TFilter* filter, HRESULT* hr) {
  auto result = [hr](HRESULT code) {
    if (hr) *hr = code;
  };
  // Only a filter in this builder's graph that names a device can be opened.
  if (!filter || filter->FilterGraph() != graph_ || !filter->HasMoniker()) {
    result(E_INVALIDARG);
    return nullptr;
  }
  for (const auto& open : devices_)
    if (open->filter == filter) {
      result(S_OK);
      return open->device.get();
    }
  std::unique_ptr<CaptureDevice> device = OpenCaptureDevice(filter->Moniker());
  if (!device) {
    qInfo("dshow: cannot open the capture device %s:%s", qPrintable(filter->Moniker().backend),
          qPrintable(filter->Moniker().id));
    result(VFW_E_NO_CAPTURE_HARDWARE);
    return nullptr;
  }
  TFilterGraph* graph = graph_;
  // The callback captures the graph pointer instead of this, so it depends on the graph outliving
  // the device and not on the builder.
  device->SetStreamRestart(
      [graph](const std::function<HRESULT()>& change) { return graph->RestartCapture(change); });
  devices_.push_back(std::make_unique<OpenDevice>(OpenDevice{filter, std::move(device)}));
  result(S_OK);
  return devices_.back()->device.get();
}

bool TCaptureGraphBuilder::IsDeviceOpen(const TFilter* filter) const {
  return std::any_of(devices_.begin(), devices_.end(),
                     [filter](const auto& open) { return open->filter == filter; });
}

// Unlike Device, this never opens anything: null means the filter has not been used yet.
CaptureDevice* TCaptureGraphBuilder::OpenedDevice(const TFilter* filter) const {
  for (const auto& open : devices_)
    if (open->filter == filter) return open->device.get();
  return nullptr;
}

template <typename I>
HRESULT TCaptureGraphBuilder::find(const GUID* category, const GUID* media_type, TFilter* filter,
                                   I** out,
                                   I* (*lookup)(CaptureDevice&, const GUID*, const GUID*)) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The output is already null here, so a caller finds null after every failure below.
  HRESULT hr = S_OK;
  CaptureDevice* device = Device(filter, &hr);
  if (!device) return hr;
  *out = lookup(*device, category, media_type);
  // The same code covers a category or media type that excludes the interface and a device that
  // does not offer it.
  return *out ? S_OK : E_NOINTERFACE;
}

HRESULT TCaptureGraphBuilder::FindInterface(const GUID* category, const GUID* media_type,
                                            TFilter* filter, IAMCrossbar** out) {
  return find(category, media_type, filter, out, &lookup_crossbar);
}

HRESULT TCaptureGraphBuilder::FindInterface(const GUID* category, const GUID* media_type,
                                            TFilter* filter, IAMAnalogVideoDecoder** out) {
  return find(category, media_type, filter, out, &lookup_decoder);
}

HRESULT TCaptureGraphBuilder::FindInterface(const GUID* category, const GUID* media_type,
                                            TFilter* filter, IAMTVTuner** out) {
  return find(category, media_type, filter, out, &lookup_tuner);
}

HRESULT TCaptureGraphBuilder::FindInterface(const GUID* category, const GUID* media_type,
                                            TFilter* filter, IAMStreamConfig** out) {
  return find(category, media_type, filter, out, &lookup_stream_config);
}

HRESULT TCaptureGraphBuilder::FindInterface(const GUID* category, const GUID* media_type,
                                            TFilter* filter, IAMVideoProcAmp** out) {
  return find(category, media_type, filter, out, &lookup_procamp);
}

// Each check comes before the stream is stored, so a refused request leaves the plan and its
// revision unchanged. The device may stay open all the same, since it has to be opened to learn
// what it offers.
HRESULT TCaptureGraphBuilder::RenderStream(const GUID* category, const GUID* media_type,
                                           TGraphComponent* source, TGraphComponent* intermediate,
                                           TGraphComponent* sink) {
  auto* source_filter = dynamic_cast<TFilter*>(source);
  if (!source_filter) return E_INVALIDARG;
  auto* writer = dynamic_cast<TASFWriter*>(sink);
  if (writer && writer->FilterGraph() != graph_) return E_INVALIDARG;
  if (!source_filter->HasMoniker() && !source_filter->SourceFile().isEmpty()) {
    // A file source feeds the writer with every stream the file holds; the
    // writer reads it itself while the graph runs.
    if (!writer || intermediate || source_filter->FilterGraph() != graph_) return E_INVALIDARG;
    return writer->AddFileInput(source_filter->SourceFile());
  }
  HRESULT hr = S_OK;
  CaptureDevice* device = Device(source_filter, &hr);
  if (!device) return hr;

  TCaptureStream stream;
  stream.source = source_filter;
  // Null arguments get defaults: with both null, a camera with video yields its video capture pin,
  // and a device with sound alone yields audio.
  stream.category = category ? *category : PIN_CATEGORY_CAPTURE;
  stream.media_type = media_type           ? *media_type
                      : device->HasVideo() ? MEDIATYPE_Video
                                           : MEDIATYPE_Audio;
  const bool video =
      stream.media_type == MEDIATYPE_Video || stream.media_type == MEDIATYPE_Interleaved;
  if (video) {
    if (!is_pin_category(&stream.category) || !device->HasVideo()) return E_FAIL;
  } else if (stream.media_type == MEDIATYPE_Audio) {
    // The caller's category is checked and not the default, so null is accepted; an explicit one
    // must name a pin even though it is replaced below.
    if ((category && !is_pin_category(category)) || !device->HasAudio()) return E_FAIL;
    stream.category = PIN_CATEGORY_CAPTURE;  // a sound device has one pin
  } else {
    return E_FAIL;
  }

  // Only the multiplexer given out by SetOutputFileName marks a recording; its companion sink is
  // not a target for streams.
  const bool to_file = mux_ && sink == mux_.get();
  if (intermediate) {
    auto* transform = dynamic_cast<TFilter*>(intermediate);
    if (!transform || transform->FilterGraph() != graph_ || transform == source_filter)
      return E_INVALIDARG;
    if (IsCodecMoniker(transform->Moniker())) {
      // A codec compresses a stream on its way into the file.
      if (!to_file) return E_INVALIDARG;
      // A trial encoder shows now whether the codec can be made, instead of when the pipeline is
      // built. It is not used any further.
      GstElement* probe = MakeEncoder(transform->Moniker(), video);
      if (!probe) return VFW_E_CANNOT_RENDER;
      drop_floating(probe);
    } else {
      // Filters that are not codecs work on pictures, so an audio stream cannot pass through one.
      if (!video) return E_INVALIDARG;
      const char* factory = transform_factory(transform->Kind());
      if (!factory) return E_INVALIDARG;
      if (!transform_available(transform->Kind())) return VFW_E_CANNOT_RENDER;
    }
    stream.intermediate = transform;
  }

  if (to_file || writer) {
    // Recorded: into the file's multiplexer, or encoded by the writer.
    if (writer && intermediate) return E_INVALIDARG;
  } else if (video) {
    if (!sink || sink->FilterGraph() != graph_) return E_INVALIDARG;
    if (!dynamic_cast<TVideoRenderer*>(sink))
      return dynamic_cast<TFilter*>(sink) ? E_INVALIDARG : E_NOTIMPL;  // other writers: later
  } else if (sink) {
    // Audio needs no sink at all: null skips this branch and the stream is stored without one.
    if (sink->FilterGraph() != graph_ || dynamic_cast<TVideoRenderer*>(sink) ||
        dynamic_cast<TFilter*>(sink))
      return E_INVALIDARG;
    return E_NOTIMPL;
  }
  stream.sink = sink;

  for (const TCaptureStream& other : streams_) {
    // A pin can be rendered once. Capture and preview of the same camera differ in category and so
    // may both be in use.
    const bool same_pin = other.source == stream.source && other.category == stream.category &&
                          other.IsVideo() == stream.IsVideo();
    // A video renderer takes one stream and the broadcast writer one video and one audio. The
    // file's multiplexer is exempt, so two cameras can be recorded into the same file.
    const bool same_sink = stream.sink && !to_file && other.sink == stream.sink &&
                           (!writer || other.IsVideo() == stream.IsVideo());
    if (same_pin || same_sink) return VFW_E_ALREADY_CONNECTED;
  }

  streams_.push_back(stream);
  ++revision_;
  return S_OK;
}

HRESULT TCaptureGraphBuilder::SetOutputFileName(const GUID* subtype, const QString& file,
                                                TGraphComponent** mux, TGraphComponent** sink) {
  if (!subtype || !(*subtype == MEDIASUBTYPE_Avi)) return E_NOTIMPL;
  if (file.isEmpty()) return E_INVALIDARG;
  // The writers are made once. A later call changes only the file name, so pointers given out
  // before stay valid and streams already rendered to the multiplexer follow the new name.
  if (!mux_) {
    mux_ = std::make_unique<TRecordingWriter>(true);
    sink_ = std::make_unique<TRecordingWriter>(false);
    mux_->SetFilterGraph(graph_);
    sink_->SetFilterGraph(graph_);
  }
  if (file_ != file) ++revision_;
  file_ = file;
  // The builder keeps ownership; callers may use these pointers until Clear or the builder's
  // destruction.
  if (mux) *mux = mux_.get();
  if (sink) *sink = sink_.get();
  return S_OK;
}

// A file name alone does not mean recording: the result is empty until some stream ends in the
// multiplexer.
QString TCaptureGraphBuilder::RecordingFile() const {
  for (const TCaptureStream& s : streams_)
    if (mux_ && s.sink == mux_.get()) return file_;
  return {};
}

void TCaptureGraphBuilder::Clear() {
  if (!streams_.empty()) ++revision_;
  // Streams go first because they refer to the multiplexer that is dropped last.
  streams_.clear();
  devices_.clear();
  drop_writers();
}

void TCaptureGraphBuilder::drop_writers() {
  file_.clear();
  // Moving the writers out first leaves both members null while the writers leave the graph, so a
  // call that comes back into the builder meanwhile finds no half-removed writer.
  auto mux = std::move(mux_);
  auto sink = std::move(sink_);
  if (mux) mux->SetFilterGraph(nullptr);
  if (sink) sink->SetFilterGraph(nullptr);
}

TCaptureGraphBuilder::~TCaptureGraphBuilder() { drop_writers(); }

bool TCaptureGraphBuilder::ComponentDetached(TGraphComponent* component) {
  const auto before = streams_.size();
  // A stream cannot work without any of its three components, so a match in one role removes it.
  // The casts bring the filter pointers to the common base class for the comparison.
  std::erase_if(streams_, [component](const TCaptureStream& s) {
    return static_cast<TGraphComponent*>(s.source) == component ||
           static_cast<TGraphComponent*>(s.intermediate) == component || s.sink == component;
  });
  std::erase_if(devices_, [component](const auto& open) {
    return static_cast<TGraphComponent*>(open->filter) == component;
  });
  // The result speaks of streams alone: closing a device that no stream used leaves the plan as it
  // was and returns false.
  if (streams_.size() == before) return false;
  ++revision_;
  return true;
}

}  // namespace dshow
