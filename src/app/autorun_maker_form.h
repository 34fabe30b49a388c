#pragma once

#include "platform/vcl/forms.h"

// Autorun.inf Maker.
class TForm7 : public vcl::TForm {
 public:
  TForm7();
  void FormCreate(vcl::TObject* Sender);
};

extern TForm7* Form7;
