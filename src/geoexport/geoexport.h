// Geographic export: the places of one level of an election with their
// shapes and results, written through GDAL/OGR as a layer that GIS tools,
// web maps and Google Earth open directly, already coloured by the party in
// first place.
//
// The format follows the file's extension (GeoExportFormats): a GeoPackage
// in the layers' own UTM coordinates with a default QGIS style, GeoJSON
// (RFC 7946, longitude and latitude on WGS 84), an ESRI shapefile (UTF-8
// table, short field names and a data dictionary "<name>_campos.csv"
// beside it) and KML with a fill colour per place.  Every file appears only
// when complete: it is written into a temporary folder beside the target
// and moved into place at the end, so a failure keeps an earlier file of the
// same name and leaves nothing half-written.
//
// Failure: an extension that names no format, a level the table lacks or
// one without shapes for this election ("no district layer"), and GDAL's own
// errors throw Exception with a message for the user.
//
// The writing runs in the geographic module (geo/geomodule.h), loaded on the
// first export; a module that cannot be loaded fails the export the same way.
#pragma once

#include "carto/cdsesrishape.h"
#include "results/resultsserver.h"
#include "results/sourcelevel.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vm {

enum class TGeoFormat { gfGeoPackage, gfGeoJSON, gfShapefile, gfKML };

struct TGeoExportFormat {
    TGeoFormat Format;
    QString Filter;    // a file dialog's filter text: "GeoPackage (*.gpkg)"
    QString Extension; // without the dot: "gpkg"
};

// The formats in the order a file dialog offers them.
const std::vector<TGeoExportFormat>& GeoExportFormats();
// The format of a file name by its extension, ignoring case; none for any
// other extension.
std::optional<TGeoFormat> GeoFormatOfFile(const QString& fileName);

// The election's map layer of that name ("DISTRITO", "MUNICIPIO",
// "SECCION", as the shape cache names them), or null when it has none.
using TGeoLayerSource = std::function<TCDSESRIShape*(const QString& name)>;

// The levels of the election that can be exported: districts, municipalities
// and sections, in that order, where the table has the level and `layers`
// has its shapes.
std::vector<TSourceLevel> GeoExportLevels(const TRSLVResultadosServer& server,
                                          const TGeoLayerSource& layers);

// Writes the places of `level` (slDistrital, slMunicipal or slSeccional)
// that the election's server holds, with their shapes from `layers`, to
// fileName; title describes the layer (the election's heading).  Answers
// the number of places written.  The server's cursor is left where it was.
int ExportElectionLevel(TRSLVResultadosServer& server, TSourceLevel level,
                        const TGeoLayerSource& layers, const QString& fileName,
                        const QString& title = {});

} // namespace vm
