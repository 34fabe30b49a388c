#pragma once

#include "platform/vcl/forms.h"

// The About box.
class TAboutBox : public vcl::TForm {
 public:
  TAboutBox();
  void FormCreate(vcl::TObject* Sender);
};

extern TAboutBox* AboutBox;
