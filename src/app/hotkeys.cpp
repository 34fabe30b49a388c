// Keyboard, mouse wheel and global hot keys: the main window previews every
// key and walks the local key table; typed digits choose a channel; the
// wheel steps the channel list; hot keys grabbed on the display reach the
// player wherever the focus is.
#include "platform/win/hotkeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <array>

#include "app/key_tables.h"
#include "app/main_form.h"
#include "app/shortcuts_form.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/videowindow.h"
#include "platform/win/virtual_keys.h"
#include "playback/file_properties_form.h"
#include "playback/timeline_form.h"

using namespace win;
using dshow::gmCapture;
using dshow::gmDVD;
using dshow::gmNormal;
using keys::When;

namespace keys {
namespace {

constexpr int64_t kSeekStep = 50'000'000;  // 5 s in 100-ns units

// Clicks as a mouse click does, and handlers called directly.
bool click(vcl::TSpeedButton* b) {
  // The result goes back to FormKeyDown: false lets it go on to the digit stage, true ends the
  // key's handling at once.
  b->Click();
  return false;
}
bool click(vcl::TMenuItem* item) {
  item->Click();
  return false;
}
bool fire(vcl::TMenuItem* item) {
  // Runs just the OnClick handler, without going through the item's Click().
  vcl::Fire(item->OnClick, item);
  return false;
}

// A slider at its end stops the handling; a step never passes the end.
bool step_slider(vcl::TTrackBar* slider, int delta) {
  // With a range of 0 to 100, a slider at 98 stepped by 5 is clamped to 100; the next step up
  // finds it at the end, changes nothing and returns true.
  const int at = slider->Position();
  if (delta > 0 ? at >= slider->Max() : at <= slider->Min()) return true;
  slider->SetPosition(std::clamp(at + delta, slider->Min(), slider->Max()));
  return false;
}

// Left and Right: the seek step in a file, the channel step in capture mode.
bool step(TForm1& f, int direction) {
  // Without an active graph there is nothing to seek or tune, so the key ends here. In DVD mode
  // the key has no effect either, but handling goes on.
  if (!f.FilterGraph1->Active()) return true;
  switch (f.FilterGraph1->Mode()) {
    case gmNormal:
      f.SeekStep(direction * kSeekStep);
      break;
    case gmCapture:
      f.ChannelStep(direction);
      break;
    case gmDVD:
      break;
  }
  return false;
}

dshow::TGraphMode mode(const TForm1& f) { return f.FilterGraph1->Mode(); }

// FormKeyDown runs the first row whose key and modifier rule both fit, so rows sharing a key need
// rules that exclude each other, as B does with Ctrl and NotCtrl, and P with Alt and Ctrl. An Any
// row ignores modifiers: Ctrl+X plays just as X does. A second row for such a key would never be
// reached.
constexpr LocalKey kLocalKeys[] = {
    {'B', When::Ctrl,
     [](TForm1& f) {
       f.HideBorder1->Click();
       return true;
     },
     "CTRL+B", "Hide / Show Border in Small Window Mode"},
    {VK_SPACE, When::Any,
     [](TForm1& f) {
       f.SpeedButton2Click(&f);
       return false;
     },
     "Space", "Pause / Unpause"},
    {'Z', When::Any, [](TForm1& f) { return click(f.SpeedButton6); }, "Z", "Previous Track"},
    {'X', When::Any, [](TForm1& f) { return click(f.SpeedButton1); }, "X", "Play"},
    {'C', When::Any, [](TForm1& f) { return click(f.SpeedButton2); }, "C", "Pause"},
    {'V', When::Any, [](TForm1& f) { return click(f.SpeedButton3); }, "V", "Stop"},
    {'B', When::NotCtrl, [](TForm1& f) { return click(f.SpeedButton7); }, "B", "Next Track"},
    {'A', When::Any, [](TForm1& f) { return click(f.SpeedButton11); }, "A", "Slow Playback Rate"},
    {'N', When::Any,
     [](TForm1&) {
       if (Form18) Form18->Show();
       return false;
     },
     "N", "Show Timeline"},
    {'M', When::Any, [](TForm1& f) { return click(f.CompactMode1); }, "M", "Compact Mode"},
    {'S', When::Any, [](TForm1& f) { return click(f.SpeedButton14); }, "S", "Normal Playback Rate"},
    {'D', When::Any, [](TForm1& f) { return click(f.SpeedButton12); }, "D", "Fast Playback Rate"},
    {'O', When::Ctrl, [](TForm1& f) { return click(f.SpeedButton8); }, "CTRL+O", "Open File"},
    {'U', When::Ctrl, [](TForm1& f) { return fire(f.Url1); }, "CTRL+U", "Open Location"},
    {'P', When::Alt,
     [](TForm1& f) {
       f.ToggleFileInfo();
       return false;
     },
     "ALT+P", "OSD File Properties"},
    {VK_ADD, When::Any,
     [](TForm1& f) {
       // Capture mode has a volume slider of its own, so the mode picks which one moves.
       return step_slider(mode(f) == gmCapture ? f.SoundLevel2 : f.SoundLevel, 100);
     },
     "+ Num", "Increase Volume"},
    {VK_SUBTRACT, When::Any,
     [](TForm1& f) {
       return step_slider(mode(f) == gmCapture ? f.SoundLevel2 : f.SoundLevel, -100);
     },
     "- Num", "Decrease Volume"},
    {VK_MULTIPLY, When::Any, [](TForm1& f) { return step_slider(f.TrackBar1, 5); }, "* Num",
     "Increase Zoom"},
    {VK_DIVIDE, When::Any, [](TForm1& f) { return step_slider(f.TrackBar1, -5); }, "/ Num",
     "Decrease Zoom"},
    {'Y', When::Any,
     [](TForm1& f) {
       f.Broadcast1Click(&f);
       return false;
     },
     "Y", "Broadcast TV"},
    {'G', When::Any, [](TForm1& f) { return fire(f.FromFM1); }, "G", "Broadcast FM"},
    {'T', When::Any,
     [](TForm1& f) {
       f.Capture1Click(&f);
       return false;
     },
     "T", "TV Mode"},
    {'F', When::Any,
     [](TForm1& f) {
       f.Radio1Click(&f);
       return false;
     },
     "F", "FM Mode"},
    {'K', When::Any,
     [](TForm1& f) {
       // Sets the menu item's mark along with the box, as CheckBox2Click does, because Timer4Timer
       // looks at the menu item and not at the box.
       f.CheckBox2->SetChecked(!f.CheckBox2->Checked());
       f.AutoShutdown1->SetChecked(f.CheckBox2->Checked());
       return false;
     },
     "K", "Auto Shut Down"},
    {'Q', When::Any, [](TForm1& f) { return click(f.ShowSubtitle1); }, "Q", "Show Subtitle"},
    {'W', When::Any, [](TForm1& f) { return click(f.HideSubtitle1); }, "W", "Hide Subtitle"},
    {'P', When::Ctrl, [](TForm1& f) { return click(f.FileProprieties1); }, "CTRL+P",
     "File Properties"},
    {'E', When::Any,
     [](TForm1& f) {
       f.BrightnessStep(200);
       return false;
     },
     "E", "Increase Brightness"},
    {'R', When::Any,
     [](TForm1& f) {
       f.BrightnessStep(-200);
       return false;
     },
     "R", "Decrease Brightness"},
    {VK_LEFT, When::Any, [](TForm1& f) { return step(f, -1); }, "Left Arrow",
     "Step Backward / Channel Down"},
    {VK_RIGHT, When::Any, [](TForm1& f) { return step(f, 1); }, "Right Arrow",
     "Step Forward / Channel Up"},
    {'J', When::Any,
     [](TForm1& f) {
       // The status bar's visibility tells which of the two window forms is in use, and so which
       // way to switch.
       if (f.StatusBar1->Visible())
         f.SpeedButton15->Click();
       else
         f.restore1Click(&f);
       return false;
     },
     "J", "Small Window"},
    {'H', When::Any, [](TForm1& f) { return click(f.SpeedButton13); }, "H", "Desktop Mode"},
    {'I', When::Any,
     [](TForm1& f) {
       // The mark is flipped before the handler is called, so the handler finds the new state.
       f.StayOnTop1->SetChecked(!f.StayOnTop1->Checked());
       f.StayOnTop1Click(&f);
       return false;
     },
     "I", "Toggle Stay On Top"},
    {'L', When::Capture, [](TForm1& f) { return click(f.RecallChannel1); }, "L", "Recall Channel"},
};

// The same 35 key names as in the table above, laid out by keyboard rows instead of by matching
// order. The strings are spelled exactly as in the table, so a key added or renamed there has to
// be changed here too.
constexpr const char* kLocalKeyOrder[] = {
    "Space", "Q",      "W",     "E",     "R",     "T",     "Y",          "I",          "A",
    "S",     "D",      "F",     "G",     "H",     "J",     "K",          "L",          "Z",
    "X",     "C",      "V",     "B",     "N",     "M",     "CTRL+O",     "CTRL+U",     "CTRL+P",
    "ALT+P", "CTRL+B", "+ Num", "- Num", "* Num", "/ Num", "Left Arrow", "Right Arrow"};

// Ctrl+comma and Ctrl+period: as Left and Right.
void hot_step(TForm1& f, int direction) { step(f, direction); }

// The first number is the row's control: its slot in HotKeyId, where the id of the registered key
// is kept. It must be unique and does not follow the row order; RegisterEscape and
// HotKeyCanShowWindow rely on certain values, so renumbering a row breaks them. Function keys are
// counted from F1: VK_F1 + 4 is F5.
constexpr HotKey kHotKeys[] = {
    {5, scCtrl + VK_F1, [](TForm1& f) { f.SpeedButton8->Click(); }, "CTRL+F1 - Open File Dialog"},
    {3, scCtrl + VK_F1 + 1, [](TForm1& f) { f.SpeedButton1->Click(); }, "CTRL+F2 - Play"},
    {4, scCtrl + VK_F1 + 2, [](TForm1& f) { f.SpeedButton2->Click(); }, "CTRL+F3 - Pause"},
    {6, scCtrl + VK_F1 + 3, [](TForm1& f) { f.SpeedButton3->Click(); }, "CTRL+F4 - Stop"},
    {2, scCtrl + VK_F1 + 4, [](TForm1& f) { f.Capture1Click(&f); }, "CTRL+F5 - TV Mode"},
    {17, scShift + scCtrl + VK_F1 + 4, [](TForm1& f) { f.Broadcast1Click(&f); },
     "SHIFT+CTRL+F5 - Broadcast TV"},
    {7, scCtrl + VK_F1 + 5, [](TForm1& f) { f.Radio1Click(&f); }, "CTRL+F6 - FM Mode"},
    {18, scShift + scCtrl + VK_F1 + 5, [](TForm1& f) { fire(f.FromFM1); },
     "SHIFT+CTRL+F6 - Broadcast FM"},
    {1, scCtrl + VK_F1 + 6, [](TForm1& f) { f.SpeedButton4->Click(); }, "CTRL+F7 - Full Screen"},
    {8, scCtrl + VK_F1 + 7, [](TForm1& f) { f.SpeedButton13->Click(); },
     "CTRL+F8 - Toggle Desktop Playback"},
    {9, scCtrl + VK_F1 + 8, [](TForm1& f) { f.BrightnessStep(200); },
     "CTRL+F9 - Increase Brightness"},
    {10, scCtrl + VK_F1 + 9, [](TForm1& f) { f.BrightnessStep(-200); },
     "CTRL+F10 - Decrease Brightness"},
    {11, scShift + scCtrl + VK_F1 + 8, [](TForm1& f) { f.DSVideoWindowEx1->RestoreDefaults(); },
     "CTRL+SHIFT+F9 - Reset Color"},
    {12, scCtrl + VK_OEM_5, [](TForm1& f) { f.ToggleMute(); }, "CTRL+\\ - Toggle Mute Sound"},
    {13, scCtrl + VK_OEM_COMMA, [](TForm1& f) { hot_step(f, -1); },
     "CTRL+< - Step Backward / Channel Down"},
    {14, scCtrl + VK_OEM_PERIOD, [](TForm1& f) { hot_step(f, 1); },
     "CTRL+> - Step Forward / Channel Up"},
    {15, VK_ESCAPE, [](TForm1& f) { f.SpeedButton4->Click(); }, "ESC - Exit Full Screen"},
    {21, scAlt + VK_RETURN, [](TForm1& f) { f.SpeedButton4->Click(); }, "ALT+ENTER - Full Screen"},
};

// The Escape row is not grabbed with the others: a global grab would take Escape away from every
// other program. RegisterEscape turns it on and off.
constexpr int kEscapeControl = 15;

// Ctrl and Alt ask for that modifier alone, while NotCtrl only asks that Ctrl is up. Ctrl+Shift+B
// therefore fits neither B row: the shift state is not equal to ssCtrl, yet its Ctrl bit is set.
bool accepts(When when, int shift, const TForm1& f) {
  switch (when) {
    case When::Any:
      return true;
    case When::Ctrl:
      return shift == ssCtrl;
    case When::Alt:
      return shift == ssAlt;
    case When::NotCtrl:
      return !(shift & ssCtrl);
    case When::Capture:
      return mode(f) == gmCapture;
  }
  return false;
}

// The main window sees every key before the focused control does, and the
// wheel wherever it turns over the window.
class KeyPreview : public FormEventFilter {
 public:
  // Installed on the application, so events for all its objects pass through here and eventFilter
  // has to pick out its own.
  explicit KeyPreview(TForm1* form) : FormEventFilter(form) { qApp->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    // Qt hands a key to the native window first and then to the focused widget. Matching the
    // window handle alone catches the key once, ahead of the widget, and not again on its way
    // through the child controls.
    if (watched != form_->windowHandle() || !watched) return false;
    if (e->type() == QEvent::KeyPress) {
      // Keys that walk the menu bar (after Alt) are the menu's.
      if (qobject_cast<QMenuBar*>(QApplication::focusWidget())) return false;
      const KeyStroke press = KeyPressOf(*static_cast<QKeyEvent*>(e));
      // A zero key means the event has no virtual key to look up.
      if (press.key) {
        // FormKeyDown takes the key by non-const reference, so it gets a copy of its own.
        int key = press.key;
        vcl::SafeCall([&] { form_->FormKeyDown(form_, key, press.shift); });
      }
    } else if (e->type() == QEvent::Wheel) {
      // A purely horizontal scroll has a vertical delta of 0 and steps nothing.
      const int delta = static_cast<QWheelEvent*>(e)->angleDelta().y();
      if (delta < 0)
        vcl::SafeCall([this] { form_->FormMouseWheelDown(form_); });
      else if (delta > 0)
        vcl::SafeCall([this] { form_->FormMouseWheelUp(form_); });
    }
    return false;  // the focused control still gets the key, the wheel scrolls on
  }
};

// Controls that never move or toggle by keyboard.
class KeySwallower : public QObject {
 public:
  using QObject::QObject;

 protected:
  // Returning true stops the key before the control sees it. KeyPreview has already had it at the
  // window, so Left still seeks but does not also move a focused slider.
  bool eventFilter(QObject*, QEvent* e) override { return e->type() == QEvent::KeyPress; }
};

}  // namespace

// The spans point into constant tables that last as long as the program, so callers may keep them.
std::span<const LocalKey> LocalKeys() { return kLocalKeys; }
std::span<const HotKey> HotKeys() { return kHotKeys; }
std::span<const char* const> LocalKeyOrder() { return kLocalKeyOrder; }

}  // namespace keys

void TForm1::BindHotKeys() {
  new keys::KeyPreview(this);
  // Each filter is a child of the control it watches and is deleted with it.
  for (QWidget* control :
       std::initializer_list<QWidget*>{SoundLevel, SoundLevel2, TrackBar1, CheckBox1, CheckBox2})
    control->installEventFilter(new keys::KeySwallower(control));
  On(Timer5->OnTimer, &TForm1::Timer5Timer);
  On(Timer2->OnTimer, &TForm1::Timer2Timer);
  On(Shortcuts1->OnClick, &TForm1::Shortcuts1Click);
  HotKeyManager1 = new THotKeyManager(this);
  HotKeyManager1->OnHotKeyPressed = [this](int hotkey, int index) {
    vcl::SafeCall([&] { HotKeyManager1HotKeyPressed(hotkey, index); });
  };
}

// Table keys come first, then digits. A row that returns true ends the handling; a row that
// returns false, or no matching row, leads on to the digit stage, which drops anything that is not
// a digit.
void TForm1::FormKeyDown(TObject*, int& Key, int Shift) {
  for (const keys::LocalKey& row : keys::LocalKeys()) {
    if (row.key != Key || !keys::accepts(row.when, Shift, *this)) continue;
    if (row.run(*this)) return;
    break;  // a key matches one row at most
  }

  // The digit stage: typed channel numbers, in capture mode with a graph
  // there. It leaves the graph as it is, so a pause stays a pause.
  int digit = -1;
  // The digit row and the number pad have separate key codes; both are brought to 0..9, and -1
  // stays for other keys.
  if (Key >= '0' && Key <= '9') digit = Key - '0';
  if (Key >= VK_NUMPAD0 && Key <= VK_NUMPAD0 + 9) digit = Key - VK_NUMPAD0;
  if (digit < 0 || FilterGraph1->Mode() != gmCapture || !FilterGraph1->Active()) return;
  // The panel may still show a state text ("Stopped"): a number starts afresh.
  if (!DigitsTyped) Panel2->SetCaption("");
  // Tells Timer5Timer that the panel holds a typed number and not a state text.
  DigitsTyped = true;
  const QString text = Panel2->Caption();
  // A second 0 after a lone "0" is ignored. A leading zero is allowed: 0 then 5 gives "05", which
  // is read as 5.
  if (digit == 0 ? text == "0" : text.length() > 1) return;
  Panel2->SetCaption(text + QChar('0' + digit));
  Panel2->SetVisible(true);
  // Off and on again restarts the count, so the wait runs from the latest digit.
  Timer5->SetEnabled(false);
  // After two digits the wait is cut to 500 ms, as the number is probably complete; Timer5Timer
  // sets it back to 3000.
  if (Panel2->Caption().length() == 2) Timer5->SetInterval(500);
  Timer5->SetEnabled(true);
}

// Ends the wait for digits: tunes the typed line, if any, then hides and clears the panel. When no
// digits were typed, it just takes the panel's text away.
void TForm1::Timer5Timer(TObject*) {
  Timer5->SetEnabled(false);
  Panel2->SetVisible(false);
  if (DigitsTyped) {
    bool number = false;
    const int index = Panel2->Caption().toInt(&number);
    // The number is a zero-based line of the channel list, so "12" needs at least 13 lines. One
    // beyond the list is dropped without a message.
    if (number && index >= 0 && index < ListBox2->Count()) TuneListLine(index);
  }
  // Cleared so that the next digit starts a new number.
  DigitsTyped = false;
  Panel2->SetCaption("");
  Timer5->SetInterval(3000);
}

// Ends the pause that a wheel step begins. While Timer2 is enabled both wheel handlers return
// early, so a fast spin steps one channel per interval instead of one per notch.
void TForm1::Timer2Timer(TObject*) { Timer2->SetEnabled(false); }

void TForm1::FormMouseWheelDown(TObject*) {
  if (FilterGraph1->Mode() != gmCapture || ListBox2->Count() == 0 || Timer2->Enabled()) return;
  // Started before the step, so wheel events that arrive while the channel is changing are already
  // ignored.
  Timer2->SetEnabled(true);
  ChannelStep(1);
}

void TForm1::FormMouseWheelUp(TObject*) {
  if (FilterGraph1->Mode() != gmCapture || ListBox2->Count() == 0 || Timer2->Enabled()) return;
  Timer2->SetEnabled(true);
  ChannelStep(-1);
}

// Seeks relative to the current place, in 100-ns units. At 3 s, a step back of 50,000,000 (5 s)
// would give -2 s and is held at 0. Playback runs afterwards, even if the file was paused before.
void TForm1::SeekStep(int64_t delta) {
  FilterGraph1->Pause();
  int64_t position = std::max<int64_t>(0, FilterGraph1->CurrentPosition() + delta);
  const int64_t duration = FilterGraph1->Duration();
  // A duration of 0 sets no upper limit; otherwise it would pull each seek back to the start.
  if (duration > 0) position = std::min(position, duration);
  FilterGraph1->SetCurrentPosition(position);
  FilterGraph1->Play();
}

void TForm1::ChannelStep(int direction) {
  const int count = ListBox2->Count();
  if (count == 0) return;
  int line = ListBox2->ItemIndex();
  if (direction < 0) {
    if (line < 0) line = 0;
    line = line == 0 ? count - 1 : line - 1;
  } else {
    line = line >= count - 1 ? 0 : line + 1;
  }
  TuneListLine(line);
}

// The index is not checked here; Timer5Timer and ChannelStep pass only lines that exist.
void TForm1::TuneListLine(int index) {
  if (InFmMode()) {
    // Station lines carry no channel: they are tuned as their click does.
    ListBox2->SetItemIndex(index);
    ListBox2Click(this);
  } else {
    ChangeChannel(index);
  }
}

void TForm1::BrightnessStep(int delta) {
  // Steps of 200 within 0..10000; the value read back is carried to the
  // next file.
  const int now = DSVideoWindowEx1->ColorControl().Brightness;
  // A step that would leave the range is refused, not shortened: at 9800 a step up reaches 10000,
  // at 9900 it does nothing. Downwards, 200 still reaches 0 and 150 stays.
  if ((delta > 0 && now > 10000 - delta) || (delta < 0 && now < -delta)) return;
  SetOverlayBrightness(now + delta);
  BrightnessChanged = true;
  BrightnessValue = DSVideoWindowEx1->ColorControl().Brightness;
}

// Shows or hides the file details over the picture. Hiding also empties the memo; the lines are
// appended on showing, so old ones would otherwise remain above them.
void TForm1::ToggleFileInfo() {
  if (Memo2->Visible()) {
    Memo2->SetVisible(false);
    Memo2->Lines().Clear();
    return;
  }
  Memo2->SetVisible(true);
  QFont font = Memo2->font();
  font.setBold(false);
  font.setItalic(false);
  font.setPointSize(9);
  Memo2->setFont(font);
  // The file name and a blank line go in before Form5 is asked for its part.
  Memo2->Lines().Add(CurrentFile);
  Memo2->Lines().Add("");
  if (Form5) Form5->ShowInfoMemo();
}

void TForm1::ToggleMute() {
  if (!SoundMuted) {
    // The volume has to be read before it is set to 0, or unmuting would restore silence.
    VolumeBeforeMute = FilterGraph1->Volume();
    FilterGraph1->SetVolume(0);
    SoundMuted = true;
  } else {
    FilterGraph1->SetVolume(VolumeBeforeMute);
    SoundMuted = false;
  }
}

// Grabs the table's keys on the display, Escape excepted. A key that cannot be had, for instance
// because another program holds it, is logged and the rest are still tried.
void TForm1::RegisterHotKeys() {
  if (!THotKeyManager::Available()) {
    Log("global hot keys are off: no X11 display");
    return;
  }
  for (const keys::HotKey& row : keys::HotKeys()) {
    if (row.control == keys::kEscapeControl) continue;
    // The id is kept under the row's control number, where HotKeyManager1HotKeyPressed looks for
    // it; 0 stands for not registered.
    HotKeyId[row.control] = HotKeyManager1->AddHotKey(row.shortcut);
    if (!HotKeyId[row.control])
      Log("hot key " + ShortcutText(row.shortcut) +
          " not registered: " + HotKeyManager1->LastError());
  }
}

void TForm1::RegisterEscape(bool on) {
  // A reference, so the assignment at the end updates the table slot itself.
  int& id = HotKeyId[keys::kEscapeControl];
  // An earlier grab is released first, so turning Escape on twice does not leave a lost id behind.
  if (id) HotKeyManager1->RemoveHotKey(id);
  id = on ? HotKeyManager1->AddHotKey(VK_ESCAPE) : 0;
}

void TForm1::HotKeyManager1HotKeyPressed(int, int Index) {
  // Rows that are not registered hold 0, so an index of 0 would wrongly match the first of them.
  if (Index == 0) return;
  for (const keys::HotKey& row : keys::HotKeys())
    if (HotKeyId[row.control] == Index) {
      row.run(*this);
      return;
    }
}

// True when at least one of Ctrl+F7 (1), Ctrl+F8 (8) or Alt+Enter (21) was registered. Escape does
// not count here, since it is grabbed only on request.
bool TForm1::HotKeyCanShowWindow() const {
  // Full screen and desktop video end by showing the window again.
  return HotKeyId[1] || HotKeyId[8] || HotKeyId[21];
}

void TForm1::Shortcuts1Click(TObject*) {
  if (Form2) Form2->Show();
}
