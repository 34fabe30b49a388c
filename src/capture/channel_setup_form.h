#pragma once

#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"

// Channel Setup: the stored channel list, registered with the main window.
class TForm9 : public vcl::TForm {
 public:
  TForm9();
  void FormCreate(vcl::TObject* Sender);

  // Stores the list in the Channels key and registers every line with the
  // main window (list, channel menu, tuner overrides).
  void CanaleREG();

  vcl::TListBox* ListBox1;    // the channel lines: "name | frequency"
  vcl::TCheckBox* CheckBox1;  // "frecv. fix"
};

extern TForm9* Form9;
// -1 when no stored channel list was loaded at start, else its last index.
extern int StoredChannelLastIndex;
