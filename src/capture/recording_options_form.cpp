/*
 * Builds the recording options panel and keeps the main window's recording settings in step with
 * its controls. The constructor creates the controls and connects them; each time the panel is
 * shown it docks to the right of the main window and fills itself from the settings there. After
 * that, a change in a control is written straight to the main window, so there is no confirming
 * step and closing discards nothing. While the panel fills itself, the flag filling_ keeps the
 * handlers from writing back. Closing gives the main window back the room it had made.
 */
#include "capture/recording_options_form.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include "app/main_form.h"
#include "capture/capture_view_form.h"
#include "platform/dshow/devices.h"
#include "platform/dshow/encoder.h"

TForm13* Form13 = nullptr;

namespace {

// The main window makes room for the panel on its right.
constexpr int kMainWindowShift = 129;

// ComboBox1Change splits these texts at the "x", so they must keep that form. Their order has to
// match the row numbers that CaptureItemOfWidth returns.
const QStringList kSizes{"80x60",   "120x90",  "160x120", "240x180", "320x240",
                         "384x288", "480x360", "640x480", "768x576"};
// The row number is what ColorFormat stores and the capture setup receives, so reordering or
// inserting entries changes the meaning of that number.
const QStringList kColourFormats{"YUV", "UYVY", "Y411", "Y41P", "Y211", "YUY2", "YVYU", "YUYV"};

// Returns the control under its own type, so that it can be created, placed and assigned in one
// expression.
template <class T>
T* place(T* control, int left, int top, int width, int height) {
  control->SetBounds(left, top, width, height);
  return control;
}

vcl::TGroupBox* group(QWidget* parent, const QString& caption, int top, int height) {
  auto* g = place(new vcl::TGroupBox(parent), 6, top, 232, height);
  g->SetCaption(caption);
  return g;
}

// A selection outside the list selects nothing: with three lines, 0 to 2 are taken, while -1 and 3
// are not. Rows keep their order, so a row here is the same index in the main window's list.
void copy_lines(const vcl::TListBox* from, vcl::TListBox* to, int selected) {
  to->Clear();
  for (int i = 0; i < from->Count(); ++i) to->Items().Add(from->Items().Strings(i));
  if (selected >= 0 && selected < to->Count()) to->SetItemIndex(selected);
}

}  // namespace

TForm13::TForm13() {
  setObjectName("Form13");
  SetCaption("Recording Options");
  SetBorderStyle(vcl::bsSingle);
  SetBorderIcons(vcl::biSystemMenu | vcl::biMinimize);
  resize(250, 526);

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  PageControl1->setGeometry(4, 4, 242, 478);
  TabSheet1 = new QWidget;
  TabSheet2 = new QWidget;
  TabSheet3 = new QWidget;
  PageControl1->addTab(TabSheet1, "File");
  PageControl1->addTab(TabSheet2, "Video");
  PageControl1->addTab(TabSheet3, "Audio");

  // File.
  GroupBox2 = group(TabSheet1, "Save To", 6, 80);
  Edit1 = place(new vcl::TEdit(GroupBox2), 8, 20, 216, 21);
  Button4 = place(new vcl::TButton(GroupBox2), 149, 48, 75, 25);
  Button4->SetCaption("Browse");
  Memo1 = place(new vcl::TMemo(TabSheet1), 6, 94, 232, 120);
  Memo1->setReadOnly(true);
  Memo1->Lines().Add(
      "Recording is experimental: it records the picture and the sound of the "
      "chosen capture devices into an AVI file through the chosen codecs.");

  // Video.
  GroupBox1 = group(TabSheet2, "Select Video Codec", 6, 230);
  ListBox1 = place(new vcl::TListBox(GroupBox1), 8, 18, 216, 170);
  Button1 = place(new vcl::TButton(GroupBox1), 149, 196, 75, 25);
  Button1->SetCaption("Configure");
  GroupBox4 = group(TabSheet2, "Select Resolution", 240, 50);
  ComboBox1 = place(new vcl::TComboBox(GroupBox4), 8, 18, 216, 21);
  ComboBox1->SetItems(kSizes);
  // Row 5 is 384x288, and row 5 of the colour formats below is YUY2. They are set before the
  // handlers are connected, so they do not reach the main window's settings; they remain shown if
  // FormShow finds no matching row.
  ComboBox1->SetItemIndex(5);
  GroupBox6 = group(TabSheet2, "Select Color Format", 294, 50);
  ComboBox2 = place(new vcl::TComboBox(GroupBox6), 8, 18, 216, 21);
  ComboBox2->SetItems(kColourFormats);
  ComboBox2->SetItemIndex(5);
  CheckBox1 = place(new vcl::TCheckBox(TabSheet2), 12, 352, 220, 17);
  CheckBox1->SetCaption("Preview while recording");

  // Audio.
  GroupBox3 = group(TabSheet3, "Select Audio Codec", 6, 200);
  ListBox2 = place(new vcl::TListBox(GroupBox3), 8, 18, 216, 172);
  GroupBox5 = group(TabSheet3, "Select Audio Format", 212, 230);
  ListBox4 = place(new vcl::TListBox(GroupBox5), 8, 18, 216, 202);

  Button3 = place(new vcl::TButton(this), 88, 492, 75, 25);
  Button3->SetCaption("Close");
  PageControl1->setCurrentWidget(TabSheet2);

  // Wraps a member function into the event type with this form bound to it.
  auto on = [this](vcl::TNotifyEvent& event, void (TForm13::*handler)(vcl::TObject*)) {
    event = [this, handler](vcl::TObject* sender) { (this->*handler)(sender); };
  };
  on(OnShow, &TForm13::FormShow);
  on(Button3->OnClick, &TForm13::Button3Click);
  on(Button4->OnClick, &TForm13::Button4Click);
  on(Button1->OnClick, &TForm13::Button1Click);
  on(ListBox1->OnDblClick, &TForm13::Button1Click);
  on(ListBox1->OnClick, &TForm13::ListBox1Click);
  on(ListBox2->OnClick, &TForm13::ListBox2Click);
  on(ListBox4->OnClick, &TForm13::ListBox4Click);
  on(ComboBox1->OnChange, &TForm13::ComboBox1Change);
  on(ComboBox2->OnChange, &TForm13::ComboBox2Change);
  on(CheckBox1->OnClick, &TForm13::CheckBox1Click);
  // Also signals when the text is set by code. Button4Click relies on that, and FormShow holds it
  // off with filling_.
  QObject::connect(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(this); });
}

void TForm13::FormCreate(vcl::TObject*) {}

// Runs on each showing, and is also called directly by RecordingOptions1Click to refill a panel
// that is already open.
void TForm13::FormShow(vcl::TObject*) {
  TForm1* main = Form1;
  if (!main) return;
  // 1, 2.
  main->SetLeft(main->Left() - kMainWindowShift);
  // Uses the main window's position after the shift: a window 800 wide at 400 moves to 271, and
  // the panel goes to 1071. The height follows the main window too.
  SetBounds(main->Left() + main->Width(), main->Top(), Width(), main->Height());
  raise();
  // 3, 4.
  filling_ = true;
  copy_lines(main->ListBox3, ListBox1, main->RecVideoCodec);
  copy_lines(main->ListBox4, ListBox2, main->RecAudioCodec);
  copy_lines(main->ListBox5, ListBox4, main->RecAudioFormat);
  Edit1->SetText(main->RecFileName);
  CheckBox1->SetChecked(main->RecPreview);
  // A stored number without a row leaves the combo box as it was, and so does a width below for
  // which no row is found.
  if (main->ColorFormat >= 0 && main->ColorFormat < ComboBox2->count())
    ComboBox2->SetItemIndex(main->ColorFormat);
  if (const int item = CaptureItemOfWidth(main->RecWidth); item >= 0) ComboBox1->SetItemIndex(item);
  filling_ = false;
}

void TForm13::closeEvent(QCloseEvent* e) {
  // Has to be read before the base class handles the event, which may hide the form. Without this
  // test, closing a panel that is not open would push the main window another 129 to the right.
  const bool was_open = Visible();
  vcl::TForm::closeEvent(e);
  if (e->isAccepted() && was_open && Form1) Form1->SetLeft(Form1->Left() + kMainWindowShift);
}

void TForm13::Button3Click(vcl::TObject*) { Close(); }

// Keeps the choice in two places, the hidden list's selection and the index used for recording.
// The handlers of the two audio lists work the same way.
void TForm13::ListBox1Click(vcl::TObject*) {
  if (filling_ || !Form1) return;
  Form1->ListBox3->SetItemIndex(ListBox1->ItemIndex());
  Form1->RecVideoCodec = ListBox1->ItemIndex();
}

void TForm13::ListBox2Click(vcl::TObject*) {
  if (filling_ || !Form1) return;
  Form1->ListBox4->SetItemIndex(ListBox2->ItemIndex());
  Form1->RecAudioCodec = ListBox2->ItemIndex();
}

void TForm13::ListBox4Click(vcl::TObject*) {
  if (filling_ || !Form1) return;
  Form1->ListBox5->SetItemIndex(ListBox4->ItemIndex());
  Form1->RecAudioFormat = ListBox4->ItemIndex();
}

void TForm13::Edit1Change(vcl::TObject*) {
  if (!filling_ && Form1) Form1->RecFileName = Edit1->Text();
}

void TForm13::Button4Click(vcl::TObject*) {
  const QFileInfo current(Edit1->Text());
  vcl::TSaveDialog dialog(this);
  dialog.Filter = "AVI Files (*.avi)|*.avi";
  dialog.FileName = current.fileName();
  // An empty name, or a path that ends in a slash, has no file name part, and the dialog then
  // opens in the home directory.
  dialog.InitialDir = current.fileName().isEmpty() ? QDir::homePath() : current.absolutePath();
  if (!dialog.Execute()) return;
  // The edit's change handler makes it the recording file.
  Edit1->SetText(dialog.FileName);
}

void TForm13::ComboBox1Change(vcl::TObject*) {
  if (filling_ || !Form1) return;
  const QStringList parts = ComboBox1->Text().split('x');
  // "384x288" gives the parts 384 and 288. An empty text gives a single part, and the size in use
  // is kept.
  if (parts.size() != 2) return;
  Form1->RecWidth = parts[0].toInt();
  Form1->RecHeight = parts[1].toInt();
}

void TForm13::ComboBox2Change(vcl::TObject*) {
  if (!filling_ && Form1) Form1->ColorFormat = ComboBox2->ItemIndex();
}

void TForm13::CheckBox1Click(vcl::TObject*) {
  if (!filling_ && Form1) Form1->RecPreview = CheckBox1->Checked();
}

// Passes no codec along; CodecPropPage reads the selected row from ListBox1 itself.
void TForm13::Button1Click(vcl::TObject*) {
  if (Form1) Form1->CodecPropPage();
}
