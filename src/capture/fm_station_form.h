#pragma once

#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"

// FM station editor: the selected station's frequency and name.
class TForm12 : public vcl::TForm {
 public:
  TForm12();
  void FormCreate(vcl::TObject* Sender);
  void FormShow(vcl::TObject* Sender);
  void Button1Click(vcl::TObject* Sender);  // OK
  void Button2Click(vcl::TObject* Sender);  // Cancel
  void FormClose(vcl::TObject* Sender);

  // 255 while it edits a station, 0 otherwise.
  int AlphaBlendValue = 0;
  vcl::TEdit *Edit1, *Edit2;
  vcl::TButton *Button1, *Button2;

 protected:
  void hideEvent(QHideEvent* e) override;
};

extern TForm12* Form12;
