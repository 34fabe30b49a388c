#pragma once

#include <functional>

#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

// Capture View Options: the capture frame size, the deinterlacing filter,
// the compatibility modes, and the way to the device's pages, Channel Setup
// and Advanced Settings.
class TForm6 : public vcl::TForm {
 public:
  TForm6();
  void FormCreate(vcl::TObject* Sender);
  void FormShow(vcl::TObject* Sender);
  void Button1Click(vcl::TObject* Sender);  // OK
  void Button4Click(vcl::TObject* Sender);  // Cancel
  void Button2Click(vcl::TObject* Sender);  // Video Settings
  void Button3Click(vcl::TObject* Sender);  // Crossbar
  void Button5Click(vcl::TObject* Sender);  // TV Tuner
  void Button6Click(vcl::TObject* Sender);  // Channel Setup
  void Button7Click(vcl::TObject* Sender);  // Advanced

  vcl::TRadioGroup* RadioGroup1;
  vcl::TButton *Button1, *Button2, *Button3, *Button4, *Button5, *Button6, *Button7;
  vcl::TCheckBox *CheckBox1, *CheckBox2, *CheckBox3;
  vcl::TLabel *Label1, *Label2, *Label3;

 private:
  // Shows one of the device's pages while a capture graph runs.
  void open_pages(const std::function<void()>& show);
};

extern TForm6* Form6;

// The capture frame size of a resolution item; 768 by 576 for none.
struct CaptureSize {
  int width;
  int height;
};
CaptureSize CaptureSizeOfItem(int index);
// The item of a capture width, -1 for a width no item has.
int CaptureItemOfWidth(int width);
