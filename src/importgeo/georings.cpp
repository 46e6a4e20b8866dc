#include "georings.h"

#include <algorithm>

namespace vm {

double RingSignedArea(const TGeoRing& ring) {
    double twice = 0.0;
    for (size_t i = 1; i < ring.size(); ++i)
        twice += ring[i - 1].Fx * ring[i].Fy - ring[i].Fx * ring[i - 1].Fy;
    return twice / 2.0;
}

double RingsArea(const TGeoRings& rings) {
    double area = 0.0;
    for (const TGeoRing& ring : rings)
        area -= RingSignedArea(ring);
    return area;
}

TShapeBoundingBox RingsBox(const TGeoRings& rings) {
    TShapeBoundingBox box;
    bool first = true;
    for (const TGeoRing& ring : rings)
        for (const TShapePoint& p : ring) {
            if (first) {
                box = {p.Fx, p.Fy, p.Fx, p.Fy};
                first = false;
                continue;
            }
            box.FBoundXmin = std::min(box.FBoundXmin, p.Fx);
            box.FBoundYmin = std::min(box.FBoundYmin, p.Fy);
            box.FBoundXmax = std::max(box.FBoundXmax, p.Fx);
            box.FBoundYmax = std::max(box.FBoundYmax, p.Fy);
        }
    return box;
}

void OrientRing(TGeoRing& ring, bool clockwise) {
    if ((RingSignedArea(ring) < 0.0) != clockwise) std::reverse(ring.begin(), ring.end());
}

TShapeRecord PolygonRecord(const TGeoRings& rings) {
    size_t points = 0;
    for (const TGeoRing& ring : rings)
        points += ring.size();
    TShapeRecord record =
        TShapeRecord::MakePoly(TShapeType::shPolygon, int32_t(rings.size()), int32_t(points));
    int32_t at = 0;
    for (size_t part = 0; part < rings.size(); ++part) {
        record.SetPartStart(int32_t(part), at);
        for (const TShapePoint& p : rings[part])
            record.SetPoint(at++, p);
    }
    record.SetStoredBox(RingsBox(rings));
    return record;
}

} // namespace vm
