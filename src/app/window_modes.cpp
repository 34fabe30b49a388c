// Window modes: compact, small window, stay on top.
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
  int left = CompactMode1->Checked() ? (Width() - 434) / 2 : (Width() - 634) / 2;
  struct Step {
    vcl::TSpeedButton* button;
    int gap;
  };
  const Step row[] = {
      {SpeedButton16, 0},  {SpeedButton10, 24}, {SpeedButton9, 24},  {SpeedButton8, 24},
      {SpeedButton1, 32},  {SpeedButton2, 24},  {SpeedButton3, 24},  {SpeedButton6, 32},
      {SpeedButton11, 24}, {SpeedButton14, 24}, {SpeedButton12, 24}, {SpeedButton7, 24},
      {SpeedButton4, 32},  {SpeedButton13, 24}, {SpeedButton15, 24}, {SpeedButton5, 32}};
  for (const Step& s : row) {
    left += s.gap;
    s.button->SetLeft(left);
  }
  SpeedButton16->SetTop(SpeedButton10->Top());
  if (!CompactMode1->Checked()) {
    SoundLevel->SetLeft(SpeedButton5->Left() + 24);
    SoundLevel2->SetLeft(SoundLevel->Left());
    TrackBar1->SetLeft(SoundLevel->Left());
    Label3->SetLeft(SoundLevel->Left() + 96);
    Label1->SetLeft(SoundLevel->Left() + 85);
    CheckBox1->SetLeft(Label3->Left() + 56);
    CheckBox2->SetLeft(CheckBox1->Left());
  }
  Panel1->Repaint();
}

void TForm1::CompactMode1Click(TObject*) {}
void TForm1::SpeedButton15Click(TObject*) {}
void TForm1::StayOnTop1Click(TObject*) {}
