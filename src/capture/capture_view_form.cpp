#include "capture/capture_view_form.h"

TForm6* Form6 = nullptr;

TForm6::TForm6() {
  setObjectName("Form6");
  SetCaption("Capture View Options");
  SetBorderStyle(vcl::bsDialog);
  SetBorderIcons(0);
}

void TForm6::FormCreate(vcl::TObject*) {}
