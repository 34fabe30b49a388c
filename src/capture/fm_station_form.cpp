#include "capture/fm_station_form.h"

TForm12* Form12 = nullptr;

TForm12::TForm12() {
  setObjectName("Form12");
  SetCaption("FM Station");
}

void TForm12::FormCreate(vcl::TObject*) {}
