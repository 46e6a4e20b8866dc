// The platform's date-time double: days since 1899-12-30, the fraction being
// the time of day.  Negative values count days backwards while the fraction
// still runs forward (-1.25 is 1899-12-29 06:00).
#pragma once

#include <QDateTime>

namespace vm {

using TDateTime = double;

QDateTime DateTimeFromDouble(TDateTime value);
TDateTime DateTimeToDouble(const QDateTime& value);

} // namespace vm
