#pragma once

#include <QString>

#include "platform/vcl/controls.h"
#include "platform/vcl/datetimepicker.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

// Scheduler: the task list and its editing area.
class TForm17 : public vcl::TForm {
 public:
  TForm17();
  void FormCreate(vcl::TObject* Sender);
  void FormShow(vcl::TObject* Sender);
  void DateTimePicker1Change(vcl::TObject* Sender);
  void DateTimePicker2Change(vcl::TObject* Sender);
  void Button1Click(vcl::TObject* Sender);  // Add
  void ListBox1Click(vcl::TObject* Sender);
  void Button3Click(vcl::TObject* Sender);  // Add / Modify
  void Button4Click(vcl::TObject* Sender);  // Cancel
  void Button2Click(vcl::TObject* Sender);  // Remove
  void Button5Click(vcl::TObject* Sender);  // Close
  // Stores the list in the Schedule key.
  void CanaleREG();

  vcl::TGroupBox *GroupBox1, *GroupBox2, *GroupBox3;
  vcl::TListBox* ListBox1;
  vcl::TButton *Button1, *Button2, *Button3, *Button4, *Button5;
  vcl::TDateTimePicker *DateTimePicker1, *DateTimePicker2;
  vcl::TRadioGroup* RadioGroup1;

 private:
  void reset_editing_area();
  // The task "Modify" replaces: its text when it was loaded, and where it was.
  QString edited_text_;
  int edited_line_ = -1;
};

extern TForm17* Form17;
