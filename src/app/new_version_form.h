#pragma once

#include "platform/vcl/forms.h"

// New Version Released.
class TForm11 : public vcl::TForm {
 public:
  TForm11();
  void FormCreate(vcl::TObject* Sender);
};

extern TForm11* Form11;
