// The messages a user reads when a file cannot be opened or written, in the
// program's language.  Qt's own error strings are English and name the
// system call; these name the file and the likely reason instead.  Every
// writer and reader of files builds its message here, so the wording is one.
#pragma once

#include <QString>

class QFileDevice;

namespace vm {

// "No se pudo abrir el archivo "NAME": REASON."
QString FileOpenMessage(const QString& fileName, const QFileDevice& file);
// "No se pudo crear el archivo "NAME": REASON."
QString FileCreateMessage(const QString& fileName, const QFileDevice& file);
// The same without a device at hand (a rename or a check that failed).
QString FileCreateMessage(const QString& fileName);

} // namespace vm
