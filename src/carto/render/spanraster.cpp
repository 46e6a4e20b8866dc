#include "spanraster.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRgb>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace vm {
namespace {

// Rows per band: small enough to share the work evenly between threads,
// large enough that a band's look at every queued shape's box, and at every
// edge of the long rings of a grown outline, stays cheap (a map's height
// makes about four bands).
constexpr int kBandRows = 256;
// A queue of fewer points than this is drawn on the calling thread alone:
// handing out its bands would cost more than they take.
constexpr size_t kParallelPoints = 1024;
// How far a miter may reach from its corner, in half thicknesses.
constexpr double kMiterLimit = 4.0;

} // namespace

bool TSpanRaster::Bind(QPainter& painter) {
    Unbind();
    QPaintDevice* device = painter.device();
    if (!painter.isActive() || !device || device->devType() != QInternal::Image) return false;
    if (!painter.paintEngine() || painter.paintEngine()->type() != QPaintEngine::Raster)
        return false;
    auto* image = static_cast<QImage*>(device);
    if (image->format() != QImage::Format_ARGB32_Premultiplied &&
        image->format() != QImage::Format_RGB32)
        return false;
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxTranslate || painter.hasClipping() ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
        painter.opacity() != 1.0)
        return false;
    image_ = {reinterpret_cast<uint32_t*>(image->bits()), int(image->bytesPerLine() / 4),
              image->width(), image->height()};
    offset_ = {t.dx(), t.dy()};
    return Bound();
}

template <class Rings, class ToPixel>
void TSpanRaster::queue(const Rings& rings, ToPixel toPixel, bool closed, TColor32 fill,
                        TColor32 frame) {
    uint32_t fillColour = closed ? qPremultiply(fill) : 0;
    uint32_t frameColour = qPremultiply(frame);
    if ((fillColour >> 24) == 0) fillColour = 0;
    if ((frameColour >> 24) == 0) frameColour = 0;
    if (!Bound() || (!fillColour && !frameColour)) return;
    const size_t firstRing = rings_.size(), firstPoint = points_.size();
    for (const auto& ring : rings) {
        rings_.emplace_back(points_.size(), ring.size());
        for (const auto& p : ring)
            points_.push_back(toPixel(p) + offset_);
    }
    pushShape({firstRing, 0, {}, closed, fillColour, frameColour}, firstPoint);
}

// Queues the shape whose rings were stored last, from firstRing and firstPoint
// on, with their box; a shape with a coordinate that is not a number is
// taken back out instead.
void TSpanRaster::pushShape(Shape shape, size_t firstPoint) {
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (size_t i = firstPoint; i < points_.size(); ++i) {
        minX = std::min(minX, points_[i].x());
        maxX = std::max(maxX, points_[i].x());
        minY = std::min(minY, points_[i].y());
        maxY = std::max(maxY, points_[i].y());
    }
    if (rings_.size() == shape.FirstRing || !std::isfinite(minX + maxX + minY + maxY)) {
        points_.resize(firstPoint);
        rings_.resize(shape.FirstRing);
        return;
    }
    shape.EndRing = rings_.size();
    shape.Box = QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
    if (coversHeldWork(shape)) {
        // What was queued before, and the work held over it, go first; the
        // new shape's points move to the front of the emptied storage.
        std::vector<QPointF> points(points_.begin() + std::ptrdiff_t(firstPoint), points_.end());
        std::vector<std::pair<size_t, size_t>> rings(
            rings_.begin() + std::ptrdiff_t(shape.FirstRing), rings_.end());
        points_.resize(firstPoint);
        rings_.resize(shape.FirstRing);
        Flush();
        points_ = std::move(points);
        for (auto& [first, size] : rings)
            rings_.emplace_back(first - firstPoint, size);
        shape.FirstRing = 0;
        shape.EndRing = rings_.size();
    }
    queue_.push_back(shape);
}

// Whether a queued shape may reach a pixel of the held work.  Boxes alone
// would say so for most neighbouring places, so where they meet the shape's
// edges are looked at: it reaches the area when an edge comes within a pixel
// of it (a line or an edge's antialiasing reaches that far), or when the
// area lies inside its fill.
bool TSpanRaster::coversHeldWork(const Shape& shape) const {
    if (above_.empty()) return false;
    const QRectF reach = shape.Box.adjusted(-1, -1, 1, 1);
    if (!reach.intersects(aboveBox_)) return false;
    return std::any_of(above_.begin(), above_.end(), [&](const Above& a) {
        return reach.intersects(a.Area) && reachesArea(shape, a.Area.adjusted(-1, -1, 1, 1));
    });
}

bool TSpanRaster::reachesArea(const Shape& shape, const QRectF& area) const {
    const QPointF corner = area.topLeft();
    int inside = 0; // rings around the area's corner, by the crossing count
    bool anyInside = false;
    for (size_t r = shape.FirstRing; r < shape.EndRing; ++r) {
        const auto [first, size] = rings_[r];
        const QPointF* p = points_.data() + first;
        bool odd = false;
        for (size_t i = 0; i < size; ++i) {
            const QPointF& a = p[i];
            const QPointF& b = p[i + 1 < size ? i + 1 : 0];
            if (i + 1 == size && !shape.Closed) break;
            if (std::max(a.x(), b.x()) >= area.left() && std::min(a.x(), b.x()) <= area.right() &&
                std::max(a.y(), b.y()) >= area.top() && std::min(a.y(), b.y()) <= area.bottom())
                return true;
            if ((a.y() > corner.y()) != (b.y() > corner.y()) &&
                corner.x() < a.x() + (corner.y() - a.y()) * (b.x() - a.x()) / (b.y() - a.y()))
                odd = !odd;
        }
        inside += odd;
        anyInside = anyInside || odd;
    }
    if (!shape.Fill) return false;
    return shape.NonZero ? anyInside : (inside % 2) == 1;
}

void TSpanRaster::DrawAbove(const QRectF& area, std::function<void()> draw) {
    if (!Bound()) {
        draw();
        return;
    }
    above_.push_back({area, std::move(draw)});
    aboveBox_ = aboveBox_.united(area);
}

void TSpanRaster::Draw(const std::vector<TPixelRing>& rings, bool closed, TColor32 fill,
                       TColor32 frame) {
    queue(
        rings, [](const QPointF& p) { return p; }, closed, fill, frame);
}

void TSpanRaster::Draw(const std::vector<std::vector<TFixedPoint>>& rings, bool closed,
                       TColor32 fill, TColor32 frame) {
    queue(
        rings, [](const TFixedPoint& p) { return QPointF(p.PixelX(), p.PixelY()); }, closed, fill,
        frame);
}

// --- grown outlines

namespace {

// The corner points of the join at vertex b between an edge with normal m1
// and the next with normal m2 (both scaled to half the thickness), on the
// outer side of the turn, in the path's order: the miter's tip, or the two
// corners where it is cut square because it would reach more than twice
// the thickness from the vertex (the painter's default limit), or none for
// a bevel.  side is +1 when the outer side is the one m1 points to.
struct TJoin {
    double Side;
    QPointF Points[2];
    int Count = 0;
};

TJoin joinAt(QPointF b, QPointF m1, QPointF m2, double half) {
    TJoin join;
    const double turn = m1.x() * m2.y() - m1.y() * m2.x();
    // The outer side of the corner is the one the path turns away from.
    join.Side = turn > 0 ? -1.0 : 1.0;
    const double side = join.Side;
    const double cosine = QPointF::dotProduct(m1, m2) / (half * half);
    // The tip lies half * sqrt(2 / (1 + cosine)) from the vertex.
    if (2 / std::max(1 + cosine, 1e-9) <= kMiterLimit * kMiterLimit) {
        join.Points[join.Count++] = b + (m1 + m2) * side / (1 + cosine);
        return join;
    }
    const QPointF p1 = b + m1 * side, p2 = b + m2 * side;
    const QPointF sum = m1 + m2;
    const QPointF axis = sum * side / std::sqrt(sum.x() * sum.x() + sum.y() * sum.y());
    const QPointF u1 = QPointF(m1.y(), -m1.x()) / half, u2 = QPointF(m2.y(), -m2.x()) / half;
    const double limit = kMiterLimit * half;
    const double along1 = QPointF::dotProduct(u1, axis), along2 = -QPointF::dotProduct(u2, axis);
    if (along1 <= 1e-9 || along2 <= 1e-9) return join;
    join.Points[join.Count++] = p1 + u1 * ((limit - QPointF::dotProduct(p1 - b, axis)) / along1);
    join.Points[join.Count++] = p2 - u2 * ((limit - QPointF::dotProduct(p2 - b, axis)) / along2);
    return join;
}

} // namespace

// The band is the union of a quad along every edge and a join on the outer
// side of every corner; filled by the non-zero rule, overlapping pieces
// count once.  Rather than a ring per piece, the band is drawn as the
// pieces' sum: the path along the edges offset to one side and back along
// the other, passing through the outer joins and, on the inner side of a
// corner, through the vertex itself.  Every edge the pieces share cancels
// in that sum, so each point winds exactly as often as pieces cover it,
// with about a quarter of the edges to rasterise.  A closed ring gives two
// rings (one per side); a polyline one ring, with round caps at its ends.
void TSpanRaster::addGrownRing(const TPixelRing& ring, bool closed, double half) {
    thread_local std::vector<QPointF> pts, normals;
    thread_local std::vector<TJoin> joins; // at the end of each edge
    pts.clear();
    for (const QPointF& p : ring)
        if (pts.empty() || pts.back() != p + offset_) pts.push_back(p + offset_);
    if (closed && pts.size() > 1 && pts.front() == pts.back()) pts.pop_back();
    const size_t n = pts.size();
    const size_t edges = n < 2 ? 0 : closed ? n : n - 1;
    normals.resize(edges);
    for (size_t i = 0; i < edges; ++i) {
        const QPointF d = pts[(i + 1) % n] - pts[i];
        normals[i] = QPointF(-d.y(), d.x()) * (half / std::sqrt(d.x() * d.x() + d.y() * d.y()));
    }
    const size_t joined = closed ? edges : edges - std::min<size_t>(edges, 1);
    joins.resize(joined);
    for (size_t i = 0; i < joined; ++i)
        joins[i] = joinAt(pts[(i + 1) % n], normals[i], normals[(i + 1) % edges], half);
    auto endRing = [&](size_t first) {
        if (points_.size() > first) rings_.emplace_back(first, points_.size() - first);
    };
    // The side normals point to, edge by edge forward, joining at each vertex.
    size_t first = points_.size();
    for (size_t i = 0; i < edges; ++i) {
        const QPointF b = pts[(i + 1) % n];
        points_.push_back(pts[i] + normals[i]);
        points_.push_back(b + normals[i]);
        if (i >= joined) break;
        const TJoin& join = joins[i];
        if (join.Side > 0)
            points_.insert(points_.end(), join.Points, join.Points + join.Count);
        else
            points_.push_back(b);
    }
    if (closed) {
        endRing(first);
        first = points_.size();
    }
    // The other side, edge by edge backward.
    for (size_t k = edges; k-- > 0;) {
        const QPointF a = pts[k];
        points_.push_back(pts[(k + 1) % n] - normals[k]);
        points_.push_back(a - normals[k]);
        if (!closed && k == 0) break;
        const TJoin& join = joins[(k + edges - 1) % edges];
        if (join.Side < 0)
            for (int j = join.Count; j-- > 0;)
                points_.push_back(join.Points[j]);
        else
            points_.push_back(a);
    }
    endRing(first);
    if (closed || n == 0) return;
    for (const QPointF& end : {pts.front(), pts.back()}) {
        constexpr int kCapPoints = 16;
        rings_.emplace_back(points_.size(), kCapPoints);
        for (int k = 0; k < kCapPoints; ++k) {
            const double angle = -2 * M_PI * k / kCapPoints;
            points_.push_back(end + QPointF(std::cos(angle), std::sin(angle)) * half);
        }
    }
}

void TSpanRaster::DrawGrown(const std::vector<TPixelRing>& rings, bool closed, double thickness,
                            TColor32 colour) {
    const uint32_t premultiplied = qPremultiply(colour);
    if (!Bound() || (premultiplied >> 24) == 0 || !(thickness > 0)) return;
    const size_t firstRing = rings_.size(), firstPoint = points_.size();
    for (const TPixelRing& contour : rings)
        addGrownRing(contour, closed, thickness / 2);
    pushShape({firstRing, 0, {}, true, premultiplied, 0, true}, firstPoint);
}

void TSpanRaster::clear() {
    points_.clear();
    rings_.clear();
    views_.clear();
    ringRows_.clear();
    queue_.clear();
    above_.clear();
    aboveBox_ = QRectF();
}

void TSpanRaster::Unbind() {
    clear();
    image_ = {};
}

// A band draws only the rings that reach its rows: the pieces of a grown
// outline are many small rings, most of them far from any one band.  Rings
// wholly above or below the rows leave nothing in them, so the picture is
// the same.
void TSpanRaster::drawBand(int top, int bottom) const {
    // Each thread keeps its band, and with it the coverage buffers, from one
    // drawing to the next.
    thread_local TSpanBand band;
    band.Retarget(image_, top, bottom);
    thread_local std::vector<TRingView> near;
    for (const Shape& shape : queue_) {
        // A line may reach a pixel beyond the box on either side.
        if (shape.Box.bottom() + 1 < top || shape.Box.top() - 1 > bottom) continue;
        near.clear();
        for (size_t r = shape.FirstRing; r < shape.EndRing; ++r)
            if (ringRows_[r].second + 1 >= top && ringRows_[r].first - 1 <= bottom)
                near.push_back(views_[r]);
        if (near.empty()) continue;
        if (shape.Fill) band.Fill(near, shape.Box, shape.Fill, shape.NonZero);
        if (shape.Frame) band.StrokeThin(near, shape.Closed, shape.Frame);
    }
}

void TSpanRaster::Flush() {
    drawQueue();
    // The held work is taken out first: it may queue nothing, but it runs
    // with the storage cleared whatever it throws.
    std::vector<Above> above = std::move(above_);
    clear();
    for (const Above& a : above)
        a.Draw();
}

// The bands go to whoever asks next: the calling thread and as many of the
// pool's threads as are free.  A pool thread that cannot be had leaves its
// share to the others, so this never waits on work nobody runs.
void TSpanRaster::drawQueue() {
    if (queue_.empty()) return;
    for (const auto& [first, size] : rings_) {
        views_.emplace_back(points_.data() + first, size);
        double lo = INFINITY, hi = -INFINITY;
        for (const QPointF& p : views_.back()) {
            lo = std::min(lo, p.y());
            hi = std::max(hi, p.y());
        }
        ringRows_.emplace_back(lo, hi);
    }
    const int bands = (image_.Height + kBandRows - 1) / kBandRows;
    std::atomic<int> next{0};
    auto work = [&] {
        for (int b; (b = next.fetch_add(1)) < bands;)
            drawBand(b * kBandRows, std::min(image_.Height, (b + 1) * kBandRows));
    };
    int helpers = 0;
    QSemaphore done;
    if (points_.size() >= kParallelPoints) {
        const int wanted = std::min(bands, QThread::idealThreadCount()) - 1;
        for (int i = 0; i < wanted; ++i)
            if (QThreadPool::globalInstance()->tryStart([&] {
                    work();
                    done.release();
                }))
                ++helpers;
    }
    work();
    done.acquire(helpers);
}

} // namespace vm
