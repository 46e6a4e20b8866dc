// TSpanBand: the drawing of TSpanRaster within one band of an image's rows,
// so that bands can be drawn by different threads at once.
//
// A band fills polygons by the even-odd rule with exact area coverage (a
// signed-area accumulation buffer over the part of the polygon's box inside
// the band) and draws one-pixel lines, blending source-over into 32-bit
// premultiplied pixels, and touches no pixel outside its rows.  It owns its
// coverage buffers, reused from polygon to polygon, and never throws.
#pragma once

#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <span>
#include <vector>

namespace vm {

using TPixelRing = std::vector<QPointF>;
// A ring's points, held elsewhere.
using TRingView = std::span<const QPointF>;

// The pixels of a 32-bit image: Stride pixels to a scan line.
struct TSpanImage {
    uint32_t* Bits = nullptr;
    int Stride = 0;
    int Width = 0;
    int Height = 0;
};

class TSpanBand {
public:
    TSpanBand() = default;
    TSpanBand(const TSpanImage& image, int top, int bottom)
        : image_(image), top_(top), bottom_(bottom) {}
    // Draws into other rows (or another image) from now on, keeping the
    // coverage buffers for reuse.
    void Retarget(const TSpanImage& image, int top, int bottom) {
        image_ = image;
        top_ = top;
        bottom_ = bottom;
    }

    // Colours are premultiplied; box bounds the rings.  The fill is by the
    // even-odd rule, or by the non-zero rule when nonZero.
    void Fill(std::span<const TRingView> rings, const QRectF& box, uint32_t colour, bool nonZero);
    void StrokeThin(std::span<const TRingView> rings, bool closed, uint32_t colour);

private:
    struct Window {
        int x0, y0, width, height; // the cells, in image pixels
    };
    void accumulate(QPointF p0, QPointF p1, const Window& w);
    void accumulateEdge(double x0, double y0, double x1, double y1, int height);
    void accumulateRow(double x, double xnext, double d, int y);
    void mark(int y, int from, int to);
    template <class Fold> void sweep(const Window& w, uint32_t colour, Fold fold);
    static void blendRun(uint32_t* pixel, int count, uint32_t coverage, uint32_t colour);
    void stroke(QPointF p0, QPointF p1, uint32_t colour);
    void plot(int x, int y, uint32_t weight, uint32_t colour);

    TSpanImage image_;
    int top_ = 0, bottom_ = 0;
    // The coverage cells of the polygon being filled, pitch_ to a row, and
    // a bit per cell that edges have touched, words_ words to a row; all
    // zero between polygons.
    std::vector<int32_t> cells_;
    size_t pitch_ = 0;
    std::vector<uint64_t> touched_;
    size_t words_ = 0;
};

} // namespace vm
