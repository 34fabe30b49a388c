#pragma once

#include <QRadioButton>

#include "platform/vcl/controls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

namespace vcl {

// A radio button of the dialog's one group. Checking it from code unchecks
// the others and runs its click handler, as a click does; checking a button
// that is checked already runs nothing.
class TRadioButton : public TControlT<QRadioButton> {
 public:
  explicit TRadioButton(QWidget* parent);
  QString Caption() const { return text(); }
  void SetCaption(const QString& c) { setText(c); }
  bool Checked() const { return isChecked(); }
  void SetChecked(bool checked);
  TNotifyEvent OnClick;
};

}  // namespace vcl

// Broadcasting Options: the stream's size, frame rate and bit rates, the
// preview and the copy on disk, the quality that picks the profile, and the
// way to the capture device's pages.
class TForm8 : public vcl::TForm {
 public:
  TForm8();
  void FormCreate(vcl::TObject* Sender);
  void FormShow(vcl::TObject* Sender);
  void FormClose(vcl::TObject* Sender);
  void Button1Click(vcl::TObject* Sender);  // OK
  void Button4Click(vcl::TObject* Sender);  // Cancel
  void Button2Click(vcl::TObject* Sender);  // Video Settings
  void Button3Click(vcl::TObject* Sender);  // Crossbar
  void Button5Click(vcl::TObject* Sender);  // TV Tuner
  void LabeledEdit1Change(vcl::TObject* Sender);
  void LabeledEdit2Change(vcl::TObject* Sender);
  void RadioButton1Click(vcl::TObject* Sender);
  void RadioButton2Click(vcl::TObject* Sender);
  void RadioButton3Click(vcl::TObject* Sender);
  void RadioButton4Click(vcl::TObject* Sender);

  vcl::TRadioGroup *RadioGroup1, *RadioGroup2;
  vcl::TButton *Button1, *Button2, *Button3, *Button4, *Button5;
  vcl::TLabel *Label1, *Label2;
  vcl::TEdit* Edit1;
  vcl::TLabeledEdit *LabeledEdit1, *LabeledEdit2, *LabeledEdit3;
  vcl::TLabel *StaticText1, *StaticText2;
  vcl::TCheckBox *CheckBox1, *CheckBox2;
  vcl::TRadioButton *RadioButton1, *RadioButton2, *RadioButton3, *RadioButton4;

 protected:
  void hideEvent(QHideEvent* e) override;

 private:
  void open_pages(void (*show)());
  void check_stored_quality();
};

extern TForm8* Form8;

// The stream size of a resolution item of the dialog; `none` for no item.
struct StreamSize {
  int width;
  int height;
};
StreamSize StreamSizeOfItem(int index, StreamSize none);
