#include "playback/timeline_form.h"

#include <QEvent>

#include "app/main_form.h"
#include "platform/dshow/trackbar.h"
#include "platform/win/monitors.h"
#include "platform/win/window_state.h"

TForm18* Form18 = nullptr;

TForm18::TForm18() {
  setObjectName("Form18");
  SetCaption("");
  SetBorderStyle(vcl::bsDialog);
  SetHasTitle(false);  // a dialog frame without its caption bar
  SetFormStyle(vcl::fsStayOnTop);
  resize(394, 61);
  DSTrackBar1 = new dshow::TDSTrackBar(this);
  DSTrackBar1->setObjectName("DSTrackBar1");
  DSTrackBar1->setGeometry(0, 0, 394, 33);
  vcl::TSpeedButton** buttons[] = {&SpeedButton1, &SpeedButton2, &SpeedButton3,
                                   &SpeedButton4, &SpeedButton5, &SpeedButton6,
                                   &SpeedButton7, &SpeedButton8, &SpeedButton9};
  int left = 8;
  int i = 1;
  for (vcl::TSpeedButton** b : buttons) {
    *b = new vcl::TSpeedButton(this);
    (*b)->setObjectName(QString("SpeedButton%1").arg(i++));
    (*b)->SetBounds(left, 35, 23, 22);
    left += 26;
  }
  SpeedButton9->SetBounds(394 - 31, 35, 23, 22);
  SpeedButton9->SetCaption("H");
  QFont bold = SpeedButton9->font();
  bold.setBold(true);
  SpeedButton9->setFont(bold);
  SpeedButton9->SetHint("Hide");
  // Dragged by any free spot; the bar keeps the focus while it moves.
  win::MoveOnDrag(this, this);
}

void TForm18::FormCreate(vcl::TObject*) {
  // The glyphs as the main window's buttons have them now.
  const struct {
    // Numbers on the two forms do not always agree: SpeedButton4 here stands for SpeedButton6
    // there.
    vcl::TSpeedButton* button;
    vcl::TSpeedButton* from;
    void (TForm1::*handler)(TObject*);
  } rows[] = {
      {SpeedButton1, Form1->SpeedButton1, &TForm1::SpeedButton1Click},
      {SpeedButton2, Form1->SpeedButton2, &TForm1::SpeedButton2Click},
      {SpeedButton3, Form1->SpeedButton3, &TForm1::SpeedButton3Click},
      {SpeedButton4, Form1->SpeedButton6, &TForm1::SpeedButton6Click},
      {SpeedButton5, Form1->SpeedButton11, &TForm1::SpeedButton11Click},
      {SpeedButton6, Form1->SpeedButton14, &TForm1::SpeedButton14Click},
      {SpeedButton7, Form1->SpeedButton12, &TForm1::SpeedButton12Click},
      {SpeedButton8, Form1->SpeedButton7, &TForm1::SpeedButton7Click},
  };
  for (const auto& r : rows) {
    r.button->SetGlyph(r.from->Glyph());
    // Copied out of the row and captured by value, because rows is gone by the time a button is
    // clicked.
    auto handler = r.handler;
    r.button->OnClick = [handler](TObject* s) { (Form1->*handler)(s); };
  }
  SpeedButton9->OnClick = [this](TObject* s) { SpeedButton9Click(s); };
  OnShow = [this](TObject* s) { FormShow(s); };
  DSTrackBar1->SetFilterGraph(Form1->FilterGraph1);
}

void TForm18::FormShow(TObject*) {
  // A stored place off every screen (a monitor since removed) is pulled
  // onto the nearest one.
  const QRect place =
      win::PullOntoScreen(QRect(Form1->TimelineLeft, Form1->TimelineTop, Width(), Height()));
  // Top and left in one step: no half-moved rectangle for the frame to keep.
  SetBounds(place.left(), place.top(), Width(), Height());
}

// Also the hide button's path, so both ways of closing the bar store its place.
void TForm18::FormDeactivate(TObject*) {
  Form1->TimelineTop = Top();
  Form1->TimelineLeft = Left();
  Hide();
}

void TForm18::SpeedButton9Click(TObject* Sender) { FormDeactivate(Sender); }

void TForm18::changeEvent(QEvent* event) {
  // The isVisible test keeps an activation change on a hidden bar from storing its place again.
  if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
    FormDeactivate(this);
  vcl::TForm::changeEvent(event);
}
