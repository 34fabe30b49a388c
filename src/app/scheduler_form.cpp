#include "app/scheduler_form.h"

TForm17* Form17 = nullptr;

TForm17::TForm17() {
  setObjectName("Form17");
  SetCaption("ZOL Player Scheduler");
  SetBorderStyle(vcl::bsDialog);
  SetBorderIcons(vcl::biSystemMenu);
}

void TForm17::FormCreate(vcl::TObject*) {}
