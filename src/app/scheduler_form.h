#pragma once

#include "platform/vcl/forms.h"

// Scheduler.
class TForm17 : public vcl::TForm {
 public:
  TForm17();
  void FormCreate(vcl::TObject* Sender);
};

extern TForm17* Form17;
