#include "inputfile.h"

#include "errors.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace vm {

void CheckInputFile(const QString& fileName, int64_t maxSize) {
    struct stat st;
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0) return;
    const QString shown = QDir::toNativeSeparators(fileName);
    if (S_ISDIR(st.st_mode))
        throw EFOpenError(QStringLiteral("No se puede leer \"%1\": es una carpeta.").arg(shown));
    if (!S_ISREG(st.st_mode))
        throw EFOpenError(
            QStringLiteral("No se puede leer \"%1\": no es un archivo normal.").arg(shown));
    if (int64_t(st.st_size) > maxSize)
        throw EFOpenError(QStringLiteral("No se puede leer \"%1\": mide %2 MiB, más que el "
                                         "máximo de %3 MiB para un archivo de este tipo.")
                              .arg(shown)
                              .arg(int64_t(st.st_size) >> 20)
                              .arg(maxSize >> 20));
}

} // namespace vm
