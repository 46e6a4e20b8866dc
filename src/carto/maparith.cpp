#include "maparith.h"

#include "core/numeric.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vm {
namespace {

constexpr double kPixelLimit = 2147483647.0;

// Rounds half to even into 64 bits; values beyond the 64-bit range saturate
// there, and NaN (a damaged coordinate) lands on 0.
int64_t roundSaturated(double v) {
    if (std::isnan(v)) return 0;
    constexpr double kLimit = 9.2e18;
    return RoundHalfEven(std::clamp(v, -kLimit, kLimit));
}

} // namespace

int32_t TruncToInt32(double value) {
    if (std::isnan(value)) return 0;
    return int32_t(std::trunc(std::clamp(value, -2147483648.0, kPixelLimit)));
}

QPoint WorldToPixel(const TShapePoint& p, const TShapeBoundingBox& viewport, double scale) {
    const double x = std::clamp((p.Fx - viewport.FBoundXmin) * scale, -kPixelLimit, kPixelLimit);
    const double y = std::clamp((viewport.FBoundYmax - p.Fy) * scale, -kPixelLimit, kPixelLimit);
    return QPoint(int(roundSaturated(x)), int(roundSaturated(y)));
}

TFixedPoint WorldToFixed(const TShapePoint& p, const TShapeBoundingBox& viewport, double scale) {
    return {roundSaturated((p.Fx - viewport.FBoundXmin) * scale * 65536.0),
            roundSaturated((viewport.FBoundYmax - p.Fy) * scale * 65536.0)};
}

TPixelRect BoxToPixelRect(const TShapeBoundingBox& box, const TShapeBoundingBox& viewport,
                          double scale) {
    return {TruncToInt32((box.FBoundXmin - viewport.FBoundXmin) * scale),
            TruncToInt32((viewport.FBoundYmax - box.FBoundYmax) * scale),
            TruncToInt32((box.FBoundXmax - viewport.FBoundXmin) * scale),
            TruncToInt32((viewport.FBoundYmax - box.FBoundYmin) * scale)};
}

TPixelRect BoxPixelSize(const TShapeBoundingBox& box, double scale) {
    return {0, 0, TruncToInt32((box.FBoundXmax - box.FBoundXmin) * scale),
            TruncToInt32((box.FBoundYmax - box.FBoundYmin) * scale)};
}

bool BoxIsEmpty(const TShapeBoundingBox& box) {
    return box.IsEmpty();
}

bool BoxIntersects(const TShapeBoundingBox& a, const TShapeBoundingBox& b) {
    return !(b.FBoundXmin > a.FBoundXmax || a.FBoundXmin > b.FBoundXmax ||
             b.FBoundYmin > a.FBoundYmax || a.FBoundYmin > b.FBoundYmax);
}

TShapeBoundingBox BoxUnion(const TShapeBoundingBox& a, const TShapeBoundingBox& b) {
    return {std::min(a.FBoundXmin, b.FBoundXmin), std::min(a.FBoundYmin, b.FBoundYmin),
            std::max(a.FBoundXmax, b.FBoundXmax), std::max(a.FBoundYmax, b.FBoundYmax)};
}

TShapePoint BoxCenter(const TShapeBoundingBox& box) {
    return {(box.FBoundXmin + box.FBoundXmax) / 2, (box.FBoundYmin + box.FBoundYmax) / 2};
}

TShapeBoundingBox BoxScaledAbout(const TShapeBoundingBox& box, const TShapePoint& center,
                                 double factor) {
    const double halfW = (box.FBoundXmax - box.FBoundXmin) * factor / 2;
    const double halfH = (box.FBoundYmax - box.FBoundYmin) * factor / 2;
    return {center.Fx - halfW, center.Fy - halfH, center.Fx + halfW, center.Fy + halfH};
}

double CalcBoxScaleToFit(const TShapeBoundingBox& box, const TPixelRect& rect, double margin) {
    if (box.IsEmpty()) return 1.0;
    const double w = box.FBoundXmax - box.FBoundXmin;
    const double h = box.FBoundYmax - box.FBoundYmin;
    // A flat box has no scale that fits it; the division would give infinity.
    if (w == 0.0 || h == 0.0) return 1.0;
    const double sx = (1 - margin) * rect.Width() / w;
    const double sy = (1 - margin) * rect.Height() / h;
    const double s = std::min(sx, sy);
    return std::isfinite(s) ? s : 1.0;
}

TShapeBoundingBox CalcRectViewport(const TShapeBoundingBox& viewport, const TPixelRect& rect,
                                   bool centered, double scale) {
    if (std::fabs(scale) <= 1e-12) return {};
    TShapeBoundingBox v{viewport.FBoundXmin, viewport.FBoundYmax - (rect.Height() + 1) / scale,
                        viewport.FBoundXmin + (rect.Width() + 1) / scale, viewport.FBoundYmax};
    if (centered) {
        const TPixelRect size = BoxPixelSize(viewport, scale);
        const double dx = (size.Right - rect.Width()) / scale / 2;
        const double dy = (rect.Height() - size.Bottom) / scale / 2;
        v.FBoundXmin += dx;
        v.FBoundXmax += dx;
        v.FBoundYmin += dy;
        v.FBoundYmax += dy;
    }
    return v;
}

} // namespace vm
