#include "capture/channel_setup_form.h"

TForm9* Form9 = nullptr;

TForm9::TForm9() {
  setObjectName("Form9");
  SetCaption("ZOL Player Channel Setup");
}

void TForm9::FormCreate(vcl::TObject*) {}
