#include "filereplace.h"

#include "errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vm {
namespace {

// Inside a staging folder: the earlier targets, and the list of names that
// says the targets are being replaced (written once every earlier target is
// kept, removed once every new file is in place).
const QLatin1String kKept(".kept");
const QLatin1String kReplacing(".replacing");
const QLatin1String kPrefix(".velmarin-");

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

[[noreturn]] void refuse(const QString& target, const QString& reason) {
    throw EFCreateError(
        QStringLiteral("No se puede reemplazar \"%1\": %2.").arg(shown(target), reason));
}

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// A process id that no longer runs (kill answers ESRCH); a live one, or one
// of another user that we may not signal, is left alone.
bool deadProcess(qint64 pid) {
    if (pid <= 0 || pid == qint64(getpid())) return false;
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

bool exists(const QString& path) {
    struct stat st;
    return ::lstat(native(path).constData(), &st) == 0;
}

// Puts back what an interrupted Commit changed, from the list of names it
// wrote: a kept earlier file returns, a name that had none is removed.
void restore(const QString& folder, const QString& staging, const QStringList& names) {
    const QDir into(folder);
    const QDir kept(QDir(staging).filePath(kKept));
    for (const QString& name : names) {
        const QString target = into.filePath(name);
        if (exists(kept.filePath(name)))
            ::rename(native(kept.filePath(name)).constData(), native(target).constData());
        else
            ::unlink(native(target).constData());
    }
}

} // namespace

void CheckReplaceable(const QString& target) {
    struct stat st;
    if (::stat(native(target).constData(), &st) != 0) {
        if (errno == ENOENT) return;
        refuse(target, errnoText(errno));
    }
    if (S_ISDIR(st.st_mode)) refuse(target, QStringLiteral("es una carpeta"));
    if (!S_ISREG(st.st_mode)) refuse(target, QStringLiteral("no es un archivo normal"));
    // The super-user may write anything, but a file nobody may write was
    // made read-only on purpose.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
        ::access(native(target).constData(), W_OK) != 0)
        refuse(target, QStringLiteral("el archivo es de solo lectura"));
    const QString folder = QFileInfo(target).absolutePath();
    struct stat dir;
    if (::stat(native(folder).constData(), &dir) != 0 ||
        ::access(native(folder).constData(), W_OK) != 0)
        refuse(target, QStringLiteral("no se puede escribir en su carpeta"));
    // In a sticky folder (/tmp) only the owner of a file or of the folder
    // may rename over it.
    const uid_t me = geteuid();
    if ((dir.st_mode & S_ISVTX) && me != 0 && st.st_uid != me && dir.st_uid != me)
        refuse(target, QStringLiteral("pertenece a otro usuario"));
}

TStagedFiles::TStagedFiles(const QString& folder) : folder_(QDir(folder).absolutePath()) {
    SweepStale(folder_);
    QTemporaryDir staging(
        QDir(folder_).filePath(QStringLiteral("%1%2-XXXXXX").arg(kPrefix).arg(qint64(getpid()))));
    if (!staging.isValid())
        throw EFCreateError(QStringLiteral("No se puede escribir en la carpeta \"%1\": %2.")
                                .arg(shown(folder_), staging.errorString()));
    staging.setAutoRemove(false);
    staging_ = staging.path();
}

TStagedFiles::~TStagedFiles() {
    QDir(staging_).removeRecursively();
}

QString TStagedFiles::Path(const QString& name) const {
    return QDir(staging_).filePath(name);
}

QString TStagedFiles::Target(const QString& name) const {
    return QDir(folder_).filePath(name);
}

QStringList TStagedFiles::Commit() {
    const QDir staging(staging_);
    const QStringList names = staging.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names)
        CheckReplaceable(Target(name));
    // Every earlier target is kept before the first one changes.
    if (!staging.mkdir(kKept))
        throw EFCreateError(
            QStringLiteral("No se puede escribir en la carpeta \"%1\".").arg(shown(folder_)));
    const QDir kept(staging.filePath(kKept));
    for (const QString& name : names) {
        if (!exists(Target(name))) continue;
        if (::link(native(Target(name)).constData(), native(kept.filePath(name)).constData()) !=
                0 &&
            !QFile::copy(Target(name), kept.filePath(name)))
            refuse(Target(name), QStringLiteral("no se pudo guardar una copia del anterior"));
    }
    QFile list(staging.filePath(kReplacing));
    if (!list.open(QIODevice::WriteOnly) || list.write(names.join(u'\n').toUtf8()) < 0 ||
        !list.flush() || ::fsync(list.handle()) != 0)
        throw EFCreateError(
            QStringLiteral("No se puede escribir en la carpeta \"%1\".").arg(shown(folder_)));
    list.close();
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (::rename(native(Path(names[i])).constData(), native(Target(names[i])).constData()) == 0)
            continue;
        const int error = errno;
        restore(folder_, staging_, names.mid(0, i));
        refuse(Target(names[i]), errnoText(error));
    }
    QFile::remove(staging.filePath(kReplacing));
    return names;
}

void TStagedFiles::SweepStale(const QString& folder) {
    static const QRegularExpression pattern(QStringLiteral("^\\.velmarin-(\\d+)-\\w+$"));
    const QDir dir(folder);
    for (const QString& entry : dir.entryList({kPrefix + u'*'}, QDir::Dirs | QDir::Hidden)) {
        const QRegularExpressionMatch m = pattern.match(entry);
        if (!m.hasMatch() || !deadProcess(m.captured(1).toLongLong())) continue;
        const QString staging = dir.filePath(entry);
        QFile list(QDir(staging).filePath(kReplacing));
        if (list.open(QIODevice::ReadOnly))
            restore(dir.absolutePath(), staging,
                    QString::fromUtf8(list.readAll()).split(u'\n', Qt::SkipEmptyParts));
        list.close();
        QDir(staging).removeRecursively();
    }
}

} // namespace vm
