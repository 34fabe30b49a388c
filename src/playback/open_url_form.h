#pragma once

#include "platform/vcl/forms.h"

// Open From URL.
class TForm4 : public vcl::TForm {
 public:
  TForm4();
  void FormCreate(vcl::TObject* Sender);
};

extern TForm4* Form4;
