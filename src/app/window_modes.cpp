// Window modes: the button row's layout, compact mode, the small window and
// its border, stay on top, hiding the window, the tray icon.
#include <QIcon>
#include <QMenuBar>
#include <QWindow>
#include <algorithm>

#include "app/main_form.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/videowindow.h"
#include "platform/vcl/align.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/wm_frame.h"
#include "platform/win/tray_icon.h"
#include "platform/win/window_state.h"

void TForm1::FormResize(TObject*) {
  StatusBar1->Panels(0).SetWidth(Width() - 150);
  // The button row is centred again; each control sits relative to the one before.
  struct Step {
    vcl::TSpeedButton* button;
    int gap;
  };
  const Step row[] = {
      {SpeedButton16, 0},  {SpeedButton10, 24}, {SpeedButton9, 24},  {SpeedButton8, 24},
      {SpeedButton1, 32},  {SpeedButton2, 24},  {SpeedButton3, 24},  {SpeedButton6, 32},
      {SpeedButton11, 24}, {SpeedButton14, 24}, {SpeedButton12, 24}, {SpeedButton7, 24},
      {SpeedButton4, 32},  {SpeedButton13, 24}, {SpeedButton15, 24}, {SpeedButton5, 32}};
  int buttons = 0;
  for (const Step& s : row) buttons += s.gap;
  buttons += SpeedButton5->Width();
  // Beside the sliders' ends: the labels, a gap clear of the knob; then the check
  // boxes. The sliders give up a few pixels so the row fits the designed width.
  // The sliders narrow within a window manager's wider frame, down to a least width.
  constexpr int kGap = 3, kSlider = 90, kLeastSlider = 60;
  const int sliders = buttons - SpeedButton5->Width() + 24;
  const int labels = std::max(Label1->sizeHint().width(), Label3->sizeHint().width());
  const int boxes = std::max(CheckBox1->sizeHint().width(), CheckBox2->sizeHint().width());
  const int beside = sliders + kGap + labels + kGap + boxes;
  const int slider = std::clamp(ClientWidth() - beside, kLeastSlider, kSlider);
  const int whole = beside + slider;
  const bool compact = CompactMode1->Checked();
  const int needed = compact ? buttons : beside + kLeastSlider;
  setMinimumWidth(Panel1->isHidden() ? 0 : needed);  // the row is never cut off
  int left = std::max(0, (ClientWidth() - (compact ? buttons : whole)) / 2);
  for (const Step& s : row) {
    left += s.gap;
    s.button->SetLeft(left);
  }
  SpeedButton16->SetTop(SpeedButton10->Top());
  if (!compact) {
    for (QWidget* bar : std::initializer_list<QWidget*>{SoundLevel, SoundLevel2, TrackBar1})
      bar->setGeometry(SpeedButton5->Left() + 24, bar->y(), slider, bar->height());
    const int column = SoundLevel->Left() + slider + kGap;
    Label3->SetBounds(column, Label3->Top(), labels, Label3->Height());
    Label1->SetBounds(column, Label1->Top(), labels, Label1->Height());
    CheckBox1->SetBounds(column + labels + kGap, CheckBox1->Top(), boxes, CheckBox1->Height());
    CheckBox2->SetBounds(CheckBox1->Left(), CheckBox2->Top(), boxes, CheckBox2->Height());
  }
  Panel1->Repaint();
}

namespace {

constexpr int kFrameWait = 2000;  // a bound for the window manager's new frame

// Every showing gets the window manager's states back, which it drops when
// the window is hidden.
class ShellEvents : public FormEventFilter {
 public:
  explicit ShellEvents(TForm1* form) : FormEventFilter(form) {
    form->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Show && watched == form_) {
      if (form_->StayOnTop1->Checked()) win::SetStayOnTop(form_, true);
      if (form_->InSmallWindow()) win::SetSkipTaskbar(form_, true);
    }
    return false;
  }
};

QMargins frame_of(const QWidget* w) { return vcl::WmFrame(w).value_or(QMargins()); }

}  // namespace

void TForm1::BindWindowModes() {
  On(OnResize, &TForm1::FormResize);
  On(SpeedButton15->OnClick, &TForm1::SpeedButton15Click);
  On(CompactMode1->OnClick, &TForm1::CompactMode1Click);
  On(StayOnTop1->OnClick, &TForm1::StayOnTop1Click);
  On(restore1->OnClick, &TForm1::restore1Click);
  On(HideBorder1->OnClick, &TForm1::HideBorder1Click);
  On(HideWindow1->OnClick, &TForm1::HideWindow1Click);
  On(SendToTray1->OnClick, &TForm1::SendToTray1Click);
  On(ShowMainWindow1->OnClick, &TForm1::ShowMainWindow1Click);
  CoolTrayIcon1 = new win::TCoolTrayIcon(this);
  CoolTrayIcon1->SetIcon(QIcon(ImageList1.Image(kGlyphPlay)));
  CoolTrayIcon1->SetPopupMenu(PopupMenu1->Items()->SubMenu());
  On(CoolTrayIcon1->OnClick, &TForm1::CoolTrayIcon1Click);
  On(CoolTrayIcon1->OnDblClick, &TForm1::CoolTrayIcon1DblClick);
  new ShellEvents(this);
  // The bare client area, the status bar and the video windows leave their
  // presses to the window: a drag there moves it.
  win::MoveOnDrag(this, this);
}

bool TForm1::InSmallWindow() const { return !StatusBar1->Visible(); }

int TForm1::SmallWindowTitledHeight() const {
  // Without its title (or border) the window is shorter by what the title took.
  return Height() + (TitleHidden || BorderHidden ? TitleHeight : 0);
}

void TForm1::CompactMode1Click(TObject*) {
  const bool capture = FilterGraph1->Mode() == dshow::gmCapture;
  QWidget* const panel_controls[] = {TrackBar1, Label1, Label3, CheckBox1, CheckBox2};
  // The button row's minimum width follows once the window has its new width.
  setMinimumWidth(0);
  if (CompactMode1->Checked()) {
    for (int i = 1; i <= 16; ++i) SpeedButton[i]->SetTop(8);
    Panel1->resize(Panel1->width(), 41);
    SoundLevel->SetVisible(false);
    SoundLevel2->SetVisible(false);
    for (QWidget* w : panel_controls) w->setVisible(false);
    Splitter1->SetVisible(false);
    Panel4->SetVisible(false);
    SetWidth(Width() - 130);
    SetLeft(Left() + 65);
    if (capture) {
      Panel5->SetVisible(false);
      Splitter2->SetVisible(false);
      SetWidth(Width() - 130);
      SetLeft(Left() + 65);
    }
  } else {
    Panel1->resize(Panel1->width(), 65);
    for (int i = 1; i <= 16; ++i) SpeedButton[i]->SetTop(24);
    Panel1->SetVisible(false);
    Panel1->SetVisible(!InSmallWindow());
    (capture ? SoundLevel2 : SoundLevel)->SetVisible(true);
    for (QWidget* w : panel_controls) w->setVisible(true);
    SetWidth(Width() + 130);
    SetLeft(Left() - 65);
    if (!InSmallWindow()) {
      Panel4->SetVisible(true);
      Splitter1->SetVisible(true);
    }
    if (capture) {
      SetWidth(Width() + 130);
      SetLeft(Left() - 65);
      if (!InSmallWindow()) {
        Panel5->SetVisible(true);
        Splitter2->SetVisible(true);
      }
    }
  }
  vcl::Realign(this);
  FormResize(this);
}

void TForm1::SpeedButton15Click(TObject*) {
  if (InSmallWindow()) return;
  // 1.
  FullWindowTop = Top();
  FullWindowLeft = Left();
  FullWindowWidth = Width();
  FullWindowHeight = Height();
  // 2, 3.
  for (vcl::TMenuItem* menu : {File1, View1, ools1, View2, Options1, Help1})
    menu->SetVisible(false);
  MainMenu1->Bar()->setVisible(false);
  for (QWidget* w : std::initializer_list<QWidget*>{Panel1, Panel2, Panel3, Panel4, Panel5,
                                                    Splitter1, Splitter2, Splitter3, StatusBar1})
    w->setVisible(false);
  // 4. A stored size too small to use is the layout's; a rectangle off every
  // screen is brought back first.
  setMinimumWidth(0);
  constexpr QSize kLeast(64, 48);
  if (SmallWindowWidth < kLeast.width() || SmallWindowHeight < kLeast.height()) {
    SmallWindowWidth = 384;
    SmallWindowHeight = 288;
  }
  const QRect r = vcl::FitRect(SmallWindowLeft, SmallWindowTop, SmallWindowWidth, SmallWindowHeight,
                               AvailableArea(QPoint(SmallWindowLeft, SmallWindowTop)), kLeast);
  SetWidth(r.width());
  SetHeight(r.height());
  SetTop(r.y());
  SetLeft(r.x());
  // 5.
  for (vcl::TMenuItem* item : {restore1, HideWindow1, HideBorder1}) item->SetVisible(true);
  // 6. The tray icon instead of the taskbar entry.
  CoolTrayIcon1->SetHint(TrayHint);
  CoolTrayIcon1->ShowIcon();
  win::SetSkipTaskbar(this, true);
  // 7.
  HideTitle();
}

void TForm1::restore1Click(TObject*) {
  if (!InSmallWindow()) return;
  // The mode the small window was entered in comes back: TV, FM or a file.
  const bool capture = FilterGraph1->Mode() == dshow::gmCapture;
  const bool fm = capture && InFmMode();
  // TV mode shows its channels item, also when it kept the small layout.
  const bool tv = capture && !fm && Channels1->Visible();
  // 1.
  CoolTrayIcon1->HideIcon();
  if (tv || fm) FilterGraph1->Stop();
  // 3. The rectangle as it is with its title.
  SmallWindowWidth = Width();
  SmallWindowHeight = SmallWindowTitledHeight();
  SmallWindowTop = Top();
  SmallWindowLeft = Left();
  // 2, 10. Border and title back, before the full rectangle is set, so that
  // it is the outer rectangle the window had.
  if (BorderHidden) HideBorder1->SetCaption("Hide Border");
  if (TitleHidden || BorderHidden) {
    const QMargins before = frame_of(this);
    win::SetDecorations(this, win::Decorations::Full);
    BorderHidden = TitleHidden = false;
    win::WaitForFrameChange(this, before, kFrameWait);
  }
  // 4.
  for (vcl::TMenuItem* menu : {File1, View1, ools1, View2, Options1, Help1}) menu->SetVisible(true);
  MainMenu1->Bar()->setVisible(true);
  ChannelSetup1->SetVisible(true);
  Panel3->SetVisible(true);
  Panel1->SetVisible(true);
  Splitter3->SetVisible(false);
  if (!CompactMode1->Checked()) {
    Splitter1->SetVisible(true);
    Panel4->SetVisible(true);
  }
  StatusBar1->SetVisible(true);
  // 5.
  SetBounds(FullWindowLeft, FullWindowTop, FullWindowWidth, FullWindowHeight);
  // 6.
  restore1->SetVisible(false);
  HideWindow1->SetVisible(false);
  // 7.
  if (tv || fm) {
    Canale(true);
    Delay(250);
    if (fm)
      Radio1Click(this);
    else
      Capture1Click(this);
  } else {
    Canale(false);
  }
  // 8, 9.
  HideBorder1->SetVisible(false);
  win::SetSkipTaskbar(this, false);
}

void TForm1::HideBorder1Click(TObject*) {
  if (Panel1->Visible()) return;
  // The window keeps its native window and its rectangle; the video plays on.
  const QRect outer = Outer();
  const QMargins before = frame_of(this);
  // Where a border brings its title back, the small window has neither.
  const bool bare = win::BorderComesWithTitle();
  if (!BorderHidden) {
    win::SetDecorations(this, win::Decorations::None);
    BorderHidden = true;
    HideBorder1->SetCaption("Show Border");
  } else {
    win::SetDecorations(this, bare ? win::Decorations::None : win::Decorations::BorderOnly);
    BorderHidden = false;
    TitleHidden = true;
    HideBorder1->SetCaption("Hide Border");
  }
  if (!bare || before != QMargins()) win::WaitForFrameChange(this, before, kFrameWait);
  SetBounds(outer.x(), outer.y(), outer.width(), outer.height());
}

void TForm1::HideTitle() {
  if (BorderHidden || TitleHidden) return;
  const QRect outer = Outer();
  const QMargins before = frame_of(this);
  const bool bare = win::BorderComesWithTitle();
  win::SetDecorations(this, bare ? win::Decorations::None : win::Decorations::BorderOnly);
  TitleHidden = true;
  auto after = win::WaitForFrameChange(this, before, kFrameWait);
  if (!bare && after && *after == before && before.top() > before.bottom() && windowHandle() &&
      windowHandle()->isExposed()) {
    // A framed window kept its title with the border: no frame at all then.
    win::NoteBorderComesWithTitle();
    win::SetDecorations(this, win::Decorations::None);
    after = win::WaitForFrameChange(this, before, kFrameWait);
  }
  if (!after || *after == before) return;  // no window manager, or not framed yet
  TitleHeight = before.top() - after->top();
  SetBounds(outer.x(), outer.y(), outer.width(), outer.height() - TitleHeight);
}

void TForm1::ShowTitle() {
  if (BorderHidden || !TitleHidden) return;
  const QRect outer = Outer();
  const QMargins before = frame_of(this);
  win::SetDecorations(this, win::Decorations::Full);
  TitleHidden = false;
  const auto after = win::WaitForFrameChange(this, before, kFrameWait);
  if (!after || *after == before) return;
  SetBounds(outer.x(), outer.y(), outer.width(), outer.height() + after->top() - before.top());
}

void TForm1::StayOnTop1Click(TObject*) {
  // A window not shown yet gets the state when it shows.
  if (isVisible()) win::SetStayOnTop(this, StayOnTop1->Checked());
}

bool TForm1::MayHideWindow() {
  if (win::TCoolTrayIcon::HostAvailable() || HotKeyCanShowWindow()) return true;
  vcl::ShowMessage("The window is not hidden: no tray icon and no hot key could bring it back.");
  return false;
}

void TForm1::HideWindow1Click(TObject*) {
  if (!MayHideWindow()) return;
  storeform();
  HiddenByCommand = true;
  if (win::TCoolTrayIcon::HostAvailable() && !CoolTrayIcon1->IconVisible()) {
    CoolTrayIcon1->SetHint(TrayHint);
    CoolTrayIcon1->ShowIcon();
  }
  Hide();
}

void TForm1::ShowHiddenWindow() {
  Show();
  recallform();
}

void TForm1::storeform() {
  StoredFormTop = Top();
  StoredFormLeft = Left();
  StoredFormWidth = Width();
  StoredFormHeight = Height();
}

void TForm1::recallform() {
  // All four at once: a window just shown may not know its own place yet.
  SetBounds(StoredFormLeft, StoredFormTop, StoredFormWidth, StoredFormHeight);
  EndHiddenState();
}

void TForm1::EndHiddenState() {
  if (!HiddenByCommand) return;
  HiddenByCommand = false;
  if (!InSmallWindow() && !ShowMainWindow1->Visible()) CoolTrayIcon1->HideIcon();
}

void TForm1::SendToTray1Click(TObject*) {
  if (InSmallWindow()) return;
  if (!MayHideWindow()) return;
  // 1.
  SavedWindowTop = Top();
  SavedWindowLeft = Left();
  SavedWindowWidth = Width();
  SavedWindowHeight = Height();
  // 3. (2: the window manager places a window it maps again where it was.)
  CoolTrayIcon1->SetHint(TrayHint);
  CoolTrayIcon1->ShowIcon();
  CoolTrayIcon1->HideMainForm();
  // 4.
  ShowMainWindow1->SetVisible(true);
  SendToTray1->SetVisible(false);
}

void TForm1::ShowMainWindow1Click(TObject*) {
  // The window keeps its native window while hidden, so the graph is not
  // released around its showing.
  ShowMainWindow1->SetVisible(false);
  CoolTrayIcon1->HideIcon();
  CoolTrayIcon1->ShowMainForm();
  SendToTray1->SetVisible(true);
  SetBounds(SavedWindowLeft, SavedWindowTop, SavedWindowWidth, SavedWindowHeight);
}

void TForm1::CoolTrayIcon1Click(TObject*) {}

void TForm1::CoolTrayIcon1DblClick(TObject*) {
  if (ShowMainWindow1->Visible()) {
    ShowMainWindow1Click(this);
  } else if (HiddenByCommand) {
    ShowHiddenWindow();
  } else if (isMinimized()) {
    showNormal();
  }
}
