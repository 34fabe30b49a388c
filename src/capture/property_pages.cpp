// Property pages of the capture filter, the crossbar and the TV tuner.
#include "platform/dshow/property_pages.h"

#include "app/main_form.h"
#include "capture/capture_format.h"
#include "platform/dshow/capture_graph.h"
#include "platform/dshow/filter.h"
#include "platform/dshow/filtergraph.h"

using namespace dshow;

namespace {

// The capture filter's device open in the graph now, if any.
CaptureDevice* open_device(TFilterGraph* graph, TFilter* filter) {
  auto* builder = dynamic_cast<TCaptureGraphBuilder*>(graph->CaptureGraphBuilder());
  return builder ? builder->OpenedDevice(filter) : nullptr;
}

// A page's interfaces live as long as the device they came from.
PageAlive alive_while_open(TFilterGraph* graph, TFilter* filter) {
  CaptureDevice* device = open_device(graph, filter);
  // The device is captured when the page opens and compared with the one open at each call. The
  // answer turns false once the device is closed or another takes its place, and it is false from
  // the start when none was open.
  return [graph, filter, device] { return device && open_device(graph, filter) == device; };
}

// A filter without a name of its own is shown under the device's friendly name.
QString filter_name(const TFilter& filter) {
  return filter.Name().isEmpty() ? filter.Moniker().friendly_name : filter.Name();
}

}  // namespace

// Shows one page for two optional interfaces. Either is enough to open it, and the missing one is
// passed as null.
void TForm1::ShowPropPage(int) {
  ICaptureGraphBuilder2* builder = FilterGraph1->CaptureGraphBuilder();
  TFilter* filter = VideoFilter.get();
  if (!builder || !filter->HasMoniker()) return;
  IAMVideoProcAmp* procamp = nullptr;
  // A failed lookup is turned into null, because the test below and the page tell by the pointer
  // what the device offers.
  if (builder->FindInterface(nullptr, nullptr, filter, &procamp) != S_OK) procamp = nullptr;
  IAMAnalogVideoDecoder* decoder = nullptr;
  if (builder->FindInterface(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, filter, &decoder) != S_OK)
    decoder = nullptr;
  if (!procamp && !decoder) return;
  ShowCaptureFilterPage(this, filter_name(*filter), procamp, decoder,
                        alive_while_open(FilterGraph1, filter));
}

void TForm1::ShowCrossbars() {
  IAMCrossbar* crossbar = nullptr;
  TFilter* filter = VideoFilter.get();
  // A card without a crossbar gets no page and no message.
  if (FindUpstream(FilterGraph1->CaptureGraphBuilder(), filter, &crossbar) != S_OK) return;
  ShowCrossbarPage(this, filter_name(*filter) + " Crossbar", crossbar,
                   alive_while_open(FilterGraph1, filter));
}

void TForm1::ShowTVTuner() {
  IAMTVTuner* tuner = nullptr;
  TFilter* filter = VideoFilter.get();
  if (FindUpstream(FilterGraph1->CaptureGraphBuilder(), filter, &tuner) != S_OK) return;
  // The page gets the same lifetime check as the others, because its tuner pointer comes from the
  // open device.
  ShowTunerPage(this, filter_name(*filter) + " TV Tuner", tuner,
                alive_while_open(FilterGraph1, filter));
}
