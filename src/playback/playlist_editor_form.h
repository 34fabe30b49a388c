#pragma once

#include "platform/vcl/forms.h"

// Playlist Editor.
class TForm16 : public vcl::TForm {
 public:
  TForm16();
  void FormCreate(vcl::TObject* Sender);
};

extern TForm16* Form16;
