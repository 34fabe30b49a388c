#include "playback/timeline_form.h"

TForm18* Form18 = nullptr;

TForm18::TForm18() {
  setObjectName("Form18");
  SetCaption("");
  SetBorderStyle(vcl::bsDialog);
  SetHasTitle(false);  // a dialog frame without its caption bar
}

void TForm18::FormCreate(vcl::TObject*) {}
