#include "app/about_box.h"

TAboutBox* AboutBox = nullptr;

TAboutBox::TAboutBox() {
  setObjectName("AboutBox");
  SetCaption("About");
  SetBorderStyle(vcl::bsDialog);
  SetBorderIcons(vcl::biSystemMenu);
}

void TAboutBox::FormCreate(vcl::TObject*) {}
