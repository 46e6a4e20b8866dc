#include "datetime.h"

#include <cmath>

namespace vm {
namespace {
constexpr qint64 kEpochJulianDay = 2415019; // 1899-12-30
constexpr double kMsPerDay = 86400000.0;
} // namespace

QDateTime DateTimeFromDouble(TDateTime value) {
    const double whole = std::trunc(value);
    const double fraction = std::fabs(value - whole);
    qint64 ms = qint64(std::llround(fraction * kMsPerDay));
    qint64 day = qint64(whole);
    if (ms >= qint64(kMsPerDay)) {
        ms -= qint64(kMsPerDay);
        day += value < 0 ? -1 : 1;
    }
    const QDate date = QDate::fromJulianDay(kEpochJulianDay + day);
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)), Qt::UTC);
}

TDateTime DateTimeToDouble(const QDateTime& value) {
    const double day = double(value.date().toJulianDay() - kEpochJulianDay);
    const double fraction = value.time().msecsSinceStartOfDay() / kMsPerDay;
    return day >= 0 ? day + fraction : day - fraction;
}

} // namespace vm
