// Recording.
#include "app/main_form.h"

void TForm1::StartRecording() {}
void TForm1::CloseRecordingOptions() {}

bool TForm1::Recording() const { return StatusBar1->Panels(0).Text() == "Recording..."; }
