/*
 * Shows the titles a search found and lets the user pick one. The form decides nothing itself:
 * title_lookup.cpp fills the two lists, and OK or a double-click passes control to
 * TitleLookupChoose, which reads the selection back from here. Cancel only closes the form.
 */
#include "playback/title_selection_form.h"

#include "app/main_form.h"
#include "app/sites.h"
#include "playback/title_lookup.h"

TForm20* Form20 = nullptr;

TForm20::TForm20() {
  setObjectName("Form20");
  SetCaption("ZOL Player " + sites::MovieSiteName() + " Name Selection");
  SetBorderStyle(vcl::bsSizeable);
  resize(433, 321);

  GroupBox1 = new vcl::TGroupBox(this);
  GroupBox1->SetCaption("Select The Correct Name:");
  ListBox1 = new vcl::TListBox(GroupBox1);
  ListBox1->setObjectName("ListBox1");
  ListBox2 = new vcl::TListBox(this);
  ListBox2->SetVisible(false);
  Button1 = new vcl::TButton(this);
  Button1->SetCaption("OK");
  Button2 = new vcl::TButton(this);
  Button2->SetCaption("Cancel");

  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  Button1->OnClick = [this](vcl::TObject* s) { Button1Click(s); };
  Button2->OnClick = [this](vcl::TObject* s) { Button2Click(s); };
  ListBox1->OnClick = [this](vcl::TObject* s) { ListBox1Click(s); };
  ListBox1->OnDblClick = [this](vcl::TObject* s) { ListBox1DblClick(s); };
}

void TForm20::FormCreate(vcl::TObject*) {}

void TForm20::FormShow(vcl::TObject*) {
  if (Form1) CenterOn(Form1);
}

// Keeps 8 pixel margins at any size. At the initial width of 433, OK spans 257 to 337 and Cancel
// 345 to 425. The list's bounds are relative to GroupBox1, its parent.
void TForm20::resizeEvent(QResizeEvent* e) {
  vcl::TForm::resizeEvent(e);
  const int w = width(), h = height();
  GroupBox1->SetBounds(8, 8, w - 16, h - 56);
  ListBox1->SetBounds(8, 20, w - 32, h - 84);
  Button1->SetBounds(w - 176, h - 40, 80, 25);
  Button2->SetBounds(w - 88, h - 40, 80, 25);
}

void TForm20::Button1Click(vcl::TObject*) { TitleLookupChoose(); }

void TForm20::Button2Click(vcl::TObject*) { Close(); }

void TForm20::ListBox1Click(vcl::TObject*) { ListBox2->SetItemIndex(ListBox1->ItemIndex()); }

void TForm20::ListBox1DblClick(vcl::TObject*) { Button1->Click(); }
