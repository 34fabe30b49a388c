#include "app/autorun_maker_form.h"

TForm7* Form7 = nullptr;

TForm7::TForm7() {
  setObjectName("Form7");
  SetCaption("ZOL Player Autorun.inf Maker");
}

void TForm7::FormCreate(vcl::TObject*) {}
