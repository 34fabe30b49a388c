#pragma once

#include "platform/vcl/forms.h"

// The list of keyboard shortcuts.
class TForm2 : public vcl::TForm {
 public:
  TForm2();
  void FormCreate(vcl::TObject* Sender);
};

extern TForm2* Form2;
