#pragma once

#include <QString>
#include <vector>

#include "platform/vcl/controls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

// Channel Setup: the stored channel list, registered with the main window,
// and the controls of the channel scan and of fine tuning.
class TForm9 : public vcl::TForm {
 public:
  TForm9();
  void FormCreate(vcl::TObject* Sender);
  void FormShow(vcl::TObject* Sender);

  // Stores the list in the Channels key and registers every line with the
  // main window (list, channel menu, tuner overrides). A line whose
  // frequency does not parse is left out, as a line without a bar is (OK
  // refuses such a list before it stores it).
  void CanaleREG();
  // Re-enters the mode of the last run that creation found remembered; run
  // once every form exists.
  void EnterRememberedMode();

  void ListBox1Click(vcl::TObject* Sender);
  void LabeledEdit1Change(vcl::TObject* Sender);
  void LabeledEdit2Change(vcl::TObject* Sender);
  void Button1Click(vcl::TObject* Sender);  // Add / Change
  void Button4Click(vcl::TObject* Sender);  // Remove
  void Button5Click(vcl::TObject* Sender);  // Clear List
  void Button7Click(vcl::TObject* Sender);  // Add New Channel
  void Button2Click(vcl::TObject* Sender);  // OK
  void Button3Click(vcl::TObject* Sender);  // Cancel
  void Button6Click(vcl::TObject* Sender);  // Scan
  void Button8Click(vcl::TObject* Sender);  // Export
  void Button9Click(vcl::TObject* Sender);  // Import
  void TrackBar1Change(vcl::TObject* Sender);
  void UpDown1Click(vcl::TObject* Sender, vcl::TUDBtnType Button);

  vcl::TListBox* ListBox1;  // the channel lines: "name | frequency"
  vcl::TLabeledEdit *LabeledEdit1, *LabeledEdit2;
  vcl::TButton *Button1, *Button2, *Button3, *Button4, *Button5, *Button6, *Button7, *Button8,
      *Button9;
  vcl::TGroupBox* GroupBox1;  // "Auto Scan"
  vcl::TLabel *Label1, *Label2, *Label3, *Label4, *Label5;
  vcl::TEdit *Edit1, *Edit2;
  vcl::TComboBox* ComboBox1;
  vcl::TCheckBox* CheckBox1;  // "frecv. fix"
  vcl::TCheckBox* CheckBox2;  // "More accurate results"
  vcl::TProgressBar* ProgressBar1;
  vcl::TTrackBar* TrackBar1;
  vcl::TUpDown* UpDown1;
  vcl::TStatusBar* StatusBar1;

  // Set while the frequency field moves the track bar: fine tuning then
  // leaves the typed text in the field.
  bool FrequencyTyped = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void load_stored_list();
  struct Registration {
    int number;
    int units;
    QString name;
    QString line;
  };
  // The lines that register, in order; strict: the first that does not
  // parse raises the conversion error.
  std::vector<Registration> read_lines(bool strict) const;
  bool ListDragging = false;
  int ListDragIndex = -1;
  QString ListDragText;
  int remembered_mode_ = 0;
};

extern TForm9* Form9;
// -1 when no stored channel list was loaded at start, else its last index.
extern int StoredChannelLastIndex;
extern bool ChannelEditing;
extern int ChannelEditIndex;

// A channel's frequency text in MHz ("100.25", "100", "100.5") as 10-kHz
// units; anything else, or outside 48 to 999 MHz, raises the conversion error.
int ChannelFrequencyUnits(const QString& text);
