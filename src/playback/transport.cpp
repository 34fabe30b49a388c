// Transport controls: play, pause, stop, rates, volume, zoom, the time
// display and releasing the graph.
#include <QFileInfo>

#include "app/main_form.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/trackbar.h"
#include "platform/dshow/videowindow.h"

using namespace vcl;

namespace {

// Turns button, menu and slider events into calls on the filter graph. The click handlers branch
// on the graph's mode, because a DVD, a capture and a file need different actions for the same
// button. Paused links the play, pause and release handlers: it decides whether a pause press
// resumes and whether a file that comes back also runs. The release toggle works in two halves:
// checking it saves file and position and clears the graph, unchecking it rebuilds from what was
// saved. Times are 64-bit counts, ten million to the second.
constexpr int64_t kUnitsPerSecond = 10'000'000;

// Negative times count as zero and fractions of a second are dropped: 37,259,999,999 units give
// 3725 seconds, shown as 1:02:05.
QString format_time(int64_t units) {
  const int64_t seconds = std::max<int64_t>(0, units) / kUnitsPerSecond;
  return QString::asprintf("%d:%2.2d:%2.2d", int(seconds / 3600), int(seconds % 3600 / 60),
                           int(seconds % 60));
}

}  // namespace

// The menu items share the handlers of buttons 1 to 3, so a change to play, pause or stop reaches
// both.
void TForm1::BindTransport() {
  On(SpeedButton1->OnClick, &TForm1::SpeedButton1Click);
  On(SpeedButton2->OnClick, &TForm1::SpeedButton2Click);
  On(SpeedButton3->OnClick, &TForm1::SpeedButton3Click);
  On(Play1->OnClick, &TForm1::SpeedButton1Click);
  On(Pause1->OnClick, &TForm1::SpeedButton2Click);
  On(Stop1->OnClick, &TForm1::SpeedButton3Click);
  On(SpeedButton11->OnClick, &TForm1::SpeedButton11Click);
  On(SpeedButton14->OnClick, &TForm1::SpeedButton14Click);
  On(SpeedButton12->OnClick, &TForm1::SpeedButton12Click);
  On(SoundLevel->OnChange, &TForm1::SoundLevelChange);
  On(TrackBar1->OnChange, &TForm1::TrackBar1Change);
  On(togglecapture->OnClick, &TForm1::togglecaptureClick);
  DSTrackBar1->SetFilterGraph(FilterGraph1);
  // The bar's ticks come from a timer: errors in them go to the error box.
  DSTrackBar1->OnTimer = [this](int64_t current, int64_t stop) {
    SafeCall([&] { DSTrackBar1Timer(nullptr, current, stop); });
  };
}

// DVD and capture return early, so the caption, Timer5 and Paused are set here for the other modes
// alone.
void TForm1::SpeedButton1Click(TObject* Sender) {
  const dshow::TGraphMode mode = FilterGraph1->Mode();
  if (mode == dshow::gmDVD) {
    RestartDvdPlayback();
    return;
  }
  if (mode == dshow::gmCapture) {
    StartRecording();
    return;
  }
  // An active graph is simply played. Otherwise the last file is reopened, provided ResumeCount is
  // above zero and the file still exists on disk; failing that, the open command runs.
  if (FilterGraph1->Active()) {
    FilterGraph1->Play();
  } else if (ResumeCount > 0 && !LastPlayedFile.isEmpty() && QFileInfo::exists(LastPlayedFile)) {
    Canale(false);
    PlayAppendedFile(LastPlayedFile);
  } else {
    Open1Click(Sender);
  }
  Panel2->SetCaption("Playing");
  Timer5->SetEnabled(true);
  CheckColorControlSupport();
  Paused = false;
}

void TForm1::SpeedButton2Click(TObject*) {
  if (Paused) {
    Paused = false;
    // In capture mode the graph is run directly, because the play button would start a recording
    // there.
    if (FilterGraph1->Mode() == dshow::gmCapture)
      FilterGraph1->Play();
    else
      SpeedButton1->Click();
    return;
  }
  // Leaving here keeps Paused false, so the next press tries to pause again instead of resuming.
  if (!DvdAnswering()) return;
  FilterGraph1->Pause();
  if (FilterGraph1->Mode() == dshow::gmNormal) {
    Panel2->SetCaption("Paused");
    Panel2->SetVisible(true);
  }
  Paused = true;
}

void TForm1::SpeedButton3Click(TObject*) {
  const dshow::TGraphMode mode = FilterGraph1->Mode();
  if (mode == dshow::gmDVD) {
    if (DvdAnswering()) FilterGraph1->Stop();
    return;
  }
  if (!FilterGraph1->Active()) return;
  if (mode == dshow::gmCapture) {
    // The graph knows whether a recording runs; the status text follows it.
    StopRecording();
  } else {
    FilterGraph1->Stop();
    Panel2->SetCaption("Stopped");
    Panel2->SetVisible(true);
    // Bar and graph go back to zero before the graph runs again, so the picture put up is the
    // first one and not the one where playback stopped.
    DSTrackBar1->SetPosition(0);
    FilterGraph1->SetCurrentPosition(0);
    // Running and pausing at once puts the first picture up.
    FilterGraph1->Play();
    FilterGraph1->Pause();
  }
  StatusBar1->Panels(0).SetText("Stopped");
}

void TForm1::SpeedButton11Click(TObject*) {
  if (FilterGraph1->Mode() == dshow::gmDVD)
    ScanDvd(-1);
  else if (FilterGraph1->Active())
    FilterGraph1->SetRate(0.5);
}

// For a DVD the play button's DVD branch ends a scan by restarting playback; a file goes back to
// rate 1.0 from the 0.5 or 2.0 of the neighbouring buttons.
void TForm1::SpeedButton14Click(TObject*) {
  if (FilterGraph1->Mode() == dshow::gmDVD)
    SpeedButton1->Click();
  else if (FilterGraph1->Active())
    FilterGraph1->SetRate(1.0);
}

void TForm1::SpeedButton12Click(TObject*) {
  if (FilterGraph1->Mode() == dshow::gmDVD)
    ScanDvd(1);
  else if (FilterGraph1->Active())
    FilterGraph1->SetRate(2.0);
}

void TForm1::SoundLevelChange(TObject*) { FilterGraph1->SetVolume(SoundLevel->Position()); }

void TForm1::TrackBar1Change(TObject*) { DSVideoWindowEx1->SetDigitalZoom(TrackBar1->Position()); }

// The times passed in are ignored; both are read from the graph. Hiding Panel2 clears away a
// "Paused" or "Stopped" caption.
void TForm1::DSTrackBar1Timer(TObject*, int64_t, int64_t) {
  // A DVD's time and its panels come from the navigator.
  if (FilterGraph1->Mode() == dshow::gmDVD) return;
  Panel2->SetVisible(false);
  ShowPlayTime(FilterGraph1->CurrentPosition(), FilterGraph1->StopPosition());
}

void TForm1::ShowPlayTime(int64_t current, int64_t stop) {
  // Without Elapsed1 the display counts down: minute 10 of 40 shows 0:30:00. A position past the
  // end gives a negative rest, which format_time shows as 0:00:00.
  const int64_t shown = Elapsed1->Checked() ? current : stop - current;
  StatusBar1->Panels(1).SetText(format_time(shown));
  StatusBar1->Panels(2).SetText(format_time(stop));
}

void TForm1::togglecaptureClick(TObject*) {
  if (FilterGraph1->Mode() == dshow::gmDVD) {
    ToggleDvdRelease(togglecapture->Checked());
    return;
  }
  const bool capture = FilterGraph1->Mode() == dshow::gmCapture;
  if (togglecapture->Checked()) {
    for (TMenuItem* item : {Play1, Pause1, Stop1, ColorControl1}) item->SetEnabled(false);
    if (capture) {
      FilterGraph1->ClearGraph();
    } else if (FilterGraph1->Active()) {
      // Position and file name have to be taken before ClearGraph, while the graph still holds the
      // file.
      FilterGraph1->Pause();
      SavedFilePosition = FilterGraph1->CurrentPosition();
      ReleasedFile = CurrentFile;
      FilterGraph1->ClearGraph();
      FileInterrupted = true;
    }
    return;
  }

  for (TMenuItem* item : {Play1, Pause1, Stop1, ColorControl1}) item->SetEnabled(true);
  if (capture) {
    ReenterTvMode();
    return;
  }
  // Nothing comes back without a selected line (the list may have been cleared).
  const int line = ListBox1->ItemIndex();
  if (line < 0 || line >= ListBox1->Count()) return;
  // The file that was let go comes back, wherever the selection has moved
  // (TV mode leaves the interrupted file in CurrentItem).
  const QString released = !ReleasedFile.isEmpty() ? ReleasedFile
                           : CurrentItem           ? CurrentItem->FullPath()
                                                   : QString();
  if (FileInterrupted && !released.isEmpty()) {
    const QString full_path = released;
    FilterGraph1->SetMode(dshow::gmNormal);
    FilterGraph1->ClearGraph();
    PlayFile(full_path);
    // The seek comes after a pause and a short wait, and playback resumes only if Paused is not
    // set, so releasing a paused file does not start it.
    FilterGraph1->Pause();
    Delay(250);
    FilterGraph1->SetCurrentPosition(SavedFilePosition);
    if (!Paused) FilterGraph1->Play();
    FileInterrupted = false;
    ReleasedFile.clear();
    return;
  }
  TPlayListItem* entry = PlaylistEntry(line);
  if (!entry) return;
  FilterGraph1->SetMode(dshow::gmNormal);
  // CurrentItem gets its own copy of the entry, so it does not depend on how long the list keeps
  // that entry.
  CurrentItem = std::make_shared<TPlayListItem>(*entry);
  // While paused, the line becomes the current one without being played.
  if (!Paused) PlayFile(CurrentItem->FullPath());
  CurrentIndex = line;
  UpdateTrackButtons();
}
