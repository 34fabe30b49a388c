#pragma once

// The scheduler's task lines: "<date and time> | <action digit>", with
// " | <file>" behind the digit for the actions that play or broadcast a file.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace schedule {

inline constexpr const char* kScheduleKey = "Software\\Brindlewave\\ZOLPlayer\\Schedule";

enum Action {
  kClose = 0,
  kPowerOff = 1,
  kPlayFile = 2,
  kTvMode = 3,
  kFmMode = 4,
  kTvBroadcast = 5,
  kFmBroadcast = 6,
  kFileBroadcast = 7,
};
inline constexpr int kActionCount = 8;
bool TakesFile(int action);

// A task's moment as lines are written: one fixed form, whatever the locale.
QString TimeText(const QDateTime& moment);
// A moment read back: the fixed form, or the locale's short date with its
// long time (or the date alone for midnight) that older lists hold.
std::optional<QDateTime> ReadTime(const QString& text);

struct Task {
  QString time_text;  // before " | "
  int action = -1;    // -1: no digit
  QString file;       // actions 2 and 7
};
// A line split at its bars; nothing when it has none.
std::optional<Task> ParseLine(const QString& line);
QString ComposeLine(const QDateTime& moment, int action, const QString& file = {});

// The stored list: "entries" (last index, -1 empty) and "1".."n".
QStringList Load();
// Writes the lines (a line without a bar is not written). False on a write error.
bool Save(const QStringList& lines);

// The local time the scheduler reads; tests set their own.
QDateTime Now();
void SetClock(std::function<QDateTime()> clock);

}  // namespace schedule
