// Window modes: compact, small window, stay on top.
#include <algorithm>

#include "app/main_form.h"

void TForm1::BindWindowModes() {
  On(OnResize, &TForm1::FormResize);
  On(SpeedButton15->OnClick, &TForm1::SpeedButton15Click);
  On(CompactMode1->OnClick, &TForm1::CompactMode1Click);
  On(StayOnTop1->OnClick, &TForm1::StayOnTop1Click);
}

void TForm1::FormResize(TObject*) {
  StatusBar1->Panels(0).SetWidth(Width() - 150);
  // The button row is centred again; each control sits relative to the one before.
  struct Step {
    vcl::TSpeedButton* button;
    int gap;
  };
  const Step row[] = {
      {SpeedButton16, 0},  {SpeedButton10, 24}, {SpeedButton9, 24},  {SpeedButton8, 24},
      {SpeedButton1, 32},  {SpeedButton2, 24},  {SpeedButton3, 24},  {SpeedButton6, 32},
      {SpeedButton11, 24}, {SpeedButton14, 24}, {SpeedButton12, 24}, {SpeedButton7, 24},
      {SpeedButton4, 32},  {SpeedButton13, 24}, {SpeedButton15, 24}, {SpeedButton5, 32}};
  int buttons = 0;
  for (const Step& s : row) buttons += s.gap;
  buttons += SpeedButton5->Width();
  // Beside the sliders' ends: the labels, a gap clear of the knob; then the check
  // boxes. The sliders give up a few pixels so the row fits the designed width.
  constexpr int kGap = 3, kSlider = 90;
  const int sliders = buttons - SpeedButton5->Width() + 24;
  const int labels = std::max(Label1->sizeHint().width(), Label3->sizeHint().width());
  const int boxes = std::max(CheckBox1->sizeHint().width(), CheckBox2->sizeHint().width());
  const int whole = sliders + kSlider + kGap + labels + kGap + boxes;
  const bool compact = CompactMode1->Checked();
  const int needed = compact ? buttons : whole;
  setMinimumWidth(needed);  // the row is never cut off
  int left = std::max(0, (ClientWidth() - needed) / 2);
  for (const Step& s : row) {
    left += s.gap;
    s.button->SetLeft(left);
  }
  SpeedButton16->SetTop(SpeedButton10->Top());
  if (!compact) {
    for (QWidget* slider : std::initializer_list<QWidget*>{SoundLevel, SoundLevel2, TrackBar1})
      slider->setGeometry(SpeedButton5->Left() + 24, slider->y(), kSlider, slider->height());
    const int column = SoundLevel->Left() + kSlider + kGap;
    Label3->SetBounds(column, Label3->Top(), labels, Label3->Height());
    Label1->SetBounds(column, Label1->Top(), labels, Label1->Height());
    CheckBox1->SetBounds(column + labels + kGap, CheckBox1->Top(), boxes, CheckBox1->Height());
    CheckBox2->SetBounds(CheckBox1->Left(), CheckBox2->Top(), boxes, CheckBox2->Height());
  }
  Panel1->Repaint();
}

void TForm1::CompactMode1Click(TObject*) {}
void TForm1::SpeedButton15Click(TObject*) {}
void TForm1::StayOnTop1Click(TObject*) {}
