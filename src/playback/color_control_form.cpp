#include "playback/color_control_form.h"

TColorControlForm* ColorControlForm = nullptr;

TColorControlForm::TColorControlForm() {
  setObjectName("ColorControlForm");
  SetCaption("Image Settings");
}

void TColorControlForm::FormCreate(vcl::TObject*) {}
