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

constexpr TColor32 kBackground = 0xA0FFFFFF;
constexpr int kEntryHeight = 18;
constexpr int kSwatch = 15;

// A Tahoma font of a size in points, drawn without antialiasing.
QFont legendFont(int points, bool bold = false, bool italic = false) {
    TShapeFont f;
    f.Name = QStringLiteral("Tahoma");
    f.Height = FontHeightOfPoints(points);
    f.Set(TShapeFontStyle::fsBold, bold);
    f.Set(TShapeFontStyle::fsItalic, italic);
    QFont font = ToQFont(f);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

QColor argb(TColor32 c) {
    return QColor::fromRgba(c);
}

// Fills a rectangle whose right and bottom edges are excluded.
void fillRect(QPainter& p, int left, int top, int right, int bottom, TColor32 c) {
    if (right > left && bottom > top)
        p.fillRect(QRect(left, top, right - left, bottom - top), argb(c));
}

// The one-pixel frame just inside such a rectangle.
void frameRect(QPainter& p, int left, int top, int right, int bottom, TColor32 c) {
    if (right <= left || bottom <= top) return;
    fillRect(p, left, top, right, top + 1, c);
    if (bottom - top > 1) fillRect(p, left, bottom - 1, right, bottom, c);
    fillRect(p, left, top + 1, left + 1, bottom - 1, c);
    if (right - left > 1) fillRect(p, right - 1, top + 1, right, bottom - 1, c);
}

// Plain black text with its top-left corner at (x, y).
void textOut(QPainter& p, int x, int y, const QString& text) {
    p.setPen(Qt::black);
    p.drawText(QPoint(x, y + p.fontMetrics().ascent()), text);
}

} // namespace

TLegendLayer::TLegendLayer(const TPixelRect& pos, TLayeredImage& layerCollection,
                           const QImage* logo)
    : TPositionedLayer(layerCollection), FLogo(logo) {
    FPartidos.reserve(20);
    FPartCnt.reserve(20);
    SetLocation(QRectF(QPointF(pos.Left, pos.Top), QPointF(pos.Right, pos.Bottom)));
}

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

void TLegendLayer::Reset() {
    FPartidos.clear();
    FPartCnt.clear();
}

void TLegendLayer::SetLocation(const QRectF& location) {
    TPositionedLayer::SetLocation(location);
    FPosition = {TruncToInt32(location.left()), TruncToInt32(location.top()),
                 TruncToInt32(location.right()), TruncToInt32(location.bottom())};
}

void TLegendLayer::Paint(QPainter& painter, QSize imageSize) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    if (!FClasses.empty())
        PaintClasses(painter);
    else if (FType == TMapInfoType::miLugar)
        PaintPartidos(painter);
    else
        PaintScale(painter);
    PaintTitle(painter, imageSize);
}

// Most places first; entries of equal count are exchanged only by a greater
// one passing them, and the lists stay in this order afterwards.
void TLegendLayer::SortPartidos() {
    for (size_t i = 0; i + 1 < FPartidos.size(); ++i)
        for (size_t j = i + 1; j < FPartidos.size(); ++j)
            if (FPartCnt[i] < FPartCnt[j]) {
                std::swap(FPartCnt[i], FPartCnt[j]);
                std::swap(FPartidos[i], FPartidos[j]);
            }
}

void TLegendLayer::PaintPartidos(QPainter& painter) {
    painter.setFont(legendFont(8));
    auto entry = [&](size_t i) {
        return QStringLiteral("%1 (%2)").arg(FPartidos[i]->Encabezado()).arg(FPartCnt[i]);
    };
    int w = 0;
    for (size_t i = 0; i < FPartidos.size(); ++i)
        w = std::max(w, painter.fontMetrics().horizontalAdvance(entry(i)));
    FPosition.Right = FPosition.Left + w + 20;
    const int count = int(FPartidos.size());
    const int left = FPosition.Left, top = FPosition.Top;
    fillRect(painter, left - 5, top, FPosition.Right + 5, top + kEntryHeight * count + 7,
             kBackground);
    frameRect(painter, left - 5, top, FPosition.Right + 5, top + kEntryHeight * count + 7,
              0xA0000000);
    SortPartidos();
    int y = top + 5;
    for (size_t i = 0; i < FPartidos.size(); ++i, y += kEntryHeight) {
        // The party's colour replaces the pixels below it, unblended.
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        fillRect(painter, left, y, left + kSwatch, y + kSwatch,
                 ColorRefToColor32(FPartidos[i]->Color()));
        painter.restore();
        frameRect(painter, left, y, left + kSwatch, y + kSwatch, 0x7F000000);
        textOut(painter, left + 18, y, entry(i));
    }
}

// The heading (wrapped lines), then one swatch and text per class.
void TLegendLayer::PaintClasses(QPainter& painter) {
    painter.setFont(legendFont(8));
    const QFontMetrics fm = painter.fontMetrics();
    const QStringList heading = FClassHeading.split(u'\n', Qt::SkipEmptyParts);
    int w = 0;
    for (const TLegendClass& c : FClasses)
        w = std::max(w, fm.horizontalAdvance(c.Text) + 18);
    for (const QString& line : heading)
        w = std::max(w, fm.horizontalAdvance(line));
    FPosition.Right = FPosition.Left + w;
    const int left = FPosition.Left, top = FPosition.Top;
    const int headingHeight = int(heading.size()) * fm.height();
    const int bottom = top + headingHeight + kEntryHeight * int(FClasses.size()) + 7;
    fillRect(painter, left - 5, top, FPosition.Right + 5, bottom, kBackground);
    frameRect(painter, left - 5, top, FPosition.Right + 5, bottom, 0xA0000000);
    int y = top + 3;
    for (const QString& line : heading) {
        textOut(painter, left, y, line);
        y += fm.height();
    }
    y += 2;
    for (const TLegendClass& c : FClasses) {
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        fillRect(painter, left, y, left + kSwatch, y + kSwatch, c.Fill);
        painter.restore();
        if (c.Hatched)
            painter.fillRect(QRect(left, y, kSwatch, kSwatch),
                             QBrush(QColor(64, 64, 64), Qt::BDiagPattern));
        frameRect(painter, left, y, left + kSwatch, y + kSwatch, 0x7F000000);
        textOut(painter, left + 18, y, c.Text);
        y += kEntryHeight;
    }
}

void TLegendLayer::PaintScale(QPainter& painter) {
    const TPixelRect r = FPosition;
    fillRect(painter, r.Left, r.Top, r.Right, r.Bottom, kBackground);
    const int h = r.Height();
    for (int i = 0; i < h; ++i) {
        const uint8_t alpha = uint8_t(MulDiv(255, i, h - 1));
        fillRect(painter, r.Left, r.Top + i, r.Right - 1, r.Top + i + 1,
                 (FColor & 0x00FFFFFF) | (TColor32(alpha) << 24));
    }
    frameRect(painter, r.Left, r.Top, r.Right, r.Bottom, 0x7F000000);
    painter.setFont(legendFont(8, false, true));
    for (const TScaleMark& mark : ScaleMarks(painter.fontMetrics().height())) {
        const int x = (r.Left + r.Right - painter.fontMetrics().horizontalAdvance(mark.Text)) / 2;
        textOut(painter, x, mark.Y, mark.Text);
    }
}

std::vector<TLegendLayer::TScaleMark> TLegendLayer::ScaleMarks(int th) const {
    std::vector<TScaleMark> marks;
    if (FSteps + 1 <= 0) return marks; // no room between the ends of the scale
    const int h = FPosition.Height();
    const QChar point = SystemDecimalSeparator();
    for (int a = 0; a <= FSteps + 1; ++a) {
        const int y = FPosition.Top + (a * (h - th - 10)) / (FSteps + 1);
        const double value = ((FMaxValue - FMinValue) * a / (FSteps + 1) + FMinValue) * 100;
        marks.push_back({y + 3, FormatFixed(value, 2, point) + QLatin1Char('%')});
    }
    return marks;
}

void TLegendLayer::PaintTitle(QPainter& painter, QSize imageSize) {
    const int iw = imageSize.width(), ih = imageSize.height();
    painter.setFont(legendFont(9, true));
    const int t = painter.fontMetrics().horizontalAdvance(FTitle);
    const int th = painter.fontMetrics().height();
    fillRect(painter, iw - t - 15, ih - 4 * th - 10, iw - 2, ih - 2, kBackground);
    frameRect(painter, iw - t - 15, ih - 4 * th - 10, iw - 2, ih - 2, 0x60000000);
    auto line = [&](int n, const QString& text) {
        const QFontMetrics fm = painter.fontMetrics();
        textOut(painter, iw - fm.horizontalAdvance(text) - 10, ih - n * fm.height() - 5, text);
    };
    line(4, FTitle);
    painter.setFont(legendFont(8, true, true));
    line(3, FSubtitle);
    painter.setFont(legendFont(7));
    line(2, FFuente);
}

} // namespace vm
