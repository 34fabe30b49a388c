// DVD playback: starting a DVD, its controls, its events in the status bar,
// the DVD slider, menu buttons under the mouse, and the bookmark.
#include <QEvent>
#include <QMouseEvent>

#include "app/exe_files.h"
#include "app/main_form.h"
#include "platform/dshow/asfwriter.h"
#include "platform/dshow/dvd_control.h"
#include "platform/dshow/dvd_state.h"
#include "platform/dshow/filter.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/trackbar.h"
#include "platform/dshow/videowindow.h"
#include "platform/vcl/dialogs.h"
#include "platform/win/exe_dir.h"

using namespace vcl;
using dshow::TDvdNavigator;

namespace {

constexpr const char* kRenderFailText =
    "Some basic error occurred in building the graph.\r"
    "Possibilities include the DVD Navigator filter or the video or audio renderer not "
    "instantiating,\r"
    "a trivial connection or pin enumeration failing, or none of the streams rendering.";

void error_box(const QString& text) { vcl::MessageBox(text, "Error", MB_OK); }

// The navigator of the graph, or null.
TDvdNavigator* navigator_of(dshow::TFilterGraph* graph) { return TDvdNavigator::Of(graph); }

// The navigator a command demands; its absence is the platform's failure.
TDvdNavigator* demand_navigator(dshow::TFilterGraph* graph) {
  TDvdNavigator* dvd = TDvdNavigator::Of(graph);
  // Throwing ends the command at this point, so callers use the returned pointer without a null
  // test. Commands that may quietly do nothing call navigator_of instead.
  if (!dvd) throw dshow::EDirectShowError(dshow::E_NOINTERFACE);
  return dvd;
}

// Mouse moves and presses on a widget, and releases on the slider.
class DvdMouseFilter : public FormEventFilter {
 public:
  using FormEventFilter::FormEventFilter;

 protected:
  // One filter serves two widgets and tells them apart by the watched object. Returning false
  // passes the event on to the widget; the one event held back is a press whose handler threw.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == form_->RxSlider1) {
      if (event->type() == QEvent::MouseButtonRelease)
        SafeCall([&] { form_->RxSlider1MouseUp(form_->RxSlider1); });
      // An event filter runs before the widget itself, so RxSlider1MouseUp reads the position the
      // drag has reached, and the slider still gets its release afterwards.
      return false;
    }
    if (event->type() == QEvent::Show && form_->FilterGraph1->Mode() == dshow::gmDVD) {
      // Back from full screen: the buttons still light up under the pointer.
      form_->DSVideoWindowEx1->setMouseTracking(true);
    } else if (event->type() == QEvent::MouseMove) {
      const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
      SafeCall([&] { form_->DSVideoWindowEx1MouseMove(at.x(), at.y()); });
    } else if (event->type() == QEvent::MouseButtonPress) {
      const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
      // Set as the last step inside the call, so an exception from DSVideoWindowEx1MouseDown
      // leaves it false and the press is consumed.
      bool done = false;
      SafeCall([&] {
        form_->DSVideoWindowEx1MouseDown(at.x(), at.y());
        done = true;
      });
      // A press that failed is not left to the main window: it drags nothing.
      return !done;
    }
    return false;
  }
};

// The item goes to the end of the parent menu, so the order of the calls in BindDvd is the order
// the user sees.
TMenuItem* new_item(QObject* owner, TMenuItem* parent, const char* caption) {
  auto* item = new TMenuItem(owner, QString::fromUtf8(caption));
  parent->Add(item);
  return item;
}

}  // namespace

// The File menu, the pop-up menu, the slider and the video window must exist before this runs,
// because they are used without a test. The items are created before their handlers are attached
// further down.
void TForm1::BindDvd() {
  DVD1 = new TMenuItem(this, "DVD ...");
  // Placed relative to its neighbour and not at a fixed index: with Url1 at index 2 the new item
  // lands at 3, whatever else the menu holds.
  File1->Insert(File1->IndexOf(Url1) + 1, DVD1);
  // The video pop-up menu carries the DVD controls, after "Timeline".
  PopupMenu1->Items()->Insert(PopupMenu1->Items()->IndexOf(imeline1) + 1, DVDControls1);
  // Hidden until PlayDVD builds a DVD graph; PlayFile hides it again when an ordinary file is
  // opened.
  DVDControls1->SetVisible(false);
  FrameStep1 = new_item(this, DVDControls1, "Frame Step");
  RootMenu1 = new_item(this, DVDControls1, "Root Menu");
  itleMenu1 = new_item(this, DVDControls1, "Title Menu");
  NextChapter1 = new_item(this, DVDControls1, "Next Chapter");
  PreviousChapter1 = new_item(this, DVDControls1, "Previous Chapter");
  FastForward1 = new_item(this, DVDControls1, "Fast Forward");
  Rewind1 = new_item(this, DVDControls1, "Rewind");
  SaveBookmark1 = new_item(this, DVDControls1, "Save Bookmark");
  RestoreBookmark1 = new_item(this, DVDControls1, "Restore Bookmark");
  // The open dialog is shared with the subtitle browse command.
  if (!OpenDialog2) OpenDialog2 = new TOpenDialog(this);

  On(DVD1->OnClick, &TForm1::DVD1Click);
  On(FrameStep1->OnClick, &TForm1::FrameStep1Click);
  On(RootMenu1->OnClick, &TForm1::RootMenu1Click);
  On(itleMenu1->OnClick, &TForm1::itleMenu1Click);
  On(NextChapter1->OnClick, &TForm1::NextChapter1Click);
  On(PreviousChapter1->OnClick, &TForm1::PreviousChapter1Click);
  On(FastForward1->OnClick, &TForm1::FastForward1Click);
  On(Rewind1->OnClick, &TForm1::Rewind1Click);
  On(SaveBookmark1->OnClick, &TForm1::SaveBookmark1Click);
  On(RestoreBookmark1->OnClick, &TForm1::RestoreBookmark1Click);

  // A provisional range. PlayDVD sets it from the graph's duration, and each time event sets it
  // again from the title's length.
  RxSlider1->SetMax(1);
  auto* filter = new DvdMouseFilter(this);
  RxSlider1->installEventFilter(filter);
  DSVideoWindowEx1->installEventFilter(filter);
  // Menu buttons light up under the pointer without a button held.
  DSVideoWindowEx1->setMouseTracking(true);
}

// Reading and writing are resolved separately and may give different paths, so saving must ask
// with true and restoring with false.
QString TForm1::BookmarkPath(bool writing) const {
  return writing ? ExeFileToWrite(kBookmarkFile) : ExeFileToRead(kBookmarkFile);
}

void TForm1::DVD1Click(TObject*) {
  if (Vmr9Active()) {
    ShowMessage("DVD Playback is not supported in VMR9 mode.");
    return;
  }
  // The dialog is shared, so the file name and filter left by its other user are replaced before
  // it opens.
  OpenDialog2->FileName.clear();
  OpenDialog2->Filter = "VIDEO_TS.IFO|VIDEO_TS.IFO|IFO Files|*.IFO";
  if (!OpenDialog2->Execute()) return;
  // The graph must be inactive before PlayDVD is called. With an active graph PlayDVD merely
  // resumes playback and ignores the path, so the chosen disc would not be opened.
  FilterGraph1->ClearGraph();
  FilterGraph1->SetActive(false);
  PlayDVD(OpenDialog2->FileName);
}

// Does two jobs. On an active graph it returns playback to normal speed, for instance after Fast
// Forward or Rewind, and does not look at the path. On an inactive one it switches the window to
// DVD controls, rebuilds the graph in DVD mode, renders the volume and then acts on the result.
void TForm1::PlayDVD(const QString& path) {
  if (FilterGraph1->Active()) {
    TDvdNavigator* dvd = demand_navigator(FilterGraph1);
    // The pipeline is held by a command the source has not answered.
    if (!dvd->Answering()) return;
    FilterGraph1->Play();
    dvd->PlayForwards(1.0, dshow::DVD_CMD_FLAG_None);
    return;
  }
  imeline1->SetVisible(false);
  DVDControls1->SetVisible(true);
  // The picture takes the logo's place.
  Image1->SetVisible(false);
  ShowRendererWindow();

  SetEnabled(false);
  Panel2->SetVisible(false);
  ASFWriter1->SetFilterGraph(nullptr);
  AudioFilter->ClearMoniker();
  // The mode is set before the graph is rebuilt. It outlives the graph's contents, and the mouse
  // handlers test it to know that clicks belong to DVD menus.
  FilterGraph1->SetMode(dshow::gmDVD);
  FilterGraph1->ClearGraph();
  FilterGraph1->SetActive(false);
  // Leaves an empty but active graph for the volume to be rendered into. The menu commands return
  // at once on an inactive graph, so they depend on this too.
  FilterGraph1->SetActive(true);
  SetEnabled(true);
  for (auto* filter :
       {&AudioFilter, &VideoFilter, &audiocodec, &VideoCodec, &Deinterlace, &FileSource})
    (*filter)->SetFilterGraph(nullptr);
  togglecapture->SetChecked(false);
  // A state kept for an earlier graph does not carry over to a new one. ToggleDvdRelease, which
  // still needs it, takes its own copy of the pointer before calling here.
  DvdReleasedState.reset();

  dshow::AM_DVD_RENDERSTATUS status;
  // The return value picks the branch below; status is consulted for S_FALSE alone, where the
  // graph was built but something in it is missing.
  const dshow::HRESULT hr =
      dshow::RenderDvdVideoVolume(FilterGraph1, path, dshow::AM_DVD_HWDEC_PREFER, &status);

  // The slider counts whole seconds of the title.
  DSTrackBar1->setVisible(false);
  TrackBar2->SetVisible(false);
  RxSlider1->SetPosition(0);
  // Duration counts units of 100 nanoseconds, so 54,000,000,000 becomes 5400 seconds. The lower
  // bound of 1 keeps the range from being empty when the duration is not known yet.
  RxSlider1->SetMax(int(std::max<int64_t>(1, FilterGraph1->Duration() / 10'000'000)));
  RxSlider1->SetVisible(true);

  switch (hr) {
    case dshow::S_OK: {
      // Remembered on success alone, so that ToggleDvdRelease can reopen the same volume after
      // letting it go.
      DvdVolumePath = path;
      TDvdNavigator* dvd = navigator_of(FilterGraph1);
      // The handlers are attached before Play so that the first title, chapter and time events
      // find them. SafeCall keeps an exception in a handler from travelling back into the
      // navigator that raised the event.
      dvd->OnTitleChange = [this](int title) {
        SafeCall([&] { FilterGraph1DVDTitleChange(title); });
      };
      dvd->OnChapterStart = [this](int chapter) {
        SafeCall([&] { FilterGraph1DVDChapterStart(chapter); });
      };
      dvd->OnCurrentHMSFTime = [this](dshow::DVD_HMSF_TIMECODE time) {
        SafeCall([&] { FilterGraph1DVDCurrentHMSFTime(time); });
      };
      dvd->OnNoAnswer = [this] {
        StatusBar1->Panels(0).SetText("The DVD does not answer: the command was given up.");
      };
      // Next and Previous step through the chapters.
      SpeedButton6->SetEnabled(true);
      SpeedButton7->SetEnabled(true);
      FilterGraph1->Play();
      dvd->SetOption(dshow::DVD_NotifyParentalLevelChange, false);
      // Asks for time events in hours, minutes, seconds and frames. The clock in the status bar
      // and the movement of the slider both live on these events.
      dvd->SetOption(dshow::DVD_HMSF_TimeCodeEvents, true);
      break;
    }
    // The tests are independent, so one disc may bring up several messages in turn. The partly
    // built graph is cleared after the last of them.
    case dshow::S_FALSE:
      if (status.hrVPEStatus != 0)
        error_box(dshow::EDirectShowError(status.hrVPEStatus).Text().left(255));
      if (status.bDvdVolInvalid) error_box("The specified DVD volume to be played does not exist.");
      if (status.bDvdVolUnknown) error_box("No DVD volume is specified or isn't found.");
      if (status.bNoLine21In)
        error_box("The video decoder doesn't produce line 21 (closed captioning) data.");
      if (status.bNoLine21Out)
        error_box(
            "The video decoder can't be shown as closed captioning on video due to a problem "
            "with graph building.");
      if (status.iNumStreamsFailed > 0) error_box("Can't render one or more stream.");
      FilterGraph1->ClearGraph();
      break;
    case dshow::VFW_E_DVD_RENDERFAIL:
      error_box(kRenderFailText);
      FilterGraph1->ClearGraph();
      break;
    case dshow::VFW_E_DVD_DECNOTENOUGH:
      error_box("There isn't enough hardware or software decoders to decode all streams.");
      FilterGraph1->ClearGraph();
      break;
    case dshow::E_INVALIDARG:
      error_box("Invalid Argument.");
      FilterGraph1->ClearGraph();
      break;
    default:
      FilterGraph1->ClearGraph();
      break;
  }
}

// While the graph is active this amounts to a return to normal speed, since PlayDVD does not read
// the path there.
void TForm1::RestartDvdPlayback() { PlayDVD(QString()); }

// A graph without a navigator counts as answering, so a caller that waits for the DVD is not held
// up by ordinary playback.
bool TForm1::DvdAnswering() const {
  TDvdNavigator* dvd = navigator_of(FilterGraph1);
  return !dvd || dvd->Answering();
}

// Advances by a single frame and does nothing without an active DVD graph.
void TForm1::FrameStep1Click(TObject*) {
  if (!FilterGraph1->Active()) return;
  if (TDvdNavigator* dvd = navigator_of(FilterGraph1)) dvd->Step(1);
}

// The DVD Controls commands: only on an active graph that has a navigator;
// their results are ignored.
#define DVD_COMMAND(call)                                                 \
  do {                                                                    \
    if (!FilterGraph1->Active()) return;                                  \
    if (TDvdNavigator* dvd = navigator_of(FilterGraph1)) (void)dvd->call; \
  } while (0)

void TForm1::RootMenu1Click(TObject*) {
  DVD_COMMAND(ShowMenu(dshow::DVD_MENU_Root, dshow::DVD_CMD_FLAG_None));
}
void TForm1::itleMenu1Click(TObject*) {
  DVD_COMMAND(ShowMenu(dshow::DVD_MENU_Title, dshow::DVD_CMD_FLAG_None));
}
void TForm1::NextChapter1Click(TObject*) { DVD_COMMAND(PlayNextChapter(dshow::DVD_CMD_FLAG_None)); }
void TForm1::PreviousChapter1Click(TObject*) {
  DVD_COMMAND(PlayPrevChapter(dshow::DVD_CMD_FLAG_None));
}
// Eight times normal speed, as for Rewind. It lasts until another playback command; PlayDVD on the
// active graph sets the speed back to 1.0.
void TForm1::FastForward1Click(TObject*) {
  DVD_COMMAND(PlayForwards(8.0, dshow::DVD_CMD_FLAG_None));
}
void TForm1::Rewind1Click(TObject*) { DVD_COMMAND(PlayBackwards(8.0, dshow::DVD_CMD_FLAG_None)); }

#undef DVD_COMMAND

// Any value that is not positive, zero included, goes back. The handlers ignore their sender, so
// null will do.
void TForm1::StepDvdChapter(int step) {
  if (step > 0)
    NextChapter1Click(nullptr);
  else
    PreviousChapter1Click(nullptr);
}

void TForm1::ScanDvd(int direction) {
  if (direction > 0)
    FastForward1Click(nullptr);
  else
    Rewind1Click(nullptr);
}

void TForm1::FilterGraph1DVDTitleChange(int title) {
  StatusBar1->Panels(0).SetText("Title " + QString::number(title));
}

void TForm1::FilterGraph1DVDChapterStart(int chapter) {
  StatusBar1->Panels(1).SetText(QString::number(chapter));
}

// Driven by the navigator's time events. The status bar is updated first and in every case; the
// slider follows when a navigator is there and the user is not holding it. One hour, 5 minutes and
// 9 seconds shows as "1:05:09" and puts the slider at 3909.
void TForm1::FilterGraph1DVDCurrentHMSFTime(const dshow::DVD_HMSF_TIMECODE& time) {
  StatusBar1->Panels(2).SetText(
      QString::asprintf("%d:%2.2d:%2.2d", time.bHours, time.bMinutes, time.bSeconds));
  TDvdNavigator* dvd = navigator_of(FilterGraph1);
  if (!dvd) return;
  dshow::DVD_HMSF_TIMECODE total;
  // Asked for at each event, because the length changes when another title starts.
  dvd->GetTotalTitleTime(&total);
  // A slider held by the user keeps its place until it is let go.
  if (RxSlider1->isSliderDown()) return;
  // The maximum goes first: a position beyond the previous title's range would otherwise be
  // clipped to it.
  RxSlider1->SetMax(int(dshow::TimeCodeToSeconds(total)));
  RxSlider1->SetPosition(int(dshow::TimeCodeToSeconds(time)));
}

void TForm1::RxSlider1MouseUp(TObject*) {
  // A release that arrives while an earlier seek is still in progress is dropped, not queued.
  if (DvdSeekBusy) return;
  DvdSeekBusy = true;
  // The reverse of what the time event does: position 3909 becomes 1 hour, 5 minutes, 9 seconds
  // within the current title.
  const dshow::DVD_HMSF_TIMECODE time = dshow::SecondsToTimeCode(RxSlider1->Position());
  if (TDvdNavigator* dvd = navigator_of(FilterGraph1))
    dvd->PlayAtTime(time, dshow::DVD_CMD_FLAG_None);
  DvdSeekBusy = false;
}

// Called for every pointer movement, so each unmet condition ends it silently, including a point
// for which MapToVideo gives no position in the picture.
void TForm1::DSVideoWindowEx1MouseMove(int x, int y) {
  if (!FilterGraph1->Active() || FilterGraph1->Mode() != dshow::gmDVD) return;
  TDvdNavigator* dvd = navigator_of(FilterGraph1);
  if (!dvd) return;
  if (const std::optional<QPoint> at = DSVideoWindowEx1->MapToVideo(QPoint(x, y)))
    dvd->SelectAtPosition(*at);
}

void TForm1::DSVideoWindowEx1MouseDown(int x, int y) {
  if (FilterGraph1->Mode() != dshow::gmDVD) return;
  // In DVD mode a missing navigator is an error here, unlike for a move. The exception reaches
  // DvdMouseFilter, which then swallows the press.
  TDvdNavigator* dvd = demand_navigator(FilterGraph1);
  if (const std::optional<QPoint> at = DSVideoWindowEx1->MapToVideo(QPoint(x, y)))
    dvd->ActivateAtPosition(*at);
  // The press goes on to the main window, where holding the button and
  // dragging moves it.
}

void TForm1::SaveBookmark1Click(TObject*) {
  if (!FilterGraph1->Active() || FilterGraph1->Mode() != dshow::gmDVD) return;
  TDvdNavigator* dvd = navigator_of(FilterGraph1);
  dshow::TDvdState state;
  // The state is fetched before the file is touched, so when the navigator cannot give it, an
  // earlier bookmark stays as it was.
  if (!dvd || dshow::FAILED(dvd->GetState(&state))) return;
  QString why;
  const QString path = BookmarkPath(true);
  if (!dshow::SaveDvdState(path, state, &why))
    error_box(QString("The bookmark cannot be saved to %1: %2.").arg(path, why));
}

// Each check must pass before the navigator is touched: a running DVD, a readable bookmark and a
// matching disc. A failure in any of them leaves playback where it is.
void TForm1::RestoreBookmark1Click(TObject*) {
  // Without a DVD there is nothing to restore it into.
  TDvdNavigator* dvd = FilterGraph1->Active() ? navigator_of(FilterGraph1) : nullptr;
  if (!dvd) return;
  dshow::TDvdState state;
  const QString path = BookmarkPath(false);
  switch (dshow::LoadDvdState(path, &state)) {
    case dshow::BookmarkResult::Ok:
      break;
    case dshow::BookmarkResult::Missing:
      error_box("No bookmark has been saved.");
      return;
    case dshow::BookmarkResult::Unreadable:
    case dshow::BookmarkResult::OtherLayout:
      error_box(QString("%1 is not a DVD bookmark of this player, or it is damaged.").arg(path));
      return;
  }
  // Titles and times in a state have meaning on their own disc alone, so the identities are
  // compared before SetState.
  if (state.disc_id != dvd->Volume().disc_id) {
    error_box("The bookmark belongs to another DVD.");
    return;
  }
  dvd->SetState(state, dshow::DVD_CMD_FLAG_None);
}

// With true it notes the place on the disc and clears the graph; with false it rebuilds the graph
// and returns to that place. The play, pause, stop and colour commands are disabled in between, as
// there is no graph for them to act on.
void TForm1::ToggleDvdRelease(bool release) {
  for (TMenuItem* item : {Play1, Pause1, Stop1, ColorControl1}) item->SetEnabled(!release);
  if (release) {
    TDvdNavigator* dvd = navigator_of(FilterGraph1);
    if (!dvd) return;
    auto state = std::make_shared<dshow::TDvdState>();
    if (dshow::SUCCEEDED(dvd->GetState(state.get()))) DvdReleasedState = state;
    // Clearing removes the navigator along with the graph's other filters. Its absence is what
    // tells the return path below that something was let go.
    FilterGraph1->ClearGraph();
    return;
  }
  if (navigator_of(FilterGraph1)) return;  // nothing was let go
  // The local copy keeps the state alive: PlayDVD resets DvdReleasedState while it rebuilds.
  const std::shared_ptr<dshow::TDvdState> state = DvdReleasedState;
  // Forces PlayDVD into its building branch; an active graph would make it try to resume.
  FilterGraph1->SetActive(false);
  PlayDVD(DvdVolumePath);
  // The navigator belongs to the new graph and must be looked up again. It is null when the volume
  // could not be rendered, and then nothing is restored.
  TDvdNavigator* dvd = navigator_of(FilterGraph1);
  if (dvd && state) {
    dvd->SetState(*state, dshow::DVD_CMD_FLAG_None);
    // PlayDVD leaves the disc running, so a pause that was in force before the release is applied
    // again.
    if (Paused) FilterGraph1->Pause();
  }
}
