// The update check.
#include "app/main_form.h"

void TForm1::Timer3Timer(TObject*) {}
