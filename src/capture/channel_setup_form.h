#pragma once

#include "platform/vcl/forms.h"

// Channel Setup.
class TForm9 : public vcl::TForm {
 public:
  TForm9();
  void FormCreate(vcl::TObject* Sender);
};

extern TForm9* Form9;
