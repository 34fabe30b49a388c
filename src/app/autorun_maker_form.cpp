#include "app/autorun_maker_form.h"

TForm7* Form7 = nullptr;

TForm7::TForm7() {
  setObjectName("Form7");
  SetCaption("ZOL Player Autorun.inf Maker");
  SetBorderStyle(vcl::bsDialog);
  SetBorderIcons(vcl::biSystemMenu);
}

void TForm7::FormCreate(vcl::TObject*) {}
