#pragma once

#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

// Advanced Settings: the capture frame rate, the colour format and the
// capture pin instead of the preview pin.
class TForm15 : public vcl::TForm {
 public:
  TForm15();
  void FormCreate(vcl::TObject* Sender);
  void ComboBox2Change(vcl::TObject* Sender);
  void Button1Click(vcl::TObject* Sender);  // OK
  void Button2Click(vcl::TObject* Sender);  // Cancel

  vcl::TGroupBox *GroupBox1, *GroupBox2, *GroupBox3;
  vcl::TEdit* Edit1;
  vcl::TComboBox* ComboBox2;
  vcl::TCheckBox* CheckBox1;
  vcl::TButton *Button1, *Button2;
};

extern TForm15* Form15;
