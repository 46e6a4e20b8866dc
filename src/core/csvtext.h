// The texts of CSV output shared by the command line and the windows that
// write it: fields quoted where they must be, numbers without decimals when
// whole and in their shortest round-trip form otherwise.
#pragma once

#include <QString>

namespace vm {

QString csvField(const QString& text);
// NaN is an empty field; infinities are "inf" and "-inf".
QString numberText(double value);

} // namespace vm
