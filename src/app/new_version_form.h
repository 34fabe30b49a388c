#pragma once

#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"

// New Version Released: the running and the newest version, the links to the
// download and the list of changes.
class TForm11 : public vcl::TForm {
 public:
  TForm11();
  void FormCreate(vcl::TObject* Sender);
  void FormShow(vcl::TObject* Sender);
  void CheckBox1Click(vcl::TObject* Sender);
  void Button1Click(vcl::TObject* Sender);  // Download
  void Button2Click(vcl::TObject* Sender);  // Changes
  void Button3Click(vcl::TObject* Sender);  // Cancel

  vcl::TLabel *Label1, *Label2;
  vcl::TEdit *Edit1, *Edit2;
  vcl::TCheckBox* CheckBox1;
  vcl::TButton *Button1, *Button2, *Button3;
};

extern TForm11* Form11;
