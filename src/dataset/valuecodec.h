// Conversions between the packet byte form of a value and the forms callers
// use: integers, doubles, text, booleans, the platform's date-time double,
// and the text written in XML packets.
//
// Every value of a table is kept in the byte form the binary packet uses, so
// this one codec serves field access, sorting, filters, aggregates and both
// packet formats.  Conversions that cannot be made (text that is not a
// number, a value out of the field's range, a malformed XML value) throw
// EDatabaseError with the field's name and the offending text.
#pragma once

#include "core/datetime.h"
#include "fielddef.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

namespace vm::codec {

int64_t ToInt64(const TFieldDef& def, QByteArrayView raw);
double ToDouble(const TFieldDef& def, QByteArrayView raw);
bool ToBool(const TFieldDef& def, QByteArrayView raw);
TDateTime ToDateTime(const TFieldDef& def, QByteArrayView raw);
QString ToText(const TFieldDef& def, QByteArrayView raw);

QByteArray FromInt64(const TFieldDef& def, int64_t value);
QByteArray FromDouble(const TFieldDef& def, double value);
QByteArray FromBool(const TFieldDef& def, bool value);
QByteArray FromDateTime(const TFieldDef& def, TDateTime value);
QByteArray FromText(const TFieldDef& def, const QString& text);

// XML attribute text (before escaping) and back.
QString ToXml(const TFieldDef& def, QByteArrayView raw);
QByteArray FromXml(const TFieldDef& def, const QString& text);

// Helpers shared with sorting and the dump.
double ExtendedToDouble(const uint8_t* p);
void DoubleToExtended(double v, uint8_t* p);
QString BcdToText(QByteArrayView raw, int decimals); // decimals < 0: the value's own scale
int DateDayNumber(const QDate& date);                // 0001-01-01 = 1
// The calendar date and time of day of a date, time, date-time or timestamp
// value; false when the stored number is no real date (a hostile packet).
bool DateAndTime(const TFieldDef& def, QByteArrayView raw, QDate& date, int64_t& msOfDay);
QDate DateFromDayNumber(int64_t n);

} // namespace vm::codec
