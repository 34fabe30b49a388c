// The overlay's colour controls.
#include "app/main_form.h"
#include "platform/dshow/videowindow.h"
#include "playback/color_control_form.h"

// The button and the menu item share one handler, so both open the same panel.
void TForm1::BindColorControls() {
  On(SpeedButton5->OnClick, &TForm1::SpeedButton5Click);
  On(ColorControl1->OnClick, &TForm1::SpeedButton5Click);
}

void TForm1::SpeedButton5Click(TObject*) {
  if (ColorControlForm) ColorControlForm->Show();
}

void TForm1::CheckColorControlSupport() {
  SpeedButton5->SetEnabled(true);
  ColorControl1->SetEnabled(true);
}

// Reads the full settings first, so contrast, hue and saturation are written back unchanged.
void TForm1::SetOverlayBrightness(int value) {
  dshow::TColorControl values = DSVideoWindowEx1->ColorControl();
  values.Brightness = value;
  DSVideoWindowEx1->SetColorControl(values);
}
