// TSpanRaster: antialiased polygon fills and one-pixel lines written straight
// into the painter's image, for the two things a map repaint does thousands
// of times: fill a place by the even-odd rule and draw its thin outline.
//
// Going through QPainter costs far more per polygon than the pixels it
// touches (the raster engine sets up spans and hands them out to worker
// threads), which dominates a layer of a few thousand small places.  Here
// the shapes are queued as they come and drawn on Flush by TSpanBand, in
// bands of rows spread over the pool's threads; within a band they are drawn
// in the order queued, so the picture is the one drawing them one by one
// would give.  The painter must not draw on the image between queuing and
// Flush, except through DrawAbove: painter work (a place's label) that must
// land over everything queued before it is held until the queue is drawn,
// and the queue is drawn early only when a later shape would reach its
// pixels, so labels do not cut a layer into one small drawing per place.
//
// It only draws when it gives what the painter itself would: Bind accepts a
// painter on a QImage of Format_ARGB32_Premultiplied or Format_RGB32 with a
// plain translation, no clipping, source-over composition and full opacity;
// anything else (printers, pictures, clipped or turned painters) leaves it
// unbound and the caller draws through the painter.  It owns the queue, whose
// storage it keeps from one drawing pass to the next; nothing here throws.
#pragma once

#include "carto/maparith.h"
#include "spanband.h"

#include "core/colour.h"

#include <QPointF>
#include <QRectF>

#include <functional>
#include <vector>

class QPainter;

namespace vm {

class TSpanRaster {
public:
    // Takes the painter's image as the target if the painter's state allows
    // drawing into it directly; returns whether it did.
    bool Bind(QPainter& painter);
    bool Bound() const { return image_.Bits != nullptr; }

    // Queues a polygon (closed) or polyline: the even-odd fill of its rings
    // when closed and fill is not transparent, then a line one pixel wide
    // along them in frame, closed back to each ring's first point for a
    // polygon, unless frame is transparent.  Where two edges meet the pixel
    // is drawn once.
    void Draw(const std::vector<TPixelRing>& rings, bool closed, TColor32 fill, TColor32 frame);
    // The same for rings in 16.16 fixed-point pixels.
    void Draw(const std::vector<std::vector<TFixedPoint>>& rings, bool closed, TColor32 fill,
              TColor32 frame);
    // Queues the band of half the thickness on each side of every edge of
    // the rings (closed back to each ring's first point for a polygon, with
    // round ends for a polyline), filled in colour by the non-zero rule.
    void DrawGrown(const std::vector<TPixelRing>& rings, bool closed, double thickness,
                   TColor32 colour);
    // Queues painter work over the pixels of area (in the image's pixels),
    // run in order after the shapes queued before it and before any queued
    // after it that reach area.
    void DrawAbove(const QRectF& area, std::function<void()> draw);
    // Draws everything queued, then runs the painter work held.
    void Flush();
    // Forgets the image (and drops anything queued).
    void Unbind();

private:
    struct Shape {
        size_t FirstRing, EndRing; // into rings_
        QRectF Box;
        bool Closed;
        uint32_t Fill, Frame; // premultiplied; 0 for none
        bool NonZero = false; // the fill's rule, even-odd otherwise
    };
    template <class Rings, class ToPixel>
    void queue(const Rings& rings, ToPixel toPixel, bool closed, TColor32 fill, TColor32 frame);
    void pushShape(Shape shape, size_t firstPoint);
    void drawBand(int top, int bottom) const;
    void addGrownRing(const TPixelRing& ring, bool closed, double half);
    bool coversHeldWork(const Shape& shape) const;
    bool reachesArea(const Shape& shape, const QRectF& area) const;
    void drawQueue();
    void clear();

    TSpanImage image_;
    QPointF offset_;
    // The queued shapes' points, one ring after the other, and each ring's
    // first point and size; views_ holds the rings as spans while drawing.
    std::vector<QPointF> points_;
    std::vector<std::pair<size_t, size_t>> rings_;
    std::vector<TRingView> views_;
    std::vector<std::pair<double, double>> ringRows_; // each ring's least and greatest y
    std::vector<Shape> queue_;
    // Painter work held until the queue is drawn, in the order given.
    struct Above {
        QRectF Area;
        std::function<void()> Draw;
    };
    std::vector<Above> above_;
    QRectF aboveBox_; // the union of the held areas
};

} // namespace vm
