#include "valuecodec.h"

#include "core/codepage.h"
#include "dataseterrors.h"

#include <QDate>
#include <QTime>

#include <cmath>
#include <cstring>
#include <limits>

namespace vm::codec {
namespace {

using FT = TFieldType;
constexpr double kMsPerDay = 86400000.0;
constexpr int64_t kDelphiEpochDay = 693594; // day number of 1899-12-30
constexpr int64_t kJulianOffset = 1721425;  // Julian day of 0000-12-31

template <typename T> T load(QByteArrayView raw) {
    T v;
    std::memcpy(&v, raw.data(), sizeof v);
    return v;
}

template <typename T> QByteArray store(T v) {
    return QByteArray(reinterpret_cast<const char*>(&v), sizeof v);
}

[[noreturn]] void notConvertible(const TFieldDef& def, const QString& text, const char* what) {
    throw EDatabaseError(QStringLiteral("\"%1\" is not a valid %2 value for field \"%3\"")
                             .arg(text, QLatin1String(what), def.name));
}

[[noreturn]] void outOfRange(const TFieldDef& def, const QString& text) {
    throw EDatabaseError(
        QStringLiteral("Value %1 is out of range for field \"%2\"").arg(text, def.name));
}

// --- date and time -------------------------------------------------------

// Splits milliseconds since 0001-01-01 into a day number and the time of day;
// false for values no calendar can show (hostile packets hold any double).
bool splitMs(double ms, int64_t& day, int64_t& msOfDay) {
    if (!std::isfinite(ms) || std::fabs(ms) > 1e16) return false;
    const double d = std::floor(ms / kMsPerDay);
    day = int64_t(d);
    msOfDay = std::llround(ms - d * kMsPerDay);
    if (msOfDay >= int64_t(kMsPerDay)) {
        msOfDay -= int64_t(kMsPerDay);
        ++day;
    }
    return true;
}

double msFromDateTime(TDateTime v) {
    if (!std::isfinite(v) || std::fabs(v) > 1e8) return std::numeric_limits<double>::quiet_NaN();
    const double whole = std::trunc(v);
    int64_t day = int64_t(whole);
    int64_t ms = std::llround(std::fabs(v - whole) * kMsPerDay);
    if (ms >= int64_t(kMsPerDay)) {
        ms -= int64_t(kMsPerDay);
        day += v < 0 ? -1 : 1;
    }
    return double(day + kDelphiEpochDay) * kMsPerDay + double(ms);
}

TDateTime dateTimeFromMs(double ms) {
    const double day = std::floor(ms / kMsPerDay);
    const double t = ms - day * kMsPerDay;
    const double d = day - double(kDelphiEpochDay);
    return d >= 0 ? d + t / kMsPerDay : d - t / kMsPerDay;
}

struct TimeStamp {
    int16_t year;
    uint16_t month, day, hour, minute, second;
    uint32_t fraction; // milliseconds
};
static_assert(sizeof(TimeStamp) == 16);

QString pad(int64_t v, int width) {
    return QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0'));
}

QString xmlDate(const QDate& d) {
    if (!d.isValid()) return QStringLiteral("00000000");
    return pad(d.year(), 4) + pad(d.month(), 2) + pad(d.day(), 2);
}

QString xmlTime(int64_t ms) {
    return pad(ms / 3600000, 2) + QLatin1Char(':') + pad(ms / 60000 % 60, 2) + QLatin1Char(':') +
           pad(ms / 1000 % 60, 2) + pad(ms % 1000, 3);
}

// Parses "yyyymmdd", "yyyy-mm-dd" or "yyyy/mm/dd" at the start of text.
bool parseDate(QStringView text, QDate& date, qsizetype& used) {
    int y = 0, m = 0, d = 0;
    bool ok = false;
    if (text.size() >= 8 && text.left(8).toInt(&ok) >= 0 && ok &&
        (text.size() == 8 || !text[8].isDigit())) {
        y = text.left(4).toInt();
        m = text.mid(4, 2).toInt();
        d = text.mid(6, 2).toInt();
        used = 8;
    } else if (text.size() >= 10 && (text[4] == u'-' || text[4] == u'/') && text[7] == text[4]) {
        bool a, b, c;
        y = text.left(4).toInt(&a);
        m = text.mid(5, 2).toInt(&b);
        d = text.mid(8, 2).toInt(&c);
        if (!(a && b && c)) return false;
        used = 10;
    } else {
        return false;
    }
    date = QDate(y, m, d);
    return date.isValid();
}

// Parses "hh:nn:ss", then "mmm" or ".zzz" (milliseconds) when present.
bool parseTime(QStringView text, int64_t& ms) {
    const auto parts = text.split(u':');
    if (parts.size() < 2 || parts.size() > 3) return false;
    bool a, b, c = true;
    const int h = parts[0].toInt(&a);
    const int n = parts[1].toInt(&b);
    double s = 0;
    if (parts.size() == 3) {
        QStringView sec = parts[2];
        if (sec.size() > 2 && sec[2].isDigit()) { // seconds with milliseconds glued on
            const int whole = sec.left(2).toInt(&c);
            bool d;
            const int milli = sec.mid(2).toInt(&d);
            if (!d || sec.size() > 5) return false;
            s = whole + milli / std::pow(10.0, double(sec.size() - 2));
        } else {
            s = sec.toDouble(&c);
        }
    }
    if (!(a && b && c) || h < 0 || h > 23 || n < 0 || n > 59 || s < 0 || s >= 60) return false;
    ms = int64_t(h) * 3600000 + int64_t(n) * 60000 + std::llround(s * 1000);
    return true;
}

// Parses a date, optionally followed by 'T' or ' ' and a time.
bool parseDateTime(QStringView text, QDate& date, int64_t& ms) {
    qsizetype used = 0;
    ms = 0;
    if (!parseDate(text, date, used)) return false;
    if (used == text.size()) return true;
    if (text[used] != u'T' && text[used] != u' ') return false;
    return parseTime(text.mid(used + 1), ms);
}

// --- BCD -------------------------------------------------------------------

struct Decimal {
    bool negative = false;
    QByteArray digits; // without leading zeros, '0'-'9'
    int scale = 0;     // digits after the point
};

Decimal decodeBcd(QByteArrayView raw) {
    Decimal d;
    if (raw.size() < 2) return d;
    const auto* p = reinterpret_cast<const uint8_t*>(raw.data());
    const int capacity = int(raw.size() - 2) * 2;
    const int precision = std::min<int>(p[0], capacity);
    d.negative = (p[1] & 0x80) != 0;
    d.scale = std::min<int>(p[1] & 0x3F, precision);
    for (int i = 0; i < precision; ++i) {
        const uint8_t byte = p[2 + i / 2];
        int nibble = (i % 2 == 0) ? (byte >> 4) : (byte & 0x0F);
        if (nibble > 9) nibble = 9;
        d.digits.append(char('0' + nibble));
    }
    return d;
}

QString decimalText(const Decimal& d, int decimals) {
    QByteArray digits = d.digits;
    int scale = d.scale;
    if (decimals >= 0 && decimals != scale) {
        if (decimals > scale) {
            digits.append(QByteArray(decimals - scale, '0'));
        } else {
            const int drop = scale - decimals;
            const bool up = drop <= digits.size() && digits[digits.size() - drop] >= '5';
            digits.chop(drop);
            for (qsizetype i = digits.size() - 1; up && i >= 0; --i) {
                if (digits[i] == '9') {
                    digits[i] = '0';
                    if (i == 0) digits.prepend('1');
                } else {
                    digits[i] = char(digits[i] + 1);
                    break;
                }
            }
            if (up && digits.isEmpty()) digits = "1";
        }
        scale = decimals;
    }
    while (digits.size() <= scale)
        digits.prepend('0');
    qsizetype lead = 0;
    while (lead < digits.size() - scale - 1 && digits[lead] == '0')
        ++lead;
    digits.remove(0, lead);
    QByteArray text =
        scale ? digits.left(digits.size() - scale) + '.' + digits.right(scale) : digits;
    const bool zero = digits.count('0') == digits.size();
    if (d.negative && !zero) text.prepend('-');
    return QString::fromLatin1(text);
}

bool parseDecimal(const QString& text, Decimal& d) {
    QString t = text.trimmed();
    if (t.isEmpty()) return false;
    if (t[0] == u'-' || t[0] == u'+') {
        d.negative = t[0] == u'-';
        t.remove(0, 1);
    }
    bool seenPoint = false, any = false;
    for (QChar c : t) {
        if (c == u'.' && !seenPoint) {
            seenPoint = true;
        } else if (c.isDigit() && c.unicode() < 128) {
            d.digits.append(char(c.unicode()));
            if (seenPoint) ++d.scale;
            any = true;
        } else {
            return false;
        }
    }
    return any;
}

QByteArray encodeBcd(const TFieldDef& def, const QString& text) {
    Decimal d;
    if (!parseDecimal(text, d)) {
        // Exponent forms ("1.5e3") come through a double.
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v)) notConvertible(def, text, "BCD");
        d = {};
        parseDecimal(QString::number(v, 'f', def.decimals), d);
    }
    const QString rounded = decimalText(d, def.decimals); // normalised, exactly `decimals` places
    Decimal r;
    parseDecimal(rounded, r);
    QByteArray digits = r.digits;
    qsizetype lead = 0;
    while (lead < digits.size() - r.scale && digits[lead] == '0')
        ++lead;
    digits.remove(0, lead);
    if (digits.size() > def.size) outOfRange(def, text);
    digits.prepend(QByteArray(def.size - digits.size(), '0'));
    QByteArray raw(def.valueSize, '\0');
    raw[0] = char(def.size);
    raw[1] =
        char((r.negative && digits.count('0') != digits.size() ? 0x80 : 0) | (def.decimals & 0x3F));
    for (int i = 0; i < def.size; ++i) {
        const int nibble = digits[i] - '0';
        auto& byte = raw.data()[2 + i / 2];
        byte = char(i % 2 == 0 ? (nibble << 4) : (uint8_t(byte) | nibble));
    }
    return raw;
}

// --- text ------------------------------------------------------------------

bool isWide(const TFieldDef& def) {
    return def.type == FT::ftWideString || def.type == FT::ftWideMemo;
}

QString wideText(QByteArrayView raw) {
    return QString(reinterpret_cast<const QChar*>(raw.data()), raw.size() / 2);
}

QByteArray wideBytes(const QString& text, int maxBytes) {
    QString t = text;
    if (maxBytes > 0 && t.size() * 2 > maxBytes) t.truncate(maxBytes / 2);
    return QByteArray(reinterpret_cast<const char*>(t.utf16()), t.size() * 2);
}

QByteArray ansiBytes(const QString& text, int maxBytes) {
    QByteArray b = ToWindows1252(text);
    if (maxBytes > 0 && b.size() > maxBytes) b.truncate(maxBytes);
    return b;
}

int64_t checkedInt(const TFieldDef& def, int64_t v, const QString& text) {
    int64_t lo = INT64_MIN, hi = INT64_MAX;
    switch (def.type) {
    case FT::ftShortint:
        lo = INT8_MIN, hi = INT8_MAX;
        break;
    case FT::ftSmallint:
        lo = INT16_MIN, hi = INT16_MAX;
        break;
    case FT::ftInteger:
    case FT::ftAutoInc:
        lo = INT32_MIN, hi = INT32_MAX;
        break;
    case FT::ftByte:
        lo = 0, hi = UINT8_MAX;
        break;
    case FT::ftWord:
        lo = 0, hi = UINT16_MAX;
        break;
    case FT::ftLongWord:
        lo = 0, hi = UINT32_MAX;
        break;
    case FT::ftUInt64:
        lo = 0;
        break;
    default:
        break;
    }
    if (v < lo || v > hi) outOfRange(def, text);
    return v;
}

QByteArray intBytes(const TFieldDef& def, int64_t v) {
    QByteArray raw(def.valueSize, '\0');
    std::memcpy(raw.data(), &v, size_t(def.valueSize)); // little-endian: the low bytes
    return raw;
}

bool isInteger(FT t) {
    switch (t) {
    case FT::ftShortint:
    case FT::ftSmallint:
    case FT::ftInteger:
    case FT::ftLargeint:
    case FT::ftByte:
    case FT::ftWord:
    case FT::ftLongWord:
    case FT::ftUInt64:
    case FT::ftAutoInc:
        return true;
    default:
        return false;
    }
}

int64_t rawInt(const TFieldDef& def, QByteArrayView raw) {
    switch (def.type) {
    case FT::ftShortint:
        return load<int8_t>(raw);
    case FT::ftSmallint:
        return load<int16_t>(raw);
    case FT::ftInteger:
    case FT::ftAutoInc:
        return load<int32_t>(raw);
    case FT::ftLargeint:
        return load<int64_t>(raw);
    case FT::ftByte:
        return load<uint8_t>(raw);
    case FT::ftWord:
        return load<uint16_t>(raw);
    case FT::ftLongWord:
        return load<uint32_t>(raw);
    case FT::ftUInt64:
        return int64_t(load<uint64_t>(raw));
    default:
        return 0;
    }
}

QString intText(const TFieldDef& def, QByteArrayView raw) {
    if (def.type == FT::ftUInt64) return QString::number(load<uint64_t>(raw));
    return QString::number(rawInt(def, raw));
}

QByteArray intFromText(const TFieldDef& def, const QString& text) {
    bool ok = false;
    const QString t = text.trimmed();
    if (def.type == FT::ftUInt64) {
        const qulonglong u = t.toULongLong(&ok);
        if (!ok) notConvertible(def, text, "integer");
        return store<uint64_t>(u);
    }
    const qlonglong v = t.toLongLong(&ok);
    if (!ok) notConvertible(def, text, "integer");
    return intBytes(def, checkedInt(def, v, text));
}

QString floatText(double v, int digits) {
    if (std::isnan(v)) return QStringLiteral("NAN");
    if (std::isinf(v)) return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    return QString::number(v, 'g', digits);
}

// Up to 16 significant digits, as the platform writes them, unless the value
// then reads back as a different double: exactness wins over the digit count.
QString xmlFloat(double v, bool single) {
    if (!std::isfinite(v)) return floatText(v, 16);
    if (single) {
        const QString s = QString::number(v, 'g', 8);
        return float(s.toDouble()) == float(v) ? s : QString::number(v, 'g', 9);
    }
    const QString s = QString::number(v, 'g', 16);
    return s.toDouble() == v ? s : QString::number(v, 'g', 17);
}

QString displayDateTime(const QDate& date, int64_t ms) {
    QString text = date.toString(QStringLiteral("yyyy-MM-dd"));
    if (ms)
        text += QLatin1Char(' ') +
                QTime::fromMSecsSinceStartOfDay(int(ms)).toString(QStringLiteral("hh:mm:ss"));
    return text;
}

} // namespace

// --- shared helpers -------------------------------------------------------

double ExtendedToDouble(const uint8_t* p) {
    uint64_t mantissa;
    std::memcpy(&mantissa, p, 8);
    const int exponent = (p[8] | (p[9] << 8)) & 0x7FFF;
    const bool negative = (p[9] & 0x80) != 0;
    double v;
    if (exponent == 0x7FFF)
        v = (mantissa << 1) ? std::numeric_limits<double>::quiet_NaN()
                            : std::numeric_limits<double>::infinity();
    else
        v = std::ldexp(double(mantissa), exponent - 16383 - 63);
    return negative ? -v : v;
}

void DoubleToExtended(double v, uint8_t* p) {
    std::memset(p, 0, 10);
    const bool negative = std::signbit(v);
    v = std::fabs(v);
    uint64_t mantissa = 0;
    int exponent = 0;
    if (std::isnan(v)) {
        exponent = 0x7FFF;
        mantissa = 0xC000000000000000ull;
    } else if (std::isinf(v)) {
        exponent = 0x7FFF;
        mantissa = 0x8000000000000000ull;
    } else if (v != 0) {
        int e = 0;
        const double m = std::frexp(v, &e); // v = m * 2^e, 0.5 <= m < 1
        mantissa = uint64_t(std::ldexp(m, 64));
        exponent = e - 1 + 16383;
    }
    std::memcpy(p, &mantissa, 8);
    p[8] = uint8_t(exponent & 0xFF);
    p[9] = uint8_t((exponent >> 8) | (negative ? 0x80 : 0));
}

QString BcdToText(QByteArrayView raw, int decimals) {
    return decimalText(decodeBcd(raw), decimals);
}

bool DateAndTime(const TFieldDef& def, QByteArrayView raw, QDate& date, int64_t& msOfDay) {
    int64_t day = 0;
    switch (def.type) {
    case FT::ftDate:
        day = load<int32_t>(raw), msOfDay = 0;
        break;
    case FT::ftTime:
        msOfDay = load<int32_t>(raw);
        date = QDate();
        return msOfDay >= 0 && msOfDay < int64_t(kMsPerDay);
    case FT::ftDateTime:
        if (!splitMs(load<double>(raw), day, msOfDay)) return false;
        break;
    case FT::ftTimeStamp:
        if (!splitMs(msFromDateTime(ToDateTime(def, raw)), day, msOfDay)) return false;
        break;
    default:
        return false;
    }
    date = DateFromDayNumber(day);
    return date.isValid();
}

int DateDayNumber(const QDate& date) {
    return int(date.toJulianDay() - kJulianOffset);
}
QDate DateFromDayNumber(int64_t n) {
    return QDate::fromJulianDay(n + kJulianOffset);
}

// --- reading ---------------------------------------------------------------

int64_t ToInt64(const TFieldDef& def, QByteArrayView raw) {
    if (isInteger(def.type)) return rawInt(def, raw);
    switch (def.type) {
    case FT::ftBoolean:
        return ToBool(def, raw) ? 1 : 0;
    case FT::ftDate:
        return load<int32_t>(raw) - kDelphiEpochDay;
    case FT::ftTime:
        return 0;
    case FT::ftString:
    case FT::ftWideString:
    case FT::ftMemo:
    case FT::ftWideMemo:
    case FT::ftFmtMemo: {
        const QString text = ToText(def, raw);
        bool ok = false;
        const qlonglong v = text.trimmed().toLongLong(&ok);
        if (!ok) notConvertible(def, text, "integer");
        return v;
    }
    default: {
        const double v = ToDouble(def, raw);
        if (!(v >= -9.2e18 && v <= 9.2e18)) outOfRange(def, QString::number(v));
        return std::llround(v);
    }
    }
}

double ToDouble(const TFieldDef& def, QByteArrayView raw) {
    if (isInteger(def.type)) {
        if (def.type == FT::ftUInt64) return double(load<uint64_t>(raw));
        return double(rawInt(def, raw));
    }
    switch (def.type) {
    case FT::ftFloat:
    case FT::ftCurrency:
        return load<double>(raw);
    case FT::ftSingle:
        return load<float>(raw);
    case FT::ftExtended:
        return ExtendedToDouble(reinterpret_cast<const uint8_t*>(raw.data()));
    case FT::ftBCD:
    case FT::ftFMTBcd:
        return BcdToText(raw, -1).toDouble();
    case FT::ftBoolean:
        return ToBool(def, raw) ? 1 : 0;
    case FT::ftDate:
    case FT::ftTime:
    case FT::ftDateTime:
    case FT::ftTimeStamp:
        return ToDateTime(def, raw);
    default: {
        const QString text = ToText(def, raw);
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        if (!ok) notConvertible(def, text, "floating point");
        return v;
    }
    }
}

bool ToBool(const TFieldDef& def, QByteArrayView raw) {
    if (def.type == FT::ftBoolean)
        return raw.size() >= 1 && (raw[0] != 0 || (raw.size() > 1 && raw[1] != 0));
    if (isInteger(def.type)) return rawInt(def, raw) != 0;
    const QString text = ToText(def, raw).trimmed();
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
    notConvertible(def, text, "boolean");
}

TDateTime ToDateTime(const TFieldDef& def, QByteArrayView raw) {
    switch (def.type) {
    case FT::ftDate:
        return double(load<int32_t>(raw) - kDelphiEpochDay);
    case FT::ftTime:
        return load<int32_t>(raw) / kMsPerDay;
    case FT::ftDateTime:
        return dateTimeFromMs(load<double>(raw));
    case FT::ftTimeStamp: {
        const auto ts = load<TimeStamp>(raw);
        const QDate date(ts.year, ts.month, ts.day);
        if (!date.isValid()) return 0;
        const double ms = double(DateDayNumber(date)) * kMsPerDay + ts.hour * 3600000.0 +
                          ts.minute * 60000.0 + ts.second * 1000.0 + ts.fraction;
        return dateTimeFromMs(ms);
    }
    default:
        if (def.IsText()) {
            const QString text = ToText(def, raw);
            QDate date;
            int64_t ms = 0;
            if (!parseDateTime(text.trimmed(), date, ms)) notConvertible(def, text, "date-time");
            return dateTimeFromMs(double(DateDayNumber(date)) * kMsPerDay + double(ms));
        }
        return ToDouble(def, raw);
    }
}

QString ToText(const TFieldDef& def, QByteArrayView raw) {
    if (isInteger(def.type)) return intText(def, raw);
    switch (def.type) {
    case FT::ftBoolean:
        return ToBool(def, raw) ? QStringLiteral("True") : QStringLiteral("False");
    case FT::ftFloat:
    case FT::ftCurrency:
    case FT::ftSingle:
    case FT::ftExtended:
        return floatText(ToDouble(def, raw), 15);
    case FT::ftBCD:
    case FT::ftFMTBcd: {
        QString t = BcdToText(raw, -1);
        if (t.contains(u'.')) {
            while (t.endsWith(u'0'))
                t.chop(1);
            if (t.endsWith(u'.')) t.chop(1);
        }
        return t;
    }
    case FT::ftDate:
        return DateFromDayNumber(load<int32_t>(raw)).toString(QStringLiteral("yyyy-MM-dd"));
    case FT::ftTime:
        return QTime::fromMSecsSinceStartOfDay(load<int32_t>(raw))
            .toString(QStringLiteral("hh:mm:ss"));
    case FT::ftDateTime:
    case FT::ftTimeStamp: {
        int64_t day, ms;
        if (!splitMs(def.type == FT::ftDateTime ? load<double>(raw)
                                                : msFromDateTime(ToDateTime(def, raw)),
                     day, ms))
            return {};
        return displayDateTime(DateFromDayNumber(day), ms);
    }
    case FT::ftDataSet:
        return QStringLiteral("(DataSet)");
    default:
        return isWide(def) ? wideText(raw) : FromWindows1252(raw.data(), raw.size());
    }
}

// --- writing ---------------------------------------------------------------

QByteArray FromInt64(const TFieldDef& def, int64_t value) {
    if (isInteger(def.type)) return intBytes(def, checkedInt(def, value, QString::number(value)));
    switch (def.type) {
    case FT::ftBoolean:
        return FromBool(def, value != 0);
    case FT::ftBCD:
    case FT::ftFMTBcd:
        return encodeBcd(def, QString::number(value));
    default:
        if (def.IsText() || def.type == FT::ftBytes || def.type == FT::ftVarBytes)
            return FromText(def, QString::number(value));
        return FromDouble(def, double(value));
    }
}

QByteArray FromDouble(const TFieldDef& def, double value) {
    if (isInteger(def.type)) {
        if (!(value >= -9.2e18 && value <= 9.2e18)) outOfRange(def, QString::number(value));
        return FromInt64(def, std::llround(value));
    }
    switch (def.type) {
    case FT::ftFloat:
    case FT::ftCurrency:
        return store<double>(value);
    case FT::ftSingle:
        return store<float>(float(value));
    case FT::ftExtended: {
        QByteArray raw(10, '\0');
        DoubleToExtended(value, reinterpret_cast<uint8_t*>(raw.data()));
        return raw;
    }
    case FT::ftBCD:
    case FT::ftFMTBcd:
        if (!std::isfinite(value)) outOfRange(def, QString::number(value));
        return encodeBcd(def, QString::number(value, 'f', def.decimals));
    case FT::ftBoolean:
        return FromBool(def, value != 0);
    case FT::ftDate:
    case FT::ftTime:
    case FT::ftDateTime:
    case FT::ftTimeStamp:
        return FromDateTime(def, value);
    default:
        return FromText(def, floatText(value, 15));
    }
}

QByteArray FromBool(const TFieldDef& def, bool value) {
    if (def.type == FT::ftBoolean) return QByteArray(value ? "\x01\x00" : "\x00\x00", 2);
    if (isInteger(def.type)) return intBytes(def, value ? 1 : 0);
    return FromText(def, value ? QStringLiteral("True") : QStringLiteral("False"));
}

QByteArray FromDateTime(const TFieldDef& def, TDateTime value) {
    if (!std::isfinite(value) || std::fabs(value) > 3e6) outOfRange(def, QString::number(value));
    const double ms = msFromDateTime(value);
    const double day = std::floor(ms / kMsPerDay);
    const int64_t msOfDay = int64_t(ms - day * kMsPerDay);
    switch (def.type) {
    case FT::ftDate:
        return store<int32_t>(int32_t(day));
    case FT::ftTime:
        return store<int32_t>(int32_t(msOfDay));
    case FT::ftDateTime:
        return store<double>(ms);
    case FT::ftTimeStamp: {
        const QDate d = DateFromDayNumber(int64_t(day));
        TimeStamp ts{int16_t(d.year()),
                     uint16_t(d.month()),
                     uint16_t(d.day()),
                     uint16_t(msOfDay / 3600000),
                     uint16_t(msOfDay / 60000 % 60),
                     uint16_t(msOfDay / 1000 % 60),
                     uint32_t(msOfDay % 1000)};
        return store(ts);
    }
    default:
        if (def.IsText())
            return FromText(def, displayDateTime(DateFromDayNumber(int64_t(day)), msOfDay));
        return FromDouble(def, value);
    }
}

QByteArray FromText(const TFieldDef& def, const QString& text) {
    if (isInteger(def.type)) return intFromText(def, text);
    switch (def.type) {
    case FT::ftBoolean: {
        const QString t = text.trimmed();
        for (const char* yes : {"true", "t", "yes", "y", "1"})
            if (t.compare(QLatin1String(yes), Qt::CaseInsensitive) == 0) return FromBool(def, true);
        for (const char* no : {"false", "f", "no", "n", "0"})
            if (t.compare(QLatin1String(no), Qt::CaseInsensitive) == 0) return FromBool(def, false);
        notConvertible(def, text, "boolean");
    }
    case FT::ftFloat:
    case FT::ftCurrency:
    case FT::ftSingle:
    case FT::ftExtended: {
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        if (!ok) notConvertible(def, text, "floating point");
        return FromDouble(def, v);
    }
    case FT::ftBCD:
    case FT::ftFMTBcd:
        return encodeBcd(def, text);
    case FT::ftDate:
    case FT::ftTime:
    case FT::ftDateTime:
    case FT::ftTimeStamp: {
        QDate date;
        int64_t ms = 0;
        const QString t = text.trimmed();
        if (def.type == FT::ftTime && parseTime(t, ms)) return store<int32_t>(int32_t(ms));
        if (!parseDateTime(t, date, ms)) notConvertible(def, text, "date-time");
        return FromDateTime(def,
                            dateTimeFromMs(double(DateDayNumber(date)) * kMsPerDay + double(ms)));
    }
    case FT::ftDataSet:
        throw EDatabaseError(QStringLiteral("Field \"%1\" holds a nested table").arg(def.name));
    case FT::ftString:
        return ansiBytes(text, def.size);
    case FT::ftWideString:
        return wideBytes(text, def.size);
    case FT::ftBytes: {
        QByteArray b = ansiBytes(text, def.size);
        b.append(QByteArray(def.size - b.size(), '\0'));
        return b;
    }
    case FT::ftVarBytes:
        return ansiBytes(text, def.size);
    default:
        return isWide(def) ? wideBytes(text, 0) : ansiBytes(text, 0);
    }
}

QString ToXml(const TFieldDef& def, QByteArrayView raw) {
    if (isInteger(def.type)) return intText(def, raw);
    switch (def.type) {
    case FT::ftBoolean:
        return ToBool(def, raw) ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case FT::ftFloat:
    case FT::ftCurrency:
    case FT::ftSingle:
    case FT::ftExtended:
        return xmlFloat(ToDouble(def, raw), def.type == FT::ftSingle);
    case FT::ftBCD:
    case FT::ftFMTBcd:
        return BcdToText(raw, def.decimals);
    case FT::ftDate:
        return xmlDate(DateFromDayNumber(load<int32_t>(raw)));
    case FT::ftTime: {
        const int32_t ms = load<int32_t>(raw);
        return xmlTime(ms < 0 ? 0 : ms);
    }
    case FT::ftDateTime:
    case FT::ftTimeStamp: {
        const double ms =
            def.type == FT::ftDateTime ? load<double>(raw) : msFromDateTime(ToDateTime(def, raw));
        int64_t day, t;
        if (!splitMs(ms, day, t))
            throw EDatabaseError(
                QStringLiteral("Field \"%1\" holds a date-time no calendar can show (%2)")
                    .arg(def.name)
                    .arg(ms));
        const QString date = xmlDate(DateFromDayNumber(day));
        return t ? date + QLatin1Char('T') + xmlTime(t) : date;
    }
    case FT::ftString:
    case FT::ftMemo:
    case FT::ftFmtMemo:
        return FromWindows1252(raw.data(), raw.size());
    case FT::ftWideString:
    case FT::ftWideMemo:
        return wideText(raw);
    default:
        return QString::fromLatin1(QByteArray(raw.data(), raw.size()).toBase64());
    }
}

QByteArray FromXml(const TFieldDef& def, const QString& text) {
    switch (def.type) {
    case FT::ftBoolean: {
        const QString t = text.trimmed();
        if (t.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1"))
            return FromBool(def, true);
        if (t.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0 || t == QLatin1String("0"))
            return FromBool(def, false);
        notConvertible(def, text, "boolean");
    }
    case FT::ftDate:
    case FT::ftDateTime:
    case FT::ftTimeStamp: {
        QDate date;
        int64_t ms = 0;
        if (!parseDateTime(text.trimmed(), date, ms)) notConvertible(def, text, "date-time");
        if (def.type == FT::ftDate) return store<int32_t>(DateDayNumber(date));
        const double total = double(DateDayNumber(date)) * kMsPerDay + double(ms);
        if (def.type == FT::ftDateTime) return store<double>(total);
        return FromDateTime(def, dateTimeFromMs(total));
    }
    case FT::ftTime: {
        int64_t ms = 0;
        if (!parseTime(text.trimmed(), ms)) notConvertible(def, text, "time");
        return store<int32_t>(int32_t(ms));
    }
    case FT::ftString:
    case FT::ftMemo:
    case FT::ftFmtMemo:
        return ToWindows1252(text);
    case FT::ftWideString:
    case FT::ftWideMemo:
        return wideBytes(text, 0);
    case FT::ftBytes:
    case FT::ftVarBytes:
    case FT::ftBlob:
    case FT::ftGraphic:
    case FT::ftTypedBinary:
    case FT::ftParadoxOle:
    case FT::ftDBaseOle: {
        QByteArray b64 = text.toLatin1();
        b64.replace(' ', "").replace('\n', "").replace('\r', "").replace('\t', "");
        auto result = QByteArray::fromBase64Encoding(b64, QByteArray::AbortOnBase64DecodingErrors);
        if (!result) notConvertible(def, text.left(40), "base64");
        QByteArray bytes = *result;
        if (def.type == FT::ftBytes) {
            if (bytes.size() > def.size) bytes.truncate(def.size);
            bytes.append(QByteArray(def.size - bytes.size(), '\0'));
        }
        return bytes;
    }
    default:
        return FromText(def, text);
    }
}

} // namespace vm::codec
