/*
 * Shows a moment as a date or a time in the locale's format and reports edits through OnChange.
 */
#include "platform/vcl/datetimepicker.h"

#include <QLocale>

namespace vcl {

TDateTimePicker::TDateTimePicker(QWidget* parent, TDateTimeKind kind)
    : TControlT<QDateTimeEdit>(parent) {
  const QLocale locale;
  if (kind == dtkDate) {
    setDisplayFormat(locale.dateFormat(QLocale::ShortFormat));
    setCalendarPopup(true);
  } else {
    // Cuts out the time zone mark: "HH:mm:ss t" becomes "HH:mm:ss".
    setDisplayFormat(locale.timeFormat(QLocale::LongFormat).remove(" t").remove("t").trimmed());
  }
  connect(this, &QDateTimeEdit::dateTimeChanged, this, [this] {
    if (!in_set_ && OnChange) OnChange(this);
  });
}

void TDateTimePicker::SetDateTime(const QDateTime& value) {
  // setDateTime emits dateTimeChanged before it returns, so the flag must surround the call.
  in_set_ = true;
  setDateTime(value);
  in_set_ = false;
}

}  // namespace vcl
