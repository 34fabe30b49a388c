// File Properties from the main window: the menu commands that show it.
#include "app/main_form.h"
#include "platform/vcl/dialogs.h"
#include "playback/file_properties_form.h"

using namespace vcl;

void TForm1::BindFileProperties() {
  On(FileProprieties1->OnClick, &TForm1::FileProprieties1Click);
  On(FileProprieties2->OnClick, &TForm1::FileProprieties2Click);
  On(InfoFile1->OnClick, &TForm1::InfoFile1Click);
}

// Without an open file the request flag is left alone, so no properties are read.
void TForm1::FileProprieties1Click(TObject*) {
  if (CurrentFile.isEmpty()) {
    ShowMessage("Please open a file first...");
    return;
  }
  // Set before Show, because TForm5::FormShow reads this flag to decide whether to read the file,
  // then clears it.
  PropertiesRequested = true;
  if (Form5) Form5->Show();
}

void TForm1::FileProprieties2Click(TObject*) { FileProprieties1->Click(); }

// Leaves the request flag alone: unless a request is still pending, FormShow just centres the form
// and fills its title box.
void TForm1::InfoFile1Click(TObject*) {
  if (Form5) Form5->Show();
}
