#pragma once

#include "platform/vcl/forms.h"

// Broadcasting Options.
class TForm8 : public vcl::TForm {
 public:
  TForm8();
  void FormCreate(vcl::TObject* Sender);
};

extern TForm8* Form8;
