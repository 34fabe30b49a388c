#include "playback/timeline_form.h"

TForm18* Form18 = nullptr;

TForm18::TForm18() {
  setObjectName("Form18");
  SetCaption("");
}

void TForm18::FormCreate(vcl::TObject*) {}
