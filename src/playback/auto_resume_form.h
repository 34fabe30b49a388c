#pragma once

#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"

class QGroupBox;
class QRadioButton;

// Auto Resume Playback: asks where a long file should start. Shown without
// being modal; the question waiting for it ends through OnDone.
class TForm10 : public vcl::TForm {
 public:
  TForm10();
  void FormCreate(vcl::TObject* Sender);
  void FormShow(vcl::TObject* Sender);
  void Button1Click(vcl::TObject* Sender);
  // Closed by the window manager instead of OK: counts as no answer.
  void FormCloseQuery(vcl::TObject* Sender, bool& CanClose);

  QGroupBox* GroupBox1;
  QRadioButton* RadioButton1;  // resume from the last position
  QRadioButton* RadioButton2;  // start from the beginning
  vcl::TCheckBox* CheckBox1;
  vcl::TButton* Button1;

  // Fired after OK and after a close that was not OK.
  vcl::TNotifyEvent OnDone;
  // Set when the dialog went away without OK since it was last shown.
  bool Dismissed = false;
};

extern TForm10* Form10;
