// Interface languages.
#include "app/main_form.h"

void TForm1::BindLanguage() { On(English1->OnClick, &TForm1::languageselector); }

void TForm1::WriteLanguagePack() {}
void TForm1::BuildLanguageMenu() {}
void TForm1::languageselector(TObject*) {}
