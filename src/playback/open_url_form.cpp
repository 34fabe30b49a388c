#include "playback/open_url_form.h"

TForm4* Form4 = nullptr;

TForm4::TForm4() {
  setObjectName("Form4");
  SetCaption("ZOL Player Open From URL");
  SetBorderStyle(vcl::bsDialog);
  SetBorderIcons(0);
}

void TForm4::FormCreate(vcl::TObject*) {}
