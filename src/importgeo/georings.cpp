/*
 * Geometry on rings stored as point vectors: shoelace signed area, total area, bounding box,
 * orientation, splitting a self-touching ring into simple loops, and packing rings into a polygon
 * shape record. A negative signed area means clockwise, so RingsArea counts clockwise outer rings
 * positive and subtracts holes.
 */
#include "georings.h"

#include <algorithm>
#include <map>

namespace vm {

// Rings repeat their first point at the end, so consecutive pairs cover every edge. For example,
// (0,0),(0,1),(1,1),(1,0),(0,0) gives the terms 0, -1, -1, 0, so the area is -1: clockwise.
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

// For example, A,B,C,A,D,E,A yields the loops A,D,E,A and A,B,C,A.
TGeoRings SplitAtTouches(const TGeoRing& ring) {
    if (ring.size() < 4) return {ring};
    // Walk the ring keeping the open path; a point met again closes the
    // loop since its first visit, which leaves the path.
    TGeoRings loops;
    TGeoRing path;
    std::map<std::pair<double, double>, size_t> at; // point -> index in path
    // The closing point is skipped so that the ring's own closure is not taken as a touch.
    for (size_t i = 0; i + 1 < ring.size(); ++i) {
        const TShapePoint& p = ring[i];
        const auto seen = at.find({p.Fx, p.Fy});
        if (seen == at.end()) {
            at[{p.Fx, p.Fy}] = path.size();
            path.push_back(p);
            continue;
        }
        TGeoRing loop(path.begin() + std::ptrdiff_t(seen->second), path.end());
        loop.push_back(p);
        for (size_t k = seen->second + 1; k < path.size(); ++k)
            at.erase({path[k].Fx, path[k].Fy});
        // The touched point stays in the path and in the map, so a later return to it closes
        // another loop.
        path.resize(seen->second + 1);
        // A loop under four points, such as a spike going out and back, is dropped.
        if (loop.size() >= 4) loops.push_back(std::move(loop));
    }
    if (loops.empty()) return {ring};
    path.push_back(path.front());
    // The path left over holds the ring's start point and is placed first.
    if (path.size() >= 4) loops.insert(loops.begin(), std::move(path));
    return loops;
}

TShapeRecord PolygonRecord(const TGeoRings& rings) {
    size_t points = 0;
    for (const TGeoRing& ring : rings)
        points += ring.size();
    TShapeRecord record =
        TShapeRecord::MakePoly(TShapeType::shPolygon, int32_t(rings.size()), int32_t(points));
    int32_t at = 0;
    for (size_t part = 0; part < rings.size(); ++part) {
        // Parts lie end to end in one point array, and each part starts at the running point
        // count.
        record.SetPartStart(int32_t(part), at);
        for (const TShapePoint& p : rings[part])
            record.SetPoint(at++, p);
    }
    record.SetStoredBox(RingsBox(rings));
    return record;
}

} // namespace vm
