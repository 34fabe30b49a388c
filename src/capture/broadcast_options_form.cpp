#include "capture/broadcast_options_form.h"

TForm8* Form8 = nullptr;

TForm8::TForm8() {
  setObjectName("Form8");
  SetCaption("Broadcasting Options");
  SetBorderStyle(vcl::bsDialog);
  SetBorderIcons(0);
}

void TForm8::FormCreate(vcl::TObject*) {}
