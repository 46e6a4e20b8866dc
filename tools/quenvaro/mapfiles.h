// The five shapefile sets of the map, written from one TQuenvaroMap:
// Estatal (the outline), DtosLoc (the 24 local districts of 2001),
// Municipios, Secciones and Cabecera (the municipal head towns), with the
// dBase columns the shape store expects.  Throws vm::Exception when a file
// cannot be written.
#pragma once

#include "geography.h"

#include <QString>

namespace vm::gen {

inline constexpr const char* kShapeSets[] = {"Estatal", "DtosLoc", "Municipios", "Secciones",
                                             "Cabecera"};

void WriteMapShapefiles(const TQuenvaroMap& map, const TPlaceNames& places, const QString& folder);

} // namespace vm::gen
