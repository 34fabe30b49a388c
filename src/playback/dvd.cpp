// DVD playback.
#include "app/main_form.h"

void TForm1::RestartDvdPlayback() {}
void TForm1::StepDvdChapter(int) {}
void TForm1::ScanDvd(int) {}
