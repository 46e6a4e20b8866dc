// TPaintInfoRecord: how one shape is painted.  The shape layer fills one of
// these per drawing pass with the dataset's defaults, resets the per-record
// part before every record, lets the application change it through
// OnGetPaintInfo (colours, thickness, line style, symbol, label text, font
// and placement, or IsVisible to skip the record) and hands it to DrawRecord.
// A value a handler sets that the per-record reset leaves alone (SymbolChar,
// UseTrans, DispTrans) carries over to the records after it.
//
// The record owns its fonts, transformation and polygon; Bitmap is the
// painter of the target image and Raster the direct drawer bound to the same
// image (null when the painter must do all the drawing); neither is owned.
#pragma once

#include "carto/maparith.h"
#include "carto/shapefont.h"

#include "core/colour.h"

#include <QRectF>
#include <QSize>
#include <QString>
#include <QTransform>

#include <cstdint>
#include <initializer_list>
#include <vector>

class QPainter;

namespace vm {

class TLabelRooms;
class TSpanRaster;

enum class TDiplayOptions : uint8_t {
    dpTop,
    dpMiddle,
    dpBottom,
    dpLeft,
    dpCenter,
    dpRight,
    dpInside,
    dpOutside,
    dpNoAntialias,
    dpUseCentroid,
    dpBestFit
};

// A set of TDiplayOptions kept as a 16-bit word, option n at bit n.
class TDisplayOptSet {
public:
    constexpr TDisplayOptSet() = default;
    constexpr TDisplayOptSet(std::initializer_list<TDiplayOptions> options) {
        for (TDiplayOptions o : options)
            Include(o);
    }
    constexpr bool Contains(TDiplayOptions o) const { return (bits_ & bit(o)) != 0; }
    constexpr void Include(TDiplayOptions o) { bits_ = uint16_t(bits_ | bit(o)); }
    constexpr void Exclude(TDiplayOptions o) { bits_ = uint16_t(bits_ & ~bit(o)); }
    constexpr uint16_t Word() const { return bits_; }
    constexpr bool Empty() const { return bits_ == 0; }
    friend constexpr bool operator==(TDisplayOptSet, TDisplayOptSet) = default;

private:
    static constexpr uint16_t bit(TDiplayOptions o) { return uint16_t(1u << unsigned(o)); }
    uint16_t bits_ = 0;
};

enum class TLineStyle : uint8_t { lsSolid, lsDash, lsDot, lsDashDot, lsLongDash, lsCustom };

// The contours of the record last drawn, in 16.16 fixed-point pixels.
struct TFixedPolygon {
    std::vector<std::vector<TFixedPoint>> Contours;
    bool Closed = true;
    void Clear() { Contours.clear(); }
    void NewLine() { Contours.emplace_back(); }
    void Add(const TFixedPoint& p) {
        if (Contours.empty()) NewLine();
        Contours.back().push_back(p);
    }
};

// The stipple of a target: a cycle of colours (0 leaves a gap) and the step
// by which the position in the cycle advances per pixel of line.  lsCustom
// outlines draw with whatever the target holds here.
struct TStipple {
    std::vector<TColor32> Pattern;
    double Step = 1.0;
};

struct TPaintInfoRecord {
    QPainter* Bitmap = nullptr;    // the target; not owned
    TSpanRaster* Raster = nullptr; // draws antialiased fills and thin lines into Bitmap's image
    QSize BitmapSize;              // the target's size in pixels
    TShapeRecordHeader ShapeHead;
    bool IsVisible = true;
    bool UseTrans = false;
    double Scale = 0.0;
    TColor32 FillColor = 0;
    TColor32 FrameColor = 0xFF000000;
    double Thickness = 0.0;
    TFixedPolygon Polygon;
    TShapeBoundingBox Viewport;
    char16_t SymbolChar = u' ';
    TShapeFont SymbolFont;
    QString DispLabel;
    uint8_t AlphaLabel = 255;
    TShapeFont DispFont;
    TDisplayOptSet DispOpts;
    QTransform DispTrans;
    TLineStyle LineStyle = TLineStyle::lsSolid;
    // The target's stipple, used by lsCustom.
    TStipple Stipple;
    // False draws shapes, lines and text without antialiasing: exact pixels
    // for tests and for printers that dither.
    bool Antialias = true;
    // Diagonal stripes in this colour over the fill (0 = none); reset for
    // every record.  Marks places that need telling apart from any flat
    // fill: exact ties on a margin map, places without comparison on a
    // change map.
    TColor32 HatchColor = 0;
    // Where the labels of this picture go (the layered image's); null places
    // every label at once without a collision test.
    TLabelRooms* Labels = nullptr;
    // The drawing layer's index in its picture: held labels of higher
    // layers are placed first.
    int LabelRank = 0;
};

} // namespace vm
