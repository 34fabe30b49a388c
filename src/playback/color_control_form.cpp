#include "playback/color_control_form.h"

TColorControlForm* ColorControlForm = nullptr;

TColorControlForm::TColorControlForm() {
  setObjectName("ColorControlForm");
  SetCaption("Image Settings");
  SetBorderStyle(vcl::bsNone);
}

void TColorControlForm::FormCreate(vcl::TObject*) {}
