// Fine tuning and the channel scan through the scratch channel.
#include "app/main_form.h"

void TForm1::ManualTune(int) {}
void TForm1::AutoTune() {}
void TForm1::TuningSpace() {}
bool TForm1::MyAutoTune(int) { return false; }
