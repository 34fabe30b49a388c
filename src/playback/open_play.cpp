// Opening files and playing them: the main road of file playback.
#include "app/main_form.h"
#include "app/program.h"
#include "platform/dshow/asfwriter.h"
#include "platform/dshow/filter.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/trackbar.h"
#include "platform/dshow/videowindow.h"
#include "platform/vcl/application.h"
#include "platform/win/exe_dir.h"
#include "playback/file_properties_form.h"
#include "playback/title_lookup.h"

using namespace vcl;

void TForm1::BindOpenPlay() {
  On(Open1->OnClick, &TForm1::Open1Click);
  On(SpeedButton8->OnClick, &TForm1::Open1Click);
  // An error while the graph runs is shown as a failed render is.
  FilterGraph1->OnError = [](const QString& text, dshow::HRESULT) {
    Application()->ShowException(text);
  };
}

// Takes its file from the first source that applies: the start file, then a scheduled file, then
// the dialog. In each case the list line, CurrentItem and CurrentIndex are set before PlayFile
// runs. The pending flag of the start file is cleared in PlayFile.
void TForm1::Open1Click(TObject*) {
  if (StartFilePending) {
    Canale(false);
    const QString path = !AutorunFile.isEmpty() ? win::ExeDir() + AutorunFile : ProgramArgument(1);
    auto entry = TPlayListItem::FromPath(path);
    ListBox1->Items().AddObject(entry->name, entry);
    ListBox1->SetItemIndex(0);
    CurrentItem = entry;
    CurrentIndex = 0;
    UpdateTrackButtons();
    PlayFile(path);
  } else if (!ScheduledFile.isEmpty()) {
    // The scheduled file is appended; it is that line that plays.
    const QString path = ScheduledFile;
    // Cleared before playing, so the next click on Open reaches the dialog and does not play the
    // same file again.
    ScheduledFile.clear();
    auto entry = TPlayListItem::FromPath(path);
    const int line = ListBox1->Items().AddObject(entry->name, entry);
    ListBox1->SetItemIndex(line);
    CurrentItem = entry;
    CurrentIndex = line;
    UpdateTrackButtons();
    PlayFile(path);
  } else if (OpenDialog1->Execute()) {
    ListBox1->Items().Clear();
    const QStringList& files = OpenDialog1->Files;
    auto append = [this](const QString& path) {
      auto entry = TPlayListItem::FromPath(path);
      ListBox1->Items().AddObject(entry->name, entry);
    };
    // The first file of the selection goes to the end of the list: A, B, C is listed as B, C, A,
    // and playback starts with B.
    for (int i = 1; i < files.size(); ++i) append(files[i]);
    append(files[0]);
    if (FilterGraph1->Mode() == dshow::gmCapture && SilentChannelChange1->Checked()) {
      SetLineInMute(true);
      Delay(100);
    }
    Canale(false);
    Repaint();
    FilterGraph1->SetMode(dshow::gmNormal);
    ListBox1->SetItemIndex(0);
    // A copy of the first entry, so CurrentItem does not share its object with the list line as it
    // does in the other two branches.
    CurrentItem =
        std::make_shared<TPlayListItem>(*static_cast<TPlayListItem*>(ListBox1->Items().Objects(0)));
    CurrentIndex = 0;
    UpdateTrackButtons();
    PlayFile(CurrentItem->FullPath());
  }
  // Also reached after a cancelled dialog. With three lines, index 1 enables the button and index
  // 2 leaves it as it is.
  if (CurrentIndex < ListBox1->Count() - 1) SpeedButton7->SetEnabled(true);
}

void TForm1::PlayFile(const QString& full_path) {
  // A previous single-stream file may have left the logo up.
  Image1->SetVisible(false);
  ShowRendererWindow();

  DVDControls1->SetVisible(false);
  RxSlider1->SetVisible(false);
  TrackBar2->SetVisible(false);
  DSTrackBar1->setVisible(true);

  if (StartFilePending)
    StartFilePending = false;
  else
    CloseRecordingOptions();

  SetEnabled(false);
  try {
    Panel2->SetVisible(false);
    ASFWriter1->SetFilterGraph(nullptr);
    AudioFilter->ClearMoniker();
    FilterGraph1->SetMode(dshow::gmNormal);
    FilterGraph1->ClearGraph();
    FilterGraph1->SetActive(false);
    FilterGraph1->SetActive(true);
  } catch (...) {
    // Without this a failure during the rebuild would leave the main window disabled; the error
    // itself travels on to the caller.
    SetEnabled(true);
    throw;
  }
  SetEnabled(true);

  for (auto* filter : {AudioFilter.get(), VideoFilter.get(), audiocodec.get(), VideoCodec.get(),
                       Deinterlace.get(), FileSource.get()})
    filter->SetFilterGraph(nullptr);

  // The properties window reads the current file from here, both for its boxes and for the
  // on-screen text.
  CurrentFile = full_path;
  LoadSubtitleBeside(full_path);
  FilterGraph1->RenderFile(full_path);

  SoundLevel2->SetVisible(false);
  SoundLevel->SetPosition(FilterGraph1->Volume());
  SoundLevel->SetPosition(10000);

  FilterGraph1->Play();
  CheckColorControlSupport();
  // Must come before the title look-up is triggered, or it could wipe the new results.
  if (Form5) Form5->ClearAll();
  // Keeps what follows the last slash. Without a slash lastIndexOf gives -1, so the cut starts at
  // 0 and the whole text stays.
  StatusBar1->Panels(0).SetText(full_path.mid(full_path.lastIndexOf('/') + 1));
  TriggerTitleLookup(StatusBar1->Panels(0).Text());
  if (BrightnessChanged) SetOverlayBrightness(BrightnessValue);
  if (AutoResume1->Checked() && !FileInterrupted) AutoResumeOffer(full_path);
  // The graph has just read the file's streams, so it answers what the media
  // detector would. One stream that is a picture is still a picture: the logo
  // is for sound alone.
  if (FilterGraph1->StreamCount() == 1 && FilterGraph1->VideoStreamCount() == 0 && fs->Checked()) {
    DSVideoWindowEx1->setVisible(false);
    videowindow->setVisible(false);
    Image1->SetVisible(true);
  }
}
