#pragma once

#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

namespace win {
class TAudioMixer;
}

// Audio Setup: the mixer line that carries TV and FM sound, its volume and
// its mute.
class TForm14 : public vcl::TForm {
 public:
  TForm14();

  vcl::TComboBox *ComboBox3, *ComboBox1, *ComboBox2;
  vcl::TLabel *Label1, *Label2, *Label3, *Label4;
  vcl::TTrackBar* TrackBar;
  vcl::TCheckBox* CheckBox;
  vcl::TButton *Button1, *Button2;
  win::TAudioMixer* Mixer;

  void FormCreate(vcl::TObject* Sender);
  void ComboBox3Change(vcl::TObject* Sender);
  void ComboBox1Change(vcl::TObject* Sender);
  void ComboBox2Change(vcl::TObject* Sender);
  void MixerControlChange(vcl::TObject* Sender);
  void TrackBarChange(vcl::TObject* Sender);
  void CheckBoxClick(vcl::TObject* Sender);
  void Button1Click(vcl::TObject* Sender);
  void Button2Click(vcl::TObject* Sender);

  // Position of the line-volume track bar, 0..65535.
  int TrackBarPosition() const;

  // What the settings store saves: the chosen line, volume and mute; while a
  // stored line that this system lacks is kept, that stored choice.
  struct Choice {
    int destination = 0, connection = 0, mixer = 0, volume = 0;
    bool mute = false;
  };
  Choice SavedChoice() const;

 private:
  void write_line();
  void detach();
  bool MixerUpdating = false;
  // Set when the stored line was not found at start, until the user
  // chooses a line, a volume or the mute again.
  bool keep_stored_ = false;
  Choice stored_;
};

extern TForm14* Form14;
