#include "spanband.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace vm {
namespace {


// x * a / 255 on every byte of a premultiplied pixel, rounded.
inline uint32_t byteMul(uint32_t x, uint32_t a) {
    uint32_t t = (x & 0x00FF00FFu) * a;
    t = ((t + ((t >> 8) & 0x00FF00FFu) + 0x00800080u) >> 8) & 0x00FF00FFu;
    x = ((x >> 8) & 0x00FF00FFu) * a;
    x = (x + ((x >> 8) & 0x00FF00FFu) + 0x00800080u) & 0xFF00FF00u;
    return x | t;
}

// Source-over of a premultiplied source.
inline void blend(uint32_t& dest, uint32_t src) {
    dest = src + byteMul(dest, 255u - (src >> 24));
}

inline void blendCovered(uint32_t& dest, uint32_t src, uint32_t coverage) {
    blend(dest, coverage == 255 ? src : byteMul(src, coverage));
}

inline uint32_t coverage8(float c) {
    return uint32_t(std::min(c, 1.0f) * 255.0f + 0.5f);
}

// Coverage in the cells is fixed point, kOne for a whole pixel.
constexpr int32_t kOne = 1 << 16;

inline int32_t toFixed(double v) {
    return int32_t(v * kOne + (v < 0 ? -0.5 : 0.5));
}

// Floor and ceiling of coordinates within the clipped range (a few times the
// image size), without the library call the baseline instruction set needs.
inline int floorInt(double v) {
    const int i = int(v);
    return i - (v < i);
}
inline int ceilInt(double v) {
    const int i = int(v);
    return i + (v > i);
}

// The accumulated signed area folded by the even-odd rule, as a byte: 255
// inside an odd number of rings, 0 inside an even number, the share in
// between on edges.
inline uint8_t evenOdd8(int32_t acc) {
    const int32_t m = (acc < 0 ? -acc : acc) & (2 * kOne - 1);
    const int32_t folded = std::min(std::min(m, 2 * kOne - m), kOne);
    return uint8_t((folded * 255 + kOne / 2) >> 16);
}

// Where the segment from ax to bx crosses x = limit, as a parameter kept
// in order among the ones found so far.
void addCrossing(double ax, double bx, double limit, double* ts, int& n) {
    if ((ax < limit && bx > limit) || (ax > limit && bx < limit)) {
        const double t = (limit - ax) / (bx - ax);
        int i = n++;
        for (; i > 0 && ts[i - 1] > t; --i)
            ts[i] = ts[i - 1];
        ts[i] = t;
    }
}

} // namespace

// --- fills

void TSpanBand::FillEvenOdd(const std::vector<TPixelRing>& rings, const QRectF& box,
                            uint32_t colour) {
    // Everything left of the image piles its winding into the first column,
    // so the window starts at 0 then; right of the image nothing is seen.
    const int x0 = std::clamp(floorInt(box.left()), 0, image_.Width);
    const int x1 = std::clamp(ceilInt(box.right()), 0, image_.Width);
    const int y0 = std::clamp(floorInt(box.top()), top_, bottom_);
    const int y1 = std::clamp(ceilInt(box.bottom()), top_, bottom_);
    if (x1 <= x0 || y1 <= y0) return;
    const Window w{x0, y0, x1 - x0, y1 - y0};
    pitch_ = size_t(w.width + 2);
    const size_t needed = pitch_ * size_t(w.height);
    if (cells_.size() < needed) cells_.resize(needed, 0);
    if (rowFirst_.size() < size_t(w.height)) {
        rowFirst_.resize(size_t(w.height), INT_MAX);
        rowLast_.resize(size_t(w.height), -1);
    }
    for (const TPixelRing& ring : rings)
        for (size_t i = 0; i < ring.size(); ++i)
            accumulate(ring[i], ring[(i + 1) % ring.size()], w);
    sweepEvenOdd(w, colour);
}

// One edge into the cells: cut at the image's left and right sides, the
// parts beyond them laid along those sides (the same winding for every pixel
// right of the left side; the right side closes the row's runs, which the
// sweep needs to end where the cells do), and the rest clipped to the
// window's rows.
void TSpanBand::accumulate(QPointF p0, QPointF p1, const Window& w) {
    const double ax = p0.x() - w.x0, ay = p0.y() - w.y0, bx = p1.x() - w.x0, by = p1.y() - w.y0;
    if (ay == by || (ay <= 0 && by <= 0) || (ay >= w.height && by >= w.height)) return;
    const double right = image_.Width - w.x0;
    if (ax >= 0 && bx >= 0 && ax <= right && bx <= right) {
        accumulateEdge(ax, ay, bx, by, w.height);
        return;
    }
    double ts[4] = {0.0};
    int n = 1;
    addCrossing(ax, bx, 0.0, ts, n);
    addCrossing(ax, bx, right, ts, n);
    ts[n++] = 1.0;
    for (int k = 1; k < n; ++k) {
        double qx0 = ax + (bx - ax) * ts[k - 1], qy0 = ay + (by - ay) * ts[k - 1];
        double qx1 = ax + (bx - ax) * ts[k], qy1 = ay + (by - ay) * ts[k];
        const double mid = (qx0 + qx1) / 2;
        if (mid >= right) qx0 = qx1 = right;
        if (mid <= 0) qx0 = qx1 = 0;
        accumulateEdge(qx0, qy0, qx1, qy1, w.height);
    }
}

// An edge within the window's columns, row by row.
void TSpanBand::accumulateEdge(double x0, double y0, double x1, double y1, int height) {
    if (y0 == y1) return;
    const double dir = y0 < y1 ? 1.0 : -1.0;
    if (dir < 0) std::swap(x0, x1), std::swap(y0, y1);
    const double dxdy = (x1 - x0) / (y1 - y0);
    double x = x0;
    if (y0 < 0) x -= y0 * dxdy, y0 = 0;
    const int rowEnd = std::min(height, ceilInt(y1));
    for (int y = int(y0); y < rowEnd; ++y) {
        const double dy = std::min(double(y + 1), y1) - std::max(double(y), y0);
        const double xnext = x + dxdy * dy;
        accumulateRow(x, xnext, dy * dir, y);
        x = xnext;
    }
}

// The signed area an edge piece within one row leaves in each cell, and the
// cover it hands on to the cells right of it, in fixed point.  The last cell
// takes what the others leave of the whole, so a row's cells always sum to
// exactly nothing once a closed ring has passed.
void TSpanBand::accumulateRow(double x, double xnext, double d, int y) {
    const double limit = image_.Width;
    const double xa = std::clamp(std::min(x, xnext), 0.0, limit);
    const double xb = std::clamp(std::max(x, xnext), 0.0, limit);
    const int ia = floorInt(xa);
    const int ib = std::max(ceilInt(xb), ia + 1);
    int32_t* row = &cells_[size_t(y) * pitch_];
    rowFirst_[size_t(y)] = std::min(rowFirst_[size_t(y)], ia);
    rowLast_[size_t(y)] = std::max(rowLast_[size_t(y)], ib);
    const int32_t whole = toFixed(d);
    if (ib == ia + 1) {
        const double xm = 0.5 * (xa + xb) - ia;
        const int32_t left = toFixed(d - d * xm);
        row[ia] += left;
        row[ib] += whole - left;
        return;
    }
    const double s = 1.0 / (xb - xa);
    const double xaFrac = xa - ia;
    const double a0 = 0.5 * s * (1 - xaFrac) * (1 - xaFrac);
    const double xbFrac = xb - ib + 1;
    const double am = 0.5 * s * xbFrac * xbFrac;
    int32_t given = toFixed(d * a0);
    row[ia] += given;
    if (ib == ia + 2) {
        const int32_t mid = toFixed(d * (1 - a0 - am));
        row[ia + 1] += mid;
        given += mid;
    } else {
        const double a1 = s * (1.5 - xaFrac);
        const int32_t second = toFixed(d * (a1 - a0));
        row[ia + 1] += second;
        given += second;
        const int32_t step = toFixed(d * s);
        for (int i = ia + 2; i < ib - 1; ++i)
            row[i] += step;
        given += step * (ib - ia - 3);
        const double a2 = a1 + double(ib - ia - 3) * s;
        const int32_t last = toFixed(d * (1 - a2 - am));
        row[ib - 1] += last;
        given += last;
    }
    row[ib] += whole - given;
}

// Running sums along every row between its first and last touched cells give
// each pixel's coverage (outside them nothing is covered); the cells are left
// zeroed for the next polygon.
void TSpanBand::sweepEvenOdd(const Window& w, uint32_t colour) {
    coverage_.resize(size_t(w.width));
    uint8_t* coverage = coverage_.data();
    for (int y = 0; y < w.height; ++y) {
        const int first = rowFirst_[size_t(y)];
        const int last = std::min(rowLast_[size_t(y)], w.width);
        rowFirst_[size_t(y)] = INT_MAX;
        rowLast_[size_t(y)] = -1;
        if (last < first) continue;
        int32_t* cell = &cells_[size_t(y) * pitch_];
        int32_t acc = 0;
        for (int x = first; x < last; ++x) {
            acc += cell[x];
            coverage[x] = evenOdd8(acc);
        }
        std::fill(cell + first, cell + pitch_, 0);
        blendRow(image_.Bits + size_t(w.y0 + y) * size_t(image_.Stride) + size_t(w.x0 + first),
                 coverage + first, last - first, colour);
    }
}

// The colour over a row of pixels at their coverage; runs of full coverage
// take the plain colour, or a copy of it when it is opaque.
void TSpanBand::blendRow(uint32_t* pixel, const uint8_t* coverage, int count,
                           uint32_t colour) {
    const uint32_t rest = 255u - (colour >> 24);
    for (int x = 0; x < count; ++x) {
        const uint32_t c = coverage[x];
        if (c == 255) {
            pixel[x] = rest ? colour + byteMul(pixel[x], rest) : colour;
        } else if (c) {
            blend(pixel[x], byteMul(colour, c));
        }
    }
}

// --- thin lines

void TSpanBand::StrokeThin(const std::vector<TPixelRing>& rings, bool closed, uint32_t colour) {
    for (const TPixelRing& ring : rings) {
        const size_t n = ring.size();
        for (size_t i = 1; i < n; ++i)
            stroke(ring[i - 1], ring[i], colour);
        if (closed && n > 2) stroke(ring[n - 1], ring[0], colour);
    }
}

// One pixel per column (or row, for steep edges) whose centre lies between
// the ends, the start included and the end left to the next edge, shared
// between the two pixels the line's centre falls between.
void TSpanBand::stroke(QPointF p0, QPointF p1, uint32_t colour) {
    // A line reaches the pixels next to the rows its ends lie in.
    if ((p0.y() < top_ - 1 && p1.y() < top_ - 1) || (p0.y() > bottom_ + 1 && p1.y() > bottom_ + 1))
        return;
    const bool steep = std::fabs(p1.y() - p0.y()) > std::fabs(p1.x() - p0.x());
    if (steep) p0 = p0.transposed(), p1 = p1.transposed();
    const double dx = p1.x() - p0.x();
    if (dx == 0 || !std::isfinite(dx)) return;
    const double slope = (p1.y() - p0.y()) / dx;
    // The ends are within the clipped range, so these fit an int.
    int first, end;
    if (dx > 0) {
        first = ceilInt(p0.x() - 0.5), end = ceilInt(p1.x() - 0.5);
    } else {
        first = floorInt(p1.x() - 0.5) + 1, end = floorInt(p0.x() - 0.5) + 1;
    }
    first = std::max(first, steep ? top_ : 0), end = std::min(end, steep ? bottom_ : image_.Width);
    const int across = steep ? image_.Width : image_.Height;
    for (int i = first; i < end; ++i) {
        const double centre = p0.y() + (i + 0.5 - p0.x()) * slope - 0.5;
        const int j = floorInt(centre);
        const double f = centre - j;
        if (j < -1 || j >= across) continue;
        if (steep) {
            plot(j, i, 1 - f, colour);
            plot(j + 1, i, f, colour);
        } else {
            plot(i, j, 1 - f, colour);
            plot(i, j + 1, f, colour);
        }
    }
}

void TSpanBand::plot(int x, int y, double weight, uint32_t colour) {
    if (x < 0 || y < top_ || x >= image_.Width || y >= bottom_) return;
    const uint32_t c = coverage8(float(weight));
    if (c) blendCovered(image_.Bits[size_t(y) * size_t(image_.Stride) + size_t(x)], colour, c);
}

} // namespace vm
