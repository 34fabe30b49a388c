// TV mode: the capture graph around the chosen device, and the device menus.
#include <algorithm>

#include "app/main_form.h"
#include "capture/capture_format.h"
#include "capture/channel_setup_form.h"
#include "platform/dshow/asfwriter.h"
#include "platform/dshow/capture_graph.h"
#include "platform/dshow/devices.h"
#include "platform/dshow/filter.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/videowindow.h"
#include "platform/vcl/dialogs.h"

using namespace dshow;

namespace {

// The chosen video device as a message names it when it is not present;
// empty when it is.
QString missing_video_device(const TMoniker& chosen, int index) {
  // A null moniker has no name to show, so the message falls back on the menu position counted
  // from 1: index 0 reads "number 1". The text is not empty, so the caller treats the device as
  // missing.
  if (chosen.IsNull()) return QString("number %1").arg(index + 1);
  const TSysDevEnum devices(CLSID_VideoInputDeviceCategory);
  for (int i = 0; i < devices.CountFilters(); ++i) {
    const TMoniker present = devices.GetMoniker(i);
    // Backend and id must both match. The friendly name is left to the message, since two cards of
    // one model can share it.
    if (present.backend == chosen.backend && present.id == chosen.id) return {};
  }
  return '"' + chosen.friendly_name + '"';
}

}  // namespace

void TForm1::BindTvMode() {
  On(Capture1->OnClick, &TForm1::Capture1Click);
  On(SpeedButton16->OnClick, &TForm1::Capture1Click);
}

// Switches to TV: checks the chosen device, sets a playing file aside, rebuilds the graph around
// the card, sets the card up and renders its video. The two returns for a device not chosen or not
// found come before the graph is touched, so a playing file is left running. Most later failures
// are logged and the start goes on; a refused capture format ends it.
void TForm1::Capture1Click(TObject*) {
  // 1, 2.
  Log("initializing tv capture mode...");
  Stations1->SetVisible(false);
  Channels1->SetVisible(true);
  CloseRecordingOptions();
  vobsubfilter->SetFilterGraph(nullptr);

  // 3.
  if (!VideoDeviceSelected) {
    vcl::MessageDlg("Please select the video capture device from the Settings menu.",
                    vcl::MsgIcon::Information, {vcl::MsgButton::OK});
    Log("end of the capture procedure");
    return;
  }
  // A device chosen in an earlier run may be gone; the choice is kept for
  // when it comes back.
  if (const QString missing = missing_video_device(VideoFilter->Moniker(), VideoDeviceIndex);
      !missing.isEmpty()) {
    vcl::MessageBox(QString("The video capture device %1 cannot be found. Connect it, or select "
                            "another video capture device from the Settings menu.")
                        .arg(missing),
                    QString(), vcl::MB_OK | vcl::MB_ICONERROR);
    Log("end of the capture procedure");
    return;
  }

  ApplyDefaultVolume();

  // 4. Layout; the tray icon is never shown yet.
  if (FromChannelClick) {
    // The flag counts for one start: it skips the layout and repaint this time and is cleared for
    // the next.
    FromChannelClick = false;
  } else {
    Canale(true);
    Repaint();
  }

  // 5. A playing file keeps its position.
  if (FilterGraph1->Mode() == gmNormal && FilterGraph1->Active()) {
    FilterGraph1->Pause();
    // The position has to be read before ClearGraph takes the file's graph apart, and this whole
    // step must precede step 7, which changes the mode tested here to gmCapture.
    SavedFilePosition = FilterGraph1->CurrentPosition();
    FilterGraph1->ClearGraph();
    FileInterrupted = true;
  }

  // 6.
  if (Form9 && StoredChannelLastIndex != -1 && !WebcamCompatibility) Form9->CanaleREG();

  // 7.
  CaptureGraphWithTheCardAlone();
  Log("filter cleanup complete");

  // This pointer can be null; the calls made directly on it below test for that and use E_POINTER
  // as their result.
  ICaptureGraphBuilder2* builder = FilterGraph1->CaptureGraphBuilder();
  TFilter* source = VideoFilter.get();
  const GUID& category = UseCapturePin ? PIN_CATEGORY_CAPTURE : PIN_CATEGORY_PREVIEW;
  const QString pin = UseCapturePin ? "capture" : "preview";

  // 8. Webcams get none of the device set-up.
  if (!WebcamCompatibility) {
    // 9.
    if (!CompatibilityMode) {
      IAMCrossbar* crossbar = nullptr;
      // Feeds output pin 1 from input pin 3. Where routing is saved, step 10 runs later and can
      // replace this route with CrossbarPins[1].
      if (FindUpstream(builder, source, &crossbar) == S_OK) crossbar->Route(1, 3);
    }

    // 10. A missing interface fails its step; the start goes on.
    if (!RoutingNotSaved) {
      IAMAnalogVideoDecoder* decoder = nullptr;
      HRESULT hr = builder ? builder->FindInterface(&category, &MEDIATYPE_Video, source, &decoder)
                           : E_POINTER;
      // After a failure the pointer is dropped whatever was written to it, so the lines below need
      // to test the pointer alone.
      if (hr != S_OK) decoder = nullptr;
      Log(hr == S_OK && decoder ? "using " + pin + " pin - ok" : "using " + pin + " pin - error!");

      // Slot 10 of CrossbarPins holds the TV standard, not a route.
      hr = decoder ? decoder->put_TVFormat(CrossbarPins[10]) : E_NOINTERFACE;
      Log(hr == S_OK ? "setting tv format - succesfully"
                     : "setting tv format - errors encountered");

      IAMCrossbar* crossbar = nullptr;
      hr = FindUpstream(builder, source, &crossbar);
      Log(hr == S_OK ? "engaging crossbar - succesfully"
                     : "engaging corssbar - errors encountered");
      if (crossbar) {
        // Routes use slots 0 to 9, so the count is held to 10 and cannot reach the standard in
        // slot 10: a stored 12 gives ten routes, a stored -1 none.
        const int routes = std::clamp(CrossbarPinCount, 0, 10);
        for (int i = 0; i < routes; ++i) crossbar->Route(i, CrossbarPins[i]);
      }
    }

    // 11.
    const HRESULT format =
        SetCaptureFormat(builder, category, source, CaptureWidth, CaptureHeight, 32,
                         static_cast<unsigned>(std::max(CaptureFps, 0)), ColorFormat);
    // Unlike the steps before it, a failure here ends the start. By now the graph holds the card
    // alone, and a file that was playing has already been cleared from it.
    if (FAILED(format)) {
      vcl::MessageBox("Failed setting video mode. Capture mode aborted.", QString(),
                      vcl::MB_OK | vcl::MB_ICONERROR);
      Log("failed setting video mode (" + pin + "), aborting...");
      Log("end of the capture procedure");
      return;
    }

    // 12.
    IAMTVTuner* tuner = nullptr;
    HRESULT hr = FindUpstream(builder, source, &tuner);
    // The logged result is that of put_Mode when a tuner was found, otherwise that of the search.
    if (tuner) hr = tuner->put_Mode(AMTUNER_MODE_TV);
    Log(hr == S_OK ? "setting tvtuner mode to TV - success"
                   : "setting tvtuner mode to TV - errors");
  }

  // 13. Exactly one renderer is in use.
  const struct {
    bool active;
    const char* log_name;
    TGraphComponent* renderer;
  } renderers[] = {{OverlayActive(), "overlay", DSVideoWindowEx1},
                   {Vmr9Active(), "vmr9", videowindow}};
  for (const auto& choice : renderers) {
    if (!choice.active) continue;
    TFilter* intermediate = nullptr;
    if (UseDeinterlace) {
      // The deinterlacer must be in the graph before RenderStream can put it between card and
      // renderer. Without it, intermediate stays null and the filter is taken out of the graph.
      Deinterlace->SetFilterGraph(FilterGraph1);
      intermediate = Deinterlace.get();
      Log(QString("attempting deinterlace on %1...").arg(choice.log_name));
    } else {
      Deinterlace->SetFilterGraph(nullptr);
      Log(QString("attempting %1 (no deint)...").arg(choice.log_name));
    }
    const HRESULT hr = builder ? builder->RenderStream(&category, &MEDIATYPE_Video, source,
                                                       intermediate, choice.renderer)
                               : E_POINTER;
    Log(hr == S_OK ? "success using " + pin + " pin" : "errors using " + pin + " pin");
  }

  // 14.
  Log("tv init complete");
  FilterGraph1->Play();

  // 15.
  if (!RoutingNotSaved && ListBox2->ItemIndex() >= 0 && !WebcamCompatibility)
    ChangeChannel(LastChannel);

  // 16.
  Log("rendering...");
  Log("end of the capture procedure");
}

// Keeps the choice without starting capture: the new moniker takes effect when Capture1Click next
// builds the graph. The menu item's Tag is the device's index in VideoDevEnum.
void TForm1::OnSelectDevice(TObject* Sender) {
  auto* item = dynamic_cast<vcl::TMenuItem*>(Sender);
  if (!item) return;
  VideoFilter->SetMoniker(VideoDevEnum->GetMoniker(item->Tag));
  VideoDeviceIndex = item->Tag;
  VideoDeviceSaved = true;
  item->SetChecked(true);
  VideoDeviceSelected = true;
  CaptureView1->SetVisible(true);
  ChannelSetup1->SetVisible(true);
}

// The audio choice is kept as a moniker and an index; no filter is given the device here.
void TForm1::OnSelectDevice2(TObject* Sender) {
  auto* item = dynamic_cast<vcl::TMenuItem*>(Sender);
  if (!item) return;
  AudioDeviceMoniker = AudioDevEnum->GetMoniker(item->Tag);
  AudioDeviceIndex = item->Tag;
  item->SetChecked(true);
  AudioDeviceSelected = true;
  AudioDeviceSaved = true;
}

// Goes through the click event, so it takes the same path as a user's click, device checks
// included.
void TForm1::ReenterTvMode() { vcl::Fire(Capture1->OnClick, Capture1); }

// Leaves the video source as the one filter attached here. The graph is cleared and inactive while
// filters are attached and detached, and is made active again last.
void TForm1::CaptureGraphWithTheCardAlone() {
  ASFWriter1->SetFilterGraph(nullptr);
  FilterGraph1->SetMode(gmCapture);
  FilterGraph1->ClearGraph();
  FilterGraph1->SetActive(false);
  VideoFilter->SetFilterGraph(FilterGraph1);
  // The list holds addresses because a braced list would copy its elements; the four members must
  // share one type for it to be deduced.
  for (auto* filter : {&AudioFilter, &VideoCodec, &audiocodec, &FileSource})
    (*filter)->SetFilterGraph(nullptr);
  FilterGraph1->SetActive(true);
}
