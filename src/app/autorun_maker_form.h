#pragma once

#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"

// Autorun.inf Maker: prepares a CD that plays the current file when it is
// inserted. Shown without being modal; its controls keep their state.
class TForm7 : public vcl::TForm {
 public:
  TForm7();
  void FormCreate(vcl::TObject* Sender);
  void FormShow(vcl::TObject* Sender);
  void Button1Click(vcl::TObject* Sender);  // Create autorun.inf

  vcl::TMemo* Memo1;
  vcl::TLabel *Label1, *Label2, *Label3;
  vcl::TCheckBox *CheckBox1, *CheckBox2, *CheckBox3, *CheckBox4, *CheckBox5;
  vcl::TButton* Button1;
};

extern TForm7* Form7;
