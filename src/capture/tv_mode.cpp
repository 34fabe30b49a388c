// TV mode and the capture devices.
#include "app/main_form.h"

void TForm1::OnSelectDevice(TObject*) {}
void TForm1::OnSelectDevice2(TObject*) {}
