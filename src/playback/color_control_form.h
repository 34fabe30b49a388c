/*
 * Declares the video colour panel, with a slider handler for each setting and GetValues to load
 * the current ones. FormCreate has to run before the controls respond, as it attaches their
 * handlers.
 */
#pragma once

#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"

// Colour controls of the overlay video.
class TColorControlForm : public vcl::TForm {
 public:
  TColorControlForm();
  void FormCreate(vcl::TObject* Sender);
  void FormShow(vcl::TObject* Sender);
  void FormDeactivate(vcl::TObject* Sender);
  void TrackBar1Change(vcl::TObject* Sender);
  void TrackBar2Change(vcl::TObject* Sender);
  void TrackBar3Change(vcl::TObject* Sender);
  void TrackBar4Change(vcl::TObject* Sender);
  void CheckBox1Click(vcl::TObject* Sender);
  void SpeedButton1Click(vcl::TObject* Sender);
  // Copies from the video window to the controls; the change handlers go the other way.
  void GetValues();

  vcl::TLabel *Label1, *Label2, *Label3, *Label4;
  vcl::TTrackBar *TrackBar1, *TrackBar2, *TrackBar3, *TrackBar4;
  vcl::TCheckBox* CheckBox1;
  vcl::TSpeedButton* SpeedButton1;

 protected:
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

extern TColorControlForm* ColorControlForm;
