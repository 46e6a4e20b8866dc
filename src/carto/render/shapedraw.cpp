#include "shapedraw.h"

#include "labelrooms.h"

#include "core/painterstate.h"

#include "carto/shapegeometry.h"
#include "fontmap.h"
#include "spanraster.h"

#include "core/numeric.h"

#include <QBrush>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace vm {
namespace {

// Outlines up to this width are drawn as thin lines with a line style.
constexpr double kThinOutline = 0.6;
// Records covering less than this many square pixels are not drawn.
constexpr double kMinPixelArea = 4.0;
// Best fit keeps this many pixels of the box free and gives up at this height.
constexpr int kLabelMargin = 3;
// No label is shrunk below this many pixels to fit its place: a smaller
// one cannot be read; the collision test decides whether it is drawn.
constexpr int kMinLabelPixels = 8;
// Labels of this many points and more are written without antialiasing.
constexpr int kLargeLabelPoints = 32;
// The rasteriser's 16.16 range is about +-32767 pixels; contours reaching
// beyond this are clipped first.
constexpr double kSafeRange = 32000.0;

using Ring = TPixelRing;

QColor argb(TColor32 c) {
    return QColor::fromRgba(c);
}

// --- clipping of far-reaching contours

bool reachesFar(const Ring& ring) {
    return std::any_of(ring.begin(), ring.end(), [](const QPointF& p) {
        return std::fabs(p.x()) > kSafeRange || std::fabs(p.y()) > kSafeRange;
    });
}

bool reachesFar(const TFixedPolygon& polygon) {
    constexpr int64_t limit = int64_t(kSafeRange) << 16;
    for (const auto& contour : polygon.Contours)
        for (const TFixedPoint& p : contour)
            if (p.X > limit || p.X < -limit || p.Y > limit || p.Y < -limit) return true;
    return false;
}

// One side of the clip box: inside test and the crossing of a segment.
struct ClipEdge {
    int axis;     // 0: x, 1: y
    double limit; // the coordinate of the side
    bool keepLess;
    bool inside(const QPointF& p) const {
        const double v = axis == 0 ? p.x() : p.y();
        return keepLess ? v <= limit : v >= limit;
    }
    QPointF cross(const QPointF& a, const QPointF& b) const {
        const double va = axis == 0 ? a.x() : a.y();
        const double vb = axis == 0 ? b.x() : b.y();
        const double t = (limit - va) / (vb - va);
        return a + (b - a) * t;
    }
};

std::vector<ClipEdge> clipEdges(const QRectF& r) {
    return {{0, r.left(), false}, {0, r.right(), true}, {1, r.top(), false}, {1, r.bottom(), true}};
}

// Sutherland-Hodgman: the closed ring cut to the box.  What lies inside the
// box fills the same by the even-odd rule; the new edges run along the box,
// outside the image.
Ring clipClosed(Ring ring, const QRectF& box) {
    for (const ClipEdge& e : clipEdges(box)) {
        if (ring.empty()) break;
        Ring out;
        out.reserve(ring.size() + 4);
        QPointF prev = ring.back();
        for (const QPointF& cur : ring) {
            if (e.inside(cur)) {
                if (!e.inside(prev)) out.push_back(e.cross(prev, cur));
                out.push_back(cur);
            } else if (e.inside(prev)) {
                out.push_back(e.cross(prev, cur));
            }
            prev = cur;
        }
        ring = std::move(out);
    }
    return ring;
}

// Liang-Barsky per segment: the open line cut into the pieces inside the box.
std::vector<Ring> clipOpen(const Ring& line, const QRectF& box) {
    std::vector<Ring> pieces;
    for (size_t i = 1; i < line.size(); ++i) {
        const QPointF a = line[i - 1], d = line[i] - a;
        double t0 = 0, t1 = 1;
        const double p[4] = {-d.x(), d.x(), -d.y(), d.y()};
        const double q[4] = {a.x() - box.left(), box.right() - a.x(), a.y() - box.top(),
                             box.bottom() - a.y()};
        bool visible = true;
        for (int k = 0; k < 4 && visible; ++k) {
            if (p[k] == 0) {
                visible = q[k] >= 0;
            } else {
                const double t = q[k] / p[k];
                if (p[k] < 0)
                    t0 = std::max(t0, t);
                else
                    t1 = std::min(t1, t);
                visible = t0 <= t1;
            }
        }
        if (!visible) continue;
        const QPointF from = a + d * t0, to = a + d * t1;
        if (pieces.empty() || pieces.back().back() != from) pieces.push_back({from});
        pieces.back().push_back(to);
    }
    return pieces;
}

void addRing(QPainterPath& path, const Ring& ring, bool closed) {
    if (ring.empty()) return;
    path.moveTo(ring.front());
    for (size_t i = 1; i < ring.size(); ++i)
        path.lineTo(ring[i]);
    if (closed) path.closeSubpath();
}

QPainterPath ringsToPath(const std::vector<Ring>& rings, bool closed) {
    QPainterPath path;
    for (const Ring& ring : rings)
        addRing(path, ring, closed);
    return path;
}

// --- outlines

// A one-pixel line whatever the painter's transformation: the cosmetic
// pen, which the rasteriser draws directly instead of stroking an outline.
QPen thinPen(QColor colour) {
    QPen pen(colour, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setCosmetic(true);
    return pen;
}

// Dash pattern of one colour of a stipple: the runs of that colour are dashes,
// everything else gaps, lengths in pixels (a pen of width 1).
bool stippleDashes(const TStipple& stipple, TColor32 colour, QList<qreal>& dashes, qreal& offset) {
    const size_t n = stipple.Pattern.size();
    const double run = stipple.Step > 0 ? 1.0 / stipple.Step : 1.0;
    size_t start = n;
    for (size_t i = 0; i < n; ++i)
        if (stipple.Pattern[i] == colour && (stipple.Pattern[(i + n - 1) % n] != colour)) {
            start = i;
            break;
        }
    if (start == n) return false; // the colour is everywhere or nowhere
    dashes.clear();
    for (size_t k = 0; k < n; ++k) {
        const bool on = stipple.Pattern[(start + k) % n] == colour;
        if (dashes.size() % 2 == (on ? 0 : 1))
            dashes.push_back(run);
        else
            dashes.back() += run;
    }
    if (dashes.size() % 2) dashes.push_back(0);
    offset = double(n - start) * run; // the cycle starts at entry 0, not at the first dash
    return true;
}

void drawStippled(QPainter& painter, const QPainterPath& path, const TStipple& stipple) {
    std::vector<TColor32> colours;
    for (TColor32 c : stipple.Pattern)
        if (c != 0 && std::find(colours.begin(), colours.end(), c) == colours.end())
            colours.push_back(c);
    painter.setBrush(Qt::NoBrush);
    for (TColor32 c : colours) {
        QPen pen = thinPen(argb(c));
        QList<qreal> dashes;
        qreal offset = 0;
        if (stippleDashes(stipple, c, dashes, offset)) {
            pen.setDashPattern(dashes);
            pen.setDashOffset(offset);
        }
        painter.strokePath(path, pen);
    }
}

TStipple styleStipple(TLineStyle style, TColor32 frame, const TStipple& target) {
    switch (style) {
    case TLineStyle::lsDash:
        return {{frame, 0}, 0.4};
    case TLineStyle::lsDot:
        return {{frame, 0}, 0.8};
    case TLineStyle::lsDashDot:
        return {{frame, frame, frame, 0, 0, frame, 0, 0}, 0.2};
    case TLineStyle::lsLongDash:
        return {{frame, 0}, 0.1};
    case TLineStyle::lsCustom:
        return target;
    case TLineStyle::lsSolid:
        break;
    }
    return {{frame}, 1.0};
}

bool vectorDevice(const QPainter& painter) {
    const QPaintEngine* engine = painter.paintEngine();
    return engine && (engine->type() == QPaintEngine::SVG || engine->type() == QPaintEngine::Pdf);
}

void drawOutline(QPainter& painter, const QPainterPath& path, const TPaintInfoRecord& info) {
    if (std::fabs(info.Thickness) <= kThinOutline) {
        if (info.LineStyle == TLineStyle::lsSolid) {
            painter.strokePath(path, thinPen(argb(info.FrameColor)));
        } else {
            drawStippled(painter, path,
                         styleStipple(info.LineStyle, info.FrameColor, info.Stipple));
        }
        return;
    }
    // Grown outline: the band of half the thickness on each side of every
    // edge, filled by the non-zero rule whatever the line style.  A vector
    // file (SVG, PDF) gets the same band as a stroke of that width: a
    // fraction of the size, and a line a drawing program can edit.
    if (vectorDevice(painter)) {
        QPen pen(argb(info.FrameColor), std::fabs(info.Thickness));
        pen.setJoinStyle(Qt::MiterJoin);
        pen.setCapStyle(info.Polygon.Closed ? Qt::FlatCap : Qt::RoundCap);
        painter.strokePath(path, pen);
        return;
    }
    QPainterPathStroker stroker;
    stroker.setWidth(std::fabs(info.Thickness));
    stroker.setJoinStyle(Qt::MiterJoin);
    stroker.setCapStyle(info.Polygon.Closed ? Qt::FlatCap : Qt::RoundCap);
    QPainterPath band = stroker.createStroke(path);
    band.setFillRule(Qt::WindingFill);
    painter.fillPath(band, argb(info.FrameColor));
}

// The direct drawer when it may draw this record: antialiased drawing into
// an image it is bound to.
TSpanRaster* directRaster(const TPaintInfoRecord& info) {
    return info.Antialias && info.Raster && info.Raster->Bound() ? info.Raster : nullptr;
}

// What the direct drawer holds goes onto the image before the painter draws
// over it.
void flushRaster(const TPaintInfoRecord& info) {
    if (info.Raster) info.Raster->Flush();
}

// --- points

// A point's symbol: a square of the layer's thickness, or one character of
// the symbol font centred on the point.
QFont symbolFont(const TPaintInfoRecord& info) {
    QFont font = ToQFont(info.SymbolFont);
    font.setStyleStrategy(info.Antialias ? QFont::PreferAntialias : QFont::NoAntialias);
    return font;
}

QRect symbolSquare(QPoint p, const TPaintInfoRecord& info) {
    const int h = int(RoundHalfEven(info.Thickness + 1));
    return QRect(p.x() - h, p.y() - h, 2 * h, 2 * h);
}

QPoint symbolBaseline(QPoint p, const QFontMetrics& fm, const QString& text) {
    return QPoint(p.x() - fm.horizontalAdvance(text) / 2, p.y() - fm.height() / 2 + fm.ascent());
}

void drawPoint(const TShapeRecord& record, TPaintInfoRecord& info) {
    flushRaster(info);
    QPainter& painter = *info.Bitmap;
    const QPoint p = WorldToPixel(record.Point(0), info.Viewport, info.Scale);
    if (info.SymbolChar == u' ') {
        painter.fillRect(symbolSquare(p, info), argb(info.FillColor));
    } else {
        const QFont font = symbolFont(info);
        const QString text = MapSymbolText(info.SymbolFont, info.SymbolChar);
        painter.setFont(font);
        painter.setPen(argb(FontColor32(info.SymbolFont.Color, info.AlphaLabel)));
        painter.drawText(symbolBaseline(p, QFontMetrics(font), text), text);
    }
    if (!info.DispLabel.isEmpty() && info.DispFont.Color != 0) DrawLabel(record, info, 0);
}

// --- polylines and polygons

// Stripes three pixels wide every eight, rising to the right, fixed to the
// image so that neighbouring hatched places line up.
QBrush hatchBrush(TColor32 colour) {
    QImage tile(8, 8, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::transparent);
    const QRgb pixel = argb(colour).rgba();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if ((x + y) % 8 < 3) tile.setPixel(x, 7 - y, qPremultiply(pixel));
    return QBrush(tile);
}

void drawHatch(QPainter& painter, const TPaintInfoRecord& info, double margin) {
    QPainterPath path = FixedPolygonToPath(info.Polygon, info.BitmapSize, margin);
    path.setFillRule(Qt::OddEvenFill);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, info.Antialias);
    painter.fillPath(path, hatchBrush(info.HatchColor));
    painter.restore();
}

// The record's parts in 16.16 pixels; the contours' storage is reused from
// record to record.
void buildPolygon(const TShapeRecord& record, TPaintInfoRecord& info) {
    thread_local std::vector<TShapePoint> points;
    TFixedPolygon& poly = info.Polygon;
    poly.Closed = record.EsriType() == esriPolygon;
    size_t used = 0;
    const int32_t parts = record.NumParts();
    for (int32_t part = 0; part < std::max(parts, 1); ++part) {
        const TShapeRecord::TPartRange r = record.PartRange(part);
        if (r.Count() <= 0) continue;
        if (poly.Contours.size() <= used) poly.Contours.emplace_back();
        std::vector<TFixedPoint>& contour = poly.Contours[used++];
        points.resize(size_t(r.Count()));
        record.ReadPoints(r.First, r.Count(), points.data());
        contour.resize(points.size());
        for (size_t i = 0; i < points.size(); ++i)
            contour[i] = WorldToFixed(points[i], info.Viewport, info.Scale);
    }
    poly.Contours.resize(used);
}

void drawPoly(const TShapeRecord& record, TPaintInfoRecord& info) {
    QPainter& painter = *info.Bitmap;
    buildPolygon(record, info);
    const bool closed = info.Polygon.Closed;
    const double margin = std::fabs(info.Thickness) + 4;
    const bool thinSolid =
        std::fabs(info.Thickness) <= kThinOutline && info.LineStyle == TLineStyle::lsSolid;
    if (TSpanRaster* raster = directRaster(info)) {
        const TColor32 fill = closed ? info.FillColor : 0;
        const TColor32 frame = thinSolid ? info.FrameColor : 0;
        auto queue = [&](TColor32 fill, TColor32 frame) {
            if (reachesFar(info.Polygon))
                raster->Draw(FixedPolygonToRings(info.Polygon, info.BitmapSize, margin), closed,
                             fill, frame);
            else
                raster->Draw(info.Polygon.Contours, closed, fill, frame);
        };
        if (closed && info.HatchColor != 0) {
            // The stripes lie between the fill and the outline.
            queue(fill, 0);
            raster->Flush();
            drawHatch(painter, info, margin);
            if (frame != 0) queue(0, frame);
        } else {
            queue(fill, frame);
        }
        if (std::fabs(info.Thickness) > kThinOutline) {
            raster->DrawGrown(FixedPolygonToRings(info.Polygon, info.BitmapSize, margin), closed,
                              std::fabs(info.Thickness), info.FrameColor);
        } else if (!thinSolid) {
            raster->Flush();
            drawOutline(painter, FixedPolygonToPath(info.Polygon, info.BitmapSize, margin), info);
        }
    } else {
        flushRaster(info);
        QPainterPath path = FixedPolygonToPath(info.Polygon, info.BitmapSize, margin);
        if (closed && info.FillColor != 0) {
            path.setFillRule(Qt::OddEvenFill);
            painter.fillPath(path, argb(info.FillColor));
        }
        if (closed && info.HatchColor != 0) drawHatch(painter, info, margin);
        drawOutline(painter, path, info);
    }
    if (!info.DispLabel.isEmpty() && info.DispFont.Color != 0)
        for (int32_t part = 0; part < std::max(record.NumParts(), 1); ++part)
            DrawLabel(record, info, part);
}

// --- labels

struct LabelPlace {
    TShapeBoundingBox Box;
    TShapePoint Anchor;
};

LabelPlace labelPlace(const TShapeRecord& record, const TPaintInfoRecord& info, int32_t part) {
    const TRecordFlags flags = info.ShapeHead.Flags;
    const bool single = record.NumParts() == 1;
    LabelPlace place;
    place.Box = flags.Contains(TRecordFlag::rfBoundBox) && single ? info.ShapeHead.ShapeBoundBox
                                                                  : ShapePartBox(record, part);
    if (info.DispOpts.Contains(TDiplayOptions::dpUseCentroid)) {
        place.Anchor = flags.Contains(TRecordFlag::rfCenter) && single
                           ? info.ShapeHead.ShapeCenter
                           : ShapePartAreaCentroid(record, part).Centroid;
        if (std::isnan(place.Anchor.Fx)) place.Anchor = BoxCenter(place.Box);
    } else if (flags.Contains(TRecordFlag::rfBoundBox) && part == 0) {
        place.Anchor = BoxCenter(place.Box);
    } else {
        throw EShapeException(QStringLiteral("No implementado para esta versión"));
    }
    return place;
}

// Pixels (dx, dy) from the anchor back to the text's top-left corner; moves
// the anchor to the side of the box the options name.
QPoint placementOffset(TDisplayOptSet opts, const TShapeBoundingBox& box, TShapePoint& anchor,
                       QSize text) {
    using enum TDiplayOptions;
    const bool inside = opts.Contains(dpInside);
    int dx = text.width() / 2, dy = text.height() / 2;
    if (opts.Contains(dpLeft)) {
        anchor.Fx = box.FBoundXmin;
        dx = inside ? 0 : text.width();
    } else if (opts.Contains(dpRight)) {
        anchor.Fx = box.FBoundXmax;
        dx = inside ? text.width() : 0;
    }
    if (opts.Contains(dpTop)) {
        anchor.Fy = box.FBoundYmax;
        dy = inside ? 0 : text.height();
    } else if (opts.Contains(dpBottom)) {
        anchor.Fy = box.FBoundYmin;
        dy = inside ? text.height() : 0;
    }
    return {dx, dy};
}

std::vector<QPointF> labelCurve(const TFixedPolygon& poly) {
    std::vector<QPointF> pts;
    for (const TFixedPoint& p : poly.Contours.front())
        pts.emplace_back(p.PixelX(), p.PixelY());
    while (pts.size() < 4)
        pts.push_back(pts.back());
    pts.resize((pts.size() - 1) / 3 * 3 + 1);
    return pts;
}

// The label fitted along the first contour, read as a chain of cubic Bézier
// segments: every glyph sits on the curve, turned with it.
void drawAlongContour(QPainter& painter, const QFont& font, const QString& text,
                      const TPaintInfoRecord& info, QColor colour) {
    const std::vector<QPointF> pts = labelCurve(info.Polygon);
    QPainterPath curve(pts.front());
    for (size_t i = 1; i + 2 < pts.size(); i += 3)
        curve.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
    const double length = curve.length();
    const QFontMetricsF fm(font);
    double at = 0;
    painter.setFont(font);
    painter.setPen(colour);
    for (const QChar ch : text) {
        const double advance = fm.horizontalAdvance(ch);
        if (length <= 0 || at + advance / 2 > length) break;
        const double t = curve.percentAtLength(at + advance / 2);
        painter.save();
        painter.translate(curve.pointAtPercent(t));
        painter.rotate(-curve.angleAtPercent(t));
        painter.setTransform(info.DispTrans, true);
        painter.drawText(QPointF(-advance / 2, 0), QString(ch));
        painter.restore();
        at += advance;
    }
}

// The pixels a line of text written from baseline may touch.
QRectF textArea(const QFont& font, QPointF baseline, const QString& text) {
    const QFontMetricsF fm(font);
    const QRectF line(baseline.x(), baseline.y() - fm.ascent(), fm.horizontalAdvance(text),
                      fm.height());
    return line.united(fm.boundingRect(text).translated(baseline)).adjusted(-2, -2, 2, 2);
}

// The outline drawn around a label's letters so that they read on any
// fill: light around dark text, dark around light text.
QColor haloColour(const QColor& text) {
    const bool lightText = qGray(text.rgb()) > 160;
    QColor halo = lightText ? QColor(40, 40, 40) : QColor(255, 255, 255);
    halo.setAlpha(text.alpha());
    return halo;
}

// The halo, then the letters over it.
void drawHaloText(QPainter& painter, const QFont& font, QPointF baseline, const QString& text,
                  const QColor& colour) {
    QPainterPath outline;
    outline.addText(baseline, font, text);
    const double width = std::max(2.0, QFontInfo(font).pixelSize() / 5.0);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing,
                          painter.testRenderHint(QPainter::TextAntialiasing));
    painter.strokePath(outline,
                       QPen(haloColour(colour), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.restore();
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(baseline, text);
}

// Draws a label written straight, the common case, with its top-left
// corner where it is called with.
std::function<void(QPoint)> straightWriter(const TPaintInfoRecord& info, QFont font,
                                           const TShapeFont& shownFont) {
    const bool smooth = info.Antialias && FontPointSize(shownFont) < kLargeLabelPoints;
    font.setStyleStrategy(smooth ? QFont::PreferAntialias : QFont::NoAntialias);
    return [&painter = *info.Bitmap, font, text = info.DispLabel,
            colour = argb(FontColor32(shownFont.Color, info.AlphaLabel)), height = shownFont.Height,
            antialias = info.Antialias](QPoint corner) {
        try {
            painter.setRenderHint(QPainter::TextAntialiasing, antialias);
            drawHaloText(painter, font, corner + QPoint(0, QFontMetrics(font).ascent()), text,
                         colour);
        } catch (const std::exception&) {
            throw EShapeException(QStringLiteral("La etiqueta \"%1\" es demasiado grande (%2)")
                                      .arg(text)
                                      .arg(height));
        }
    };
}

// A straight label drawn while its layer paints: held by the direct drawer
// until the fills queued before it are drawn, so that a layer's places are
// still drawn together.
void writeStraight(TPaintInfoRecord& info, const QFont& font, QPoint corner,
                   const TShapeFont& shownFont) {
    std::function<void(QPoint)> write = straightWriter(info, font, shownFont);
    if (TSpanRaster* raster = directRaster(info)) {
        const QPoint baseline = corner + QPoint(0, QFontMetrics(font).ascent());
        raster->DrawAbove(textArea(font, baseline, info.DispLabel),
                          [write = std::move(write), corner] { write(corner); });
    } else {
        write(corner);
    }
}

bool writesStraight(const TPaintInfoRecord& info) {
    return !info.DispOpts.Contains(TDiplayOptions::dpNoAntialias) && !info.UseTrans;
}

void writeLabel(const TShapeRecord& record, TPaintInfoRecord& info, QFont font, QPoint corner,
                const TShapeFont& shownFont) {
    if (writesStraight(info)) {
        writeStraight(info, font, corner, shownFont);
        return;
    }
    flushRaster(info);
    QPainter& painter = *info.Bitmap;
    const QString& text = info.DispLabel;
    if (info.DispOpts.Contains(TDiplayOptions::dpNoAntialias)) {
        font.setStyleStrategy(QFont::NoAntialias);
        drawHaloText(painter, font, corner + QPoint(0, QFontMetrics(font).ascent()), text,
                     argb(FontColor32(shownFont.Color)));
        return;
    }
    const QColor colour = argb(FontColor32(shownFont.Color, info.AlphaLabel));
    font.setStyleStrategy(info.Antialias ? QFont::PreferAntialias : QFont::NoAntialias);
    if (record.IsPoly() && !info.Polygon.Contours.empty() &&
        !info.Polygon.Contours.front().empty()) {
        drawAlongContour(painter, font, text, info, colour);
        return;
    }
    painter.save();
    painter.translate(corner);
    painter.setTransform(info.DispTrans, true);
    drawHaloText(painter, font, QPointF(0, 0), text, colour);
    painter.restore();
}

// The label's place: at once where no collision test applies (along a
// curve, turned, or with no picture's rooms), else whatever the rooms give.
std::optional<QPoint> labelCorner(TPaintInfoRecord& info, const QRect& text) {
    if (info.UseTrans || !info.Labels) return text.topLeft();
    return info.Labels->Take(text);
}

} // namespace

bool HeaderVisible(const TShapeRecordHeader& head, const TShapeBoundingBox& viewport,
                   double scale) {
    const bool boxOk = !head.Flags.Contains(TRecordFlag::rfBoundBox) ||
                       BoxIntersects(viewport, head.ShapeBoundBox);
    const bool areaOk = !head.Flags.Contains(TRecordFlag::rfArea) ||
                        head.ShapeArea * scale * scale >= kMinPixelArea;
    return boxOk && areaOk;
}

std::vector<TPixelRing> FixedPolygonToRings(const TFixedPolygon& polygon, QSize size,
                                            double margin) {
    std::vector<Ring> rings;
    const QRectF band(-margin, -margin, size.width() + 2 * margin, size.height() + 2 * margin);
    for (const auto& contour : polygon.Contours) {
        Ring ring;
        ring.reserve(contour.size());
        for (const TFixedPoint& p : contour)
            ring.emplace_back(p.PixelX(), p.PixelY());
        if (!reachesFar(ring)) {
            rings.push_back(std::move(ring));
        } else if (polygon.Closed) {
            rings.push_back(clipClosed(std::move(ring), band));
        } else {
            for (Ring& piece : clipOpen(ring, band))
                rings.push_back(std::move(piece));
        }
    }
    return rings;
}

QPainterPath FixedPolygonToPath(const TFixedPolygon& polygon, QSize size, double margin) {
    return ringsToPath(FixedPolygonToRings(polygon, size, margin), polygon.Closed);
}

void DrawRecord(const TShapeRecord& record, TPaintInfoRecord& info) {
    QPainter& painter = *info.Bitmap;
    painter.setRenderHint(QPainter::Antialiasing, info.Antialias);
    painter.setRenderHint(QPainter::TextAntialiasing, info.Antialias);
    switch (record.EsriType()) {
    case esriPoint:
        drawPoint(record, info);
        break;
    case esriPolyLine:
    case esriPolygon:
        drawPoly(record, info);
        break;
    default:
        ThrowInvalidShapeType(record.EsriType());
    }
}

QRect PointSymbolRect(const TShapeRecord& record, const TPaintInfoRecord& info) {
    const QPoint p = WorldToPixel(record.Point(0), info.Viewport, info.Scale);
    if (info.SymbolChar == u' ') return symbolSquare(p, info);
    const QFontMetrics fm(symbolFont(info));
    const QString text = MapSymbolText(info.SymbolFont, info.SymbolChar);
    // The ink, not the line box: a dot keeps only its own pixels free.
    return fm.tightBoundingRect(text).translated(symbolBaseline(p, fm, text));
}

void DrawLabel(const TShapeRecord& record, TPaintInfoRecord& info, int32_t part) {
    TShapeFont shown = info.DispFont;
    QFont font = ToQFont(shown);
    QSize text(QFontMetrics(font).horizontalAdvance(info.DispLabel), QFontMetrics(font).height());
    LabelPlace place;
    if (record.EsriType() == esriPoint) {
        const TShapePoint p = record.Point(0);
        place = {{p.Fx, p.Fy, p.Fx, p.Fy}, p};
    } else {
        place = labelPlace(record, info, part);
        if (info.DispOpts.Contains(TDiplayOptions::dpBestFit)) {
            const int w = TruncToInt32((place.Box.FBoundXmax - place.Box.FBoundXmin) * info.Scale);
            if (w - kLabelMargin < text.width()) {
                int h = MulDiv(shown.Height, 3 * w, 4 * text.width());
                if (std::abs(h) < kMinLabelPixels)
                    h = std::min(kMinLabelPixels, std::abs(shown.Height)) * (h < 0 ? -1 : 1);
                if (h == 0) return;
                shown.Height = h;
                font = ToQFont(shown);
                text = QSize(QFontMetrics(font).horizontalAdvance(info.DispLabel),
                             QFontMetrics(font).height());
            }
        }
    }
    const QPoint d = placementOffset(info.DispOpts, place.Box, place.Anchor, text);
    const QPoint p = WorldToPixel(place.Anchor, info.Viewport, info.Scale);
    const QRect box(p - d, text);
    if (info.Labels && writesStraight(info)) {
        info.Labels->Hold(info.LabelRank, box, straightWriter(info, font, shown));
        return;
    }
    if (const std::optional<QPoint> corner = labelCorner(info, box))
        writeLabel(record, info, font, *corner, shown);
}

} // namespace vm
