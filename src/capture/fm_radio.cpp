// FM radio and the station list.
#include "app/main_form.h"

void TForm1::BindFmRadio() { On(SpeedButton10->OnClick, &TForm1::Radio1Click); }

void TForm1::Radio1Click(TObject*) {}

bool TForm1::InFmMode() const { return TrackBar2->Visible(); }

bool TForm1::StationShown() const { return StatusBar1->Panels(0).Text().startsWith("FM:"); }
