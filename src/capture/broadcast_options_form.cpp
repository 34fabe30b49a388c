/*
 * Builds the broadcasting dialog and carries its values to and from Form1, which holds the
 * settings that the broadcast modes read when they start. FormCreate fills the controls from
 * Form1, and OK checks the frame rate and writes sizes, bit rates and check boxes back. Quality
 * takes another path: checking a radio button hands its profile to the writer at once through
 * setbroadcastq, and hiding the dialog stores the four flags. The page buttons run the graph
 * before they open a device page. Form8 must be assigned before FormCreate runs, because
 * setbroadcastq does nothing while it is null.
 */
#include "capture/broadcast_options_form.h"

#include <QButtonGroup>
#include <iterator>

#include "app/main_form.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/trackbar.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/sysutils.h"

TForm8* Form8 = nullptr;

namespace vcl {

// Only the change to checked runs OnClick, whether a user or SetChecked caused it. Moving from one
// button to another therefore fires once, for the new one.
TRadioButton::TRadioButton(QWidget* parent) : TControlT<QRadioButton>(parent) {
  QObject::connect(this, &QRadioButton::toggled, this, [this](bool on) {
    if (on) SafeCall([this] { Fire(OnClick, this); });
  });
}

void TRadioButton::SetChecked(bool checked) {
  // An unchanged state ends here, so checking a checked button does not run OnClick again.
  if (checked == isChecked()) return;
  if (!checked) {
    // A group keeps one button checked; unchecking leaves none.
    QButtonGroup* group = this->group();
    // Qt ignores the unchecking of the checked button in an exclusive group, so exclusivity is
    // lifted for that one call and then put back as it was.
    const bool exclusive = group && group->exclusive();
    if (group) group->setExclusive(false);
    setChecked(false);
    if (group) group->setExclusive(exclusive);
    return;
  }
  setChecked(true);  // the toggle runs OnClick
}

}  // namespace vcl

namespace {

// The position here is also the item index in both resolution groups, so 320 x 240 is item 4.
// Widths must stay unique, because item_of_width searches by width alone.
constexpr StreamSize kSizes[] = {{80, 60},   {120, 90},  {160, 120}, {240, 180}, {320, 240},
                                 {384, 288}, {480, 360}, {640, 480}, {768, 576}};

vcl::TButton* button(QWidget* parent, const QString& caption, int left, int top, int width) {
  auto* b = new vcl::TButton(parent);
  b->SetCaption(caption);
  b->SetBounds(left, top, width, 25);
  return b;
}

vcl::TRadioGroup* sizes_group(QWidget* parent, const QString& caption, int left) {
  auto* g = new vcl::TRadioGroup(parent);
  g->SetCaption(caption);
  g->SetColumns(2);
  g->SetBounds(left, 8, 249, 121);
  QStringList items;
  for (const StreamSize& s : kSizes) items << QString("%1 x %2").arg(s.width).arg(s.height);
  g->SetItems(items);
  return g;
}

vcl::TLabeledEdit* labeled_edit(QWidget* parent, const QString& label, int left, int top) {
  auto* e = new vcl::TLabeledEdit(parent);
  e->SetLabelCaption(label);
  // The total is parsed from both bit rate boxes, so each starts with a number in case the sum
  // runs before FormCreate has filled them.
  e->SetText("1");
  e->Place(left, top, 121);
  return e;
}

// Gives -1 for a width not in the table, such as 400; StreamSizeOfItem turns that index into its
// caller's fallback.
int item_of_width(int width) {
  for (int i = 0; i < int(std::size(kSizes)); ++i)
    if (kSizes[i].width == width) return i;
  return -1;
}

}  // namespace

// Indexes 0 to 8 give a table entry; -1 or 9 gives the size passed as none.
StreamSize StreamSizeOfItem(int index, StreamSize none) {
  return index >= 0 && index < int(std::size(kSizes)) ? kSizes[index] : none;
}

TForm8::TForm8() {
  setObjectName("Form8");
  SetCaption("Broadcasting Options");
  SetBorderStyle(vcl::bsDialog);
  SetBorderIcons(0);
  resize(524, 340);

  RadioGroup1 = sizes_group(this, "Select resolution for preview", 8);
  RadioGroup1->SetEnabled(false);
  RadioGroup2 = sizes_group(this, "Select resolution for streaming", 266);

  Button2 = button(this, "Video Settings", 8, 136, 97);
  Button3 = button(this, "Crossbar", 112, 136, 97);
  Button5 = button(this, "TV Tuner", 216, 136, 97);

  Label2 = new vcl::TLabel(this);
  Label2->SetCaption("Set FPS to:");
  Label2->SetBounds(330, 141, 70, 13);
  Edit1 = new vcl::TEdit(this);
  Edit1->SetBounds(404, 137, 111, 21);

  LabeledEdit1 = labeled_edit(this, "video bitrate (kbits/sec)", 8, 188);
  StaticText1 = new vcl::TLabel(this);
  StaticText1->SetCaption("+");
  StaticText1->SetBounds(136, 192, 10, 13);
  LabeledEdit2 = labeled_edit(this, "audio bitrate (kbits/sec)", 152, 188);
  StaticText2 = new vcl::TLabel(this);
  StaticText2->SetCaption("=");
  StaticText2->SetBounds(280, 192, 10, 13);
  LabeledEdit3 = labeled_edit(this, "total bitrate (kbits/sec)", 296, 188);
  LabeledEdit3->setReadOnly(true);

  CheckBox1 = new vcl::TCheckBox(this);
  CheckBox1->SetCaption("preview video while broadcasting");
  CheckBox1->SetBounds(8, 220, 250, 17);
  CheckBox2 = new vcl::TCheckBox(this);
  CheckBox2->SetCaption("save a copy of the broadcast on hdd");
  CheckBox2->SetBounds(266, 220, 250, 17);

  // The group makes the four buttons exclusive, which check_stored_quality and setbroadcastq rely
  // on to end with one profile.
  auto* qualities = new QButtonGroup(this);
  const struct {
    vcl::TRadioButton** button;
    const char* caption;
    void (TForm8::*handler)(vcl::TObject*);
  } radios[] = {{&RadioButton3, "Fair Quality", &TForm8::RadioButton3Click},
                {&RadioButton2, "High Quality", &TForm8::RadioButton2Click},
                {&RadioButton1, "Best Quality", &TForm8::RadioButton1Click},
                {&RadioButton4, "FM Mode Audio Only", &TForm8::RadioButton4Click}};
  int left = 8;
  // Each handler is copied into its lambda, since this local table is gone once the constructor
  // returns.
  for (const auto& r : radios) {
    *r.button = new vcl::TRadioButton(this);
    (*r.button)->SetCaption(r.caption);
    (*r.button)->SetBounds(left, 246, 124, 17);
    left += 128;
    qualities->addButton(*r.button);
    (*r.button)->OnClick = [this, handler = r.handler](vcl::TObject* s) { (this->*handler)(s); };
  }

  Label1 = new vcl::TLabel(this);
  Label1->SetCaption("Note: some changes may require to re-engage broadcasting mode");
  Label1->SetBounds(8, 276, 508, 13);

  Button4 = button(this, "Cancel", 352, 304, 75);
  Button1 = button(this, "OK", 440, 304, 75);
  Button1->setDefault(true);

  auto bind = [this](vcl::TButton* b, void (TForm8::*handler)(vcl::TObject*)) {
    b->OnClick = [this, handler](vcl::TObject* sender) { (this->*handler)(sender); };
  };
  bind(Button1, &TForm8::Button1Click);
  bind(Button4, &TForm8::Button4Click);
  bind(Button2, &TForm8::Button2Click);
  bind(Button3, &TForm8::Button3Click);
  bind(Button5, &TForm8::Button5Click);
  // Bound after the boxes got their first text, so building the form does not run the sum.
  LabeledEdit1->OnChange = [this](vcl::TObject* s) { LabeledEdit1Change(s); };
  LabeledEdit2->OnChange = [this](vcl::TObject* s) { LabeledEdit2Change(s); };
  OnShow = [this](vcl::TObject* sender) { FormShow(sender); };
}

void TForm8::FormCreate(vcl::TObject*) {
  CheckBox1->SetChecked(Form1->PreviewBroadcast);
  CheckBox2->SetChecked(Form1->SaveBroadcastCopy);
  LabeledEdit1->SetText(QString::number(Form1->VideoBitrate));
  LabeledEdit2->SetText(QString::number(Form1->AudioBitrate));
  LabeledEdit3->SetText(QString::number(Form1->VideoBitrate + Form1->AudioBitrate));
  RadioGroup2->SetItemIndex(item_of_width(Form1->StreamWidth));
  Edit1->SetText(QString::number(Form1->BroadcastFps));
  // The stored quality reaches the writer from the start, not only once the
  // dialog has been shown.
  check_stored_quality();
}

void TForm8::FormShow(vcl::TObject*) { check_stored_quality(); }

// The flags are applied in order, so if several are set the last one stays checked. With none set,
// no button is left checked.
void TForm8::check_stored_quality() {
  // Checking a button applies its quality to the writer.
  RadioButton1->SetChecked(Form1->BroadcastBest);
  RadioButton2->SetChecked(Form1->BroadcastHigh);
  RadioButton3->SetChecked(Form1->BroadcastFair);
  RadioButton4->SetChecked(Form1->BroadcastAudioOnly);
}

void TForm8::FormClose(vcl::TObject*) {
  Form1->BroadcastBest = RadioButton1->Checked();
  Form1->BroadcastHigh = RadioButton2->Checked();
  Form1->BroadcastFair = RadioButton3->Checked();
  Form1->BroadcastAudioOnly = RadioButton4->Checked();
}

// OK and Cancel both end here, so the quality is stored either way, in step with the profile the
// writer already received on the click.
void TForm8::hideEvent(QHideEvent* e) {
  FormClose(this);
  vcl::TForm::hideEvent(e);
}

// Video 300 and audio 64 show 364. A text that is no number raises before SetText, so the previous
// total stays.
void TForm8::LabeledEdit1Change(vcl::TObject*) {
  LabeledEdit3->SetText(
      QString::number(vcl::StrToInt(LabeledEdit1->Text()) + vcl::StrToInt(LabeledEdit2->Text())));
}

void TForm8::LabeledEdit2Change(vcl::TObject* sender) { LabeledEdit1Change(sender); }

void TForm8::Button1Click(vcl::TObject*) {
  // 1. A text that is no number raises here and the dialog stays open.
  const int fps = vcl::StrToInt(Edit1->Text());
  // 1 and 30 are accepted; 0 or 31 leaves the dialog open with nothing stored.
  if (fps < 1 || fps > 30) {
    vcl::ShowMessage("Please select a number between 1 and 30");
    return;
  }
  Form1->BroadcastFps = fps;
  // 2. The preview group is disabled, so this is 768 x 576.
  const StreamSize capture = StreamSizeOfItem(RadioGroup1->ItemIndex(), {768, 576});
  Form1->CaptureWidth = capture.width;
  Form1->CaptureHeight = capture.height;
  // 3.
  const StreamSize stream = StreamSizeOfItem(RadioGroup2->ItemIndex(), {240, 180});
  // With no streaming size selected, this is 240 x 180.
  Form1->StreamWidth = stream.width;
  Form1->StreamHeight = stream.height;
  // 4, 5.
  Form1->VideoBitrate = vcl::StrToInt(LabeledEdit1->Text());
  // TuneAsfProfile receives the sum of both rates: 300 + 64 becomes 364 x 1024 = 372736 for each
  // video stream.
  Form1->AudioBitrate = vcl::StrToInt(LabeledEdit2->Text());
  Form1->PreviewBroadcast = CheckBox1->Checked();
  Form1->SaveBroadcastCopy = CheckBox2->Checked();
  // 6.
  SetModalResult(vcl::mrOk);
  Close();
}

// Sizes, rates and check boxes in Form1 keep their values, as only Button1Click writes them.
void TForm8::Button4Click(vcl::TObject*) {
  SetModalResult(vcl::mrCancel);
  Close();
}

// Takes a plain function pointer, so the lambdas passed in capture nothing and reach the main
// window through Form1.
void TForm8::open_pages(void (*show)()) {
  // The graph runs first, in every mode; the pages need a capture layout.
  const bool ran = Form1->FilterGraph1->Play();
  // This attribute marks a widget disabled in its own right; isEnabled() would also report a
  // disabled parent.
  const bool seek_bar_off = Form1->DSTrackBar1->testAttribute(Qt::WA_ForceDisabled);
  if (ran && seek_bar_off)
    show();
  else
    vcl::ShowMessage("Please engage broadcast mode first");
}

void TForm8::Button2Click(vcl::TObject*) {
  open_pages([] { Form1->ShowPropPage(0); });
}

void TForm8::Button3Click(vcl::TObject*) {
  open_pages([] { Form1->ShowCrossbars(); });
}

void TForm8::Button5Click(vcl::TObject*) {
  open_pages([] { Form1->ShowTVTuner(); });
}

// The argument is unused: setbroadcastq looks at which button is checked, so all four handlers can
// make the same call.
void TForm8::RadioButton1Click(vcl::TObject*) { Form1->setbroadcastq(0); }
void TForm8::RadioButton2Click(vcl::TObject*) { Form1->setbroadcastq(0); }
void TForm8::RadioButton3Click(vcl::TObject*) { Form1->setbroadcastq(0); }
void TForm8::RadioButton4Click(vcl::TObject*) { Form1->setbroadcastq(0); }
