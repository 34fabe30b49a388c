// The two video windows and the choice between them; aspect modes, full
// screen and desktop playback.
#include <QGuiApplication>
#include <QScreen>

#include "app/main_form.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/videowindow.h"
#include "platform/vcl/dialogs.h"
#include "platform/win/monitors.h"
#include "platform/win/tray_icon.h"
#include "platform/win/window_state.h"

void TForm1::BindRenderers() {
  On(SpeedButton4->OnClick, &TForm1::SpeedButton4Click);
  On(Fullscreen1->OnClick, &TForm1::SpeedButton4Click);
  On(SpeedButton13->OnClick, &TForm1::SpeedButton13Click);
  On(ExitDekstop1->OnClick, &TForm1::ExitDekstop1Click);
  On(Overlay1->OnClick, &TForm1::Overlay1Click);
  On(VMR1->OnClick, &TForm1::VMR1Click);
  On(Stretched1->OnClick, &TForm1::Stretched1Click);
  On(LetterBox1->OnClick, &TForm1::LetterBox1Click);
  On(Crop1->OnClick, &TForm1::Crop1Click);
  On(PopupMenu1->OnPopup, &TForm1::PopupMenu1Popup);
  DSVideoWindowEx1->OnDblClick = [this] { DSVideoWindowEx1DblClick(nullptr); };
  videowindow->OnDblClick = [this] { videowindowDblClick(nullptr); };
}

// Moves the graph to the window named "overlay" or "vmr"; another name moves nothing. An active
// graph is taken through togglecapture, checked before the switch and unchecked after it, and
// released remembers this, so a graph that was idle on entry is not toggled at all.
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
    // This panel text is the record of the renderer in use: OverlayActive and Vmr9Active compare
    // it, so the captions passed below must match the strings there.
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

// While the panel holds neither caption, both tests are false, and ShowRendererWindow and
// SpeedButton4Click do nothing.
bool TForm1::OverlayActive() const { return StatusBar1->Panels(3).Text() == "Overlay"; }

bool TForm1::Vmr9Active() const { return StatusBar1->Panels(3).Text() == "VMR9"; }

void TForm1::ShowRendererWindow() {
  if (OverlayActive()) DSVideoWindowEx1->setVisible(true);
  if (Vmr9Active()) videowindow->setVisible(true);
}

void TForm1::Overlay1Click(TObject*) {
  // A DVD graph stays with the overlay, so the click just sets the menu marks back; VMR1Click does
  // the same after its message.
  if (FilterGraph1->Mode() == dshow::gmDVD) {
    Overlay1->SetChecked(true);
    VMR1->SetChecked(false);
    return;
  }
  Renderer("overlay");
}

void TForm1::VMR1Click(TObject*) {
  if (FilterGraph1->Mode() == dshow::gmDVD) {
    vcl::ShowMessage("DVD Playback is not supported in VMR9 mode.");
    Overlay1->SetChecked(true);
    VMR1->SetChecked(false);
    return;
  }
  Renderer("vmr");
}

void TForm1::Stretched1Click(TObject*) { DSVideoWindowEx1->SetAspectRatio(dshow::rmStretched); }
void TForm1::LetterBox1Click(TObject*) { DSVideoWindowEx1->SetAspectRatio(dshow::rmLetterBox); }
void TForm1::Crop1Click(TObject*) { DSVideoWindowEx1->SetAspectRatio(dshow::rmCrop); }

QRect TForm1::DisplayMonitor() const {
  // A chosen monitor that has gone since it was chosen falls back to the
  // current one.
  if (MonitorChosen) {
    // MonitorChoice counts from 1 and MonitorRect from 0, so choice 2 asks for index 1.
    const QRect chosen = win::MonitorRect(MonitorChoice - 1);
    if (!chosen.isEmpty()) return chosen;
  }
  return win::MonitorAt(frameGeometry().center());
}

// Switches full screen on or off for the renderer in use. The steps come in pairs: storeform and
// hide on the way in, show and recallform on the way out, with RegisterEscape turned on and off
// alongside. A change to one side needs its match on the other.
void TForm1::SpeedButton4Click(TObject*) {
  if (OverlayActive()) {
    if (DSVideoWindowEx1->FullScreen()) {
      DSVideoWindowEx1->NormalPlay();
      RegisterEscape(false);
      // Going full screen dropped the stay-on-top state, so it is put back when the menu item
      // still asks for it.
      if (StayOnTop1->Checked()) win::SetStayOnTop(this, true);
      show();
      recallform();
      return;
    }
    win::SetStayOnTop(this, false);
    storeform();
    const QRect monitor = DisplayMonitor();
    hide();
    DSVideoWindowEx1->StartFullScreen(monitor);
    RegisterEscape(true);
    return;
  }
  if (Vmr9Active()) {
    if (videowindow->FullScreen()) {
      show();
      recallform();
      videowindow->NormalPlay();
      if (StayOnTop1->Checked()) win::SetStayOnTop(this, true);
      RegisterEscape(false);
      return;
    }
    // The monitor choice is the overlay's; this one goes full screen where
    // the main window is.
    storeform();
    const QRect monitor = win::MonitorAt(frameGeometry().center());
    hide();
    videowindow->StartFullScreen(monitor);
    win::SetStayOnTop(this, false);
    RegisterEscape(true);
  }
}

void TForm1::DSVideoWindowEx1DblClick(TObject*) { SpeedButton4->Click(); }
void TForm1::videowindowDblClick(TObject*) { SpeedButton4->Click(); }

// Acts on DSVideoWindowEx1 without asking which renderer is in use; it relies on Renderer
// disabling the button for VMR9. The main window is hidden for as long as desktop playback runs.
void TForm1::SpeedButton13Click(TObject*) {
  if (!DSVideoWindowEx1->DesktopPlayback()) {
    const QRect monitor = DisplayMonitor();
    DSVideoWindowEx1->StartDesktopPlayback(monitor);
    ExitDekstop1->SetChecked(true);
    if (CoolTrayIcon1) CoolTrayIcon1->ShowIcon();
    storeform();
    hide();
    return;
  }
  DSVideoWindowEx1->NormalPlay();
  ExitDekstop1->SetChecked(false);
  if (CoolTrayIcon1) CoolTrayIcon1->HideIcon();
  show();
  recallform();
}

void TForm1::ExitDekstop1Click(TObject*) { SpeedButton13->Click(); }

void TForm1::PopupMenu1Popup(TObject*) {
  // Read from the window at each opening, because full screen can end without touching the menu
  // item, for example by a double-click on the video.
  Fullscreen1->SetChecked(DSVideoWindowEx1->FullScreen());
  ExitDekstop1->SetChecked(DSVideoWindowEx1->DesktopPlayback());
}
