/*
 * Writes a device call's arguments as text; an empty list gives "()".
 */
#include "platform/dshow/admission.h"

#include <QStringList>

namespace dshow {

QString CallArguments(std::initializer_list<long> values) {
  QStringList parts;
  for (long v : values) parts << QString::number(v);
  return QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
}

}  // namespace dshow
