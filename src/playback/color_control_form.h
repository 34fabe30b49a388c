#pragma once

#include "platform/vcl/forms.h"

// Colour controls of the overlay video.
class TColorControlForm : public vcl::TForm {
 public:
  TColorControlForm();
  void FormCreate(vcl::TObject* Sender);
};

extern TColorControlForm* ColorControlForm;
