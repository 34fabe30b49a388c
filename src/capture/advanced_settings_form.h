#pragma once

#include "platform/vcl/forms.h"

// Advanced Settings.
class TForm15 : public vcl::TForm {
 public:
  TForm15();
  void FormCreate(vcl::TObject* Sender);
};

extern TForm15* Form15;
