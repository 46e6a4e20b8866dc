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
#include <optional>

namespace vm {
namespace {

// Rows per band: small enough to share the work evenly between threads,
// large enough that a band's look at every queued shape's box stays cheap.
constexpr int kBandRows = 64;
// Fewer shapes than this are drawn on the calling thread alone.
constexpr size_t kParallelShapes = 64;

std::optional<QRectF> ringsBox(const std::vector<TPixelRing>& rings) {
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const TPixelRing& ring : rings)
        for (const QPointF& p : ring) {
            minX = std::min(minX, p.x());
            maxX = std::max(maxX, p.x());
            minY = std::min(minY, p.y());
            maxY = std::max(maxY, p.y());
        }
    if (!std::isfinite(minX + maxX + minY + maxY)) return std::nullopt;
    return QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
}

} // namespace

bool TSpanRaster::Bind(QPainter& painter) {
    image_ = {};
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

void TSpanRaster::Draw(std::vector<TPixelRing> rings, bool closed, TColor32 fill,
                       TColor32 frame) {
    const uint32_t fillColour = closed ? qPremultiply(fill) : 0;
    const uint32_t frameColour = qPremultiply(frame);
    if (!Bound() || ((fillColour >> 24) == 0 && (frameColour >> 24) == 0)) return;
    for (TPixelRing& ring : rings)
        for (QPointF& p : ring)
            p += offset_;
    const std::optional<QRectF> box = ringsBox(rings);
    if (!box) return;
    queue_.push_back({std::move(rings), *box, closed, (fillColour >> 24) ? fillColour : 0,
                      (frameColour >> 24) ? frameColour : 0});
}

void TSpanRaster::drawBand(int top, int bottom) const {
    TSpanBand band(image_, top, bottom);
    for (const Shape& shape : queue_) {
        // A line may reach a pixel beyond the box on either side.
        if (shape.Box.bottom() + 1 < top || shape.Box.top() - 1 > bottom) continue;
        if (shape.Fill) band.FillEvenOdd(shape.Rings, shape.Box, shape.Fill);
        if (shape.Frame) band.StrokeThin(shape.Rings, shape.Closed, shape.Frame);
    }
}

// The bands go to whoever asks next: the calling thread and as many of the
// pool's threads as are free.  A pool thread that cannot be had leaves its
// share to the others, so this never waits on work nobody runs.
void TSpanRaster::Flush() {
    if (queue_.empty()) return;
    const int bands = (image_.Height + kBandRows - 1) / kBandRows;
    std::atomic<int> next{0};
    auto work = [&] {
        for (int b; (b = next.fetch_add(1)) < bands;)
            drawBand(b * kBandRows, std::min(image_.Height, (b + 1) * kBandRows));
    };
    int helpers = 0;
    QSemaphore done;
    if (queue_.size() >= kParallelShapes) {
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
    queue_.clear();
}

} // namespace vm
