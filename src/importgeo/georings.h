// Rings of polygons as the geography import handles them: closed point
// lists in the atlas's projected coordinates (metres), the last point
// repeating the first.  Outer rings run clockwise and holes
// counter-clockwise, the orientation shapefiles use and the shape store
// keeps, so a union of rings needs no regrouping to be drawn or stored.
#pragma once

#include "carto/shaperecord.h"

#include <vector>

namespace vm {

using TGeoRing = std::vector<TShapePoint>;
using TGeoRings = std::vector<TGeoRing>;

// Shoelace area with its sign: positive for a counter-clockwise ring.
double RingSignedArea(const TGeoRing& ring);
// The area the rings cover: outer rings (clockwise) add, holes subtract.
double RingsArea(const TGeoRings& rings);
// The box of every point of the rings.
TShapeBoundingBox RingsBox(const TGeoRings& rings);
// Reverses the ring when its orientation is not the one asked for.
void OrientRing(TGeoRing& ring, bool clockwise);
// A ring that passes twice through a vertex (the shapefile's way of
// drawing a hole that touches its outline, or two lobes meeting at a
// point) as the simple rings it is made of, each closed, in the direction
// the ring walks it: a hole's loop comes counter-clockwise inside a
// clockwise ring.  A simple ring comes back as it is.
TGeoRings SplitAtTouches(const TGeoRing& ring);
// A polygon record of the store with one part per ring, in order.
TShapeRecord PolygonRecord(const TGeoRings& rings);

} // namespace vm
