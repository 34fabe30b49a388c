#pragma once

#include "platform/vcl/forms.h"

// Timeline bar: a floating seek bar with the transport buttons.
class TForm18 : public vcl::TForm {
 public:
  TForm18();
  void FormCreate(vcl::TObject* Sender);
};

extern TForm18* Form18;
