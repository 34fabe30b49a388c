// The update check.
#include "app/main_form.h"

void TForm1::BindUpdateCheck() { On(Timer3->OnTimer, &TForm1::Timer3Timer); }

void TForm1::Timer3Timer(TObject*) {}
