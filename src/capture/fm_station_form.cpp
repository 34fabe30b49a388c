#include "capture/fm_station_form.h"

TForm12* Form12 = nullptr;

TForm12::TForm12() {
  setObjectName("Form12");
  SetCaption("FM Station");
  SetBorderStyle(vcl::bsDialog);
  SetBorderIcons(vcl::biSystemMenu);
}

void TForm12::FormCreate(vcl::TObject*) {}
