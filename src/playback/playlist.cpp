// The playlist: its pop-up menu, double-click, next and previous, and the
// end of a stream.
#include "app/main_form.h"
#include "platform/dshow/filter.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/trackbar.h"
#include "platform/vcl/dialogs.h"

using namespace vcl;

namespace {

// Next, previous and the end of a stream step from the selected line; when
// there is no line there (no selection, or a click moved it to an end), from
// the line that plays. -1 when the target line carries no entry.
int step_target(const TForm1& form, int step) {
  const int count = form.ListBox1->Count();
  const int selected = form.ListBox1->ItemIndex();
  int target = selected + step;
  if (selected < 0 || selected >= count || target < 0 || target >= count)
    target = form.CurrentIndex + step;
  return form.PlaylistEntry(target) ? target : -1;
}

}  // namespace

void TForm1::BindPlaylist() {
  // The graph's events come from the bus: errors in them go to the error box.
  FilterGraph1->OnGraphComplete = [this] { SafeCall([this] { FilterGraph1GraphComplete(); }); };
  On(PopupMenu2->OnPopup, &TForm1::PopupMenu2Popup);
  On(Add1->OnClick, &TForm1::Add1Click);
  On(Clear1->OnClick, &TForm1::Clear1Click);
  On(ListBox1->OnDblClick, &TForm1::ListBox1DblClick);
  On(CheckBox1->OnClick, &TForm1::CheckBox1Click);
  On(Repeat1->OnClick, &TForm1::Repeat1Click);
  On(SpeedButton6->OnClick, &TForm1::SpeedButton6Click);
  On(SpeedButton7->OnClick, &TForm1::SpeedButton7Click);
}

TPlayListItem* TForm1::PlaylistEntry(int line) const {
  if (line < 0 || line >= ListBox1->Count()) return nullptr;
  return dynamic_cast<TPlayListItem*>(ListBox1->Items().Objects(line));
}

void TForm1::PlayPlaylistLine(int line) {
  TPlayListItem* entry = PlaylistEntry(line);
  if (!entry) return;
  ListBox1->SetItemIndex(line);
  // A copy: the list may drop or rebuild its lines while this one plays.
  CurrentItem = std::make_shared<TPlayListItem>(*entry);
  CurrentIndex = line;
  UpdateTrackButtons();
  PlayFile(CurrentItem->FullPath());
}

void TForm1::UpdateTrackButtons() {
  SpeedButton6->SetEnabled(CurrentIndex > 0);
  SpeedButton7->SetEnabled(CurrentIndex < ListBox1->Count() - 1);
}

void TForm1::PlayAppendedFile(const QString& full_path) {
  auto entry = TPlayListItem::FromPath(full_path);
  const int line = ListBox1->Items().AddObject(entry->name, entry);
  ListBox1->SetItemIndex(line);
  CurrentItem = std::make_shared<TPlayListItem>(*entry);
  CurrentIndex = line;
  UpdateTrackButtons();
  PlayFile(full_path);
}

void TForm1::PopupMenu2Popup(TObject*) { Clear1->SetEnabled(ListBox1->Count() > 0); }

void TForm1::Add1Click(TObject* Sender) {
  if (ListBox1->Count() == 0) {
    Open1Click(Sender);
    return;
  }
  if (OpenDialog1->Execute()) {
    const QStringList& files = OpenDialog1->Files;
    for (int i = files.size() - 1; i >= 0; --i) {
      auto entry = TPlayListItem::FromPath(files[i]);
      ListBox1->Items().AddObject(entry->name, entry);
    }
  }
  if (CurrentIndex > 0) SpeedButton6->SetEnabled(true);
  if (CurrentIndex < ListBox1->Count() - 1) SpeedButton7->SetEnabled(true);
}

void TForm1::Clear1Click(TObject*) {
  if (vcl::MessageBox("Are you sure you want to clear the playlist?", QString(),
                      MB_YESNO | MB_ICONINFORMATION) != IDYES)
    return;
  FilterGraph1->Stop();
  FilterGraph1->ClearGraph();
  FilterGraph1->SetActive(false);
  ListBox1->Clear();
}

void TForm1::ListBox1DblClick(TObject*) {
  const int line = ListBox1->ItemIndex();
  const bool capture = FilterGraph1->Mode() == dshow::gmCapture;
  if (capture && line >= 0 && line == CurrentIndex && CurrentItem) {
    if (SilentChannelChange1->Checked()) {
      SetLineInMute(true);
      Delay(100);
    }
    FilterGraph1->SetMode(dshow::gmNormal);
    const QString full_path = CurrentItem->FullPath();
    Canale(false);
    if (FileInterrupted) {
      Repaint();
      FilterGraph1->ClearGraph();
      FilterGraph1->SetMode(dshow::gmNormal);
      PlayFile(full_path);
      FilterGraph1->Pause();
      Delay(250);
      FilterGraph1->SetCurrentPosition(SavedFilePosition);
      FilterGraph1->Play();
      FileInterrupted = false;
      ReleasedFile.clear();
      return;
    }
  }
  // A line without an entry (or no line) has nothing to play.
  if (!PlaylistEntry(line)) return;
  if (FilterGraph1->Mode() == dshow::gmCapture) {
    if (SilentChannelChange1->Checked()) {
      SetLineInMute(true);
      Delay(100);
    }
    Canale(false);
  }
  PlayPlaylistLine(line);
  UpdateTrackButtons();
}

void TForm1::SpeedButton7Click(TObject*) {
  if (FilterGraph1->Mode() == dshow::gmDVD) {
    StepDvdChapter(1);
    return;
  }
  if (CurrentIndex < ListBox1->Count() - 1) PlayPlaylistLine(step_target(*this, 1));
  UpdateTrackButtons();
}

void TForm1::SpeedButton6Click(TObject*) {
  if (FilterGraph1->Mode() == dshow::gmDVD) {
    StepDvdChapter(-1);
    return;
  }
  if (CurrentIndex > 0) PlayPlaylistLine(step_target(*this, -1));
  UpdateTrackButtons();
}

void TForm1::FilterGraph1GraphComplete() {
  vobsubfilter->SetFilterGraph(nullptr);
  const int next = CurrentIndex < ListBox1->Count() - 1 ? step_target(*this, 1) : -1;
  if (next >= 0) {
    PlayPlaylistLine(next);
  } else {
    if (AutoShutdown1->Checked()) AutoShutdownPrompt();
    FilterGraph1->Stop();
    DSTrackBar1->SetPosition(0);
    FilterGraph1->SetCurrentPosition(0);
    FilterGraph1->Play();
    // "Repeat" plays the entry that ended again; otherwise it waits at its start.
    if (!Repeat1->Checked()) FilterGraph1->Pause();
  }
  UpdateTrackButtons();
}

void TForm1::CheckBox1Click(TObject*) { Repeat1->SetChecked(CheckBox1->Checked()); }

void TForm1::Repeat1Click(TObject*) { CheckBox1->SetChecked(Repeat1->Checked()); }
