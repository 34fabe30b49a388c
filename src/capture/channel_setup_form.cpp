/*
 * Edits a list of TV channels kept as "name | MHz" text lines and carries it to the registry and
 * the main form. Stored lines are loaded into ListBox1, a clicked line goes to the two edit boxes,
 * and Button1 writes it back. OK parses the whole list before CanaleREG stores it and hands the
 * frequencies to the tuner. Import goes the other way: it writes the registry first and then
 * reloads ListBox1. Typed frequencies, the slider and the up-down buttons meet in TrackBar1, whose
 * change handler tunes.
 */
#include "capture/channel_setup_form.h"

#include <QEvent>
#include <QFile>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/main_form.h"
#include "app/settings_table.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/tuner.h"
#include "platform/registry/regedit4.h"
#include "platform/registry/store.h"
#include "platform/registry/tregistry.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/sysutils.h"

TForm9* Form9 = nullptr;
// Zero-based index of the last stored line, so three channels give 2; -1 stands for no stored
// list.
int StoredChannelLastIndex = -1;
// True while the edit boxes hold a line of ListBox1. ChannelEditIndex has a meaning only during
// that time.
bool ChannelEditing = false;
int ChannelEditIndex = 0;

namespace {

using settings::kChannelsKey;
// No more lines are read than the tuner has channel numbers.
constexpr int kMaxStoredLines = static_cast<int>(dshow::kTvChannelMax);
// These limits also bound the track bar. The numbers are written out again in kBadRange, in the
// first texts of Edit1 and Edit2 and in the import message, so a change here has to be made there
// too.
constexpr int kLowestMhz = 48;
constexpr int kHighestMhz = 999;
// 5.75 MHz, in 10-kHz units.
constexpr int kFrequencyFix = 575;

const char* const kFillBoth = "Please fill both editboxes.";
const char* const kBadRange =
    "Make sure the values you entered are between 48 and 999 and that the first one is smaller "
    "than the second one.";
// Needs a bar and a frequency within the limits: without the bar ListBox1Click would not start an
// edit on the new line, and with a bad frequency OK would stop at it.
const char* const kNewChannelLine = "Channel | 100.25";

// "name | 100.25": the name before the last bar less the blank in front of
// it, the frequency after it less the blank behind it.
struct ChannelLine {
  QString name;
  QString frequency;
};

// For "News | 100.25" the bar is at 5, so left(4) gives "News" and mid(7) gives "100.25".
// Searching from the end lets a name contain bars itself. Callers test for a bar first, since
// without one the name comes out empty and the first character is lost from the rest.
ChannelLine split_line(const QString& line) {
  const int bar = line.lastIndexOf('|');
  return {line.left(std::max(0, bar - 1)), line.mid(bar + 2)};
}

QString full_path(const char* root, const QString& key) { return QString(root) + '\\' + key; }

}  // namespace

// Turns text in MHz into units of 10 kHz: "100.25" gives 100 * 100 + 25 = 10025. Text of another
// form, such as "100,25" or "100.255", throws, and so does a value out of range; read_lines and
// the import rely on that to find bad lines.
int ChannelFrequencyUnits(const QString& text) {
  static const QRegularExpression mhz(R"(^(\d{1,3})(?:\.(\d{1,2}))?$)");
  const QRegularExpressionMatch m = mhz.match(text);
  if (!m.hasMatch()) throw vcl::EConvertError::NotAnInteger(text);
  const int whole = m.captured(1).toInt();
  // Padding on the right makes "100.5" count as 50 hundredths, not 5, and a missing fraction as
  // 00.
  const int hundredths = m.captured(2).leftJustified(2, '0').toInt();
  // The limits apply to the whole MHz, so 999.99 still passes while 47.99 does not.
  if (whole < kLowestMhz || whole > kHighestMhz)
    throw vcl::EConvertError(QString("'%1' is not a frequency between %2 and %3 MHz")
                                 .arg(text)
                                 .arg(kLowestMhz)
                                 .arg(kHighestMhz));
  return whole * 100 + hundredths;
}

TForm9::TForm9() {
  setObjectName("Form9");
  SetCaption("ZOL Player Channel Setup");
  SetBorderStyle(vcl::bsDialog);
  SetBorderIcons(vcl::biSystemMenu);
  resize(443, 415);
  // Above the windows that are not topmost.
  SetFormStyle(vcl::fsStayOnTop);

  ListBox1 = new vcl::TListBox(this);
  ListBox1->SetBounds(8, 8, 209, 277);
  // A list widget receives its mouse events on the viewport, so the filter that moves lines by
  // dragging has to sit there and not on the list itself.
  ListBox1->viewport()->installEventFilter(this);

  LabeledEdit1 = new vcl::TLabeledEdit(this);
  LabeledEdit1->SetLabelCaption("Channel Name");
  LabeledEdit1->Place(8, 308, 121);
  LabeledEdit2 = new vcl::TLabeledEdit(this);
  LabeledEdit2->SetLabelCaption("Frequency");
  LabeledEdit2->Place(136, 308, 81);

  // The rows of buttons end above the status line.
  auto button = [this](const char* caption, int left, int top, int width = 75) {
    auto* b = new vcl::TButton(this);
    b->SetCaption(caption);
    b->SetBounds(left, top, width, 25);
    return b;
  };
  Button1 = button("Add", 8, 336, 57);
  Button1->SetEnabled(false);
  Button4 = button("Remove", 72, 336, 57);
  Button4->SetEnabled(false);
  Button7 = button("Add New Channel", 136, 336, 97);
  Button5 = button("Clear List", 240, 336);
  Button8 = button("Export", 8, 366, 57);
  Button9 = button("Import", 72, 366, 57);
  Button2 = button("OK", 272, 366, 75);
  Button3 = button("Cancel", 356, 366, 75);

  GroupBox1 = new vcl::TGroupBox(this);
  GroupBox1->SetCaption("Auto Scan");
  GroupBox1->SetBounds(224, 8, 211, 317);
  auto label = [this](const char* caption, int left, int top) {
    auto* l = new vcl::TLabel(GroupBox1);
    l->SetCaption(caption);
    l->move(left, top);
    return l;
  };
  Label1 = label("Range: ", 8, 24);
  Edit1 = new vcl::TEdit(GroupBox1);
  Edit1->SetBounds(56, 20, 41, 21);
  Edit1->SetText("48");
  Label2 = label("to", 104, 24);
  Edit2 = new vcl::TEdit(GroupBox1);
  Edit2->SetBounds(120, 20, 41, 21);
  Edit2->SetText("999");
  Label3 = label("Frequency sufix:", 8, 56);
  ComboBox1 = new vcl::TComboBox(GroupBox1);
  ComboBox1->SetBounds(104, 52, 57, 21);
  ComboBox1->SetItems({"0.00", "0.25", "0.50", "0.75"});
  ComboBox1->SetItemIndex(1);
  CheckBox2 = new vcl::TCheckBox(GroupBox1);
  CheckBox2->SetCaption("More accurate results");
  CheckBox2->SetBounds(8, 84, 190, 17);
  CheckBox1 = new vcl::TCheckBox(GroupBox1);
  CheckBox1->SetCaption("frecv. fix");
  CheckBox1->SetBounds(8, 106, 190, 17);
  Button6 = new vcl::TButton(GroupBox1);
  Button6->SetCaption("Scan");
  Button6->SetBounds(8, 130, 75, 25);
  ProgressBar1 = new vcl::TProgressBar(GroupBox1);
  ProgressBar1->SetBounds(8, 162, 195, 16);
  ProgressBar1->SetMin(0);
  ProgressBar1->SetMax(1000);
  Label4 = label("Manual Scan", 8, 190);
  TrackBar1 = new vcl::TTrackBar(GroupBox1);
  TrackBar1->SetBounds(8, 206, 195, 33);
  TrackBar1->SetMin(kLowestMhz);
  TrackBar1->SetMax(kHighestMhz);
  TrackBar1->setValue(100);
  TrackBar1->SetFrequency(1);
  Label5 = label("Fine Tuning", 8, 250);
  UpDown1 = new vcl::TUpDown(GroupBox1);
  UpDown1->SetBounds(88, 246, 17, 25);
  UpDown1->SetMin(100);
  UpDown1->SetMax(999);
  UpDown1->SetPosition(100);

  StatusBar1 = new vcl::TStatusBar(this, 1);
  StatusBar1->SetAlign(vcl::alBottom);

  using vcl::TObject;
  // Handlers are attached after the controls have their first values; setting the track bar to 100
  // above therefore does not reach TrackBar1Change and tune the device during construction.
  auto on = [this](vcl::TNotifyEvent& event, void (TForm9::*handler)(TObject*)) {
    event = [this, handler](TObject* s) { (this->*handler)(s); };
  };
  on(ListBox1->OnClick, &TForm9::ListBox1Click);
  on(LabeledEdit1->OnChange, &TForm9::LabeledEdit1Change);
  on(LabeledEdit2->OnChange, &TForm9::LabeledEdit2Change);
  on(Button1->OnClick, &TForm9::Button1Click);
  on(Button4->OnClick, &TForm9::Button4Click);
  on(Button5->OnClick, &TForm9::Button5Click);
  on(Button7->OnClick, &TForm9::Button7Click);
  on(Button2->OnClick, &TForm9::Button2Click);
  on(Button3->OnClick, &TForm9::Button3Click);
  on(Button6->OnClick, &TForm9::Button6Click);
  on(Button8->OnClick, &TForm9::Button8Click);
  on(Button9->OnClick, &TForm9::Button9Click);
  on(TrackBar1->OnChange, &TForm9::TrackBar1Change);
  on(OnShow, &TForm9::FormShow);
  // Bound by hand because this event also passes the button, which the helper's handler type has
  // no room for.
  UpDown1->OnClick = [this](TObject* s, vcl::TUDBtnType b) { UpDown1Click(s, b); };
}

// "canale" holds the last index, not the count, and the lines are values named from "1": a stored
// 2 reads "1", "2" and "3". Lines are appended, so a caller with a filled ListBox1 must clear it
// first. Without the key, both the list and StoredChannelLastIndex stay as they were.
void TForm9::load_stored_list() {
  registry::TRegistry reg;
  if (reg.KeyExists(kChannelsKey) && reg.OpenKey(kChannelsKey, false)) {
    StoredChannelLastIndex = reg.ReadInteger("canale");
    const int last = std::min(StoredChannelLastIndex, kMaxStoredLines - 1);
    for (int i = 0; i <= last; ++i) ListBox1->Items().Add(reg.ReadString(QString::number(i + 1)));
  }
}

void TForm9::FormCreate(vcl::TObject*) {
  StoredChannelLastIndex = -1;
  CheckBox1->SetChecked(Form1->FrequencyFix);
  // An unreadable list stops here: no remembered mode in this run.
  load_stored_list();
  ChannelEditing = false;
  // The mode needs the forms created after this one; it starts once they exist.
  remembered_mode_ = 0;
  if (Form1->RetineModul1->Checked() && (Form1->LastMode == 2 || Form1->LastMode == 3))
    remembered_mode_ = Form1->LastMode;
}

// The mode is cleared before it is started, so a second call does nothing. 2 starts TV capture and
// 3 starts radio.
void TForm9::EnterRememberedMode() {
  const int mode = remembered_mode_;
  remembered_mode_ = 0;
  if (mode == 2) Form1->Capture1Click(Form1);
  if (mode == 3) Form1->Radio1Click(Form1);
}

void TForm9::FormShow(vcl::TObject*) {
  CenterOn(Form1);
  StatusBar1->Panels(0).SetText("");
  Button3->SetEnabled(true);
  Button6->SetEnabled(Form1->FilterGraph1->Active());
  ProgressBar1->SetPosition(0);
  // The selection comes from the main form's list, which can differ in length from this one, hence
  // the check against Count. The click handler is then called directly to put the line into the
  // edit boxes.
  const int selected = Form1->ListBox2->ItemIndex();
  if (selected >= 0 && selected < ListBox1->Count()) {
    ListBox1->SetItemIndex(selected);
    ListBox1Click(ListBox1);
  }
}

void TForm9::ListBox1Click(vcl::TObject*) {
  const int index = ListBox1->ItemIndex();
  if (index < 0) return;
  const QString line = ListBox1->Items().Strings(index);
  if (!line.contains('|')) return;
  const ChannelLine channel = split_line(line);
  LabeledEdit1->SetText(channel.name);
  LabeledEdit2->SetText(channel.frequency);
  Button1->SetCaption("Change");
  ChannelEditing = true;
  ChannelEditIndex = index;
  Button4->SetEnabled(true);
}

// The change handlers only ever enable Button1. A box emptied afterwards leaves it enabled, and
// Button1Click meets that case with its message.
void TForm9::LabeledEdit1Change(vcl::TObject*) {
  if (!LabeledEdit1->Text().isEmpty() && !LabeledEdit2->Text().isEmpty()) Button1->SetEnabled(true);
}

void TForm9::LabeledEdit2Change(vcl::TObject*) {
  const QString text = LabeledEdit2->Text();
  if (!LabeledEdit1->Text().isEmpty() && !text.isEmpty()) Button1->SetEnabled(true);
  // Lengths 5 and 6 fit complete entries such as "48.25" and "100.25", so the tuner does not
  // follow the first digits while they are being typed.
  if (text.isEmpty() || !GroupBox1->isEnabled() || text.length() < 5 || text.length() > 6) return;
  const int mhz = vcl::StrToInt(text.left(text.indexOf('.')));
  // Tuning follows the text; the text stays as typed.
  FrequencyTyped = true;
  // The destructor clears the flag on the way out even if moving the track bar throws; otherwise
  // later slider moves would still count as typed.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{FrequencyTyped};
  // Whole MHz reach the slider: "100.25" moves it to 100, and TrackBar1Change tunes from there.
  TrackBar1->SetPosition(mhz);
}

void TForm9::Button1Click(vcl::TObject*) {
  Button1->SetCaption("Add");
  if (LabeledEdit1->Text().isEmpty() || LabeledEdit2->Text().isEmpty()) {
    vcl::ShowMessage(kFillBoth);
    return;
  }
  // The bar has one blank on either side because split_line drops exactly those two. The frequency
  // is not checked here but when OK parses the list.
  const QString line = LabeledEdit1->Text() + " | " + LabeledEdit2->Text();
  if (ChannelEditing && ChannelEditIndex >= 0 && ChannelEditIndex < ListBox1->Count()) {
    ListBox1->SetItemIndex(ChannelEditIndex);
    ListBox1->Items().SetStrings(ChannelEditIndex, line);
  } else {
    ListBox1->Items().Add(line);
  }
  LabeledEdit1->SetText("");
  LabeledEdit2->SetText("");
  ChannelEditing = false;
  Button4->SetEnabled(false);
  Button1->SetEnabled(false);
}

// Does nothing unless a line is being edited. Button5Click and the import call it with an already
// emptied list, where the index check skips the deletion and the call just ends the edit.
void TForm9::Button4Click(vcl::TObject*) {
  if (!ChannelEditing) return;
  LabeledEdit1->SetText("");
  LabeledEdit2->SetText("");
  ChannelEditing = false;
  if (ChannelEditIndex >= 0 && ChannelEditIndex < ListBox1->Count())
    ListBox1->Items().Delete(ChannelEditIndex);
  Button4->SetEnabled(false);
}

void TForm9::Button5Click(vcl::TObject*) {
  ListBox1->Clear();
  Button4Click(Button4);
}

// The new line is added and opened for editing at once, so the next press of Button1 replaces this
// placeholder instead of adding a second line.
void TForm9::Button7Click(vcl::TObject*) {
  ListBox1->Items().Add(kNewChannelLine);
  ListBox1->SetItemIndex(ListBox1->Count() - 1);
  ListBox1Click(ListBox1);
}

void TForm9::Button2Click(vcl::TObject*) {
  // A line that does not parse stops OK here, with the list as it was.
  read_lines(true);
  // Reads the list again in the lenient way, but after the strict pass above no line is left to be
  // skipped for its frequency.
  CanaleREG();
  // The list stored now is the one TV start registers again in this run.
  StoredChannelLastIndex = ListBox1->Count() - 1;
  Form1->FrequencyFix = CheckBox1->Checked();
  Form1->TuningSpace();
  Close();
}

void TForm9::Button3Click(vcl::TObject*) { Close(); }

void TForm9::Button6Click(vcl::TObject*) {
  const int first = vcl::StrToInt(Edit1->Text());
  const int last = vcl::StrToInt(Edit2->Text());
  // Both limits are allowed, but the range must not be empty: 48 to 999 scans, 100 to 100 is
  // refused. Text that is not a number has already thrown in StrToInt.
  auto in_range = [](int v) { return v >= kLowestMhz && v <= kHighestMhz; };
  if (in_range(first) && in_range(last) && first < last)
    Form1->AutoTune();
  else
    vcl::ShowMessage(kBadRange);
}

void TForm9::TrackBar1Change(vcl::TObject*) {
  Form1->ManualTune(TrackBar1->Position());
  UpDown1->SetPosition(TrackBar1->Position());
}

void TForm9::UpDown1Click(vcl::TObject*, vcl::TUDBtnType button) {
  // One MHz up or down within the track bar's band: below the up-down's
  // own range too, so that "down" never tunes up.
  const int step = button == vcl::btNext ? 1 : -1;
  // Steps from the slider and not from UpDown1, whose range starts at 100: at 60, "down" gives 59.
  // At 48 it stays at 48.
  const int target = std::clamp(TrackBar1->Position() + step, TrackBar1->Min(), TrackBar1->Max());
  TrackBar1->SetPosition(target);
}

// Moves a line by dragging: a press notes the line, a release over another line moves it there.
// Both events still go on to the base class.
bool TForm9::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ListBox1->viewport()) {
    // The cast holds for mouse events alone, so this is called only inside the press and release
    // branches. It gives -1 over the blank area, where a release moves nothing.
    auto line_at = [this](QEvent* e) {
      const QPoint at = static_cast<QMouseEvent*>(e)->position().toPoint();
      QListWidgetItem* item = ListBox1->itemAt(at);
      return item ? ListBox1->row(item) : -1;
    };
    if (event->type() == QEvent::MouseButtonPress) {
      const int line = line_at(event);
      if (line >= 0) {
        ListDragText = ListBox1->Items().Strings(line);
        ListDragIndex = line;
        ListDragging = true;
      }
    } else if (event->type() == QEvent::MouseButtonRelease) {
      if (ListDragging) {
        const int line = line_at(event);
        if (line >= 0 && line != ListDragIndex) {
          // Deleting before inserting gives the line the number of the one it was dropped on: in
          // A, B, C, D, dragging B onto D leaves A, C, D, B, and dragging D onto B leaves A, D, B,
          // C.
          ListBox1->Items().Delete(ListDragIndex);
          ListBox1->Items().Insert(line, ListDragText);
          ListBox1->SetItemIndex(line);
        }
      }
      ListDragging = false;
    }
  }
  return vcl::TForm::eventFilter(watched, event);
}

std::vector<TForm9::Registration> TForm9::read_lines(bool strict) const {
  std::vector<Registration> registrations;
  const int lines = ListBox1->Count();
  for (int k = 1; k <= lines; ++k) {
    const QString line = ListBox1->Items().Strings(k - 1);
    if (!line.contains('|')) continue;
    const ChannelLine channel = split_line(line);
    int units = 0;
    try {
      // With the fix checked, "100.25" becomes 10025 - 575 = 9450. The lowest entry, 48, still
      // gives 4225, so the result stays positive.
      units = ChannelFrequencyUnits(channel.frequency) - (CheckBox1->Checked() ? kFrequencyFix : 0);
    } catch (const vcl::EConvertError& error) {
      if (strict) throw;
      // Left out as a line without a bar is; the others still reach the tuner.
      Form1->Log(QString("channel line %1 skipped: %2").arg(k).arg(error.Message()));
      continue;
    }
    registrations.push_back({k, units, channel.name, line});
  }
  return registrations;
}

// Stores the lines, then clears the main form's lists and registers the channels anew. "canale"
// bounds what load_stored_list reads, so a list that became shorter needs no deletion of the
// higher numbers.
void TForm9::CanaleREG() {
  const int lines = ListBox1->Count();
  const std::vector<Registration> registrations = read_lines(false);

  registry::TRegistry reg;
  if (reg.OpenKey(kChannelsKey, true)) {
    // The values change together when the key is closed.
    if (lines > 0) reg.WriteInteger("canale", lines - 1);
    for (const Registration& r : registrations) reg.WriteString(QString::number(r.number), r.line);
    // An empty list is stored as a missing key, which load_stored_list takes as no channels. The
    // key is closed here before its parent deletes it.
    if (lines == 0) {
      reg.CloseKey();
      registry::TRegistry parent;
      if (parent.OpenKey(settings::kSettingsKey, true)) parent.DeleteKey("Channels");
    }
    reg.CloseKey();
    Form1->ListBox2->Clear();
    Form1->Channels1->Clear();
    // The tuner frequencies too are written in one go, when this key closes.
    registry::TRegistry overrides;
    overrides.RootKey = registry::HKEY_LOCAL_MACHINE;
    // The constant is used without its last character, as in the import. If the machine key does
    // not open, which on Windows can be a matter of rights, channelreg gets null in place of a
    // shared key.
    const bool batched = overrides.OpenKey(QString(settings::kTunerOverrides).chopped(1), true);
    for (const Registration& r : registrations)
      Form1->channelreg(QString::number(r.number), r.units, r.name, batched ? &overrides : nullptr);
    overrides.CloseKey();
    Form1->ChannelCount = lines;
    // -1 means that no channel was chosen yet; the first one is taken then, so that the selection
    // below has an index.
    if (Form1->LastChannel == -1) Form1->LastChannel = 0;
    Form1->ListBox2->SetItemIndex(Form1->LastChannel);
  }
  reg.CloseKey();
  if (Form1->LastChannel != -1) Form1->ListBox2->SetItemIndex(Form1->LastChannel);
}

void TForm9::Button8Click(vcl::TObject*) {
  // The settings export, told by its sender to take the channel list alone.
  if (Form1) Form1->ExportZOLPlayerSettings1Click(Button8);
}

// Works in two passes: the first judges the values and writes nothing, the second writes the
// accepted ones. They go straight to the registry without waiting for OK, and stored values that
// the file does not name stay.
void TForm9::Button9Click(vcl::TObject*) {
  vcl::TOpenDialog dialog(this);
  dialog.Filter = "Registry files (*.reg)|*.reg";
  if (!dialog.Execute()) return;
  QFile file(dialog.FileName);
  if (!file.open(QIODevice::ReadOnly)) throw vcl::EFOpenError(dialog.FileName, file.errorString());
  registry::RegFile parsed;
  QString error;
  if (!registry::ParseRegText(file.readAll(), parsed, &error)) {
    vcl::MessageBox(QString("%1 is not a registry file: %2").arg(dialog.FileName, error), "",
                    vcl::MB_OK | vcl::MB_ICONERROR);
    return;
  }

  // Only the channel list and the tuner frequencies are taken.
  const QString channels = full_path("HKEY_CURRENT_USER", kChannelsKey).toCaseFolded();
  const QString overrides =
      full_path("HKEY_LOCAL_MACHINE", QString(settings::kTunerOverrides).chopped(1)).toCaseFolded();
  // Without leading zeros there is one spelling per channel, so "01" cannot stand beside "1".
  static const QRegularExpression number("^[1-9][0-9]*$");
  struct Accepted {
    bool machine;
    registry::RegFileValue value;
  };
  std::vector<Accepted> accepted;
  int skipped = 0, over_limit = 0;
  QStringList refused;
  for (const registry::RegFileKey& key : parsed.keys) {
    const QString path = key.path.toCaseFolded();
    const bool is_channels = path == channels, is_overrides = path == overrides;
    if (key.remove || (!is_channels && !is_overrides)) {
      // A key to be removed counts as one skipped entry; a foreign key counts its values, but at
      // least one, so an empty key still shows in the message.
      skipped += key.remove ? 1 : std::max<int>(1, int(key.values.size()));
      continue;
    }
    for (const registry::RegFileValue& value : key.values) {
      const bool numbered = !value.remove && number.match(value.name).hasMatch();
      // The length is tested before the conversion, so a long row of digits never reaches toInt.
      const bool in_range =
          numbered && value.name.size() <= 3 && value.name.toInt() <= kMaxStoredLines;
      bool ok = numbered && in_range;
      if (is_channels && value.name.compare("canale", Qt::CaseInsensitive) == 0) {
        ok = !value.remove && value.type == registry::REG_DWORD && value.data.size() == 4;
      } else if (is_channels) {
        ok = ok && value.type == registry::REG_SZ;
        if (numbered && !in_range && value.type == registry::REG_SZ) {
          // Counted apart from skipped, because the message gives these lines a sentence of their
          // own.
          ++over_limit;
          continue;
        }
        if (ok) {
          // A channel line whose frequency does not read would stop every
          // TV start; it is refused here, with its line number.
          QByteArray text = value.data;
          if (text.endsWith('\0')) text.chop(1);
          const QString line = QString::fromUtf8(text);
          // A line without a bar is accepted unchecked, since read_lines passes over such lines
          // anyway.
          if (line.contains('|')) {
            try {
              // Called for its exception alone; the units are not needed here.
              ChannelFrequencyUnits(split_line(line).frequency);
            } catch (const vcl::EConvertError&) {
              refused << QString("line %1 (\"%2\")").arg(value.name, line);
              continue;
            }
          }
        }
      } else {
        ok = ok && value.type == registry::REG_DWORD && value.data.size() == 4;
      }
      if (ok)
        accepted.push_back({is_overrides, value});
      else
        ++skipped;
    }
  }

  // The user's channel list is written first, so a machine key that fails to open throws after
  // that pass has ended.
  for (const bool machine : {false, true}) {
    registry::TRegistry reg;
    reg.RootKey = machine ? registry::HKEY_LOCAL_MACHINE : registry::HKEY_CURRENT_USER;
    const QString key = machine ? QString(settings::kTunerOverrides).chopped(1) : kChannelsKey;
    bool opened = false;
    for (const Accepted& a : accepted) {
      if (a.machine != machine) continue;
      // The key is opened at its first accepted value; a file without tuner frequencies therefore
      // never touches the machine key.
      if (!opened && !(opened = reg.OpenKey(key, true)))
        throw registry::ERegistryException("Failed to open key " + key);
      const registry::RegFileValue& v = a.value;
      if (v.type == registry::REG_DWORD) {
        const auto* d = reinterpret_cast<const uint8_t*>(v.data.constData());
        // Puts the number together from its lowest byte up: 29 27 00 00 in hex is 41 + 39 * 256 =
        // 10025. The first pass made sure of the four bytes, and the cast keeps the top byte from
        // being shifted into the sign of an int.
        reg.WriteInteger(v.name, int32_t(d[0] | d[1] << 8 | d[2] << 16 | uint32_t(d[3]) << 24));
      } else {
        QByteArray text = v.data;
        if (text.endsWith('\0')) text.chop(1);
        reg.WriteString(v.name, QString::fromUtf8(text));
      }
    }
  }

  // The dialog shows the list as it is stored now.
  ListBox1->Clear();
  Button4Click(Button4);
  load_stored_list();
  QString text =
      skipped == 0
          ? QString("%1 entries imported.").arg(accepted.size())
          : QString(
                "%1 entries imported; %2 entries skipped: only the channel list and its tuner "
                "frequencies are imported.")
                .arg(accepted.size())
                .arg(skipped);
  if (over_limit > 0)
    text += QString(" %1 channel lines were left out: the list holds at most %2 channels.")
                .arg(over_limit)
                .arg(kMaxStoredLines);
  if (!refused.isEmpty())
    text += " Not imported, as their frequency is not a number of MHz from 48 to 999: " +
            refused.join(", ") + ".";
  vcl::ShowMessage(text);
}
