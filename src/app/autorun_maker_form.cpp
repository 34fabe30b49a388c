/*
 * Builds the autorun.inf dialog in code: a read-only memo, a three-part note, five option boxes
 * and one button. FormCreate centres it over Form1, and FormShow loads the instructions from Form1
 * as the dialog appears. The button hands the work to Form1's makeautorun2() and then hides the
 * dialog, so the object and its check boxes live on for the next showing.
 */
#include "app/autorun_maker_form.h"

#include <QFont>

#include "app/main_form.h"
#include "app/sites.h"

TForm7* Form7 = nullptr;

namespace {

// The boxes share left edge and width; only the top differs from one to the next.
vcl::TCheckBox* check_box(QWidget* parent, const QString& caption, int top) {
  auto* box = new vcl::TCheckBox(parent);
  box->SetCaption(caption);
  box->SetBounds(8, top, 427, 17);
  return box;
}

// The three lines of the note wrap where the desktop's font is wider than
// the one the dialog was drawn with.
vcl::TLabel* label(QWidget* parent, const QString& caption, int top) {
  // The bounds are fixed rather than fitted to the text: 28 pixels leave room for a second line of
  // the 11-pixel font, and the top alignment keeps a single line from dropping to the middle.
  auto* l = new vcl::TLabel(parent);
  l->SetCaption(caption);
  l->setWordWrap(true);
  l->SetBounds(8, top, 427, 28);
  l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return l;
}

}  // namespace

TForm7::TForm7() {
  setObjectName("Form7");
  SetCaption("ZOL Player Autorun.inf Maker");
  SetBorderStyle(vcl::bsDialog);
  SetBorderIcons(vcl::biSystemMenu);
  // Above the other windows, without taking the focus from them.
  SetFormStyle(vcl::fsStayOnTop);
  setFixedSize(443, 324);  // the client area
  QFont small = font();
  // A size in pixels keeps the text in proportion to the pixel bounds below, whatever the screen's
  // DPI.
  small.setPixelSize(11);
  setFont(small);

  Memo1 = new vcl::TMemo(this);
  Memo1->SetBounds(8, 8, 427, 70);
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Label1 = label(this,
                 "If you want to auto install one of the following directshow filters put "
                 "zolcomp.exe in the root",
                 82);
  Label2 = label(this,
                 "folder of the CD and check any checkboxes that suit your needs. To use this "
                 "feature you",
                 110);
  Label3 = label(this,
                 QString("need ZOL Player Components Installer (zolcomp.exe) available at ") +
                     sites::MakerSite(),
                 136);
  CheckBox1 =
      check_box(this, "Direct Vob Sub (required in order to view subtitles in ZOL Player)", 160);
  CheckBox2 = check_box(
      this, "AC3 Filter (required in order to decode AC3 Dolby Digital soundtracks)", 188);
  CheckBox3 =
      check_box(this, "Real Media Splitter (required in order to decode Real Media content)", 204);
  CheckBox4 = check_box(this, "Matroska Splitter (required in order to play .MKV files)", 224);
  CheckBox5 = check_box(this, "Start playing in full screen", 246);
  Button1 = new vcl::TButton(this);
  Button1->SetCaption("Create autorun.inf");
  Button1->SetBounds(152, 270, 139, 25);

  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  Button1->OnClick = [this](vcl::TObject* s) { Button1Click(s); };
}

// Form1 has to exist by now, as the dialog is placed over it.
void TForm7::FormCreate(vcl::TObject*) { CenterOn(Form1); }

void TForm7::FormShow(vcl::TObject*) {
  // Assign replaces the memo's lines, so showing the dialog again does not pile up copies of the
  // text.
  Memo1->Lines().Assign({Form1->AutorunInstructions});
  setAttribute(Qt::WA_ShowWithoutActivating, true);
}

void TForm7::Button1Click(vcl::TObject*) {
  Form1->makeautorun2();
  Hide();
}
