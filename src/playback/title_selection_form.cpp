#include "playback/title_selection_form.h"

TForm20* Form20 = nullptr;

TForm20::TForm20() {
  setObjectName("Form20");
  SetCaption("");
  SetBorderStyle(vcl::bsSizeable);
}

void TForm20::FormCreate(vcl::TObject*) {}
