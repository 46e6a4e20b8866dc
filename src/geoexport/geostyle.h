// The default style of an exported GeoPackage layer, as QGIS reads it from
// the "layer_styles" table: a categorized renderer on the "Color" field
// (the first place's colour), one category per colour with the acronyms
// that win under it as its label, so places take the atlas's colours and
// the legend names the parties; places without valid votes are grey.
// Categorising on the colour rather than the acronym keeps two parties that
// share an acronym (PSD, PSDE) from taking one colour.
#pragma once

#include <QString>

namespace vm {

class TGeoPlaces;

QString QgisLayerStyle(const TGeoPlaces& places);

// The same as a Styled Layer Descriptor (SLD 1.1 with Symbology Encoding),
// the style row's second form, for tools other than QGIS (GeoServer): a
// rule per colour on the "Color" field, and one for places without it.
QString SldLayerStyle(const TGeoPlaces& places, const QString& layerName);

} // namespace vm
