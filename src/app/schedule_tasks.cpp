/*
 * Turns the scheduler's task lines into moments, actions and files and back, and keeps the list in
 * the registry. ComposeLine and ParseLine are the two directions: ParseLine counts characters on
 * the basis of the " | " that ComposeLine writes, so a change to one needs the other. Now drops
 * the milliseconds, so a clock reading compares evenly with a time from ReadTime. Load and Save
 * name the lines from "1", while "entries" holds the last index counted from 0.
 */
#include "app/schedule_tasks.h"

#include <QLocale>
#include <exception>

#include "app/settings_table.h"
#include "platform/registry/tregistry.h"

namespace schedule {
namespace {

constexpr const char* kFixedForm = "yyyy-MM-dd HH:mm:ss";

std::function<QDateTime()>& clock() {
  static std::function<QDateTime()> c;
  return c;
}

QDateTime whole_seconds(const QDateTime& t) {
  QDateTime out = t;
  out.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
  return out;
}

}  // namespace

bool TakesFile(int action) { return action == kPlayFile || action == kFileBroadcast; }

QString TimeText(const QDateTime& moment) {
  return whole_seconds(moment).toString(QLatin1String(kFixedForm));
}

std::optional<QDateTime> ReadTime(const QString& text) {
  QDateTime t = QDateTime::fromString(text, QLatin1String(kFixedForm));
  if (t.isValid()) return t;
  // Lists written in the locale's own form.
  for (const QLocale& locale : {QLocale(), QLocale::system()}) {
    const QString date = locale.dateFormat(QLocale::ShortFormat);
    const QString time = locale.timeFormat(QLocale::LongFormat);
    // Qt's long time form can end in a zone field, so "HH:mm:ss t" is also tried as "HH:mm:ss" for
    // texts that carry no zone.
    QString time_no_zone = time;
    time_no_zone.remove(QLatin1String(" t")).remove(QLatin1Char('t'));
    for (const QString& form : {date + ' ' + time, date + ' ' + time_no_zone.trimmed()}) {
      t = locale.toDateTime(text, form);
      if (t.isValid()) return t;
    }
    const QDate day = locale.toDate(text, date);
    if (day.isValid()) return QDateTime(day, QTime(0, 0));
  }
  return std::nullopt;
}

// A fixed-form time has 19 characters, which puts the bar at index 20: left(19) is the time,
// mid(22) starts at the digit, and skipping 4 characters of "2 | a.avi" leaves "a.avi".
std::optional<Task> ParseLine(const QString& line) {
  const int bar = line.indexOf(QLatin1Char('|'));
  if (bar < 0) return std::nullopt;
  Task task;
  task.time_text = line.left(std::max(0, bar - 1));
  const QString rest = line.mid(bar + 2);
  if (!rest.isEmpty() && rest[0].isDigit()) task.action = rest[0].digitValue();
  if (TakesFile(task.action)) task.file = rest.mid(4);
  return task;
}

QString ComposeLine(const QDateTime& moment, int action, const QString& file) {
  QString line = TimeText(moment) + " | " + QString::number(action);
  if (TakesFile(action)) line += " | " + file;
  return line;
}

QStringList Load() {
  QStringList lines;
  registry::TRegistry reg;
  if (!reg.OpenKeyReadOnly(QLatin1String(kScheduleKey)) || !reg.ValueExists("entries"))
    return lines;
  const int last = reg.ReadInteger("entries");
  // Up to the lines the key holds; a gap below them reads as the empty text.
  const int highest = settings::HighestNumberedValue(reg, qint64(last) + 1);
  for (int i = 0; i < highest; ++i) {
    const QString name = QString::number(i + 1);
    try {
      lines << (reg.ValueExists(name) ? reg.ReadString(name) : QString());
    } catch (const std::exception&) {
      // A value of another type is skipped; the lines around it are kept.
    }
  }
  return lines;
}

bool Save(const QStringList& lines) {
  registry::TRegistry reg;
  if (!reg.OpenKey(QLatin1String(kScheduleKey), true)) return false;
  if (lines.isEmpty()) reg.WriteInteger("entries", -1);
  for (int i = 0; i < lines.size(); ++i) {
    // Three lines store 2 here and take the names "1" to "3"; a line without a bar still uses up
    // its number.
    reg.WriteInteger("entries", int(lines.size()) - 1);
    if (lines[i].contains(QLatin1Char('|'))) reg.WriteString(QString::number(i + 1), lines[i]);
  }
  reg.CloseKey();
  return true;
}

QDateTime Now() { return whole_seconds(clock() ? clock()() : QDateTime::currentDateTime()); }

void SetClock(std::function<QDateTime()> c) { clock() = std::move(c); }

}  // namespace schedule
