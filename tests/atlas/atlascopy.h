// Copies of the shipped atlas for the atlas tests: the whole folder, or only
// the files a check reads, in a temporary folder the test owns.
#pragma once

#include "data/catalogue.h"
#include "dataset/packets.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace vm::test {

// Copies every file under `from` into `to`, keeping the folders.
inline bool CopyFolder(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(file));
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::copy(file, target)) return false;
    }
    return true;
}

inline bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Takes the election `key` out of the catalogue of `atlas`, and its table.
inline bool DropElection(const QString& atlas, int key) {
    TElectionCatalogue catalogue;
    catalogue.Open(QDir(atlas).filePath(QStringLiteral("config.xml")));
    const QString table = catalogue.GetNombreTabla(key);
    TClientDataSet& rows = catalogue.cdsTablesIndex();
    if (!rows.Locate(QStringLiteral("Key"), key)) return false;
    rows.Delete();
    rows.SaveToFile(QDir(atlas).filePath(QStringLiteral("config.xml")), TDataPacketFormat::dfXML);
    return QFile::remove(QDir(atlas).filePath(QStringLiteral("db/") + table));
}

#if defined(VELMARIN_SHIPPED_ATLAS) && defined(VELMARIN_SHIPPED_SHAPEFILES)
// The shipped atlas under another name, with every coordinate of its maps
// moved into UTM zone 13 north (EPSG:32613) and the election `dropKey`
// taken out: written into `dir`.
inline bool MakeSecondAtlas(const QString& dir, const QString& name, int dropKey) {
    if (!CopyFolder(QStringLiteral(VELMARIN_SHIPPED_ATLAS), dir)) return false;
    const QString json =
        QStringLiteral(
            "{\"format\": 1, \"name\": \"%1\", \"crs\": {\"epsg\": 32613},\n"
            " \"credits\": \"Atlas de prueba\", \"sources\": \"Copia del atlas de Quenvaro\",\n"
            " \"districtLayers\": {\"LOC2001\": \"DtosLoc.cdes\"}}\n")
            .arg(name);
    if (!WriteFile(QDir(dir).filePath(QStringLiteral("atlas.json")), json.toUtf8())) return false;
    const QDir shapefiles(QStringLiteral(VELMARIN_SHIPPED_SHAPEFILES));
    const QString moved = QDir(dir).filePath(QStringLiteral("zona13"));
    QDir().mkpath(moved);
    for (const char* set : {"Estatal", "DtosLoc", "Municipios", "Secciones", "Cabecera"}) {
        const QString shp = QLatin1String(set) + QStringLiteral(".shp");
        const QString out = QDir(moved).filePath(shp);
        if (!Run(QStringLiteral("ogr2ogr"),
                 {QStringLiteral("-s_srs"), QStringLiteral("EPSG:26914"), QStringLiteral("-t_srs"),
                  QStringLiteral("EPSG:32613"), out, shapefiles.filePath(shp)}))
            return false;
        const QString container =
            QDir(dir).filePath(QStringLiteral("shapes/") + QLatin1String(set) + ".cdes");
        QFile::remove(container);
        if (!Run(QStringLiteral(VELMARIN_CLI),
                 {QStringLiteral("shapes"), QStringLiteral("import"), out, container,
                  QStringLiteral("--compress"), QStringLiteral("--date"),
                  QStringLiteral("2012-12-01T12:00:00")}))
            return false;
    }
    QDir(moved).removeRecursively();
    return DropElection(dir, dropKey);
}
#endif

} // namespace vm::test
