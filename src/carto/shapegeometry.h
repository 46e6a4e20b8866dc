// Boxes, areas and centroids of decoded shapes.
//
// ShapePartBox and the area and centroid functions handle points, polylines
// and polygons; any other type throws EShapeException "Invalid shape type!
// (n)" with the ESRI type number.  Area and centroid follow the shoelace sum
// over each ring; the sign the ring's orientation leaves is removed, so
// every part, holes included, counts with its positive area.  A sum that
// overflows gives NaN for area and centroid.
#pragma once

#include "shaperecord.h"

namespace vm {

[[noreturn]] void ThrowInvalidShapeType(int32_t esriType);

// The box of part `part`, or of all points when part is negative.
TShapeBoundingBox ShapePartBox(const TShapeRecord& record, int32_t part);
// The box of all points of any record, multipoints included.
TShapeBoundingBox PointsBox(const TShapeRecord& record);

TShapeAreaAndCentroidRecord ShapePartAreaCentroid(const TShapeRecord& record, int32_t part);
// The whole record: several parts add their areas and weigh their centroids by them.
TShapeAreaAndCentroidRecord ShapeAreaCentroid(const TShapeRecord& record);

} // namespace vm
