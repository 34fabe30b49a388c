#pragma once

#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

// Movie-title selection: the search's results, one to choose.
class TForm20 : public vcl::TForm {
 public:
  TForm20();
  void FormCreate(vcl::TObject* Sender);
  void FormShow(vcl::TObject* Sender);
  void Button1Click(vcl::TObject* Sender);  // OK
  void Button2Click(vcl::TObject* Sender);  // Cancel
  void ListBox1Click(vcl::TObject* Sender);
  void ListBox1DblClick(vcl::TObject* Sender);

  vcl::TGroupBox* GroupBox1;
  vcl::TListBox *ListBox1, *ListBox2;  // the texts; the addresses, hidden
  vcl::TButton *Button1, *Button2;

 protected:
  void resizeEvent(QResizeEvent* e) override;
};

extern TForm20* Form20;
