/*
 * Builds the address dialog and the small box shown while an address connects, and reports the
 * outcome of both through plain flags that the waiting code polls. The caller clears UrlAccepted
 * and UrlClosed before showing the dialog, waits for UrlClosed, then reads the address from Edit1.
 * If the check box is on and the client lies beside the program, OK first passes the address's
 * host to it through the registry and starts it.
 */
#include "playback/open_url_form.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QUrl>

#include "app/main_form.h"
#include "platform/registry/tregistry.h"
#include "platform/vcl/sysutils.h"
#include "platform/win/exe_dir.h"
#include "platform/win/process.h"

using namespace vcl;

TForm4* Form4 = nullptr;

namespace {

constexpr const char* kChatClient = "parlora.exe";
constexpr const char* kChatKey = "Software\\Brindlewave\\Parlora";

}  // namespace

QString ChatHostOf(const QString& address) {
  const QUrl url(address.trimmed(), QUrl::StrictMode);
  if (!url.isValid()) return {};
  return url.host();
}

TForm4::TForm4() {
  setObjectName("Form4");
  SetCaption("ZOL Player Open From URL");
  SetBorderStyle(vcl::bsDialog);
  SetBorderIcons(0);
  SetFormStyle(vcl::fsStayOnTop);
  resize(330, 150);

  GroupBox1 = new TGroupBox(this);
  GroupBox1->SetCaption("Example");
  GroupBox1->SetBounds(8, 4, 314, 42);
  Label1 = new TLabel(GroupBox1);
  Label1->SetCaption("mms://192.168.0.2:2032");
  Label1->SetBounds(10, 18, 290, 18);
  Edit1 = new TEdit(this);
  Edit1->SetText("mms://127.0.0.1:2032");
  Edit1->SetBounds(8, 54, 314, 21);
  CheckBox1 = new TCheckBox(this);
  CheckBox1->SetCaption("Launch Parlora client as well (must be placed in the same folder)");
  CheckBox1->SetBounds(8, 82, 314, 20);
  Button1 = new TButton(this);
  Button1->SetCaption("OK");
  Button1->SetBounds(88, 114, 75, 25);
  Button1->setDefault(true);
  Button2 = new TButton(this);
  Button2->SetCaption("Cancel");
  Button2->SetBounds(168, 114, 75, 25);

  // The address saved at the last exit is the edit's text from the start, so
  // that a run which never shows the dialog saves it again.
  if (Form1 && !Form1->LastUrl.isEmpty()) Edit1->SetText(Form1->LastUrl);

  OnShow = [this](TObject* s) { FormShow(s); };
  Button1->OnClick = [this](TObject* s) { Button1Click(s); };
  Button2->OnClick = [this](TObject* s) { Button2Click(s); };
}

void TForm4::FormCreate(TObject*) {}

// Runs at each showing: a saved LastUrl replaces whatever the edit still held, while an empty one
// leaves that text alone.
void TForm4::FormShow(TObject*) {
  if (Form1) {
    CenterOn(Form1);
    if (!Form1->LastUrl.isEmpty()) Edit1->SetText(Form1->LastUrl);
  }
}

void TForm4::Button1Click(TObject*) {
  // A missing client skips both the registry and the start; the address is accepted all the same.
  const QString client = win::ExeDir() + kChatClient;
  if (CheckBox1->Checked() && QFileInfo::exists(client)) {
    // The host of a parsed address; an address without one writes nothing.
    const QString host = ChatHostOf(Edit1->Text());
    if (!host.isEmpty()) {
      registry::TRegistry reg;
      reg.RootKey = registry::HKEY_CURRENT_USER;
      if (reg.OpenKey(kChatKey, true)) {
        reg.WriteString("VALUE2", host);
        reg.WriteBool("VALUE4", true);
      }
      reg.CloseKey();
    }
    // Started whatever the registry did; a failing start is not reported.
    win::StartProcessAndWait('"' + client + '"', win::SW_SHOWNORMAL, 0);
  }
  UrlAccepted = true;
  UrlClosed = true;
  Close();
}

void TForm4::Button2Click(TObject*) {
  UrlAccepted = false;
  UrlClosed = true;
  Close();
}

void TForm4::closeEvent(QCloseEvent* e) {
  // The buttons set UrlClosed before they call Close, so an accepted answer survives this line. A
  // close from elsewhere arrives with it still false and counts as a refusal.
  if (!UrlClosed) UrlAccepted = false;
  UrlClosed = true;
  TForm::closeEvent(e);
}

TConnectingBox::TConnectingBox() {
  setObjectName("ConnectingBox");
  SetCaption("ZOL Player");
  SetBorderStyle(vcl::bsDialog);
  SetBorderIcons(vcl::biSystemMenu);
  SetFormStyle(vcl::fsStayOnTop);
  resize(320, 80);
  Label1 = new TLabel(this);
  Label1->SetBounds(8, 8, 304, 30);
  Label1->setWordWrap(true);
  Button1 = new TButton(this);
  Button1->SetCaption("Cancel");
  Button1->SetBounds(122, 46, 75, 25);
  // Only marks and hides the box: connect_to owns it and destroys it after its wait has seen the
  // flag.
  Button1->OnClick = [this](TObject*) {
    Cancelled = true;
    Hide();
  };
}

void TConnectingBox::SetAddress(const QString& address) {
  Label1->SetCaption("Connecting to " + address + " ...");
}

void TConnectingBox::closeEvent(QCloseEvent* e) {
  // Without the flag, closing the box would leave the connection running unseen until it answered
  // or timed out.
  Cancelled = true;
  TForm::closeEvent(e);
}
