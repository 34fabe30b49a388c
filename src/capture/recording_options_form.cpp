#include "capture/recording_options_form.h"

TForm13* Form13 = nullptr;

TForm13::TForm13() {
  setObjectName("Form13");
  SetCaption("Recording Options");
  SetBorderStyle(vcl::bsSingle);
  SetBorderIcons(vcl::biSystemMenu | vcl::biMinimize);
}

void TForm13::FormCreate(vcl::TObject*) {}
