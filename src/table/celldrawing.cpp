#include "celldrawing.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QRect>
#include <QRegion>

#include <climits>
#include <cmath>

namespace vm {

namespace {

constexpr TColorRef kWhite = 0xFFFFFF;
constexpr TColorRef kBlack = 0x000000;

// Blending with shares far above 1 must not overflow: the tint of such a
// bar is meaningless anyway and the bar is clipped by the cell.
int truncatedClamp(double value) {
    if (!(value > -1e9)) return value > 0 ? 1000000000 : -1000000000;
    if (value > 1e9) return 1000000000;
    return int(value); // truncates toward zero
}

QLocale grouping(const QLocale& locale) {
    QLocale grouped = locale;
    grouped.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return grouped;
}

// A line from `from` to `to` without its last pixel, as the platform's
// line-to draws it, so the edges of a bar meet without overlapping.
void lineTo(QPainter& painter, QPoint from, QPoint to) {
    if (from == to) return;
    const int dx = (to.x() > from.x()) - (to.x() < from.x());
    const int dy = (to.y() > from.y()) - (to.y() < from.y());
    painter.drawLine(from, QPoint(to.x() - dx, to.y() - dy));
}

} // namespace

TColorRef BlendColor(TColorRef c1, TColorRef c2, int percent) {
    auto mix = [percent](int x1, int x2) {
        const long long v = x1 - (static_cast<long long>(percent) * (x1 - x2)) / 100;
        return TColorRef(uint8_t(v & 0xFF));
    };
    return mix(RedOf(c1), RedOf(c2)) | (mix(GreenOf(c1), GreenOf(c2)) << 8) |
           (mix(BlueOf(c1), BlueOf(c2)) << 16);
}

TColorRef ContrastColor(TColorRef fill, TColorRef light, TColorRef dark) {
    const double luminance = 0.3 * RedOf(fill) + 0.59 * GreenOf(fill) + 0.11 * BlueOf(fill);
    return luminance > 127.5 ? dark : light;
}

QColor ToQColor(TColorRef colour) {
    return QColor(RedOf(colour), GreenOf(colour), BlueOf(colour));
}

QString ValueText(double value, const QLocale& locale) {
    if (std::isnan(value)) return QStringLiteral("-");
    return grouping(locale).toString(value, 'f', 0).rightJustified(6, QLatin1Char(' '));
}

QString PercentText(double value, const QLocale& locale) {
    return grouping(locale).toString(value * 100, 'f', 2) + QLatin1Char('%');
}

int BarWidth(double value, int contentWidth) {
    if (!std::isfinite(value) || value <= 0) return 0;
    return std::max(0, truncatedClamp(value * (contentWidth - 4)));
}

QFont CellHeightFont(QFont font, int cellHeight) {
    if (cellHeight < 1) cellHeight = 1;
    font.setPixelSize(cellHeight);
    const int measured = QFontMetrics(font).height();
    if (measured > 0 && measured != cellHeight)
        font.setPixelSize(
            std::max(1, int(std::lround(double(cellHeight) * cellHeight / measured))));
    return font;
}

void DrawTextAt(QPainter& painter, int x, int y, const QString& text) {
    painter.drawText(x, y + painter.fontMetrics().ascent(), text);
}

void DrawLines(QPainter& painter, int x, int y, const QString& text) {
    const qsizetype cr = text.indexOf(QLatin1Char('\r'));
    if (cr < 0) {
        DrawTextAt(painter, x, y, text);
        return;
    }
    DrawTextAt(painter, x, y, text.left(cr));
    // The platform measures the height of "H" as the font's full line height.
    DrawLines(painter, x, y + painter.fontMetrics().height(), text.mid(cr + 1));
}

void DrawNumber(QPainter& painter, const QRect& content, double value, const QLocale& locale) {
    const QString text = ValueText(value, locale);
    const int right = content.left() + content.width() - 8;
    DrawTextAt(painter, right - painter.fontMetrics().horizontalAdvance(text), content.top() + 1,
               text);
}

void DrawTotalCell(QPainter& painter, const QRect& content) {
    painter.save();
    painter.fillRect(content, QColor(224, 224, 224));
    QPen pen(QColor(128, 128, 128), 2, Qt::DashLine);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    const int bottom = content.top() + content.height();
    for (int x : {content.left() - 2, content.left() + content.width() - 2})
        painter.drawLine(QPoint(x, content.top()), QPoint(x, bottom));
    painter.restore();
}

// The text's rectangle is kept clear of the bar's edge lines, and the text
// takes the contrast colour only over the bar: the end line of a bar that
// stops inside the number would otherwise cut a digit ("27|88%"), and a
// light number would vanish where it runs past the bar onto the white.
void DrawBar(QPainter& painter, const QRect& content, TColorRef colour, double value,
             const QLocale& locale) {
    painter.setFont(CellHeightFont(painter.font(), content.height() - 6));
    const QString text = std::isfinite(value) ? PercentText(value, locale) : QStringLiteral("n/d");
    const int textLeft = content.left() + 8, textTop = content.top() + 3;
    const QFontMetrics metrics = painter.fontMetrics();
    const QRect textRect(textLeft - 1, textTop, metrics.horizontalAdvance(text) + 2,
                         metrics.height());
    const int barWidth = std::isfinite(value) ? BarWidth(value, content.width()) : 0;
    if (barWidth <= 0) {
        DrawTextAt(painter, textLeft, textTop, text);
        return;
    }
    const TColorRef fill = BlendColor(kWhite, colour, truncatedClamp(value * 100));
    const QColor light = ToQColor(BlendColor(kWhite, colour, 25));
    const QColor dark = ToQColor(BlendColor(kBlack, colour, 25));
    const int left = content.left() + 2, top = content.top() + 2;
    const int right = left + barWidth, bottom = top + content.height() - 4;
    const QRect bar(left, top, barWidth, bottom - top);
    painter.fillRect(bar, ToQColor(fill));
    painter.save();
    painter.setClipRegion(QRegion(content.adjusted(-1, -1, 1, 1)).subtracted(textRect),
                          Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(light, 0));
    lineTo(painter, {left, bottom}, {left, top});
    lineTo(painter, {left, top}, {right, top});
    painter.setPen(QPen(dark, 0));
    lineTo(painter, {right, top}, {right, bottom});
    lineTo(painter, {right, bottom}, {left, bottom});
    painter.restore();
    // Over the bar, the colour that stands out from its fill; past its end,
    // the cell's own pen.
    painter.save();
    painter.setClipRect(bar, Qt::IntersectClip);
    painter.setPen(ToQColor(ContrastColor(fill, kWhite, kBlack)));
    DrawTextAt(painter, textLeft, textTop, text);
    painter.restore();
    painter.save();
    painter.setClipRegion(QRegion(content.adjusted(-8, -8, 8, 8)).subtracted(bar),
                          Qt::IntersectClip);
    DrawTextAt(painter, textLeft, textTop, text);
    painter.restore();
    painter.setPen(ToQColor(ContrastColor(fill, kWhite, kBlack)));
}

} // namespace vm
