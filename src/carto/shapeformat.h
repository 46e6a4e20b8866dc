// Number formats of the store's text outputs (the XML form of a shape and
// geographic coordinates).
//
// Decimals use a separator the caller passes, by default the one of the
// user's regional settings, so that tests can fix it.  FormatG writes up to
// 15 significant digits in the shorter of fixed and scientific notation
// without trailing zeros; FormatFixed rounds to a number of decimals;
// FormatHex6 writes upper-case hexadecimal with at least six digits.
#pragma once

#include <QChar>
#include <QString>

#include <cstdint>

namespace vm {

QChar SystemDecimalSeparator();

QString FormatG(double value, QChar decimalSeparator);
QString FormatFixed(double value, int decimals, QChar decimalSeparator);
QString FormatHex6(uint32_t value);

// Removes the characters up to and including the blank from both ends.
QString TrimBlanks(const QString& text);

} // namespace vm
