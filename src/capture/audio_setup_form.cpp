/*
 * Lets the user pick an audio line in three steps, mixer, destination and connection, and shows or
 * changes its volume and mute. A choice in one list refills the next, and the handlers call each
 * other down that chain to ComboBox2Change, which reads the line's state. The slider and check box
 * go the other way, through write_line. MixerUpdating keeps the two directions apart, so showing a
 * state does not write it back. keep_stored_ protects a saved choice that could not be shown here
 * until the user changes something.
 */
#include "capture/audio_setup_form.h"

#include "app/main_form.h"
#include "platform/vcl/dialogs.h"
#include "platform/win/audio_mixer.h"
#include "platform/win/mixer.h"

TForm14* Form14 = nullptr;

namespace {

vcl::TLabel* label(QWidget* parent, const QString& caption, int left, int top, int width) {
  auto* l = new vcl::TLabel(parent);
  l->SetCaption(caption);
  l->SetBounds(left, top, width, 13);
  return l;
}

vcl::TComboBox* combo(QWidget* parent, int top) {
  auto* c = new vcl::TComboBox(parent);
  c->SetBounds(8, top, 145, 21);
  return c;
}

}  // namespace

TForm14::TForm14() {
  setObjectName("Form14");
  SetCaption("Audio Setup");
  SetBorderStyle(vcl::bsSingle);
  SetBorderIcons(0);
  resize(161, 241);

  ComboBox3 = combo(this, 8);
  ComboBox3->setObjectName("ComboBox3");
  ComboBox1 = combo(this, 36);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox2 = combo(this, 64);
  ComboBox2->setObjectName("ComboBox2");

  Label1 = label(this, "Volume:", 8, 96, 145);
  TrackBar = new vcl::TTrackBar(this);
  TrackBar->setObjectName("TrackBar");
  TrackBar->SetMax(win::kMixerMaxVolume);
  TrackBar->setTickPosition(QSlider::NoTicks);
  TrackBar->SetBounds(8, 112, 145, 24);
  // Lies over the slider's place; ComboBox2Change shows either this text or the slider with its
  // label. Label4 and the check box work the same way.
  Label3 = label(this, "Cannot set volume", 8, 116, 145);
  Label3->SetVisible(false);

  Label2 = label(this, "Mute/Select:", 8, 148, 90);
  CheckBox = new vcl::TCheckBox(this);
  CheckBox->setObjectName("CheckBox");
  CheckBox->SetBounds(100, 146, 20, 17);
  Label4 = label(this, "Cannot set mute/select", 8, 148, 145);
  Label4->SetVisible(false);

  Button2 = new vcl::TButton(this);
  Button2->SetCaption("Set As Default");
  Button2->SetBounds(8, 176, 145, 25);
  Button1 = new vcl::TButton(this);
  Button1->SetCaption("Close");
  Button1->SetBounds(8, 208, 145, 25);

  Mixer = new win::TAudioMixer(this);

  auto bind = [this](vcl::TNotifyEvent& event, void (TForm14::*handler)(vcl::TObject*)) {
    event = [this, handler](vcl::TObject* s) { (this->*handler)(s); };
  };
  bind(ComboBox3->OnChange, &TForm14::ComboBox3Change);
  bind(ComboBox1->OnChange, &TForm14::ComboBox1Change);
  bind(ComboBox2->OnChange, &TForm14::ComboBox2Change);
  bind(TrackBar->OnChange, &TForm14::TrackBarChange);
  bind(CheckBox->OnClick, &TForm14::CheckBoxClick);
  bind(Button1->OnClick, &TForm14::Button1Click);
  bind(Button2->OnClick, &TForm14::Button2Click);
  bind(Mixer->OnControlChange, &TForm14::MixerControlChange);
}

void TForm14::FormCreate(vcl::TObject*) {
  CenterOnScreen();
  QStringList mixers;
  for (int i = 0; i < Mixer->MixerCount(); ++i) mixers << "Mixer " + QString::number(i);
  ComboBox3->SetItems(mixers);
  ComboBox3->SetItemIndex(mixers.isEmpty() ? -1 : 0);
  // Passing the form itself as Sender marks the call as no choice of the user's, so the handlers
  // leave keep_stored_ alone.
  ComboBox3Change(this);
  // A stored connection of 0 counts as nothing to restore; the lists stay on the first mixer's
  // first line.
  if (!Form1 || Form1->AudioSetupConnection == 0) return;

  stored_ = {Form1->AudioSetupDestination, Form1->AudioSetupConnection, Form1->AudioSetupMixer,
             Form1->AudioSetupVolume, Form1->AudioSetupMute};
  // The stored line, reached through its own mixer and destination; on a
  // system that lacks it (another sound card), the first line is shown and
  // the stored choice is kept for the next run.
  auto reach = [](vcl::TComboBox* list, int index) {
    if (index < 0 || index >= list->count()) return false;
    list->SetItemIndex(index);
    return true;
  };
  bool found = reach(ComboBox3, stored_.mixer);
  if (found) {
    // The next list must be refilled before the stored index is tried on it, since its entries
    // depend on the choice above. With mixer 1 stored, the destination index is checked against
    // mixer 1's destinations, not mixer 0's.
    ComboBox3Change(this);
    found = reach(ComboBox1, stored_.destination);
  }
  if (found) {
    ComboBox1Change(this);
    found = reach(ComboBox2, stored_.connection);
  }
  if (!found) {
    keep_stored_ = true;
    if (ComboBox3->count() > 0) {
      ComboBox3->SetItemIndex(0);
      ComboBox3Change(this);
    }
    return;
  }
  // Reads the line's present state first; in the other order it would overwrite the stored volume
  // and mute set below.
  ComboBox2Change(this);
  TrackBar->SetPosition(stored_.volume);
  CheckBox->SetChecked(stored_.mute);
}

// Without a mixer these handlers have no line to work on. ComboBox3 keeps its handler, which may
// be the one running now.
void TForm14::detach() {
  ComboBox1->OnChange = nullptr;
  ComboBox2->OnChange = nullptr;
  TrackBar->OnChange = nullptr;
  CheckBox->OnClick = nullptr;
  Mixer->OnControlChange = nullptr;
}

void TForm14::ComboBox3Change(vcl::TObject* Sender) {
  if (Sender != this) keep_stored_ = false;
  const int index = ComboBox3->ItemIndex();
  // The mixer has to be selected before Destinations() is asked for below, or the list would be
  // filled from the previous one.
  if (index >= 0 && index < Mixer->MixerCount()) Mixer->SetMixerId(index);
  ComboBox1->clear();
  if (Mixer->MixerCount() == 0) {
    detach();
    vcl::MessageDlg("No mixer present in the system !", vcl::MsgIcon::Error, {vcl::MsgButton::OK});
  } else {
    ComboBox1->SetItems(Mixer->Destinations());
    ComboBox1->SetItemIndex(ComboBox1->count() > 0 ? 0 : -1);
    ComboBox1Change(this);
  }
  MixerUpdating = false;
}

void TForm14::ComboBox1Change(vcl::TObject* Sender) {
  if (Sender != this) keep_stored_ = false;
  ComboBox2->clear();
  const int destination = ComboBox1->ItemIndex();
  if (destination >= 0) {
    // The destination itself is entry 0, so its connections start at entry 1. That is why the
    // calls to GetVolume and SetVolume pass the index less one: entry 0 goes out as -1, entry 3 as
    // connection 2.
    ComboBox2->addItem(ComboBox1->itemText(destination));
    ComboBox2->addItems(Mixer->Connections(destination));
  }
  ComboBox2->SetItemIndex(ComboBox2->count() > 0 ? 0 : -1);
  ComboBox2Change(this);
}

void TForm14::ComboBox2Change(vcl::TObject* Sender) {
  // Mixer as Sender means the state changed outside the lists, which is no new choice either.
  if (Sender != this && Sender != Mixer) keep_stored_ = false;
  int left = 0, right = 0, mute = 0;
  bool no_volume = true, no_mute = true;
  if (!Mixer->GetVolume(ComboBox1->ItemIndex(), ComboBox2->ItemIndex() - 1, left, right, mute,
                        no_volume, no_mute))
    return;
  // Showing the line's own state writes nothing back.
  MixerUpdating = true;
  Label1->SetVisible(!no_volume);
  TrackBar->SetVisible(!no_volume);
  Label3->SetVisible(no_volume);
  // Only the left channel is shown, while write_line sets both alike: a line at left 40 and right
  // 20 shows 40, and the next write makes both 40.
  if (!no_volume) TrackBar->SetPosition(left);
  Label2->SetVisible(!no_mute);
  CheckBox->SetVisible(!no_mute);
  Label4->SetVisible(no_mute);
  if (!no_mute) CheckBox->SetChecked(mute != 0);
  MixerUpdating = false;
}

void TForm14::MixerControlChange(vcl::TObject*) {
  // Another program (or this one) changed the mixer: show the line as it is.
  if (!MixerUpdating) ComboBox2Change(Mixer);
}

void TForm14::write_line() {
  // A change notice that arrives during SetVolume is ignored by MixerControlChange, so the form
  // does not reread the line in the middle of its own write.
  MixerUpdating = true;
  const int volume = TrackBar->Position();
  Mixer->SetVolume(ComboBox1->ItemIndex(), ComboBox2->ItemIndex() - 1, volume, volume,
                   CheckBox->Checked() ? 1 : 0);
  MixerUpdating = false;
}

void TForm14::TrackBarChange(vcl::TObject*) {
  if (MixerUpdating) return;
  // Moving the slider makes the line now shown the user's choice, so the stored one is given up.
  keep_stored_ = false;
  write_line();
}

void TForm14::CheckBoxClick(vcl::TObject*) {
  if (MixerUpdating) return;
  keep_stored_ = false;
  write_line();
}

void TForm14::Button1Click(vcl::TObject*) { Close(); }

void TForm14::Button2Click(vcl::TObject*) {
  // Only remembers the slider's position in the main form; the mixer is not touched.
  if (Form1) Form1->DefaultVolume = TrackBar->Position();
}

int TForm14::TrackBarPosition() const { return TrackBar->Position(); }

TForm14::Choice TForm14::SavedChoice() const {
  // If the saved line was on mixer 1 and only mixer 0 is present, this still returns mixer 1, so
  // the fallback line on screen does not replace the saved choice.
  if (keep_stored_) return stored_;
  return {ComboBox1->ItemIndex(), ComboBox2->ItemIndex(), ComboBox3->ItemIndex(),
          TrackBar->Position(), CheckBox->Checked()};
}
