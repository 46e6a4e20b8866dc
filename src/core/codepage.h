// Conversion between the system's 8-bit code page (Windows-1252) and Unicode.
//
// Texts stored in containers and 8-bit data packets are Windows-1252.  The
// five bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map
// to the C1 control characters of the same value, so that any byte string
// survives a round trip; characters the code page lacks become '?'.
#pragma once

#include <QByteArray>
#include <QString>

namespace vm {

QString FromWindows1252(const QByteArray& bytes);
QString FromWindows1252(const char* data, qsizetype size);
QByteArray ToWindows1252(const QString& text);

} // namespace vm
