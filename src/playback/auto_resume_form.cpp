/*
 * Builds the resume question and turns the way it ends into flags for the code that waits on it.
 * OK sets ResumeAnswered on Form1, a close sets Dismissed, and both then fire OnDone.
 */
#include "playback/auto_resume_form.h"

#include <QGroupBox>
#include <QRadioButton>

#include "app/main_form.h"

using namespace vcl;

TForm10* Form10 = nullptr;

TForm10::TForm10() {
  setObjectName("Form10");
  SetCaption("ZOL Player Auto Resume Playback");
  // A fixed dialog without title-bar buttons, kept above the main window;
  // wide enough for its caption.
  SetFormStyle(vcl::fsStayOnTop);
  SetBorderStyle(vcl::bsDialog);
  SetBorderIcons(0);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFixedSize(380, 150);

  GroupBox1 = new QGroupBox("What do you want to do?", this);
  GroupBox1->setGeometry(8, 8, 364, 70);
  RadioButton1 = new QRadioButton("Resume playback from last position", GroupBox1);
  RadioButton1->setGeometry(10, 20, 264, 20);
  RadioButton1->setChecked(true);
  RadioButton2 = new QRadioButton("Start playback from the beginning", GroupBox1);
  RadioButton2->setGeometry(10, 44, 264, 20);
  CheckBox1 = new TCheckBox(this);
  CheckBox1->SetCaption("Offer to resume playback in the future");
  CheckBox1->SetBounds(16, 86, 270, 20);
  Button1 = new TButton(this);
  Button1->SetCaption("OK");
  Button1->SetBounds(152, 114, 75, 25);

  OnShow = [this](TObject* s) { FormShow(s); };
  OnCloseQuery = [this](TObject* s, bool& can_close) { FormCloseQuery(s, can_close); };
  Button1->OnClick = [this](TObject* s) { Button1Click(s); };
}

void TForm10::FormCreate(TObject*) {
  if (Form1) CheckBox1->SetChecked(Form1->AutoResume1->Checked());
}

void TForm10::FormShow(TObject*) {
  // Cleared on each show, so an earlier close does not count as the outcome of this question.
  Dismissed = false;
  if (Form1) {
    CheckBox1->SetChecked(Form1->AutoResume1->Checked());
    CenterOn(Form1);
  }
}

void TForm10::Button1Click(TObject*) {
  Hide();
  if (Form1) {
    // Set before OnDone fires, because the waiting code reads it once its loop has ended. That
    // code also resets it.
    Form1->ResumeAnswered = true;
    Form1->AutoResume1->SetChecked(CheckBox1->Checked());
  }
  Fire(OnDone, this);
}

void TForm10::FormCloseQuery(TObject*, bool& CanClose) {
  CanClose = true;
  // A close request that arrives while the dialog is hidden, as after OK, is no dismissal and must
  // not fire OnDone again.
  if (!isVisible()) return;
  Dismissed = true;
  Fire(OnDone, this);
}
