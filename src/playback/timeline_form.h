/*
 * Puts the main window's seek bar and transport commands in a small bar whose position is kept on
 * Form1: FormShow reads it, and losing the focus or pressing Hide stores it; FormCreate needs
 * Form1 to exist.
 */
#pragma once

#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"

namespace dshow {
class TDSTrackBar;
}

// Timeline bar: a floating seek bar with the transport buttons.
class TForm18 : public vcl::TForm {
 public:
  TForm18();
  void FormCreate(vcl::TObject* Sender);
  void FormShow(vcl::TObject* Sender);
  void FormDeactivate(vcl::TObject* Sender);
  void SpeedButton9Click(vcl::TObject* Sender);

  dshow::TDSTrackBar* DSTrackBar1;
  vcl::TSpeedButton *SpeedButton1, *SpeedButton2, *SpeedButton3, *SpeedButton4, *SpeedButton5,
      *SpeedButton6, *SpeedButton7, *SpeedButton8, *SpeedButton9;

 protected:
  void changeEvent(QEvent* event) override;
};

extern TForm18* Form18;
