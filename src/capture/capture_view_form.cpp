#include "capture/capture_view_form.h"

TForm6* Form6 = nullptr;

TForm6::TForm6() {
  setObjectName("Form6");
  SetCaption("Capture View Options");
}

void TForm6::FormCreate(vcl::TObject*) {}
