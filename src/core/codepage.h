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

// Further code pages, for tables written elsewhere (desktop-database tables
// name theirs): the DOS pages 437, 850, 852 and 866, the Windows pages 1250,
// 1251 and 1252, and UTF-8 (65001).  Bytes below 0x80 are ASCII; bytes a page
// leaves undefined map to the C1 control of the same value, as above.
bool IsSupportedCodePage(int codePage);
// Throws vm::Exception for a code page IsSupportedCodePage refuses.  UTF-8
// that is not well formed decodes with U+FFFD in place of the bad bytes.
QString FromCodePage(int codePage, const char* data, qsizetype size);
QString FromCodePage(int codePage, const QByteArray& bytes);

} // namespace vm
