// Capture View Options applied to the running TV mode.
#include "app/main_form.h"

void TForm1::ApplyCaptureOptions() {}
