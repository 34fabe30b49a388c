// The two video windows and the choice between them.
#include "app/main_form.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/videowindow.h"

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

// Full screen comes with the display modes.
void TForm1::SpeedButton4Click(TObject*) {}

// Colour controls of the overlay come later.
void TForm1::CheckColorControlSupport() {}
void TForm1::SetOverlayBrightness(int) {}
