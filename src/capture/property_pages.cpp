// Property pages of the capture filter, the crossbar and the TV tuner.
#include "app/main_form.h"

void TForm1::ShowPropPage(int) {}
void TForm1::ShowCrossbars() {}
void TForm1::ShowTVTuner() {}
