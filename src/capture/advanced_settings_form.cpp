/*
 * Shows the capture settings held by the main form and takes changes to them. The constructor only
 * builds the controls and their handlers; FormCreate reads Form1, so Form1 has to exist by then. A
 * colour format goes to Form1 as soon as the list changes, the pin choice only once OK has
 * accepted the frame rate.
 */
#include "capture/advanced_settings_form.h"

#include "app/main_form.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/sysutils.h"

TForm15* Form15 = nullptr;

namespace {

// The colour formats, in the order of the stored index.
const QStringList kColorFormats{"YUV", "UYVY", "Y411", "Y41P", "Y211", "YUY2", "YVYU", "YUYV"};
// Position of "YUY2" in the list above, counted from 0. Reordering the list would also change what
// an already stored index means.
constexpr int kYuy2 = 5;
constexpr int kMinFps = 1, kMaxFps = 30;

// Left edge and width are fixed so the boxes line up: 8 + 203 = 211 leaves the same 8 pixels at
// the right of the 219 wide form.
vcl::TGroupBox* group(QWidget* parent, const QString& caption, int top, int height) {
  auto* g = new vcl::TGroupBox(parent);
  g->SetCaption(caption);
  g->SetBounds(8, top, 203, height);
  return g;
}

}  // namespace

TForm15::TForm15() {
  setObjectName("Form15");
  SetCaption("Advanced Settings");
  SetBorderStyle(vcl::bsDialog);
  SetBorderIcons(vcl::biSystemMenu);
  resize(219, 233);

  GroupBox1 = group(this, "Specify FPS", 8, 49);
  Edit1 = new vcl::TEdit(GroupBox1);
  Edit1->SetBounds(8, 20, 121, 21);

  GroupBox2 = group(this, "Color Compression", 64, 49);
  ComboBox2 = new vcl::TComboBox(GroupBox2);
  ComboBox2->SetBounds(8, 20, 121, 21);
  ComboBox2->SetItems(kColorFormats);
  ComboBox2->SetItemIndex(kYuy2);

  GroupBox3 = group(this, "Compatibility", 120, 49);
  CheckBox1 = new vcl::TCheckBox(GroupBox3);
  CheckBox1->SetCaption("use capture pin instead of preview");
  CheckBox1->SetBounds(8, 20, 187, 17);

  Button1 = new vcl::TButton(this);
  Button1->SetCaption("OK");
  Button1->SetBounds(24, 192, 75, 25);
  Button1->setDefault(true);
  Button2 = new vcl::TButton(this);
  Button2->SetCaption("Cancel");
  Button2->SetBounds(120, 192, 75, 25);

  // Bound after the list has its items and default, so filling it here cannot reach
  // ComboBox2Change and write to Form1.
  Button1->OnClick = [this](vcl::TObject* sender) { Button1Click(sender); };
  Button2->OnClick = [this](vcl::TObject* sender) { Button2Click(sender); };
  ComboBox2->OnChange = [this](vcl::TObject* sender) { ComboBox2Change(sender); };
}

void TForm15::FormCreate(vcl::TObject*) {
  Edit1->SetText(QString::number(Form1->CaptureFps));
  CheckBox1->SetChecked(Form1->UseCapturePin);
  // The list shows the stored colour format; one it does not have leaves "YUY2".
  if (Form1->ColorFormat >= 0 && Form1->ColorFormat < kColorFormats.size())
    ComboBox2->SetItemIndex(Form1->ColorFormat);
}

void TForm15::ComboBox2Change(vcl::TObject*) { Form1->ColorFormat = ComboBox2->ItemIndex(); }

void TForm15::Button1Click(vcl::TObject*) {
  const int fps = vcl::StrToInt(Edit1->Text());
  // Both ends are allowed: 1 and 30 pass, 0 and 31 do not. Returning before the modal result is
  // set keeps the dialog open for another try.
  if (fps < kMinFps || fps > kMaxFps) {
    vcl::ShowMessage("Please select a number between 1 and 30");
    return;
  }
  Form1->UseCapturePin = CheckBox1->Checked();
  SetModalResult(vcl::mrOk);
  Close();
}

void TForm15::Button2Click(vcl::TObject*) {
  SetModalResult(vcl::mrCancel);
  Close();
}
