// The settings store and the exit path.
#include "app/main_form.h"
#include "app/program.h"

void TForm1::LoadSettings() {}

void TForm1::Exit1Click(TObject*) { EndProcess(0); }

void TForm1::Exit2Click(TObject*) { Close(); }

void TForm1::FormCloseQuery(TObject* Sender, bool&) { Exit1Click(Sender); }
