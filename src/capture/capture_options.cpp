// Capture View Options applied to the running TV mode.
#include <algorithm>

#include "app/main_form.h"
#include "app/settings_table.h"
#include "capture/capture_format.h"
#include "capture/capture_view_form.h"
#include "platform/dshow/analog_decoder.h"
#include "platform/dshow/capture_graph.h"
#include "platform/dshow/crossbar.h"
#include "platform/dshow/filter.h"
#include "platform/dshow/filtergraph.h"
#include "platform/vcl/dialogs.h"

using namespace dshow;

namespace {
// The format set while applying; TV start sets the chosen rate after it.
constexpr unsigned kApplyFps = 25;
}  // namespace

void TForm1::BindCaptureOptions() {
  On(CaptureView1->OnClick, &TForm1::CaptureView1Click);
  On(CaptureOptions1->OnClick, &TForm1::CaptureOptions1Click);
}

void TForm1::CaptureView1Click(TObject*) {
  Form6->CenterOn(this);
  Form6->ShowModal();
}

void TForm1::CaptureOptions1Click(TObject* Sender) { CaptureView1Click(Sender); }

void TForm1::ApplyCaptureOptions() {
  if (!WebcamCompatibility) {
    // Outside a capture mode the options wait for its next start.
    if (FilterGraph1->Mode() != gmCapture) return;
    RoutingNotSaved = false;
    ICaptureGraphBuilder2* builder = FilterGraph1->CaptureGraphBuilder();
    TFilter* source = VideoFilter.get();

    // The routes as the device has them now; a device without a crossbar
    // has none to restore.
    IAMCrossbar* crossbar = nullptr;
    long outputs = 0, inputs = 0;
    if (FindUpstream(builder, source, &crossbar) == S_OK &&
        SUCCEEDED(crossbar->get_PinCounts(&outputs, &inputs))) {
      CrossbarPinCount = static_cast<int>(std::clamp<long>(outputs, 0, settings::kCrossbarRoutes));
      for (int i = 0; i < CrossbarPinCount; ++i) {
        long input = 0;
        if (SUCCEEDED(crossbar->get_IsRoutedTo(i, &input)))
          CrossbarPins[i] = static_cast<int>(input);
      }
    } else {
      CrossbarPinCount = 0;
    }

    // The TV standard; a device without a decoder keeps the stored one.
    IAMAnalogVideoDecoder* decoder = nullptr;
    if (builder &&
        builder->FindInterface(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, source, &decoder) == S_OK &&
        decoder) {
      long standard = 0;
      if (SUCCEEDED(decoder->get_TVFormat(&standard)))
        CrossbarPins[settings::kTvStandardSlot] = static_cast<int>(standard);
    }

    FilterGraph1->ClearGraph();
    builder = FilterGraph1->CaptureGraphBuilder();
    if (FAILED(SetCaptureFormat(builder, PIN_CATEGORY_PREVIEW, source, CaptureWidth, CaptureHeight,
                                32, kApplyFps, ColorFormat)))
      vcl::MessageBox("Failed setting video mode", QString(), vcl::MB_OK | vcl::MB_ICONERROR);
  }
  Capture1Click(this);
}
