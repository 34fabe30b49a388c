#pragma once

// The pipeline of a running capture graph: one branch per rendered stream,
// from the device's live source to the renderer's sink or the sound output.

#include <vector>

#include "platform/dshow/filter.h"
#include "platform/dshow/gst_ptr.h"

namespace dshow {

// The GStreamer element a transform filter kind stands for; null for none.
const char* transform_factory(TFilterKind kind);
// Whether that element is installed.
bool transform_available(TFilterKind kind);

struct CaptureBranch {
  bool video = true;
  GstElement* source = nullptr;    // floating: live raw video or sound
  TFilterKind transform = fkNone;  // video only
  GstElement* sink = nullptr;      // floating: the renderer's sink, or the sound output
};

// Builds a pipeline of the branches, taking every element given (also on
// failure). Video: source ! videoconvert ! [transform ! videoconvert !] sink.
// Sound: source ! audioconvert ! audioresample ! volume ! sink. A null
// pipeline and the failure's code when it cannot be built.
GstElementPtr make_capture_pipeline(std::vector<CaptureBranch> branches, double volume,
                                    HRESULT* failure);

// Sets the volume elements of a capture pipeline.
void set_capture_volume(GstElement* pipeline, double volume);

}  // namespace dshow
