// Audio Setup from the main window: its menu item and the capture-mode
// volume slider, which drives the dialog's line.
#include "app/main_form.h"
#include "capture/audio_setup_form.h"

void TForm1::AudioOptions1Click(TObject*) {
  if (Form14) Form14->ShowModal();
}

void TForm1::SoundLevel2Change(TObject*) {
  if (Form14) Form14->TrackBar->SetPosition(SoundLevel2->Position());
}

void TForm1::ApplyDefaultVolume() {
  // The dialog's slider writes the line; the capture layout shows it.
  if (Form14 && DefaultVolume > 0) Form14->TrackBar->SetPosition(DefaultVolume);
}

void TForm1::BindAudioSetup() {
  On(AudioOptions1->OnClick, &TForm1::AudioOptions1Click);
  On(SoundLevel2->OnChange, &TForm1::SoundLevel2Change);
}
