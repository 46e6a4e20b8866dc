#include "utm.h"

#include "shapegeometry.h"

#include <cmath>
#include <numbers>

namespace vm {
namespace {

struct TEllipsoid {
    double a;
    double b;
};

TEllipsoid ellipsoidOf(TDatumType) {
    return {6378137.0, 6356752.31424518};
}

constexpr double kScale = 0.9996;
constexpr double kFalseEasting = 500000.0;

double degrees(double radians) {
    return radians * 180.0 / std::numbers::pi;
}

QString geoText(const TShapeRecord& record, int32_t index, uint8_t zone, TDatumType datum,
                QChar dec) {
    const TShapePoint p = record.Point(index);
    const TGeoPoint g = UtmToGeographic(p.Fx, p.Fy, zone, datum);
    return FormatG(g.Longitude, dec) + u',' + FormatG(g.Latitude, dec);
}

} // namespace

TGeoPoint UtmToGeographic(double easting, double northing, uint8_t zone, TDatumType datum) {
    const TEllipsoid el = ellipsoidOf(datum);
    const double e2 = 1.0 - (el.b * el.b) / (el.a * el.a);
    const double ep2 = e2 * el.a * el.a / (el.b * el.b);
    const double e4 = e2 * e2, e6 = e4 * e2;
    const double lambda0 = 6.0 * zone - 183.0;

    const double mu =
        (northing / kScale) / (el.a * (1.0 - e2 / 4.0 - 3.0 * e4 / 64.0 - 5.0 * e6 / 256.0));
    const double root = std::sqrt(1.0 - e2);
    const double e1 = (1.0 - root) / (1.0 + root);
    const double e1_2 = e1 * e1, e1_3 = e1_2 * e1, e1_4 = e1_3 * e1;
    // The footpoint latitude: the latitude whose meridian arc is the northing.
    const double phi1 = mu + (3.0 * e1 / 2.0 - 27.0 * e1_3 / 32.0) * std::sin(2.0 * mu) +
                        (21.0 * e1_2 / 16.0 - 55.0 * e1_4 / 32.0) * std::sin(4.0 * mu) +
                        (151.0 * e1_3 / 96.0) * std::sin(6.0 * mu) +
                        (1097.0 * e1_4 / 512.0) * std::sin(8.0 * mu);

    const double sinPhi = std::sin(phi1), cosPhi = std::cos(phi1), tanPhi = std::tan(phi1);
    const double c1 = ep2 * cosPhi * cosPhi;
    const double t1 = tanPhi * tanPhi;
    const double w = 1.0 - e2 * sinPhi * sinPhi;
    const double n1 = el.a / std::sqrt(w);
    const double r1 = el.a * (1.0 - e2) / std::pow(w, 1.5);
    const double d = (easting - kFalseEasting) / (n1 * kScale);
    const double d2 = d * d, d3 = d2 * d, d4 = d3 * d, d5 = d4 * d, d6 = d5 * d;

    const double lat =
        phi1 -
        (n1 * tanPhi / r1) *
            (d2 / 2.0 - (5.0 + 3.0 * t1 + 10.0 * c1 - 4.0 * c1 * c1 - 9.0 * ep2) * d4 / 24.0 +
             (61.0 + 90.0 * t1 + 298.0 * c1 + 45.0 * t1 * t1 - 252.0 * ep2 - 3.0 * c1 * c1) * d6 /
                 720.0);
    const double lon =
        (d - (1.0 + 2.0 * t1 + c1) * d3 / 6.0 +
         (5.0 - 2.0 * c1 + 28.0 * t1 - 3.0 * c1 * c1 + 8.0 * ep2 + 24.0 * t1 * t1) * d5 / 120.0) /
        cosPhi;
    return {lambda0 + degrees(lon), degrees(lat)};
}

QString ShapeGeoCoords(const TShapeRecord& record, uint8_t zone, TDatumType datum,
                       QChar decimalSeparator) {
    if (record.EsriType() == esriPoint) return geoText(record, 0, zone, datum, decimalSeparator);
    if (!record.IsPoly()) ThrowInvalidShapeType(record.EsriType());
    QString out;
    const TShapeRecord::TPartRange r = record.PartRange(0);
    for (int32_t i = r.First; i < r.End; ++i)
        out += geoText(record, i, zone, datum, decimalSeparator) + QStringLiteral("\r\n");
    return out;
}

} // namespace vm
