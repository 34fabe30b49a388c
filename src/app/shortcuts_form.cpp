#include "app/shortcuts_form.h"

TForm2* Form2 = nullptr;

TForm2::TForm2() {
  setObjectName("Form2");
  SetCaption("ZOL Player Shortcuts");
  SetBorderStyle(vcl::bsDialog);
  SetBorderIcons(0);
}

void TForm2::FormCreate(vcl::TObject*) {}
