/*
 * Decides whether an image pixel falls on a decoded or stored shape. BlobHitTest reads the header,
 * rejects pixels outside the header's box without decoding the rest, then decodes and passes the
 * record to ShapeHitTest. ShapeHitTest dispatches on the ESRI type; only points and polygons can
 * be hit.
 */
#include "shapehittest.h"

#include "carto/shapecodec.h"

#include "core/stream.h"

#include <cstdlib>

namespace vm {
namespace {

// Tolerance of a point symbol, in pixels.
constexpr int kPointTolerance = 2;

// Both differences must be below kPointTolerance, so with 2 the pixel may be at most one pixel off
// the point's own pixel in each direction.
bool pointHit(const TShapeRecord& record, QPoint pixel, const TShapeBoundingBox& viewport,
              double scale) {
    const QPoint p = WorldToPixel(record.Point(0), viewport, scale);
    return std::abs(int64_t(p.x()) - pixel.x()) < kPointTolerance &&
           std::abs(int64_t(p.y()) - pixel.y()) < kPointTolerance;
}

// Even-odd crossing test over every edge of every ring.  The product of two
// pixel differences can need 65 bits at the ends of the 32-bit range, hence
// the 128-bit intermediate; the quotient always fits 64 bits.
bool polygonHit(const TShapeRecord& record, QPoint pixel, const TShapeBoundingBox& viewport,
                double scale) {
    const int64_t x = pixel.x(), y = pixel.y();
    bool inside = false;
    // A record with no parts is tested as one ring; rings of fewer than two points have no edge
    // and are skipped.
    for (int32_t part = 0; part < std::max(record.NumParts(), 1); ++part) {
        const TShapeRecord::TPartRange r = record.PartRange(part);
        if (r.Count() < 2) continue;
        QPoint p = WorldToPixel(record.Point(r.First), viewport, scale);
        for (int32_t i = r.First + 1; i < r.End; ++i) {
            const QPoint q = WorldToPixel(record.Point(i), viewport, scale);
            const int64_t px = p.x(), py = p.y(), qx = q.x(), qy = q.y();
            // The half-open test counts a vertex shared by two edges once. It also guarantees that
            // py != qy, so the division below never divides by zero.
            if ((y >= qy && y < py) || (y >= py && y < qy)) {
                const __int128 product = __int128(px - qx) * (y - qy);
                // This is the edge's x at row y, truncated toward zero. For p=(0,0), q=(10,10) and
                // y=5: product = (-10)*(-5) = 50, 50/(-10) = -5, and -5+10 = 5, so pixels with x <
                // 5 toggle.
                if (x < int64_t(product / (py - qy)) + qx) inside = !inside;
            }
            p = q;
        }
    }
    return inside;
}

} // namespace

bool ShapeHitTest(const TShapeRecord& record, QPoint pixel, const TShapeBoundingBox& viewport,
                  double scale) {
    switch (record.EsriType()) {
    case esriPoint:
        return pointHit(record, pixel, viewport, scale);
    case esriPolygon:
        return polygonHit(record, pixel, viewport, scale);
    default:
        return false;
    }
}

bool BlobHitTest(QByteArrayView blob, QPoint pixel, const TShapeBoundingBox& viewport,
                 double scale) {
    if (blob.isEmpty()) return false;
    TMemoryStream stream(QByteArray::fromRawData(blob.data(), blob.size()));
    const TShapeRecordHeader head = ReadRecordHeader(stream);
    // The box is half-open, so a pixel on r.Right or r.Bottom misses.
    if (head.Flags.Contains(TRecordFlag::rfBoundBox)) {
        const TPixelRect r = BoxToPixelRect(head.ShapeBoundBox, viewport, scale);
        if (pixel.x() < r.Left || pixel.x() >= r.Right || pixel.y() < r.Top ||
            pixel.y() >= r.Bottom)
            return false;
    }
    const auto record = ReadShapeRecord(stream, head.Flags.Contains(TRecordFlag::rfCompressed));
    return record && ShapeHitTest(*record, pixel, viewport, scale);
}

} // namespace vm
