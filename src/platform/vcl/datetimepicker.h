#pragma once

// The date or time picker: one moment, of which it shows and edits the date
// part (a drop-down calendar) or the time part. OnChange fires when the user
// edits it, not when code sets it.

#include <QDateTime>
#include <QDateTimeEdit>

#include "platform/vcl/controls.h"

namespace vcl {

enum TDateTimeKind { dtkDate, dtkTime };

class TDateTimePicker : public TControlT<QDateTimeEdit> {
 public:
  TDateTimePicker(QWidget* parent, TDateTimeKind kind);
  QDateTime DateTime() const { return dateTime(); }
  void SetDateTime(const QDateTime& value);
  TNotifyEvent OnChange;

 private:
  bool in_set_ = false;
};

}  // namespace vcl
