#include "atlasloader.h"

#include "data/catalogue.h"
#include "history/coalitions.h"
#include "results/columnaslist.h"
#include "results/definitionsloader.h"
#include "results/placenames.h"

#include "geo/geomoduleloader.h"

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

bool KnownWithoutGdal(const TAtlasCrs& crs) {
    // WGS 84 and NAD83 in longitude and latitude, and their UTM zones (WGS 84
    // north and south, NAD83 zones 1 to 23): the systems the atlas's own
    // shapes and the geography import use.  Any other code, and every WKT,
    // is judged by GDAL.
    const int code = crs.epsg;
    return crs.wkt.isEmpty() &&
           (code == 4326 || code == 4269 || (code >= 32601 && code <= 32660) ||
            (code >= 32701 && code <= 32760) || (code >= 26901 && code <= 26923));
}

void CheckAtlasCrs(const TAtlasCrs& crs, const QString& folder) {
    if (crs.IsEmpty() || KnownWithoutGdal(crs)) return;
    if (!GeoModule().KnowsCrs(crs))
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
