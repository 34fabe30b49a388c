#include "capture/audio_setup_form.h"

TForm14* Form14 = nullptr;

TForm14::TForm14() {
  setObjectName("Form14");
  SetCaption("Audio Setup");
  SetBorderStyle(vcl::bsSingle);
  SetBorderIcons(0);
}

void TForm14::FormCreate(vcl::TObject*) {}
