#include "capture/advanced_settings_form.h"

TForm15* Form15 = nullptr;

TForm15::TForm15() {
  setObjectName("Form15");
  SetCaption("Advanced Settings");
}

void TForm15::FormCreate(vcl::TObject*) {}
