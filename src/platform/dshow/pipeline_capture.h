#pragma once

// The pipeline of a running capture graph: one live source per device and
// kind of stream, and one branch per rendered stream from it to the
// renderer's sink, the sound output, the recording or the broadcast writer.

#include <QString>
#include <optional>
#include <vector>

#include "platform/dshow/device.h"
#include "platform/dshow/filter.h"
#include "platform/dshow/gst_ptr.h"

namespace dshow {

// The GStreamer element a transform filter kind stands for; null for none.
const char* transform_factory(TFilterKind kind);
// Whether that element is installed.
bool transform_available(TFilterKind kind);

struct CaptureBranch {
  bool video = true;
  size_t source = 0;               // the index of the source it reads
  std::optional<SIZE> size;        // video scaled to this frame size; none: the source's
  TFilterKind transform = fkNone;  // video only
  GstElement* sink = nullptr;      // floating: the renderer's sink, or the sound output
  // Recorded instead: through the encoder (floating, null for as it comes)
  // into the file's multiplexer; sound in the format given.
  bool to_file = false;
  GstElement* encoder = nullptr;
  // Or encoded by the broadcast writer: linked to its bin's "video" or
  // "audio" pad, discarded when the bin has none.
  bool to_writer = false;
  std::optional<TAudioFormat> audio_format;
};

// The names of the recording's multiplexer and file sink in the pipeline.
inline constexpr const char* kRecordingMux = "recording-mux";
inline constexpr const char* kRecordingSink = "recording-sink";

// Builds a pipeline of the sources (floating: one per device and stream,
// live raw video or sound) and the branches that read them, taking every
// element given (also on failure). A source read by one branch feeds it
// directly; a source read by several is split by a tee, each branch behind
// its own leaky queue, so a slow branch drops frames instead of holding up
// the device and the other branches. Video: [queue !] videoconvert
// [! videoscale ! size] [! transform ! videoconvert] ! sink. Sound:
// [queue !] audioconvert ! audioresample ! volume ! sink. Branches to the
// file: queue ! convert [! size] [! format] [! encoder] ! queue ! avimux !
// filesink at `file`. Branches to the writer: [queue !] [size !] writer, the
// writer's bin (floating, taken) added as it is. A null pipeline and the
// failure's code when it cannot be built.
GstElementPtr make_capture_pipeline(std::vector<GstElement*> sources,
                                    std::vector<CaptureBranch> branches, double volume,
                                    const QString& file, HRESULT* failure,
                                    GstElement* writer = nullptr);

// Sets the volume elements of a capture pipeline.
void set_capture_volume(GstElement* pipeline, double volume);

}  // namespace dshow
