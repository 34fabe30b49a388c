#include "app/new_version_form.h"

#include <QDesktopServices>

#include "app/main_form.h"
#include "app/sites.h"
#include "platform/backends.h"

TForm11* Form11 = nullptr;

namespace {

// Hands a page to the user's web browser.
void open_in_browser(const QString& address) {
  // The lambda holds its own copy of the address, so it does not depend on the caller's string.
  platform::Act(platform::Slot::Browser, address,
                [address] { return QDesktopServices::openUrl(QUrl(address)); });
}

}  // namespace

TForm11::TForm11() {
  setObjectName("Form11");
  SetCaption("ZOL Player - New Version Released!");
  SetBorderStyle(vcl::bsDialog);
  SetBorderIcons(vcl::biSystemMenu);
  resize(329, 153);
  // Kept above the other windows, shown without taking the focus.
  SetFormStyle(vcl::fsStayOnTop);
  setAttribute(Qt::WA_ShowWithoutActivating);

  Label1 = new vcl::TLabel(this);
  Label1->SetCaption("Current Version: ");
  Label1->SetBounds(8, 12, 100, 16);
  Edit1 = new vcl::TEdit(this);
  Edit1->setReadOnly(true);
  Edit1->SetBounds(112, 8, 209, 21);
  Label2 = new vcl::TLabel(this);
  Label2->SetCaption("Latest Version: ");
  Label2->SetBounds(8, 40, 100, 16);
  Edit2 = new vcl::TEdit(this);
  Edit2->setReadOnly(true);
  Edit2->SetBounds(112, 36, 209, 21);
  CheckBox1 = new vcl::TCheckBox(this);
  CheckBox1->SetCaption("Continue checking for updates next time I launch ZOL Player");
  CheckBox1->SetBounds(8, 68, 313, 17);
  Button3 = new vcl::TButton(this);
  Button3->SetCaption("Cancel");
  Button3->SetBounds(8, 120, 97, 25);
  Button1 = new vcl::TButton(this);
  Button1->SetCaption("Download");
  Button1->SetBounds(116, 120, 97, 25);
  Button2 = new vcl::TButton(this);
  Button2->SetCaption("Changes");
  Button2->SetBounds(224, 120, 97, 25);

  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  CheckBox1->OnClick = [this](vcl::TObject* s) { CheckBox1Click(s); };
  Button1->OnClick = [this](vcl::TObject* s) { Button1Click(s); };
  Button2->OnClick = [this](vcl::TObject* s) { Button2Click(s); };
  Button3->OnClick = [this](vcl::TObject* s) { Button3Click(s); };
}

void TForm11::FormCreate(vcl::TObject*) {}

// The form is built once at start-up, so the values are read here, at each showing, and not in the
// constructor.
void TForm11::FormShow(vcl::TObject*) {
  if (Form1) CenterOn(Form1);
  Edit1->SetText(Form1->ProgramVersion);
  Edit2->SetText(Form1->LatestVersion);
  CheckBox1->SetChecked(Form1->lastart->Checked());
}

// Takes effect at once, without a confirming button; `autodownload` can only be changed while
// checking is on.
void TForm11::CheckBox1Click(vcl::TObject*) {
  Form1->lastart->SetChecked(CheckBox1->Checked());
  Form1->autodownload->SetEnabled(CheckBox1->Checked());
}

void TForm11::Button1Click(vcl::TObject*) {
  // The dots are removed from a copy, so Form1's LatestVersion keeps them: "1.2.3" asks for
  // "/zolplayer123.exe".
  open_in_browser(sites::MakerSite() + "/zolplayer" + QString(Form1->LatestVersion).remove('.') +
                  ".exe");
}

void TForm11::Button2Click(vcl::TObject*) {
  open_in_browser(sites::MakerSite() + "/zolplayer/changes.htm");
}

// Does not undo a change of the check box, which Form1 already has.
void TForm11::Button3Click(vcl::TObject*) { Close(); }
