// Drawing one decoded shape through a painter: DrawRecord paints a point
// (square or symbol), a polyline or a polygon (even-odd fill, thin outline
// with its line style or an outline grown by half the thickness) and its
// labels; DrawLabel places, fits and writes one label.
//
// Both work on the TPaintInfoRecord of the drawing pass, which tells the
// target painter, viewport, scale, colours, fonts and options; DrawRecord
// leaves the record's contours in PaintInfo.Polygon for the label that runs
// along them.  Pixel positions are 16.16 fixed point carried in 64 bits, and
// contours that reach further from the image than the rasteriser's range are
// clipped to a band around the image first, so a deep zoom never wraps a
// shape across the picture.  Failures are EShapeException: the invalid-type
// error for multipoints and unknown types, "No implementado para esta
// versión" for a label the placement rules do not cover, and "La etiqueta
// \"...\" es demasiado grande (n)" when a label cannot be written.
#pragma once

#include "carto/shaperecord.h"
#include "paintinfo.h"
#include "spanraster.h"

#include <QPainterPath>

namespace vm {

void DrawRecord(const TShapeRecord& record, TPaintInfoRecord& info);
void DrawLabel(const TShapeRecord& record, TPaintInfoRecord& info, int32_t part);
// The pixels the symbol of a point record covers, as DrawRecord draws it.
QRect PointSymbolRect(const TShapeRecord& record, const TPaintInfoRecord& info);

// The contours in pixels; contours beyond the rasteriser's range are clipped
// to the band of `margin` pixels around an image of `size`.
std::vector<TPixelRing> FixedPolygonToRings(const TFixedPolygon& polygon, QSize size,
                                            double margin);
// The same as a painter path.
QPainterPath FixedPolygonToPath(const TFixedPolygon& polygon, QSize size, double margin);

// Culling from the blob header alone: the header's box (when it has one)
// meets viewport, and its area (when it has one) covers at least 4 square
// pixels at scale.
bool HeaderVisible(const TShapeRecordHeader& head, const TShapeBoundingBox& viewport, double scale);

} // namespace vm
