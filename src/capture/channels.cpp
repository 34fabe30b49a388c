// Channel changes and the line-input mute.
#include "app/main_form.h"

void TForm1::SetLineInMute(bool) {}
