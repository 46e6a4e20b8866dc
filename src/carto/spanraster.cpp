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
constexpr int kBandRows = 64;
// Fewer shapes than this are drawn on the calling thread alone.
constexpr size_t kParallelShapes = 64;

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
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const auto& ring : rings) {
        rings_.emplace_back(points_.size(), ring.size());
        for (const auto& p : ring) {
            const QPointF q = toPixel(p) + offset_;
            points_.push_back(q);
            minX = std::min(minX, q.x());
            maxX = std::max(maxX, q.x());
            minY = std::min(minY, q.y());
            maxY = std::max(maxY, q.y());
        }
    }
    if (!std::isfinite(minX + maxX + minY + maxY)) {
        points_.resize(firstPoint);
        rings_.resize(firstRing);
        return;
    }
    queue_.push_back({firstRing, rings_.size(), QRectF(QPointF(minX, minY), QPointF(maxX, maxY)),
                      closed, fillColour, frameColour});
}

void TSpanRaster::Draw(const std::vector<TPixelRing>& rings, bool closed, TColor32 fill,
                       TColor32 frame) {
    queue(rings, [](const QPointF& p) { return p; }, closed, fill, frame);
}

void TSpanRaster::Draw(const std::vector<std::vector<TFixedPoint>>& rings, bool closed,
                       TColor32 fill, TColor32 frame) {
    queue(rings, [](const TFixedPoint& p) { return QPointF(p.PixelX(), p.PixelY()); }, closed,
          fill, frame);
}

void TSpanRaster::clear() {
    points_.clear();
    rings_.clear();
    views_.clear();
    queue_.clear();
}

void TSpanRaster::Unbind() {
    clear();
    image_ = {};
}

void TSpanRaster::drawBand(int top, int bottom) const {
    TSpanBand band(image_, top, bottom);
    for (const Shape& shape : queue_) {
        // A line may reach a pixel beyond the box on either side.
        if (shape.Box.bottom() + 1 < top || shape.Box.top() - 1 > bottom) continue;
        const std::span<const TRingView> rings(views_.data() + shape.FirstRing,
                                               shape.EndRing - shape.FirstRing);
        if (shape.Fill) band.FillEvenOdd(rings, shape.Box, shape.Fill);
        if (shape.Frame) band.StrokeThin(rings, shape.Closed, shape.Frame);
    }
}

// The bands go to whoever asks next: the calling thread and as many of the
// pool's threads as are free.  A pool thread that cannot be had leaves its
// share to the others, so this never waits on work nobody runs.
void TSpanRaster::Flush() {
    if (queue_.empty()) return;
    for (const auto& [first, size] : rings_)
        views_.emplace_back(points_.data() + first, size);
    const int bands = (image_.Height + kBandRows - 1) / kBandRows;
    std::atomic<int> next{0};
    auto work = [&] {
        for (int b; (b = next.fetch_add(1)) < bands;)
            drawBand(b * kBandRows, std::min(image_.Height, (b + 1) * kBandRows));
    };
    int helpers = 0;
    QSemaphore done;
    if (queue_.size() >= kParallelShapes && !getenv("ONE")) {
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
    clear();
}

} // namespace vm
