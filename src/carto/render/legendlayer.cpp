/*
 * Paints the map legend layer: Paint picks one body (a TLegendBody when set, else the class list,
 * else the party list on a miLugar map, else the colour scale) and then always draws the title
 * block against the image's bottom-right corner. The party and class lists measure their text and
 * reset FPosition.Right to fit it, so Position() after a paint reports the measured width.
 * PaintPartidos also sorts the party vectors in place. Every shape goes through LegendFillRect,
 * LegendFrameRect and LegendText, whose rectangles exclude their right and bottom edges.
 */
#include "legendlayer.h"

#include "carto/shapeformat.h"
#include "fontmap.h"

#include "core/numeric.h"
#include "results/columnasitem.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace vm {
namespace {

// ARGB for QColor::fromRgba: white with alpha 0xA0, so the map shows through the box.
constexpr TColor32 kBackground = 0xA0FFFFFF;
// Row pitch; with kSwatch at 15 it leaves 3 pixels between swatches, and text starts at left + 18,
// just past the swatch gap.
constexpr int kEntryHeight = 18;
constexpr int kSwatch = 15;

} // namespace

// FontHeightOfPoints turns points into the shape font's height; NoAntialias matches the render
// hints that Paint turns off.
QFont LegendFont(int points, bool bold, bool italic) {
    TShapeFont f;
    f.Name = QStringLiteral("Tahoma");
    f.Height = FontHeightOfPoints(points);
    f.Set(TShapeFontStyle::fsBold, bold);
    f.Set(TShapeFontStyle::fsItalic, italic);
    QFont font = ToQFont(f);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

// Empty or inverted rectangles draw nothing; left=10, right=13 fills columns 10, 11 and 12.
void LegendFillRect(QPainter& p, int left, int top, int right, int bottom, TColor32 c) {
    if (right > left && bottom > top)
        p.fillRect(QRect(left, top, right - left, bottom - top), QColor::fromRgba(c));
}

// Top row, bottom row, then the two side columns between them, so no pixel is painted twice; a 3×3
// frame paints 8 pixels and leaves the centre, and a one-pixel-high rectangle gets only its top
// row.
void LegendFrameRect(QPainter& p, int left, int top, int right, int bottom, TColor32 c) {
    if (right <= left || bottom <= top) return;
    LegendFillRect(p, left, top, right, top + 1, c);
    if (bottom - top > 1) LegendFillRect(p, left, bottom - 1, right, bottom, c);
    LegendFillRect(p, left, top + 1, left + 1, bottom - 1, c);
    if (right - left > 1) LegendFillRect(p, right - 1, top + 1, right, bottom - 1, c);
}

// y is the top of the text: drawText takes a baseline, so the ascent is added.
void LegendText(QPainter& p, int x, int y, const QString& text) {
    p.setPen(Qt::black);
    p.drawText(QPoint(x, y + p.fontMetrics().ascent()), text);
}

// The SetLocation call here resolves to this class's override, which also fills FPosition; without
// it FPosition stays unset until the next move.
TLegendLayer::TLegendLayer(const TPixelRect& pos, TLayeredImage& layerCollection,
                           const QImage* logo)
    : TPositionedLayer(layerCollection), FLogo(logo) {
    FPartidos.reserve(20);
    FPartCnt.reserve(20);
    SetLocation(QRectF(QPointF(pos.Left, pos.Top), QPointF(pos.Right, pos.Bottom)));
}

// FPartCnt is kept parallel to FPartidos, so the count of FPartidos[k] is FPartCnt[k]; the search
// is linear.
void TLegendLayer::AddPartido(TRSLVColumnasItem* itm) {
    if (!itm) return;
    const auto at = std::find(FPartidos.begin(), FPartidos.end(), itm);
    if (at != FPartidos.end()) {
        ++FPartCnt[size_t(at - FPartidos.begin())];
        return;
    }
    FPartidos.push_back(itm);
    FPartCnt.push_back(1);
}

// Only the counts are cleared; note, body, classes, titles and the hidden line stay as set.
void TLegendLayer::Reset() {
    FPartidos.clear();
    FPartCnt.clear();
    ties_ = noVotes_ = 0;
}

void TLegendLayer::SetLocation(const QRectF& location) {
    TPositionedLayer::SetLocation(location);
    FPosition = {TruncToInt32(location.left()), TruncToInt32(location.top()),
                 TruncToInt32(location.right()), TruncToInt32(location.bottom())};
}

// The hints are not restored afterwards, so the caller's painter keeps antialiasing off.
void TLegendLayer::Paint(QPainter& painter, QSize imageSize) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    if (body_)
        body_->Paint(painter, FPosition);
    else if (!FClasses.empty())
        PaintClasses(painter);
    else if (FType == TMapInfoType::miLugar)
        PaintPartidos(painter);
    else
        PaintScale(painter);
    // Drawn last, so it covers any body that reaches the bottom-right corner.
    PaintTitle(painter, imageSize);
}

// Most places first; entries of equal count are exchanged only by a greater
// one passing them, and the lists stay in this order afterwards.
void TLegendLayer::SortPartidos() {
    // Both parallel vectors are swapped at the same indices, keeping each count with its party.
    for (size_t i = 0; i + 1 < FPartidos.size(); ++i)
        for (size_t j = i + 1; j < FPartidos.size(); ++j)
            if (FPartCnt[i] < FPartCnt[j]) {
                std::swap(FPartCnt[i], FPartCnt[j]);
                std::swap(FPartidos[i], FPartidos[j]);
            }
}

void TLegendLayer::PaintPartidos(QPainter& painter) {
    // Widths are measured before SortPartidos, which does not change them.
    painter.setFont(LegendFont(8));
    auto entry = [&](size_t i) {
        return QStringLiteral("%1 (%2)").arg(FPartidos[i]->Encabezado()).arg(FPartCnt[i]);
    };
    int w = 0;
    for (size_t i = 0; i < FPartidos.size(); ++i)
        w = std::max(w, painter.fontMetrics().horizontalAdvance(entry(i)));
    // 20 = the 18-pixel text offset after the swatch plus 2.
    FPosition.Right = FPosition.Left + w + 20;
    if (!note_.isEmpty())
        FPosition.Right = std::max(FPosition.Right,
                                   FPosition.Left + painter.fontMetrics().horizontalAdvance(note_));
    const QString tieText = QStringLiteral("Empate (%1)").arg(ties_);
    const QString noVotesText = QStringLiteral("Sin votos válidos (%1)").arg(noVotes_);
    // An absent line is an empty string of width 0, so it never widens the box; the note has no
    // swatch and so no 18 offset.
    for (const QString& extra : {ties_ ? tieText : QString(), noVotes_ ? noVotesText : QString()})
        FPosition.Right = std::max(
            FPosition.Right, FPosition.Left + 18 + painter.fontMetrics().horizontalAdvance(extra));
    // Rows drawn: 3 parties, 1 tie line and a note give 5, so the box is 18 × 5 + 7 = 97 pixels
    // high.
    const int count =
        int(FPartidos.size()) + (note_.isEmpty() ? 0 : 1) + (ties_ > 0) + (noVotes_ > 0);
    const int left = FPosition.Left, top = FPosition.Top;
    // The box reaches 5 pixels beyond the text area on both sides.
    LegendFillRect(painter, left - 5, top, FPosition.Right + 5, top + kEntryHeight * count + 7,
                   kBackground);
    LegendFrameRect(painter, left - 5, top, FPosition.Right + 5, top + kEntryHeight * count + 7,
                    0xA0000000);
    // Sorting here changes the order GetPartido and GetPartidoCount report after the first paint.
    SortPartidos();
    int y = top + 5;
    for (size_t i = 0; i < FPartidos.size(); ++i, y += kEntryHeight) {
        // The party's colour replaces the pixels below it, unblended.
        painter.save();
        // Source mode writes the party colour with its own alpha instead of blending it over the
        // background box.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        LegendFillRect(painter, left, y, left + kSwatch, y + kSwatch,
                       ColorRefToColor32(FPartidos[i]->Color()));
        painter.restore();
        LegendFrameRect(painter, left, y, left + kSwatch, y + kSwatch, 0x7F000000);
        LegendText(painter, left + 18, y, entry(i));
    }
    if (ties_ > 0) {
        // The tie swatch is opaque white under a dark grey diagonal hatch.
        LegendFillRect(painter, left, y, left + kSwatch, y + kSwatch, 0xFFFFFFFF);
        painter.fillRect(QRect(left, y, kSwatch, kSwatch),
                         QBrush(QColor(64, 64, 64), Qt::BDiagPattern));
        LegendFrameRect(painter, left, y, left + kSwatch, y + kSwatch, 0x7F000000);
        LegendText(painter, left + 18, y, tieText);
        y += kEntryHeight;
    }
    if (noVotes_ > 0) {
        LegendFillRect(painter, left, y, left + kSwatch, y + kSwatch,
                       ColorRefToColor32(kNoVotesGrey));
        LegendFrameRect(painter, left, y, left + kSwatch, y + kSwatch, 0x7F000000);
        LegendText(painter, left + 18, y, noVotesText);
        y += kEntryHeight;
    }
    // The note is the last row and starts at the left edge, without a swatch.
    if (!note_.isEmpty()) LegendText(painter, left, y, note_);
}

// The heading (wrapped lines), then one swatch and text per class.
void TLegendLayer::PaintClasses(QPainter& painter) {
    // Layout mirrors PaintPartidos, with a heading of fm.height() per line above the rows.
    painter.setFont(LegendFont(8));
    const QFontMetrics fm = painter.fontMetrics();
    // Empty lines are dropped: "A\n\nB" gives two heading lines.
    const QStringList heading = FClassHeading.split(u'\n', Qt::SkipEmptyParts);
    int w = 0;
    for (const TLegendClass& c : FClasses)
        w = std::max(w, fm.horizontalAdvance(c.Text) + 18);
    for (const QString& line : heading)
        w = std::max(w, fm.horizontalAdvance(line));
    FPosition.Right = FPosition.Left + w;
    const int left = FPosition.Left, top = FPosition.Top;
    const int headingHeight = int(heading.size()) * fm.height();
    // Two heading lines of height 13 and 4 classes give top + 26 + 72 + 7.
    const int bottom = top + headingHeight + kEntryHeight * int(FClasses.size()) + 7;
    LegendFillRect(painter, left - 5, top, FPosition.Right + 5, bottom, kBackground);
    LegendFrameRect(painter, left - 5, top, FPosition.Right + 5, bottom, 0xA0000000);
    // The heading starts 3 pixels down, and the first swatch comes 2 pixels after the last heading
    // line.
    int y = top + 3;
    for (const QString& line : heading) {
        LegendText(painter, left, y, line);
        y += fm.height();
    }
    y += 2;
    for (const TLegendClass& c : FClasses) {
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        LegendFillRect(painter, left, y, left + kSwatch, y + kSwatch, c.Fill);
        painter.restore();
        // The hatch is drawn after restore, so it blends over the fill.
        if (c.Hatched)
            painter.fillRect(QRect(left, y, kSwatch, kSwatch),
                             QBrush(QColor(64, 64, 64), Qt::BDiagPattern));
        LegendFrameRect(painter, left, y, left + kSwatch, y + kSwatch, 0x7F000000);
        LegendText(painter, left + 18, y, c.Text);
        y += kEntryHeight;
    }
}

// The scale fills FPosition exactly as located, with no measuring; row i gets alpha MulDiv(255, i,
// h − 1), 0 at the top row and 255 at the bottom one, and each row stops one pixel short of Right.
void TLegendLayer::PaintScale(QPainter& painter) {
    const TPixelRect r = FPosition;
    LegendFillRect(painter, r.Left, r.Top, r.Right, r.Bottom, kBackground);
    const int h = r.Height();
    for (int i = 0; i < h; ++i) {
        const uint8_t alpha = uint8_t(MulDiv(255, i, h - 1));
        LegendFillRect(painter, r.Left, r.Top + i, r.Right - 1, r.Top + i + 1,
                       (FColor & 0x00FFFFFF) | (TColor32(alpha) << 24));
    }
    LegendFrameRect(painter, r.Left, r.Top, r.Right, r.Bottom, 0x7F000000);
    painter.setFont(LegendFont(8, false, true));
    for (const TScaleMark& mark : ScaleMarks(painter.fontMetrics().height())) {
        // Each mark is centred horizontally in the scale.
        const int x = (r.Left + r.Right - painter.fontMetrics().horizontalAdvance(mark.Text)) / 2;
        LegendText(painter, x, mark.Y, mark.Text);
    }
}

// FSteps + 1 intervals give FSteps + 2 marks. With FSteps=1, h=100, th=12 and values 0 to 1, tops
// are Top+3, Top+42 and Top+81, showing 0, 50 and 100 percent in FormatFixed's two-decimal form
// with the system separator.
std::vector<TLegendLayer::TScaleMark> TLegendLayer::ScaleMarks(int th) const {
    std::vector<TScaleMark> marks;
    // Any FSteps of −1 or less yields no marks, and 0 yields only the two ends.
    if (FSteps + 1 <= 0) return marks; // no room between the ends of the scale
    const int h = FPosition.Height();
    const QChar point = SystemDecimalSeparator();
    for (int a = 0; a <= FSteps + 1; ++a) {
        // Spacing uses h − th − 10 so the bottom mark's text still fits inside the scale; the
        // division truncates.
        const int y = FPosition.Top + (a * (h - th - 10)) / (FSteps + 1);
        // Values are fractions scaled to percent.
        const double value = ((FMaxValue - FMinValue) * a / (FSteps + 1) + FMinValue) * 100;
        marks.push_back({y + 3, FormatFixed(value, 2, point) + QLatin1Char('%')});
    }
    return marks;
}

// The box is as wide as its widest line: a source note longer than the
// title must not run out of it on the left.
void TLegendLayer::PaintTitle(QPainter& painter, QSize imageSize) {
    // The box is inset 2 pixels from the right and bottom edges and is 4 title-font lines plus 10
    // high, whichever lines are empty.
    const int iw = imageSize.width(), ih = imageSize.height();
    const QFont titleFont = LegendFont(9, true), subtitleFont = LegendFont(8, true, true),
                fuenteFont = LegendFont(7);
    // Room for the 10-pixel hidden swatch and its gap before the text; 0 when there is no hidden
    // line.
    const int hiddenWidth =
        hiddenText_.isEmpty()
            ? 0
            : kSwatch + 4 + QFontMetrics(fuenteFont).horizontalAdvance(hiddenText_);
    const int t = std::max({QFontMetrics(titleFont).horizontalAdvance(FTitle),
                            QFontMetrics(subtitleFont).horizontalAdvance(FSubtitle),
                            QFontMetrics(fuenteFont).horizontalAdvance(FFuente), hiddenWidth});
    painter.setFont(titleFont);
    // The title font's height sizes the box even though the lower lines use smaller fonts.
    const int th = painter.fontMetrics().height();
    LegendFillRect(painter, iw - t - 15, ih - 4 * th - 10, iw - 2, ih - 2, kBackground);
    LegendFrameRect(painter, iw - t - 15, ih - 4 * th - 10, iw - 2, ih - 2, 0x60000000);
    // n counts lines from the bottom, with 1 the lowest; each line is right-aligned 10 pixels from
    // the image edge and uses the current font's height.
    auto line = [&](int n, const QString& text) {
        const QFontMetrics fm = painter.fontMetrics();
        LegendText(painter, iw - fm.horizontalAdvance(text) - 10, ih - n * fm.height() - 5, text);
    };
    line(4, FTitle);
    painter.setFont(subtitleFont);
    line(3, FSubtitle);
    painter.setFont(fuenteFont);
    line(2, FFuente);
    // The footnote is italic; the plain 7-point font is then set again for the hidden line's
    // metrics.
    if (!footnote_.isEmpty()) {
        painter.setFont(LegendFont(7, false, true));
        line(1, footnote_);
        painter.setFont(LegendFont(7));
    }
    if (!hiddenText_.isEmpty()) {
        // The last line: the swatch of hidden places and what it means.
        const QFontMetrics fm = painter.fontMetrics();
        const int x = iw - fm.horizontalAdvance(hiddenText_) - 10;
        const int y = ih - fm.height() - 5;
        // Centres the 10-pixel swatch vertically on the text line, 4 pixels to its left.
        const int top = y + (fm.height() - 10) / 2;
        LegendFillRect(painter, x - 14, top, x - 4, top + 10, hiddenFill_);
        painter.fillRect(QRect(x - 14, top, 10, 10),
                         QBrush(QColor::fromRgba(hiddenHatch_), Qt::BDiagPattern));
        LegendFrameRect(painter, x - 14, top, x - 4, top + 10, 0x7F000000);
        LegendText(painter, x, y, hiddenText_);
    }
}

} // namespace vm
