#pragma once

#include "platform/vcl/forms.h"

// Capture View Options.
class TForm6 : public vcl::TForm {
 public:
  TForm6();
  void FormCreate(vcl::TObject* Sender);
};

extern TForm6* Form6;
