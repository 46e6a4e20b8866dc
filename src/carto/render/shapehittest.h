// Hit testing of single shapes: whether a pixel of the image lies on a
// stored or decoded shape at a viewport and scale.
//
// Points are hit within 2 pixels in both directions; polygons by the
// even-odd rule over their rings in whole pixels; polylines, multipoints and
// other types are never hit.  A stored shape whose header has a box is first
// tested against that box in pixels (the right column and bottom row are
// outside) without inflating the record.  An empty blob or one that decodes
// to no record is no hit; a damaged blob throws what the codec throws.
// The pixel arithmetic is exact for every 32-bit pixel position.
#pragma once

#include "carto/maparith.h"
#include "carto/shaperecord.h"

#include <QByteArray>
#include <QPoint>

namespace vm {

bool ShapeHitTest(const TShapeRecord& record, QPoint pixel, const TShapeBoundingBox& viewport,
                  double scale);
// The blob's bytes are only read, never kept.
bool BlobHitTest(QByteArrayView blob, QPoint pixel, const TShapeBoundingBox& viewport,
                 double scale);

} // namespace vm
