#pragma once

#include <QTabWidget>

#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

// Recording Options: a panel beside the main window whose every change
// takes effect at once in the recording settings.
class TForm13 : public vcl::TForm {
 public:
  TForm13();
  void FormCreate(vcl::TObject* Sender);
  void FormShow(vcl::TObject* Sender);
  void Button3Click(vcl::TObject* Sender);  // Close
  void ListBox1Click(vcl::TObject* Sender);
  void ListBox2Click(vcl::TObject* Sender);
  void ListBox4Click(vcl::TObject* Sender);
  void Edit1Change(vcl::TObject* Sender);
  void Button4Click(vcl::TObject* Sender);  // Browse
  void ComboBox1Change(vcl::TObject* Sender);
  void ComboBox2Change(vcl::TObject* Sender);
  void CheckBox1Click(vcl::TObject* Sender);
  void Button1Click(vcl::TObject* Sender);  // Configure

  QTabWidget* PageControl1;
  QWidget *TabSheet1, *TabSheet2, *TabSheet3;  // File, Video, Audio
  vcl::TGroupBox *GroupBox1, *GroupBox2, *GroupBox3, *GroupBox4, *GroupBox5, *GroupBox6;
  vcl::TEdit* Edit1;
  vcl::TButton *Button1, *Button3, *Button4;
  vcl::TMemo* Memo1;
  vcl::TListBox *ListBox1, *ListBox2, *ListBox4;
  vcl::TComboBox *ComboBox1, *ComboBox2;
  vcl::TCheckBox* CheckBox1;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  bool filling_ = false;  // the panel is being filled from the settings
};

extern TForm13* Form13;
