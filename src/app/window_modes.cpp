// Window modes: compact, small window, stay on top.
#include "app/main_form.h"

void TForm1::CompactMode1Click(TObject*) {}
void TForm1::SpeedButton15Click(TObject*) {}
void TForm1::StayOnTop1Click(TObject*) {}
