#include "atlasloader.h"

#include "data/catalogue.h"
#include "history/coalitions.h"
#include "results/columnaslist.h"
#include "results/definitionsloader.h"
#include "results/placenames.h"

#include <cpl_error.h>
#include <ogr_srs_api.h>

#include <QDir>
#include <QFileInfo>

namespace vm {

namespace {

// Reads and parses one definitions file of the atlas; a fault of the file
// becomes the atlas's message naming folder and file.
template <typename Parse> auto parseAtlasFile(const TAtlas& atlas, const char* name, Parse parse) {
    const QString path = atlas.FilePath(name);
    const QByteArray text = ReadAtlasFile(path);
    try {
        return parse(text, path);
    } catch (const EAtlasError&) {
        throw;
    } catch (const Exception& e) {
        throw EAtlasError(TAtlas::FaultMessage(atlas.Folder(), QLatin1String(name), e.message()));
    }
}

void checkDefinitions(const TAtlas& atlas) {
    // Place names are optional: an atlas of imported results knows its
    // places by number until its geography names them.
    const TPlaceNames places =
        !QFileInfo::exists(atlas.PlacesFile())
            ? TPlaceNames()
            : parseAtlasFile(atlas, TAtlas::kPlacesFile,
                             [](const QByteArray& text, const QString& path) {
                                 return TPlaceNames::FromJson(text, path);
                             });
    parseAtlasFile(atlas, TAtlas::kColumnsFile,
                   [&places](const QByteArray& text, const QString& path) {
                       TRSLVColumnasList list;
                       LoadColumnDefinitions(list, text, path, places, TColumnHandlers::KeyTexts());
                       return 0;
                   });
    parseAtlasFile(atlas, TAtlas::kCoalitionsFile, [](const QByteArray& text, const QString& path) {
        return TCoalitions::FromJson(text, path);
    });
}

void checkCatalogue(const TAtlas& atlas) {
    const QString file = QLatin1String(TAtlas::kCatalogueFile);
    if (!QFileInfo(atlas.CatalogueFile()).isFile())
        throw EAtlasError(TAtlas::FaultMessage(atlas.Folder(), file, QStringLiteral("no existe")));
    TElectionCatalogue catalogue;
    try {
        catalogue.Open(atlas.CatalogueFile());
    } catch (const ECatalogueError& e) {
        QString what = e.Detail().isEmpty() ? e.message() : e.Detail();
        what.replace(u'\r', u'\n');
        throw EAtlasError(TAtlas::FaultMessage(atlas.Folder(), file, what));
    }
    const QDir tables(atlas.TablesFolder());
    for (const TElection& e : catalogue.Elections(TElectionCatalogue::kForwardIndex)) {
        const QString table = e.table.trimmed();
        const QString path = QDir::cleanPath(tables.absoluteFilePath(table));
        if (table.isEmpty() || table.contains(u'/') || table.contains(u'\\') ||
            !QFileInfo(path).isFile())
            throw EAtlasError(TAtlas::FaultMessage(
                atlas.Folder(), file,
                QStringLiteral("la elección %1 (%2) nombra la tabla \"%3\", que no está en %4/")
                    .arg(e.key)
                    .arg(e.Caption(), table, QLatin1String(TAtlas::kTablesFolder))));
    }
}

} // namespace

void CheckAtlasCrs(const TAtlasCrs& crs, const QString& folder) {
    if (crs.IsEmpty()) return;
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    // Quiet: the message is ours, not GDAL's on standard error.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    const OGRErr err = crs.epsg != 0 ? OSRImportFromEPSG(srs, crs.epsg)
                                     : OSRSetFromUserInput(srs, crs.wkt.toUtf8().constData());
    CPLPopErrorHandler();
    OSRDestroySpatialReference(srs);
    if (err != OGRERR_NONE)
        throw EAtlasError(TAtlas::FaultMessage(
            folder, QLatin1String(TAtlas::kAtlasFile),
            crs.epsg != 0
                ? QStringLiteral("el sistema de coordenadas EPSG:%1 no se conoce").arg(crs.epsg)
                : QStringLiteral("el sistema de coordenadas WKT no se puede leer")));
}

TAtlas LoadAtlas(const QString& folder) {
    const TAtlas atlas = TAtlas::Open(folder);
    CheckAtlasCrs(atlas.Crs(), atlas.Folder());
    checkDefinitions(atlas);
    checkCatalogue(atlas);
    return atlas;
}

const TAtlas& OpenAtlas(const QString& folder) {
    TAtlas::SetCurrent(LoadAtlas(folder));
    return TAtlas::Current();
}

} // namespace vm
