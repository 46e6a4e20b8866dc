#include "clientdatasetfactory.h"

#include "core/errors.h"
#include "dataset/dataseterrors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace vm {

QString TClientDatasetFactory::Folder() const {
    // Asked for late: the executable's folder is known only once the
    // application object exists.
    return FFolder.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/db")
                             : FFolder;
}

QString TClientDatasetFactory::FilePath(const QString& sourceFileName) const {
    // Names come from the catalogue, a data file: one that climbs out of the
    // folder or names another place is refused rather than followed.
    QString name = sourceFileName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QDir folder(Folder());
    const QString path = QDir::cleanPath(folder.absoluteFilePath(name));
    const QString root = QDir::cleanPath(folder.absolutePath()) + QLatin1Char('/');
    if (name.isEmpty() || QDir::isAbsolutePath(name) || !path.startsWith(root))
        throw EFOpenError(
            QStringLiteral("No se pudo abrir el archivo \"%1\": el nombre no es el de una tabla "
                           "de la carpeta \"%2\".")
                .arg(sourceFileName, folder.path()));
    if (QFileInfo::exists(path)) return path;
    // Catalogues written on a system that ignores letter case may spell a
    // file otherwise than the disk does.
    const QFileInfo wanted(path);
    const QDir parent = wanted.dir();
    for (const QString& entry : parent.entryList(QDir::Files))
        if (entry.compare(wanted.fileName(), Qt::CaseInsensitive) == 0)
            return parent.filePath(entry);
    return path;
}

namespace {

// How a table file is named to the user: from the executable's folder (where
// the atlas keeps db), or in full when it lies elsewhere.
QString shownFileName(const QString& path) {
    const QDir home(QCoreApplication::applicationDirPath());
    const QString relative = home.relativeFilePath(path);
    return relative.startsWith(QLatin1String("../")) ? QDir::cleanPath(path) : relative;
}

// Passes on the exception being handled with the file's name on a line of its
// own below the message, keeping its class for callers that tell them apart.
// A file that could not be opened is named by its message already.
[[noreturn]] void rethrowNamingFile(const QString& path) {
    const auto named = [&path](const Exception& e) {
        return e.message() + QLatin1Char('\n') + shownFileName(path);
    };
    try {
        throw;
    } catch (const EFOpenError&) {
        throw; // its message names the file already
    } catch (const EReadError& e) {
        throw EReadError(named(e));
    } catch (const EZLibError& e) {
        throw EZLibError(named(e));
    } catch (const EStreamError& e) {
        throw EStreamError(named(e));
    } catch (const EDataPacketError& e) {
        throw EDataPacketError(named(e));
    } catch (const EDatabaseError& e) {
        throw EDatabaseError(named(e));
    } catch (const Exception& e) {
        throw Exception(named(e));
    }
}

} // namespace

TSuperClientDataSet& TClientDatasetFactory::GetClientDataSet(const QString& sourceFileName) {
    for (const Entry& e : FEntries)
        if (e.name.compare(sourceFileName, Qt::CaseInsensitive) == 0) return *e.dataSet;
    // Kept only once it is loaded: a failed load leaves nothing behind.
    auto dataSet = std::make_unique<TSuperClientDataSet>();
    const QString path = FilePath(sourceFileName);
    try {
        dataSet->LoadFromFile(path);
    } catch (const Exception&) {
        // The user has many table files: say which one to restore.
        rethrowNamingFile(path);
    }
    FEntries.push_back({sourceFileName, std::move(dataSet)});
    return *FEntries.back().dataSet;
}

TClientDatasetFactory& ClientDatasetFactory() {
    static TClientDatasetFactory factory;
    return factory;
}

} // namespace vm
