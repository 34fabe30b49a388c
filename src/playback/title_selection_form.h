#pragma once

#include "platform/vcl/forms.h"

// Movie-title selection.
class TForm20 : public vcl::TForm {
 public:
  TForm20();
  void FormCreate(vcl::TObject* Sender);
};

extern TForm20* Form20;
