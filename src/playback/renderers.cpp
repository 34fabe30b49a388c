// The two video windows and the choice between them.
#include "app/main_form.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/videowindow.h"

void TForm1::BindRenderers() {
  On(SpeedButton4->OnClick, &TForm1::SpeedButton4Click);
  Overlay1->OnClick = [this](TObject*) { Renderer("overlay"); };
  VMR1->OnClick = [this](TObject*) { Renderer("vmr"); };
}

void TForm1::Renderer(const QString& name) {
  Image1->SetVisible(false);
  bool released = false;
  if (FilterGraph1->Active()) {
    togglecapture->SetChecked(true);
    togglecaptureClick(togglecapture);
    released = true;
  }
  // One window carries the graph, the other lets go of it. Aspect ratio and
  // desktop playback are the overlay's own.
  auto use = [this](const char* panel, dshow::TVideoRenderer* window, dshow::TVideoRenderer* other,
                    bool overlay) {
    StatusBar1->Panels(3).SetText(panel);
    AspectRatio1->SetEnabled(overlay);
    other->SetFilterGraph(nullptr);
    other->setVisible(false);
    window->setVisible(true);
    window->SetFilterGraph(FilterGraph1);
    SpeedButton13->SetEnabled(overlay);
    ExitDekstop1->SetEnabled(overlay);
  };
  if (name == "overlay") use("Overlay", DSVideoWindowEx1, videowindow, true);
  if (name == "vmr") use("VMR9", videowindow, DSVideoWindowEx1, false);
  if (released) {
    togglecapture->SetChecked(false);
    togglecaptureClick(togglecapture);
  }
}

bool TForm1::OverlayActive() const { return StatusBar1->Panels(3).Text() == "Overlay"; }

bool TForm1::Vmr9Active() const { return StatusBar1->Panels(3).Text() == "VMR9"; }

void TForm1::ShowRendererWindow() {
  if (OverlayActive()) DSVideoWindowEx1->setVisible(true);
  if (Vmr9Active()) videowindow->setVisible(true);
}

// Full screen comes with the display modes.
void TForm1::SpeedButton4Click(TObject*) {}
