#include "app/about_box.h"

TAboutBox* AboutBox = nullptr;

TAboutBox::TAboutBox() {
  setObjectName("AboutBox");
  SetCaption("About");
}

void TAboutBox::FormCreate(vcl::TObject*) {}
