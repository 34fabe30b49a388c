// Network broadcasting.
#include "app/main_form.h"

void TForm1::BindBroadcast() { On(SpeedButton9->OnClick, &TForm1::Broadcast1Click); }

void TForm1::Broadcast1Click(TObject*) {}
