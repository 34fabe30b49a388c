/*
 * Builds the About box in code: the constructor places a panel of labels, a logo and buttons and
 * binds the clicks. Version and release date are not known at that point, so their labels start
 * empty and FormCreate, which needs Form1 to exist with both texts set, fills them and centres the
 * box. The page buttons go through open_page to the maker's site, and OK closes the box.
 */
#include "app/about_box.h"

#include <QFont>
#include <QImage>

#include "app/main_form.h"
#include "app/sites.h"
#include "platform/vcl/jpeg.h"
#include "platform/win/process.h"

// Null until the box is made; the Help menu's handler tests it before showing.
TAboutBox* AboutBox = nullptr;

namespace {

// The label is sized to the text it gets here, so a later change of caption or font needs another
// adjustSize().
vcl::TLabel* label(QWidget* parent, const QString& text, int left, int top) {
  auto* l = new vcl::TLabel(parent);
  l->SetCaption(text);
  l->move(left, top);
  l->adjustSize();
  return l;
}

vcl::TButton* button(QWidget* parent, const QString& caption, int left, int top, int width) {
  auto* b = new vcl::TButton(parent);
  b->SetCaption(caption);
  b->SetBounds(left, top, width, 25);
  return b;
}

// Nothing is put between site and path, so the path has to begin with a slash.
void open_page(const QString& path) { win::OpenDocument(sites::MakerSite() + path); }

}  // namespace

TAboutBox::TAboutBox() {
  setObjectName("AboutBox");
  SetCaption("About");
  SetBorderStyle(vcl::bsDialog);
  SetBorderIcons(vcl::biSystemMenu);
  // Above the other windows, without taking the focus from them.
  SetFormStyle(vcl::fsStayOnTop);
  setFixedSize(330, 334);  // the client area

  Panel1 = new vcl::TPanel(this);
  Panel1->SetBounds(8, 8, 314, 250);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  ProgramIcon = new vcl::TImage(Panel1);
  ProgramIcon->SetBounds(8, 8, 80, 80);
  ProgramIcon->SetStretch(true);
  ProgramIcon->SetPicture(vcl::LoadJpegResource(":/logo.jpg"));
  ProductName = label(Panel1, "ZOL Player", 100, 12);
  QFont big = ProductName->font();
  big.setPixelSize(24);
  ProductName->setFont(big);
  // label() measured the text in the default font; without this the 24-pixel name would be cut
  // off.
  ProductName->adjustSize();
  Version = label(Panel1, "", 100, 48);
  Label1 = label(Panel1, "", 100, 66);
  Copyright = label(Panel1, "Brindlewave Development, 2004", 8, 100);
  Comments = label(Panel1, "Written by the Brindlewave team", 8, 118);
  Label2 = label(Panel1, "support@brindlewave.example", 8, 136);
  Label3 = label(Panel1, "If you have any questions, suggestions, thoughts", 8, 162);
  Label4 = label(Panel1, "please use the BrindlewaveDev forum. Your ", 8, 178);
  Label5 = label(Panel1, "feedback is always welcomed and appreciated.", 8, 194);
  Button5 = button(Panel1, "Forum", 8, 218, 90);
  Button7 = button(Panel1, "Brindlewave", 104, 218, 90);
  // The last two buttons sit on the box itself, below the panel, which ends at 8 + 250 = 258. OK
  // is centred: (330 - 75) / 2 gives 127.
  Button1 = button(this, "ZOL Player", 16, 266, 80);
  OKButton = button(this, "OK", 127, 266, 75);

  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  OKButton->OnClick = [this](vcl::TObject* s) { OKButtonClick(s); };
  Button1->OnClick = [this](vcl::TObject* s) { Button1Click(s); };
  Button5->OnClick = [this](vcl::TObject* s) { Button5Click(s); };
  Button7->OnClick = [this](vcl::TObject* s) { Button7Click(s); };
}

void TAboutBox::FormCreate(vcl::TObject*) {
  CenterOn(Form1);
  Version->SetCaption("version " + Form1->ProgramVersion);
  Version->adjustSize();
  Label1->SetCaption("released on " + Form1->ReleaseDate);
  Label1->adjustSize();
}

void TAboutBox::FormShow(vcl::TObject*) { setAttribute(Qt::WA_ShowWithoutActivating, true); }

void TAboutBox::Button1Click(vcl::TObject*) { open_page("/zolplayer/index.htm"); }
void TAboutBox::Button5Click(vcl::TObject*) { open_page("/forum/index.php"); }
void TAboutBox::Button7Click(vcl::TObject*) { open_page("/"); }
void TAboutBox::OKButtonClick(vcl::TObject*) { Close(); }
