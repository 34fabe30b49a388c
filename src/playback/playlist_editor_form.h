#pragma once

#include <QString>
#include <QStringList>

#include "platform/vcl/controls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"

// Playlist Editor: the playlist as full paths, edited, sorted, saved to and
// loaded from playlist files.
class TForm16 : public vcl::TForm {
 public:
  TForm16();
  void FormCreate(vcl::TObject* Sender);
  void FormShow(vcl::TObject* Sender);
  void ListBox1Click(vcl::TObject* Sender);
  void LabeledEdit1Change(vcl::TObject* Sender);
  void Button1Click(vcl::TObject* Sender);   // Add
  void Button4Click(vcl::TObject* Sender);   // Remove
  void Button8Click(vcl::TObject* Sender);   // Add New Entry
  void Button9Click(vcl::TObject* Sender);   // Browse
  void Button7Click(vcl::TObject* Sender);   // Sort
  void Button10Click(vcl::TObject* Sender);  // Clear
  void Button2Click(vcl::TObject* Sender);   // Save
  void Button6Click(vcl::TObject* Sender);   // Load
  void Button3Click(vcl::TObject* Sender);   // OK
  void Button5Click(vcl::TObject* Sender);   // Cancel
  void ListBox1MouseDown(int x, int y);
  void ListBox1MouseUp(int x, int y);

  vcl::TListBox* ListBox1;
  vcl::TLabeledEdit* LabeledEdit1;
  vcl::TButton *Button1, *Button2, *Button3, *Button4, *Button5, *Button6, *Button7, *Button8,
      *Button9, *Button10;

  bool Picked = false;
  int PickedIndex = 0;
  bool Dragging = false;
  int DragIndex = 0;
  QString DragText;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void append_line(const QString& line);
  int line_at(int x, int y) const;
};

extern TForm16* Form16;

// The playlist file: one path a line, each ended with CR LF, in UTF-8.
constexpr const char* kPlaylistSuffix = ".zpl";
// The name a playlist is saved under: the chosen one, with the suffix
// added when it does not end in it already.
QString PlaylistFileName(const QString& chosen);
// The lines of a playlist file: UTF-8 when valid, else Windows-1252;
// backslashes are folder separators and relative lines are taken from
// the file's own folder. Throws EFOpenError when it cannot be read.
QStringList ReadPlaylistFile(const QString& file_name);
// Writes the lines, replacing the file atomically. Throws EWriteError.
void WritePlaylistFile(const QString& file_name, const QStringList& lines);
