// Auto shutdown and power-off.
#include "app/main_form.h"

void TForm1::AutoShutdownPrompt() {}
