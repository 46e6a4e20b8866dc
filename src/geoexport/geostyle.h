// The default style of an exported layer, as QGIS reads it from a
// GeoPackage's "layer_styles" table or from a .qml file beside a shapefile or
// a GeoJSON file: a categorized renderer on the "Color" field (COLOR in a
// shapefile)
// (the first place's colour), one category per colour with the acronyms
// that win under it as its label, so places take the atlas's colours and
// the legend names the parties; places without valid votes are grey.
// Categorising on the colour rather than the acronym keeps two parties that
// share an acronym (PSD, PSDE) from taking one colour.
#pragma once

#include <QString>

namespace vm {

class TGeoPlaces;

inline constexpr const char* kGeoColourField = "Color";

QString QgisLayerStyle(const TGeoPlaces& places,
                       const QString& colourField = QLatin1String(kGeoColourField));

// The same as a Styled Layer Descriptor (SLD 1.1 with Symbology Encoding),
// the style row's second form and the .sld file beside a shapefile or a
// GeoJSON file, for tools other than QGIS (GeoServer): a rule per colour on
// the colour field, and one for places without it (null, or blank as a
// dBase table stores it).
QString SldLayerStyle(const TGeoPlaces& places, const QString& layerName,
                      const QString& colourField = QLatin1String(kGeoColourField));

} // namespace vm
