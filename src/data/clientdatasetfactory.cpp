#include "clientdatasetfactory.h"

#include "atlas.h"

#include "core/errors.h"
#include "dataset/dataseterrors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace vm {

QString TClientDatasetFactory::Folder() const {
    // Asked for late: the current atlas may change after the cache is made.
    return FFolder.isEmpty() ? TAtlas::Current().TablesFolder() : FFolder;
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

TSuperClientDataSet& TClientDatasetFactory::GetClientDataSet(const QString& sourceFileName) {
    for (const Entry& e : FEntries)
        if (e.name.compare(sourceFileName, Qt::CaseInsensitive) == 0) return *e.dataSet;
    // Kept only once it is loaded: a failed load leaves nothing behind.
    auto dataSet = std::make_unique<TSuperClientDataSet>();
    const QString path = FilePath(sourceFileName);
    // The user has many table files: the error names the one to restore.
    dataSet->LoadFromFile(path);
    FEntries.push_back({sourceFileName, std::move(dataSet)});
    return *FEntries.back().dataSet;
}

TClientDatasetFactory& ClientDatasetFactory() {
    static TClientDatasetFactory factory;
    return factory;
}

} // namespace vm
