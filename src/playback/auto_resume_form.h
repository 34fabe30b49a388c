#pragma once

#include "platform/vcl/forms.h"

// Auto Resume Playback: asks where a long file should start.
class TForm10 : public vcl::TForm {
 public:
  TForm10();
  void FormCreate(vcl::TObject* Sender);
};

extern TForm10* Form10;
