#include "filemessages.h"

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>

namespace vm {
namespace {

// Qt tells the kind of failure but not always why an open failed; the
// file system answers the common cases (missing file, missing folder).
QString reason(const QString& fileName, const QFileDevice& file, bool creating) {
    const QFileInfo info(fileName);
    switch (file.error()) {
    case QFileDevice::ReadError:
        return QStringLiteral("error de lectura");
    case QFileDevice::WriteError:
        return QStringLiteral("error de escritura (¿disco lleno?)");
    case QFileDevice::ResourceError:
        return QStringLiteral("faltan recursos del sistema (¿disco lleno?)");
    case QFileDevice::PermissionsError:
        return QStringLiteral("sin permiso de acceso");
    default:
        break;
    }
    if (creating) {
        if (!info.absoluteDir().exists()) return QStringLiteral("la carpeta no existe");
        if (info.isDir()) return QStringLiteral("es una carpeta");
    } else {
        if (!info.exists()) return QStringLiteral("el archivo no existe");
        if (info.isDir()) return QStringLiteral("es una carpeta");
    }
    return QStringLiteral("sin permiso de acceso o en uso");
}

} // namespace

QString FileOpenMessage(const QString& fileName, const QFileDevice& file) {
    return QStringLiteral("No se pudo abrir el archivo \"%1\": %2.")
        .arg(QDir::toNativeSeparators(fileName), reason(fileName, file, false));
}

QString FileCreateMessage(const QString& fileName, const QFileDevice& file) {
    return QStringLiteral("No se pudo crear el archivo \"%1\": %2.")
        .arg(QDir::toNativeSeparators(fileName), reason(fileName, file, true));
}

QString FileCreateMessage(const QString& fileName) {
    return QStringLiteral("No se pudo crear el archivo \"%1\".")
        .arg(QDir::toNativeSeparators(fileName));
}

} // namespace vm
