#pragma once

#include "platform/vcl/controls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"

// The About box: the program's name, version and release date, and buttons
// to the maker's pages.
class TAboutBox : public vcl::TForm {
 public:
  TAboutBox();
  void FormCreate(vcl::TObject* Sender);
  void FormShow(vcl::TObject* Sender);
  void Button1Click(vcl::TObject* Sender);  // ZOL Player
  void Button5Click(vcl::TObject* Sender);  // Forum
  void Button7Click(vcl::TObject* Sender);  // Brindlewave
  void OKButtonClick(vcl::TObject* Sender);

  vcl::TPanel* Panel1;
  vcl::TImage* ProgramIcon;
  vcl::TLabel *ProductName, *Version, *Label1, *Copyright, *Comments, *Label2, *Label3, *Label4,
      *Label5;
  vcl::TButton *OKButton, *Button1, *Button5, *Button7;
};

extern TAboutBox* AboutBox;
