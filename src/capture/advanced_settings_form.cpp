#include "capture/advanced_settings_form.h"

TForm15* Form15 = nullptr;

TForm15::TForm15() {
  setObjectName("Form15");
  SetCaption("Advanced Settings");
  SetBorderStyle(vcl::bsDialog);
  SetBorderIcons(vcl::biSystemMenu);
}

void TForm15::FormCreate(vcl::TObject*) {}
