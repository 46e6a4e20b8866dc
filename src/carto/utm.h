// UTM coordinates to geographic longitude and latitude (degrees), northern
// hemisphere, by the inverse Transverse Mercator series on the datum's
// ellipsoid (scale 0.9996, false easting 500000 m, no false northing).
// Within a zone the series agrees with exact projection libraries to better
// than 1e-7 degrees.
#pragma once

#include "shapeformat.h"
#include "shaperecord.h"

#include <QString>

#include <cstdint>

namespace vm {

struct TGeoPoint {
    double Longitude = 0.0;
    double Latitude = 0.0;
};

TGeoPoint UtmToGeographic(double easting, double northing, uint8_t zone,
                          TDatumType datum = TDatumType::dtNAD83_WGS84);

// The record's points as "longitude,latitude" texts: one for a point, one per
// line (CR LF after each) for the first part of a polyline or polygon.  Other
// types throw "Invalid shape type! (n)".
QString ShapeGeoCoords(const TShapeRecord& record, uint8_t zone, TDatumType datum,
                       QChar decimalSeparator = SystemDecimalSeparator());

} // namespace vm
