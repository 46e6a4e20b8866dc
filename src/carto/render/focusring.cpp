/*
 * Draws the two-toned focus ring in one of two ways: as solid pixel bands along a widget's
 * rectangle, or as stroked, antialiased lines along a path. It also computes relative luminance
 * and contrast ratio from sRGB channels.
 */
#include "focusring.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vm {

namespace {

// The same sRGB decoding used for colour channels, on the 0–1 values that QColor's F accessors
// give.
double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

} // namespace

// Bands of whole pixels: the white one from 1 pixel inside the rectangle,
// the black one inside it.
void DrawFocusRing(QPainter& painter, const QRect& rect) {
    const auto band = [&painter](const QRect& r, const QColor& colour) {
        painter.fillRect(QRect(r.left(), r.top(), r.width(), kFocusBand), colour);
        painter.fillRect(QRect(r.left(), r.bottom() - kFocusBand + 1, r.width(), kFocusBand),
                         colour);
        painter.fillRect(QRect(r.left(), r.top(), kFocusBand, r.height()), colour);
        painter.fillRect(QRect(r.right() - kFocusBand + 1, r.top(), kFocusBand, r.height()),
                         colour);
    };
    // The rectangle is inset by one pixel. With kFocusBand 2, white covers pixels 1–2 in from each
    // edge and black covers pixels 3–4.
    const QRect outer = rect.adjusted(1, 1, -1, -1);
    band(outer, Qt::white);
    band(outer.adjusted(kFocusBand, kFocusBand, -kFocusBand, -kFocusBand), Qt::black);
}

void DrawFocusOutline(QPainter& painter, const QPainterPath& path) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    // The white pen is three bands wide under a black pen one band wide, so one band of white
    // shows on each side of the black line.
    painter.setPen(QPen(Qt::white, 3 * kFocusBand, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
    painter.setPen(QPen(Qt::black, kFocusBand, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
    // Restores the caller's render hints, brush and pen.
    painter.restore();
}

double RelativeLuminance(const QColor& colour) {
    const QColor c = colour.toRgb();
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    // The 0.05 added to both luminances keeps black from dividing by zero; white against black
    // gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace vm
