/*
 * Runs the dialog that edits the capture settings held by Form1 and opens the device's own pages.
 * The boxes are filled from Form1, and Button1Click copies the choices back before it calls
 * ApplyCaptureOptions to put them into effect. The frame rate takes another way: it is typed into
 * Form15 and read from there on OK. The page buttons share one gate, open_pages, which shows a
 * page only while a capture graph is active. Form1 and Form15 must exist before the handlers that
 * use them run.
 */
#include "capture/capture_view_form.h"

#include <iterator>

#include "app/main_form.h"
#include "capture/advanced_settings_form.h"
#include "capture/channel_setup_form.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/trackbar.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/sysutils.h"

TForm6* Form6 = nullptr;

namespace {

// The order must match RadioGroup1's items, because an item index is used directly as an index
// here. The widths must stay distinct, because CaptureItemOfWidth finds an item by width alone.
constexpr CaptureSize kSizes[] = {{80, 60},   {120, 90},  {160, 120}, {240, 180}, {320, 240},
                                  {384, 288}, {480, 360}, {640, 480}, {768, 576}};
constexpr CaptureSize kNoSize = {768, 576};

vcl::TButton* button(QWidget* parent, const QString& caption, int left, int top, int width) {
  auto* b = new vcl::TButton(parent);
  b->SetCaption(caption);
  b->SetBounds(left, top, width, 25);
  return b;
}

vcl::TCheckBox* check_box(QWidget* parent, const QString& caption, int left, int top) {
  auto* c = new vcl::TCheckBox(parent);
  c->SetCaption(caption);
  c->SetBounds(left, top, 305, 17);
  return c;
}

vcl::TLabel* label(QWidget* parent, const QString& caption, int left, int top) {
  auto* l = new vcl::TLabel(parent);
  l->SetCaption(caption);
  l->SetBounds(left, top, 305, 13);
  return l;
}

}  // namespace

// Index 4 gives 320 x 240; -1 or an index past the table gives kNoSize.
CaptureSize CaptureSizeOfItem(int index) {
  return index >= 0 && index < int(std::size(kSizes)) ? kSizes[index] : kNoSize;
}

// The height is not compared: a width of 384 gives item 5.
int CaptureItemOfWidth(int width) {
  for (int i = 0; i < int(std::size(kSizes)); ++i)
    if (kSizes[i].width == width) return i;
  return -1;
}

TForm6::TForm6() {
  setObjectName("Form6");
  SetCaption("Capture View Options");
  SetBorderStyle(vcl::bsDialog);
  SetBorderIcons(0);
  resize(322, 327);

  RadioGroup1 = new vcl::TRadioGroup(this);
  RadioGroup1->SetCaption("Select desired resolution");
  RadioGroup1->SetColumns(2);
  RadioGroup1->SetBounds(8, 8, 305, 113);
  RadioGroup1->SetItems({"80 x 60", "120 x 90", "160 x 120", "240 x 180", "320 x 240", "384 x 288",
                         "480 x 360", "640 x 480", "768 x 576"});

  Button2 = button(this, "Video Settings", 8, 128, 97);
  Button3 = button(this, "Crossbar", 112, 128, 97);
  Button5 = button(this, "TV Tuner", 216, 128, 97);
  Button6 = button(this, "Channel Setup", 8, 160, 145);
  Button7 = button(this, "Advanced", 168, 160, 145);

  CheckBox2 = check_box(this, "Use the Deinterlace Filter", 8, 194);
  Label2 =
      label(this, "Note: You must install the Deinterlace Filter. It can be found in ", 8, 214);
  Label3 = label(this, "the ZOL Player Components Installer. Check Help - About.", 8, 228);
  CheckBox3 = check_box(this, "Compatibility Mode (webcams and incompatible drivers)", 8, 248);
  CheckBox1 = check_box(this, "Compatibility Mode", 8, 268);
  // The box is hidden, but its state is still loaded from CompatibilityMode and written back on
  // OK, so the setting survives a visit to the dialog.
  CheckBox1->SetVisible(false);
  Label1 = label(this, "Note: some changes may require to re-engage capture mode", 8, 268);
  Label1->SetVisible(false);

  Button1 = button(this, "OK", 80, 292, 75);
  Button4 = button(this, "Cancel", 168, 292, 75);
  Button1->setDefault(true);

  auto bind = [this](vcl::TButton* b, void (TForm6::*handler)(vcl::TObject*)) {
    b->OnClick = [this, handler](vcl::TObject* sender) { (this->*handler)(sender); };
  };
  bind(Button1, &TForm6::Button1Click);
  bind(Button4, &TForm6::Button4Click);
  bind(Button2, &TForm6::Button2Click);
  bind(Button3, &TForm6::Button3Click);
  bind(Button5, &TForm6::Button5Click);
  bind(Button6, &TForm6::Button6Click);
  bind(Button7, &TForm6::Button7Click);
  OnShow = [this](vcl::TObject* sender) { FormShow(sender); };
}

void TForm6::FormCreate(vcl::TObject*) {
  CheckBox1->SetChecked(Form1->CompatibilityMode);
  RadioGroup1->SetItemIndex(CaptureItemOfWidth(Form1->CaptureWidth));
}

// These two boxes are reloaded at each showing, so ticks left behind by a cancelled visit do not
// come back.
void TForm6::FormShow(vcl::TObject*) {
  CheckBox2->SetChecked(Form1->UseDeinterlace);
  CheckBox3->SetChecked(Form1->WebcamCompatibility);
}

void TForm6::Button1Click(vcl::TObject*) {
  // A frame rate that is no number stops here, before anything is committed.
  Form1->CaptureFps = vcl::StrToInt(Form15->Edit1->Text());
  Form1->UseDeinterlace = CheckBox2->Checked();
  Form1->CompatibilityMode = CheckBox1->Checked();
  Form1->WebcamCompatibility = CheckBox3->Checked();
  const CaptureSize size = CaptureSizeOfItem(RadioGroup1->ItemIndex());
  Form1->CaptureWidth = size.width;
  Form1->CaptureHeight = size.height;
  // Reads the Form1 fields assigned above, so it has to follow them. Outside capture mode it
  // returns without a restart unless WebcamCompatibility is set.
  Form1->ApplyCaptureOptions();
  SetModalResult(vcl::mrOk);
  Close();
}

void TForm6::Button4Click(vcl::TObject*) {
  // FormShow does not reload this box, so Cancel has to put it back.
  CheckBox1->SetChecked(Form1->CompatibilityMode);
  SetModalResult(vcl::mrCancel);
  Close();
}

// The pages belong to a running capture graph. Running the graph here
// would resume a paused file only to say so, so a file is left as it is.
void TForm6::open_pages(const std::function<void()>& show) {
  dshow::TFilterGraph* graph = Form1->FilterGraph1;
  const bool capture = graph->Mode() == dshow::gmCapture && graph->Active();
  // The capture layout disables the seek bar.
  const bool seek_bar_off = Form1->DSTrackBar1->testAttribute(Qt::WA_ForceDisabled);
  // Play is evaluated only after the capture test has passed; a refused Play leads to the message
  // as well.
  if (capture && graph->Play() && seek_bar_off)
    show();
  else
    vcl::ShowMessage("Please engage capture mode first");
}

void TForm6::Button2Click(vcl::TObject*) {
  open_pages([] { Form1->ShowPropPage(0); });
}

void TForm6::Button3Click(vcl::TObject*) {
  open_pages([] { Form1->ShowCrossbars(); });
}

void TForm6::Button5Click(vcl::TObject*) {
  open_pages([] { Form1->ShowTVTuner(); });
}

void TForm6::Button6Click(vcl::TObject*) {
  // Does nothing while Form9 is null.
  if (Form9) Form9->Show();
}

void TForm6::Button7Click(vcl::TObject*) {
  Form15->CenterOn(Form1);
  // Button1Click later takes the frame rate from this form's Edit1.
  Form15->ShowModal();
}
