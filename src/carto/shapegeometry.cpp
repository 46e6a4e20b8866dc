#include "shapegeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vm {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void requirePoly(const TShapeRecord& record) {
    if (!record.IsPoly()) ThrowInvalidShapeType(record.EsriType());
}

TShapeBoundingBox boxOfRange(const TShapeRecord& record, int32_t first, int32_t end) {
    if (first >= end) return {};
    const TShapePoint p0 = record.Point(first);
    TShapeBoundingBox box{p0.Fx, p0.Fy, p0.Fx, p0.Fy};
    for (int32_t i = first + 1; i < end; ++i) {
        const TShapePoint p = record.Point(i);
        box.Extend({p.Fx, p.Fy, p.Fx, p.Fy});
    }
    return box;
}

TShapeAreaAndCentroidRecord polygonRing(const TShapeRecord& record, TShapeRecord::TPartRange r) {
    const int32_t m = r.Count();
    if (m == 0) return {0.0, {kNaN, kNaN}};
    // The ring repeats its first point last; the sum runs over the distinct
    // points, closing from the last one before the repeat.
    TShapePoint prev = record.Point(r.First + std::max(m - 2, 0));
    double a = 0.0, cx = 0.0, cy = 0.0;
    for (int32_t k = 0; k <= m - 2; ++k) {
        const TShapePoint q = record.Point(r.First + k);
        const double c = prev.Fx * q.Fy - prev.Fy * q.Fx;
        a += c;
        cx += (prev.Fx + q.Fx) * c;
        cy += (prev.Fy + q.Fy) * c;
        prev = q;
    }
    if (!std::isfinite(a) || !std::isfinite(cx) || !std::isfinite(cy)) return {kNaN, {kNaN, kNaN}};
    // Dividing by the signed sum cancels the orientation of the ring, so the
    // centroid is right on either side of x = 0.
    return {std::abs(a) / 2.0, {cx / (3.0 * a), cy / (3.0 * a)}};
}

TShapeAreaAndCentroidRecord polylinePart(const TShapeRecord& record, TShapeRecord::TPartRange r) {
    const int32_t m = r.Count();
    if (m == 0) return {0.0, {kNaN, kNaN}};
    const TShapePoint q0 = record.Point(r.First);
    const TShapePoint s = record.Point(r.First + std::max(m - 2, 0));
    return {0.0, {(q0.Fx + s.Fx) / 2.0, (q0.Fy + s.Fy) / 2.0}};
}

} // namespace

void ThrowInvalidShapeType(int32_t esriType) {
    throw EShapeException(QStringLiteral("Invalid shape type! (%1)").arg(esriType));
}

TShapeBoundingBox ShapePartBox(const TShapeRecord& record, int32_t part) {
    if (record.EsriType() == esriPoint) return record.StoredBox();
    requirePoly(record);
    if (part < 0) return boxOfRange(record, 0, record.NumPoints());
    const TShapeRecord::TPartRange r = record.PartRange(part);
    return boxOfRange(record, r.First, r.End);
}

TShapeBoundingBox PointsBox(const TShapeRecord& record) {
    return boxOfRange(record, 0, record.NumPoints());
}

TShapeAreaAndCentroidRecord ShapePartAreaCentroid(const TShapeRecord& record, int32_t part) {
    requirePoly(record);
    const TShapeRecord::TPartRange r = record.PartRange(part);
    return record.EsriType() == esriPolygon ? polygonRing(record, r) : polylinePart(record, r);
}

TShapeAreaAndCentroidRecord ShapeAreaCentroid(const TShapeRecord& record) {
    if (record.EsriType() == esriPoint) return {0.0, record.Point(0)};
    requirePoly(record);
    const int32_t parts = record.NumParts();
    if (parts < 2) return ShapePartAreaCentroid(record, 0);
    TShapeAreaAndCentroidRecord sum;
    for (int32_t i = 0; i < parts; ++i) {
        const TShapeAreaAndCentroidRecord p = ShapePartAreaCentroid(record, i);
        // A part without area weighs nothing, even when it has no centroid.
        if (p.Area == 0.0) continue;
        sum.Area += p.Area;
        sum.Centroid.Fx += p.Area * p.Centroid.Fx;
        sum.Centroid.Fy += p.Area * p.Centroid.Fy;
    }
    sum.Centroid.Fx /= sum.Area;
    sum.Centroid.Fy /= sum.Area;
    return sum;
}

} // namespace vm
