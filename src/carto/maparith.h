// Map arithmetic: the mapping between map boxes in UTM metres and the pixels
// of an image, and the box sums with which a map box is fitted into a window.
//
// A viewport box and a scale (pixels per metre) place the map on the image:
// x grows east from the viewport's Xmin, y grows downwards from its Ymax.
// These are plain functions over values; they own nothing and never throw.
// Arithmetic that cannot give a number (an empty or flat box, a zero scale)
// answers the fall-back values named below instead of NaN or infinity, and
// conversions to integers saturate instead of wrapping, so a deep zoom or a
// damaged coordinate can only push a point to the edge of the range.
#pragma once

#include "shapetypes.h"

#include <QPoint>

#include <cstdint>

namespace vm {

// An integer pixel rectangle: Right and Bottom are the first column and row
// past the rectangle, as the drawing and hit tests use them.
struct TPixelRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    int32_t Width() const { return Right - Left; }
    int32_t Height() const { return Bottom - Top; }
    friend bool operator==(const TPixelRect&, const TPixelRect&) = default;
};

// A pixel position in 16.16 fixed point, carried in 64 bits so that a point
// far outside the image keeps its true position instead of wrapping.
struct TFixedPoint {
    int64_t X = 0;
    int64_t Y = 0;
    double PixelX() const { return double(X) / 65536.0; }
    double PixelY() const { return double(Y) / 65536.0; }
    friend bool operator==(const TFixedPoint&, const TFixedPoint&) = default;
};

// Rounds to the nearest pixel, halves to even, limited to +-2147483647.
QPoint WorldToPixel(const TShapePoint& p, const TShapeBoundingBox& viewport, double scale);
// The same position without the limit, times 65536 and rounded.
TFixedPoint WorldToFixed(const TShapePoint& p, const TShapeBoundingBox& viewport, double scale);
TPixelRect BoxToPixelRect(const TShapeBoundingBox& box, const TShapeBoundingBox& viewport,
                          double scale);
// (0, 0, width x scale, height x scale), truncated.
TPixelRect BoxPixelSize(const TShapeBoundingBox& box, double scale);

bool BoxIsEmpty(const TShapeBoundingBox& box);
// Touching boxes intersect.
bool BoxIntersects(const TShapeBoundingBox& a, const TShapeBoundingBox& b);
TShapeBoundingBox BoxUnion(const TShapeBoundingBox& a, const TShapeBoundingBox& b);
TShapePoint BoxCenter(const TShapeBoundingBox& box);
// The box of width x factor and height x factor centred on center.
TShapeBoundingBox BoxScaledAbout(const TShapeBoundingBox& box, const TShapePoint& center,
                                 double factor);

// The scale at which box fills rect along its tighter dimension, less the
// margin (a fraction); 1.0 for an empty or flat box.
double CalcBoxScaleToFit(const TShapeBoundingBox& box, const TPixelRect& rect, double margin);
// The map box that rect shows at scale with its top-left corner on the
// viewport's top-left; centred, the viewport's own extent is centred in rect.
// The empty box for a scale of 1E-12 or less.
TShapeBoundingBox CalcRectViewport(const TShapeBoundingBox& viewport, const TPixelRect& rect,
                                   bool centered, double scale);

// Truncation toward zero, saturated to the 32-bit range (NaN gives 0).
int32_t TruncToInt32(double value);

} // namespace vm
