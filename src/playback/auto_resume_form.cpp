#include "playback/auto_resume_form.h"

TForm10* Form10 = nullptr;

TForm10::TForm10() {
  setObjectName("Form10");
  SetCaption("ZOL Player Auto Resume Playback");
}

void TForm10::FormCreate(vcl::TObject*) {}
