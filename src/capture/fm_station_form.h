#pragma once

#include "platform/vcl/forms.h"

// FM station editor; also hosts the hidden web browser.
class TForm12 : public vcl::TForm {
 public:
  TForm12();
  void FormCreate(vcl::TObject* Sender);
};

extern TForm12* Form12;
