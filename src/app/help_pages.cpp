// The Help menu's pages, handed to the desktop, and the About box.
#include <QFileInfo>

#include "app/about_box.h"
#include "app/exe_files.h"
#include "app/main_form.h"
#include "app/sites.h"
#include "platform/win/process.h"

namespace {

// The local copy when the program has one, else the page on the site.
void open_help(const QString& local_file, const QString& page) {
  const QString local = ExeFileToRead(local_file);
  if (QFileInfo(local).isFile())
    win::OpenDocument(local);
  else
    win::OpenDocument(sites::MakerSite() + page);
}

}  // namespace

void TForm1::BindHelpPages() {
  HowTos1 = new vcl::TMenuItem(this, "How To ...");
  Help1->Insert(Help1->IndexOf(FAQ1) + 1, HowTos1);
  On(FAQ1->OnClick, &TForm1::FAQ1Click);
  On(HowTos1->OnClick, &TForm1::HowTos1Click);
  On(Changes1->OnClick, &TForm1::Changes1Click);
  On(About1->OnClick, &TForm1::About1Click);
}

void TForm1::FAQ1Click(TObject*) { open_help("features.mht", "/zolplayer/features.htm"); }
void TForm1::HowTos1Click(TObject*) { open_help("howto.mht", "/zolplayer/howto.htm"); }
void TForm1::Changes1Click(TObject*) { open_help("changes.mht", "/zolplayer/changes.htm"); }

void TForm1::About1Click(TObject*) {
  if (AboutBox) AboutBox->Show();
}
