#include "app/new_version_form.h"

TForm11* Form11 = nullptr;

TForm11::TForm11() {
  setObjectName("Form11");
  SetCaption("ZOL Player - New Version Released!");
  SetBorderStyle(vcl::bsDialog);
  SetBorderIcons(vcl::biSystemMenu);
}

void TForm11::FormCreate(vcl::TObject*) {}
