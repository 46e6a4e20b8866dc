#include "spanband.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// A run of pixels under a colour that covers them fully: src + dest * rest,
// rest being what the colour's alpha leaves of 255.  Four pixels at a time
// where the instruction set has the 16-bit lanes for it, with the same
// rounding as byteMul.
void blendSolidRun(uint32_t* pixel, int count, uint32_t colour, uint32_t rest) {
    if (rest == 0) {
        std::fill(pixel, pixel + count, colour);
        return;
    }
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(0x80);
    const __m128i alpha = _mm_set1_epi16(int16_t(rest));
    const __m128i src = _mm_set1_epi32(int32_t(colour));
    auto scale = [&](__m128i lanes) {
        const __m128i t = _mm_mullo_epi16(lanes, alpha);
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8);
    };
    for (; x + 4 <= count; x += 4) {
        auto* at = reinterpret_cast<__m128i*>(pixel + x);
        const __m128i d = _mm_loadu_si128(at);
        const __m128i scaled =
            _mm_packus_epi16(scale(_mm_unpacklo_epi8(d, zero)), scale(_mm_unpackhi_epi8(d, zero)));
        _mm_storeu_si128(at, _mm_add_epi8(scaled, src));
    }
#endif
    for (; x < count; ++x)
        pixel[x] = colour + byteMul(pixel[x], rest);
}

inline void blendCovered(uint32_t& dest, uint32_t src, uint32_t coverage) {
    blend(dest, coverage == 255 ? src : byteMul(src, coverage));
}

// Coverage in the cells is fixed point, kOne for a whole pixel.
constexpr int32_t kOne = 1 << 16;

// Truncated: a unit's error in a cell is far below what a pixel shows, and
// each row piece's last cell makes up the sum exactly.
inline int32_t toFixed(double v) {
    return int32_t(v * kOne);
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
inline uint32_t evenOdd8(int32_t acc) {
    const int32_t m = (acc < 0 ? -acc : acc) & (2 * kOne - 1);
    const int32_t folded = std::min(std::min(m, 2 * kOne - m), kOne);
    return uint32_t((folded * 255 + kOne / 2) >> 16);
}

// The same by the non-zero rule: 255 wherever the rings wind at all.
inline uint32_t nonZero8(int32_t acc) {
    const int32_t m = std::min(acc < 0 ? -acc : acc, kOne);
    return uint32_t((m * 255 + kOne / 2) >> 16);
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

// Running sums along every row give each pixel's coverage.  Only the marked
// cells change the sum, so the pixels between two of them share one coverage
// and are blended as a run.  The cells and marks are left cleared for the
// next polygon.
template <class Fold> void TSpanBand::sweep(const Window& w, uint32_t colour, Fold fold) {
    for (int y = 0; y < w.height; ++y) {
        uint64_t* marks = &touched_[size_t(y) * words_];
        int32_t* cell = &cells_[size_t(y) * pitch_];
        uint32_t* pixel = image_.Bits + size_t(w.y0 + y) * size_t(image_.Stride) + size_t(w.x0);
        int32_t acc = 0;
        int next = 0; // the first pixel not blended yet
        for (size_t k = 0; k < words_; ++k) {
            for (uint64_t word = marks[k]; word; word &= word - 1) {
                const int at = int(k * 64) + __builtin_ctzll(word);
                blendRun(pixel + next, std::min(at, w.width) - next, fold(acc), colour);
                acc += cell[at];
                cell[at] = 0;
                const uint32_t c = fold(acc);
                if (at < w.width && c) blendCovered(pixel[at], colour, c);
                next = std::min(at + 1, w.width);
            }
            marks[k] = 0;
        }
        blendRun(pixel + next, w.width - next, fold(acc), colour);
    }
}

void TSpanBand::Fill(std::span<const TRingView> rings, const QRectF& box, uint32_t colour,
                     bool nonZero) {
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
    words_ = (pitch_ + 63) / 64;
    if (touched_.size() < words_ * size_t(w.height)) touched_.resize(words_ * size_t(w.height), 0);
    for (const TRingView ring : rings)
        for (size_t i = 0; i < ring.size(); ++i)
            accumulate(ring[i], ring[(i + 1) % ring.size()], w);
    if (nonZero)
        sweep(w, colour, nonZero8);
    else
        sweep(w, colour, evenOdd8);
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
    mark(y, ia, ib);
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

// Marks cells [from, to] of row y as holding something.
inline void TSpanBand::mark(int y, int from, int to) {
    uint64_t* row = &touched_[size_t(y) * words_];
    for (int k = from >> 6; k <= to >> 6; ++k) {
        const int lo = std::max(from, k << 6) & 63, hi = std::min(to, (k << 6) + 63) & 63;
        row[k] |= (~uint64_t(0) >> (63 - hi)) & (~uint64_t(0) << lo);
    }
}

// The colour over count pixels at one coverage.
void TSpanBand::blendRun(uint32_t* pixel, int count, uint32_t coverage, uint32_t colour) {
    if (count <= 0 || coverage == 0) return;
    const uint32_t src = coverage == 255 ? colour : byteMul(colour, coverage);
    blendSolidRun(pixel, count, src, 255u - (src >> 24));
}

// --- thin lines

void TSpanBand::StrokeThin(std::span<const TRingView> rings, bool closed, uint32_t colour) {
    for (const TRingView ring : rings) {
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
    if (first >= end) return;
    // The centre line's offset from the pixel centres, in 16.16 fixed
    // point: the whole part picks the pixel pair, the next byte the share.
    const int64_t step = int64_t(slope * 65536.0);
    const double start = (p0.y() + (first + 0.5 - p0.x()) * slope - 0.5) * 65536.0;
    int64_t at = int64_t(start);
    at -= start < double(at); // the floor, for starts left of zero
    for (int i = first; i < end; ++i, at += step) {
        const int j = int(at >> 16);
        const uint32_t f = uint32_t(at >> 8) & 0xFF;
        if (steep) {
            plot(j, i, 255 - f, colour);
            plot(j + 1, i, f, colour);
        } else {
            plot(i, j, 255 - f, colour);
            plot(i, j + 1, f, colour);
        }
    }
}

inline void TSpanBand::plot(int x, int y, uint32_t weight, uint32_t colour) {
    if (weight == 0 || x < 0 || y < top_ || x >= image_.Width || y >= bottom_) return;
    blendCovered(image_.Bits[size_t(y) * size_t(image_.Stride) + size_t(x)], colour, weight);
}

} // namespace vm
