// Open From URL: the address dialog, its wait, and rendering the address.
#include "app/main_form.h"
#include "playback/open_url_form.h"

void TForm1::BindOpenUrl() { On(Url1->OnClick, &TForm1::Url1Click); }

void TForm1::Url1Click(TObject*) {}
