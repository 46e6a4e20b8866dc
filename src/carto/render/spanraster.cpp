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
// large enough that a band's look at every queued shape's box stays cheap.
constexpr int kBandRows = 128;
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

// A piece of the grown band as a ring turning the same way as every other
// piece (negative area with y down), so that overlaps add up under the
// non-zero rule instead of cancelling.
void TSpanRaster::addPiece(std::initializer_list<QPointF> points) {
    double area = 0;
    const QPointF* p = points.begin();
    for (size_t i = 0, n = points.size(); i < n; ++i) {
        const QPointF& a = p[i];
        const QPointF& b = p[(i + 1) % n];
        area += a.x() * b.y() - b.x() * a.y();
    }
    rings_.emplace_back(points_.size(), points.size());
    if (area > 0)
        points_.insert(points_.end(), std::make_reverse_iterator(points.end()),
                       std::make_reverse_iterator(points.begin()));
    else
        points_.insert(points_.end(), points.begin(), points.end());
}

// A quad along every edge, a miter on the outer side of every corner (cut
// square where it would reach more than twice the thickness from the corner,
// as the painter's default limit has it; the inner side lies under the
// quads), and round ends on a polyline.
void TSpanRaster::addGrownRing(const std::vector<QPointF>& ring, bool closed, double half) {
    std::vector<QPointF> pts;
    for (const QPointF& p : ring)
        if (pts.empty() || pts.back() != p) pts.push_back(p);
    if (closed && pts.size() > 1 && pts.front() == pts.back()) pts.pop_back();
    const size_t n = pts.size();
    auto normalOf = [&](size_t i) {
        const QPointF d = pts[(i + 1) % n] - pts[i];
        const double length = std::hypot(d.x(), d.y());
        return QPointF(-d.y() / length, d.x() / length);
    };
    const size_t edges = closed ? (n > 2 ? n : n - 1) : n - 1;
    for (size_t i = 0; n > 1 && i < edges; ++i) {
        const QPointF a = pts[i], b = pts[(i + 1) % n], m = normalOf(i) * half;
        addPiece({a + m, b + m, b - m, a - m});
        if (!closed && i + 1 == edges) break;
        const QPointF m2 = normalOf((i + 1) % n) * half;
        const double cosine = QPointF::dotProduct(m, m2) / (half * half);
        const double turn = m.x() * m2.y() - m.y() * m2.x();
        // The outer side of the corner is the one the path turns away from.
        const double side = turn > 0 ? -1.0 : 1.0;
        const QPointF p1 = b + m * side, p2 = b + m2 * side;
        const double reach = half * std::sqrt(2 / std::max(1 + cosine, 1e-9));
        if (reach <= kMiterLimit * half) {
            addPiece({b, p1, b + (m + m2) * side / (1 + cosine), p2});
            continue;
        }
        // Past the limit the miter is cut square across its axis there.
        const QPointF axis = (m + m2) * side / std::hypot((m + m2).x(), (m + m2).y());
        const QPointF u1 = QPointF(m.y(), -m.x()) / half, u2 = QPointF(m2.y(), -m2.x()) / half;
        const double limit = kMiterLimit * half;
        const double along1 = QPointF::dotProduct(u1, axis),
                     along2 = -QPointF::dotProduct(u2, axis);
        if (along1 <= 1e-9 || along2 <= 1e-9) {
            addPiece({b, p1, p2});
            continue;
        }
        const QPointF q1 = p1 + u1 * ((limit - QPointF::dotProduct(p1 - b, axis)) / along1);
        const QPointF q2 = p2 - u2 * ((limit - QPointF::dotProduct(p2 - b, axis)) / along2);
        addPiece({b, p1, q1, q2, p2});
    }
    if (closed || n == 0) return;
    for (const QPointF& end : {pts.front(), pts.back()}) {
        constexpr int kCapPoints = 16;
        std::vector<QPointF> cap;
        for (int k = 0; k < kCapPoints; ++k) {
            const double angle = -2 * M_PI * k / kCapPoints;
            cap.push_back(end + QPointF(std::cos(angle), std::sin(angle)) * half);
        }
        rings_.emplace_back(points_.size(), cap.size());
        points_.insert(points_.end(), cap.begin(), cap.end());
    }
}

void TSpanRaster::DrawGrown(const std::vector<TPixelRing>& rings, bool closed, double thickness,
                            TColor32 colour) {
    const uint32_t premultiplied = qPremultiply(colour);
    if (!Bound() || (premultiplied >> 24) == 0 || !(thickness > 0)) return;
    const size_t firstRing = rings_.size(), firstPoint = points_.size();
    std::vector<QPointF> ring;
    for (const TPixelRing& contour : rings) {
        ring.clear();
        for (const QPointF& p : contour)
            ring.push_back(p + offset_);
        addGrownRing(ring, closed, thickness / 2);
    }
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
