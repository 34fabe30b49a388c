#pragma once

#include <QStringList>

#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"

// The list of keyboard shortcuts.
class TForm2 : public vcl::TForm {
 public:
  TForm2();
  void FormCreate(vcl::TObject* Sender);
  void FormShow(vcl::TObject* Sender);
  void Button1Click(vcl::TObject* Sender);
  vcl::TMemo* Memo1;
  vcl::TButton* Button1;
};

extern TForm2* Form2;

// The dialog's text, one entry a line, from the key tables.
QStringList ShortcutLines();
