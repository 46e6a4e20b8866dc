// The attribute table of a geographic export: which fields a place carries,
// their full names, the short names a shapefile's dBase table can hold, and
// what each one means (the data dictionary written beside a shapefile).
//
// Full names are the column definitions' field names (PAN,
// SUMA_CC_PRD_PT_PMC) and, for shares, the field name with "_PCT".  A dBase
// table holds at most 10 characters per name, and GDAL cuts longer ones
// into names nobody can read back (SUMA_CC__1), so the short names come from
// a fixed table: a name of 10 characters or fewer stays itself, a share is
// "P_" before the votes' short name, and the coalitions, common candidacies
// and member sums with long names have codes of their own, one letter per
// party (C_PRD_PT_CONV is C_DTC, SUMA_CC_PRD_PT_PMC is S_DTM).
//
// Failure: a field name without a short name of 10 characters (a column
// added to the definitions and not to the table) throws, so no export can
// write a name that GDAL would cut.
#pragma once

#include "core/colour.h"

#include <QString>

#include <vector>

namespace vm {

enum class TGeoFieldType { gfInteger, gfReal, gfString };

struct TGeoField {
    QString Name;      // full name: GeoPackage, GeoJSON, KML
    QString ShortName; // shapefile, 10 characters at most
    QString Meaning;   // for the data dictionary
    TGeoFieldType Type = TGeoFieldType::gfInteger;
    int Width = 0; // strings: characters; 0 the format's default
};

using TGeoFields = std::vector<TGeoField>;

// The short name of a votes field, and of the share of that field.
QString GeoShortVotesName(const QString& fieldName);
QString GeoShortShareName(const QString& fieldName);
// The full name of the share of a votes field.
QString GeoShareName(const QString& fieldName);
// A colour as the exports write it: "#RRGGBB".
QString GeoColourText(TColorRef colour);
// The grey every format fills a place without valid votes with.
inline constexpr TColorRef kGeoNoVotesColour = kNoVotesGrey;

} // namespace vm
