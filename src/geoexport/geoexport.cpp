/*
 * Keeps the export formats in one static table, built on first use. It uses that table to find a
 * file name's format and, with the election's layers, to list the levels the election can export.
 */
#include "geoexport.h"

#include <QFileInfo>

namespace vm {

const std::vector<TGeoExportFormat>& GeoExportFormats() {
    static const std::vector<TGeoExportFormat> formats = {
        {TGeoFormat::gfGeoPackage, QStringLiteral("GeoPackage (*.gpkg)"), QStringLiteral("gpkg")},
        {TGeoFormat::gfGeoJSON, QStringLiteral("GeoJSON (*.geojson)"), QStringLiteral("geojson")},
        {TGeoFormat::gfShapefile, QStringLiteral("Shapefile de ESRI (*.shp)"),
         QStringLiteral("shp")},
        {TGeoFormat::gfKML, QStringLiteral("KML de Google Earth (*.kml)"), QStringLiteral("kml")},
    };
    return formats;
}

std::optional<TGeoFormat> GeoFormatOfFile(const QString& fileName) {
    const QString suffix = QFileInfo(fileName).suffix();
    for (const TGeoExportFormat& f : GeoExportFormats())
        if (suffix.compare(f.Extension, Qt::CaseInsensitive) == 0) return f.Format;
    return std::nullopt;
}

std::vector<TSourceLevel> GeoExportLevels(const TRSLVResultadosServer& server,
                                          const TGeoLayerSource& layers) {
    std::vector<TSourceLevel> levels;
    for (TSourceLevel level : {slDistrital, slMunicipal, slSeccional}) {
        // A level for which the server answers an integer below 1 is skipped, and when layers is
        // empty every level is skipped.
        if (server.SourceLevelToInteger(level) < 1 || !layers) continue;
        const TCDSESRIShape* layer =
            layers(TRSLVResultadosServer::GetFieldNameBySourceLevel(level));
        // A layer that exists but is inactive is left out, which matches the layer check
        // WriteElectionLevel makes before writing.
        if (layer && layer->Active()) levels.push_back(level);
    }
    return levels;
}

} // namespace vm
