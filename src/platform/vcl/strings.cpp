/*
 * Builds the list helpers on a few virtual operations and implements those over a vector of lines.
 * Adding goes through Insert at the end, so a derived list only has to supply Insert. In
 * TStringList a bad index throws std::out_of_range before the vector is touched.
 */
#include "platform/vcl/strings.h"

#include <stdexcept>

namespace vcl {
namespace {
[[noreturn]] void index_error(int index) {
  throw std::out_of_range(QString("List index out of bounds (%1)").arg(index).toStdString());
}
}  // namespace

int TStrings::AddObject(const QString& text, std::shared_ptr<TObject> object) {
  // Taken before Insert, while Count() is still the new line's index.
  int index = Count();
  Insert(index, text, std::move(object));
  return index;
}

int TStrings::IndexOf(const QString& text) const {
  for (int i = 0; i < Count(); ++i)
    if (Strings(i).compare(text, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

QStringList TStrings::ToList() const {
  QStringList out;
  for (int i = 0; i < Count(); ++i) out << Strings(i);
  return out;
}

void TStrings::Assign(const QStringList& lines) {
  // Drops the objects too; the new lines carry none.
  Clear();
  for (const QString& line : lines) Add(line);
}

QString TStrings::Text() const {
  QString out;
  // The last line gets its CR LF as well: "a", "b" give "a\r\nb\r\n", and an empty list gives an
  // empty text.
  for (int i = 0; i < Count(); ++i) out += Strings(i) + "\r\n";
  return out;
}

QString TStringList::Strings(int index) const {
  if (index < 0 || index >= Count()) index_error(index);
  return lines_[index].text;
}

void TStringList::SetStrings(int index, const QString& text) {
  if (index < 0 || index >= Count()) index_error(index);
  lines_[index].text = text;
}

TObject* TStringList::Objects(int index) const {
  if (index < 0 || index >= Count()) index_error(index);
  return lines_[index].object.get();
}

void TStringList::Insert(int index, const QString& text, std::shared_ptr<TObject> object) {
  // An index equal to Count() is allowed and appends.
  if (index < 0 || index > Count()) index_error(index);
  lines_.insert(lines_.begin() + index, Line{text, std::move(object)});
}

void TStringList::Delete(int index) {
  if (index < 0 || index >= Count()) index_error(index);
  lines_.erase(lines_.begin() + index);
}

}  // namespace vcl
