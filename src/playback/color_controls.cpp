// The overlay's colour controls.
#include "app/main_form.h"

void TForm1::CheckColorControlSupport() {}
void TForm1::SetOverlayBrightness(int) {}
