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
  if (name == "overlay") {
    StatusBar1->Panels(3).SetText("Overlay");
    AspectRatio1->SetEnabled(true);
    videowindow->SetFilterGraph(nullptr);
    videowindow->setVisible(false);
    DSVideoWindowEx1->setVisible(true);
    DSVideoWindowEx1->SetFilterGraph(FilterGraph1);
    SpeedButton13->SetEnabled(true);
    ExitDekstop1->SetEnabled(true);
  }
  if (name == "vmr") {
    StatusBar1->Panels(3).SetText("VMR9");
    AspectRatio1->SetEnabled(false);
    DSVideoWindowEx1->SetFilterGraph(nullptr);
    DSVideoWindowEx1->setVisible(false);
    videowindow->setVisible(true);
    videowindow->SetFilterGraph(FilterGraph1);
    SpeedButton13->SetEnabled(false);
    ExitDekstop1->SetEnabled(false);
  }
  if (released) {
    togglecapture->SetChecked(false);
    togglecaptureClick(togglecapture);
  }
}

bool TForm1::OverlayActive() const { return StatusBar1->Panels(3).Text() == "Overlay"; }

bool TForm1::Vmr9Active() const { return StatusBar1->Panels(3).Text() == "VMR9"; }

// Full screen comes with the display modes.
void TForm1::SpeedButton4Click(TObject*) {}
