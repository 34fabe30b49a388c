#pragma once

#include <QString>

#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

// Open From URL: the address to render, and the chat client's start.
class TForm4 : public vcl::TForm {
 public:
  TForm4();
  void FormCreate(vcl::TObject* Sender);
  void FormShow(vcl::TObject* Sender);
  void Button1Click(vcl::TObject* Sender);  // OK
  void Button2Click(vcl::TObject* Sender);  // Cancel

  bool UrlAccepted = false;
  bool UrlClosed = false;
  vcl::TGroupBox* GroupBox1;
  vcl::TLabel* Label1;
  vcl::TEdit* Edit1;
  vcl::TCheckBox* CheckBox1;
  vcl::TButton *Button1, *Button2;

 protected:
  // Closed by the window manager: the same as Cancel.
  void closeEvent(QCloseEvent* e) override;
};

extern TForm4* Form4;

// The chat client's host from an address: the host of the parsed URL, empty
// when it has none.
QString ChatHostOf(const QString& address);

// A small window over the main one while an address connects; Cancel ends
// the wait.
class TConnectingBox : public vcl::TForm {
 public:
  TConnectingBox();
  void SetAddress(const QString& address);
  bool Cancelled = false;
  vcl::TLabel* Label1;
  vcl::TButton* Button1;

 protected:
  void closeEvent(QCloseEvent* e) override;
};
