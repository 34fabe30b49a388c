#pragma once

#include "platform/vcl/forms.h"

// Recording Options.
class TForm13 : public vcl::TForm {
 public:
  TForm13();
  void FormCreate(vcl::TObject* Sender);
};

extern TForm13* Form13;
