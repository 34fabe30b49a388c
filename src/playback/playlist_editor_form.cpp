/*
 * Edits a copy of the main playlist as plain text lines, and reads and writes playlist files. Each
 * showing refills the copy from Form1; editing touches only that copy until OK rebuilds the main
 * list from it, and Cancel drops it. Picked and PickedIndex tie the edit box to a chosen line,
 * which Add then replaces instead of appending. A save fills a temporary file and renames it over
 * the old one, so a failed save leaves the old list in place.
 */
#include "playback/playlist_editor_form.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/main_form.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/sysutils.h"
#include "platform/win/exe_dir.h"

using namespace vcl;

TForm16* Form16 = nullptr;

namespace {

constexpr const char* kPlaylistFilter = "ZOL Player Playlist Files (*.zpl)|*.zpl";

// Windows-1252 in 0x80..0x9F; the rest of the upper half matches Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// One invalid UTF-8 sequence sends the whole text through the Windows-1252 branch, so a file is
// never decoded half one way and half the other. The byte 0xE9 before a plain letter is not UTF-8
// and becomes U+00E9; the bytes C3 A9 give the same character by the first route.
QString decode_text(const QByteArray& bytes) {
  const QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
  auto utf8 = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(body);
  if (!utf8.hasError()) return text;
  text.clear();
  for (char c : body) {
    // Where char is signed, bytes from 0x80 up are negative and would miss the range test below.
    const auto b = static_cast<unsigned char>(c);
    text += (b >= 0x80 && b < 0xA0) ? QChar(kCp1252High[b - 0x80]) : QChar(b);
  }
  return text;
}

// A line of an older list: "C:\films\a.avi", "films\a.avi", "a.avi".
QString resolve_line(const QString& line, const QDir& folder) {
  // Resolving an empty line would turn it into the folder's own path.
  if (line.isEmpty()) return line;
  QString path = line;
  path.replace('\\', '/');
  // Qt counts "C:/films/a.avi" as relative on a system without drive letters, so it is caught
  // here; otherwise the list's folder would be put in front of it.
  const bool drive = path.size() >= 2 && path[1] == ':' && path[0].isLetter();
  if (drive || QDir::isAbsolutePath(path)) return path;
  // In a list kept in /music/lists, "films\a.avi" becomes /music/lists/films/a.avi, and "..\a.avi"
  // becomes /music/a.avi.
  return QDir::cleanPath(folder.absoluteFilePath(path));
}

}  // namespace

// A name that already has the suffix, in upper or lower case, comes back unchanged. Button2Click
// compares the result with its input to learn whether the name was extended.
QString PlaylistFileName(const QString& chosen) {
  if (chosen.endsWith(kPlaylistSuffix, Qt::CaseInsensitive)) return chosen;
  return chosen + kPlaylistSuffix;
}

// Splitting at LF and then dropping a trailing CR reads both kinds of line ending. "a.avi", a
// blank line and "b.avi" give three lines with the middle one empty; an empty file gives no lines
// at all.
QStringList ReadPlaylistFile(const QString& file_name) {
  QFile file(file_name);
  if (!file.open(QIODevice::ReadOnly)) throw EFOpenError(file_name, file.errorString());
  const QString text = decode_text(file.readAll());
  QStringList lines = text.split('\n');
  // The last line's CR LF ends it; it does not open another one.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  const QDir folder = QFileInfo(file_name).absoluteDir();
  for (QString& line : lines) {
    if (line.endsWith('\r')) line.chop(1);
    line = resolve_line(line, folder);
  }
  return lines;
}

namespace {

// A save writes "<file>.zolsave-XXXXXX" beside the file, locked while it is
// written, and renames it over the file. One that a kill left behind is no
// longer locked: the next save into that folder removes it.
constexpr const char* kSaveMark = ".zolsave-";

void remove_stale_saves(const QDir& folder) {
  // The six question marks match the six characters that QTemporaryFile puts in place of XXXXXX.
  const QStringList names =
      folder.entryList({QString("*.zpl") + kSaveMark + "??????"}, QDir::Files | QDir::Hidden);
  for (const QString& name : names) {
    const QByteArray path = QFile::encodeName(folder.filePath(name));
    // O_NOFOLLOW refuses a symbolic link, and a file that cannot be opened is simply left where it
    // is.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    // A save still running holds its lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(path.constData());
    ::close(fd);
  }
}

// The process mask can only be read by setting it, so it is put back at once. A mask of 022 gives
// mode 0644.
mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

// Writes UTF-8 without a byte order mark and ends each line, the last included, with CR LF.
// Failures throw EWriteError; until the rename succeeds the temporary still removes itself.
void WritePlaylistFile(const QString& file_name, const QStringList& lines) {
  QByteArray bytes;
  for (const QString& line : lines) bytes += line.toUtf8() + "\r\n";
  const QFileInfo target(file_name);
  const QDir folder = target.absoluteDir();
  remove_stale_saves(folder);
  // The temporary must be in the target's own folder, because rename cannot move a file between
  // file systems.
  QTemporaryFile temp(folder.filePath(target.fileName() + kSaveMark + "XXXXXX"));
  if (!temp.open()) throw EWriteError(file_name, temp.errorString());
  const int fd = int(temp.handle());
  struct stat old {};
  // QTemporaryFile makes its file readable by the owner alone, so the mode is set by hand: that of
  // the file being replaced, or the usual default for a new one.
  const mode_t mode = ::stat(QFile::encodeName(file_name).constData(), &old) == 0
                          ? old.st_mode & 07777
                          : new_file_mode();
  // The order matters: flush hands Qt's buffer to the system and fsync puts it on disk, both
  // before the rename. Otherwise a crash could leave an incomplete list under the real name. The
  // chain stops at the first step that fails.
  if (::flock(fd, LOCK_EX) != 0 || ::fchmod(fd, mode) != 0 || temp.write(bytes) != bytes.size() ||
      !temp.flush() || ::fsync(fd) != 0)
    throw EWriteError(file_name, temp.errorString());
  if (::rename(QFile::encodeName(temp.fileName()).constData(),
               QFile::encodeName(file_name).constData()) != 0)
    throw EWriteError(file_name, QString::fromLocal8Bit(std::strerror(errno)));
  // The file now lives under its final name, so the temporary has nothing left to remove.
  temp.setAutoRemove(false);
}

TForm16::TForm16() {
  setObjectName("Form16");
  SetCaption("ZOL Player Playlist Editor");
  SetBorderStyle(vcl::bsDialog);
  SetBorderIcons(vcl::biSystemMenu);
  resize(480, 360);

  ListBox1 = new TListBox(this);
  ListBox1->SetBounds(8, 8, 360, 290);
  // Mouse events of a list widget arrive at its viewport; a filter on the list itself would miss
  // the presses that start a drag.
  ListBox1->viewport()->installEventFilter(this);
  LabeledEdit1 = new TLabeledEdit(this);
  LabeledEdit1->SetLabelCaption("Filename");
  LabeledEdit1->Place(8, 322, 280);
  auto button = [this](const char* caption, int left, int top, int width = 96) {
    auto* b = new TButton(this);
    b->SetCaption(caption);
    b->SetBounds(left, top, width, 25);
    return b;
  };
  Button9 = button("Browse", 292, 320, 76);
  Button1 = button("Add", 376, 8);
  Button4 = button("Remove", 376, 38);
  Button8 = button("Add New Entry", 376, 68);
  Button7 = button("Sort", 376, 98);
  Button10 = button("Clear", 376, 128);
  Button2 = button("Save", 376, 188);
  Button6 = button("Load", 376, 218);
  Button3 = button("OK", 376, 290);
  Button5 = button("Cancel", 376, 320);
  Button1->SetEnabled(false);
  Button4->SetEnabled(false);

  OnShow = [this](TObject* s) { FormShow(s); };
  ListBox1->OnClick = [this](TObject* s) { ListBox1Click(s); };
  LabeledEdit1->OnChange = [this](TObject* s) { LabeledEdit1Change(s); };
  const std::pair<TButton*, void (TForm16::*)(TObject*)> handlers[] = {
      {Button1, &TForm16::Button1Click}, {Button2, &TForm16::Button2Click},
      {Button3, &TForm16::Button3Click}, {Button4, &TForm16::Button4Click},
      {Button5, &TForm16::Button5Click}, {Button6, &TForm16::Button6Click},
      {Button7, &TForm16::Button7Click}, {Button8, &TForm16::Button8Click},
      {Button9, &TForm16::Button9Click}, {Button10, &TForm16::Button10Click}};
  // Each closure copies its member pointer, since the table is a local that ends with the
  // constructor.
  for (const auto& [b, handler] : handlers)
    b->OnClick = [this, handler = handler](TObject* s) { (this->*handler)(s); };
}

void TForm16::FormCreate(TObject*) {}

void TForm16::FormShow(TObject*) {
  if (Form1) CenterOn(Form1);
  ListBox1->Items().Clear();
  if (!Form1) return;
  // Lines without an entry (the chat's user names) come over as their text.
  const TStrings& main = Form1->ListBox1->Items();
  for (int i = 0; i < main.Count(); ++i) {
    const TPlayListItem* entry = Form1->PlaylistEntry(i);
    ListBox1->Items().Add(entry ? entry->FullPath() : main.Strings(i));
  }
}

void TForm16::ListBox1Click(TObject*) {
  const int selected = ListBox1->ItemIndex();
  if (selected < 0) return;
  const QString text = ListBox1->Items().Strings(selected);
  // An empty line cannot be picked; an earlier pick stays in force.
  if (text.isEmpty()) return;
  LabeledEdit1->SetText(text);
  // From here Add replaces this line and Remove deletes it, until one of them or append_line
  // clears the pick.
  Picked = true;
  PickedIndex = selected;
  Button4->SetEnabled(true);
}

void TForm16::LabeledEdit1Change(TObject*) { Button1->SetEnabled(!LabeledEdit1->Text().isEmpty()); }

void TForm16::Button1Click(TObject*) {
  if (LabeledEdit1->Text().isEmpty()) {
    ShowMessage("Please select a file...");
    return;
  }
  // A pick whose line has gone since (sorted, cleared, loaded) adds instead.
  if (Picked && PickedIndex < ListBox1->Count()) {
    ListBox1->SetItemIndex(PickedIndex);
    ListBox1->Items().SetStrings(PickedIndex, LabeledEdit1->Text());
  } else {
    ListBox1->Items().Add(LabeledEdit1->Text());
  }
  LabeledEdit1->SetText("");
  Picked = false;
  Button4->SetEnabled(false);
  Button1->SetEnabled(false);
}

void TForm16::Button4Click(TObject*) {
  if (!Picked) return;
  LabeledEdit1->SetText("");
  Picked = false;
  // The list may have shrunk since the pick: after Clear the count is 0 and nothing is deleted.
  if (PickedIndex < ListBox1->Count()) ListBox1->Items().Delete(PickedIndex);
  Button4->SetEnabled(false);
}

// The placeholder is an ordinary line: pick it, change the text and press Add to replace it. Left
// alone, it goes to the main list on OK.
void TForm16::Button8Click(TObject*) { ListBox1->Items().Add("Filename"); }

void TForm16::append_line(const QString& line) {
  ListBox1->Items().Add(line);
  LabeledEdit1->SetText("");
  Picked = false;
  Button4->SetEnabled(false);
  Button1->SetEnabled(false);
}

void TForm16::Button9Click(TObject*) {
  TOpenDialog* dialog = Form1->OpenDialog1;
  // The dialog belongs to the main form, and the option stays set after this call.
  dialog->Options |= ofAllowMultiSelect;
  if (!dialog->Execute()) return;
  const QStringList files = dialog->Files;
  if (files.isEmpty()) return;
  // The first file is added last: a, b, c are appended as b, c, a.
  for (int i = 1; i < files.size(); ++i) append_line(files[i]);
  append_line(files[0]);
}

void TForm16::Button7Click(TObject*) {
  QStringList lines = ListBox1->Items().ToList();
  // Folding case first makes "A.avi" and "a.avi" equal; std::sort may leave such equals in either
  // order.
  std::sort(lines.begin(), lines.end(), [](const QString& a, const QString& b) {
    return QString::localeAwareCompare(a.toCaseFolded(), b.toCaseFolded()) < 0;
  });
  ListBox1->Items().Clear();
  for (const QString& line : lines) ListBox1->Items().Add(line);
}

void TForm16::Button10Click(TObject*) { ListBox1->Items().Clear(); }

void TForm16::Button2Click(TObject*) {
  TSaveDialog* dialog = Form1->SaveDialog1;
  dialog->FileName.clear();
  dialog->Filter = kPlaylistFilter;
  dialog->InitialDir = win::ExeDir();
  if (!dialog->Execute()) return;
  const QString name = PlaylistFileName(dialog->FileName);
  // The dialog asked about the name it gave; a name it did not give is asked here.
  if (name != dialog->FileName && QFileInfo::exists(name) &&
      MessageDlg(name + " already exists.\nDo you want to replace it?", MsgIcon::Warning,
                 {MsgButton::Yes, MsgButton::No}) != mrYes)
    return;
  WritePlaylistFile(name, ListBox1->Items().ToList());
}

void TForm16::Button6Click(TObject*) {
  TOpenDialog* dialog = Form1->OpenDialog2;
  dialog->FileName.clear();
  dialog->Filter = kPlaylistFilter;
  dialog->InitialDir = win::ExeDir();
  dialog->Options &= ~ofAllowMultiSelect;
  if (!dialog->Execute()) return;
  // Loaded lines are appended to those already present. The whole file is read before the first is
  // added, so a failed open changes nothing.
  for (const QString& line : ReadPlaylistFile(dialog->FileName)) ListBox1->Items().Add(line);
}

void TForm16::Button3Click(TObject*) {
  TStrings& main = Form1->ListBox1->Items();
  main.Clear();
  // CurrentIndex is not touched here, so with no line selected, next and previous count from the
  // old playing position.
  Form1->ListBox1->SetItemIndex(-1);
  for (const QString& line : ListBox1->Items().ToList()) {
    // Lines that came over as bare text, without an entry, gain one here as well.
    auto entry = TPlayListItem::FromPath(line);
    main.AddObject(entry->name, entry);
  }
  SetModalResult(mrOk);
  Close();
}

void TForm16::Button5Click(TObject*) {
  SetModalResult(mrCancel);
  Close();
}

// Takes viewport coordinates, as the mouse events deliver them; a point below the last line gives
// -1.
int TForm16::line_at(int x, int y) const {
  const QListWidgetItem* item = ListBox1->itemAt(x, y);
  return item ? ListBox1->row(item) : -1;
}

void TForm16::ListBox1MouseDown(int x, int y) {
  const int line = line_at(x, y);
  if (line < 0) return;
  DragIndex = line;
  // The text is kept from the press, because the release deletes the line before inserting it
  // again.
  DragText = ListBox1->Items().Strings(line);
  Dragging = true;
}

void TForm16::ListBox1MouseUp(int x, int y) {
  const int target = line_at(x, y);
  if (Dragging && target >= 0 && target != DragIndex) {
    // The line ends at the row it was dropped on, in both directions. In a, b, c, d, dragging a
    // onto c gives b, c, a, d, and dragging d onto b gives a, d, b, c. Dropping on the last row
    // inserts at the end of the shortened list, which is still a valid position.
    ListBox1->Items().Delete(DragIndex);
    ListBox1->Items().Insert(target, DragText);
    ListBox1->SetItemIndex(target);
  }
  // Cleared even after a release outside the lines, so that a later release cannot move a stale
  // line.
  Dragging = false;
}

bool TForm16::eventFilter(QObject* watched, QEvent* e) {
  if (watched == ListBox1->viewport()) {
    if (e->type() == QEvent::MouseButtonPress) {
      const QPoint p = static_cast<QMouseEvent*>(e)->position().toPoint();
      // An exception must not travel through Qt's event delivery, so both mouse handlers run
      // inside SafeCall.
      SafeCall([&] { ListBox1MouseDown(p.x(), p.y()); });
    } else if (e->type() == QEvent::MouseButtonRelease) {
      const QPoint p = static_cast<QMouseEvent*>(e)->position().toPoint();
      SafeCall([&] { ListBox1MouseUp(p.x(), p.y()); });
    }
  }
  // Presses and releases are passed on after being noted; returning true for them would keep the
  // list from selecting lines.
  return TForm::eventFilter(watched, e);
}
