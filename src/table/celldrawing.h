// The drawing rules of one results table cell, as plain functions over a
// QPainter, so that they are used (and tested) without a window.
//
// Colours are interface colours (COLORREF, red in the low byte).  Rectangles
// are content rectangles: the part of a cell that its text and bar may use.
// Nothing here fails: a missing value (NaN) draws "-" as a number and "n/d"
// as a bar, a share that cannot be computed (+Infinity) "n/d".
#pragma once

#include "core/colour.h"

#include <QColor>
#include <QFont>
#include <QLocale>
#include <QString>

class QPainter;
class QRect;

namespace vm {

// Channel by channel x1 - p * (x1 - x2) / 100, truncated and kept in a byte:
// c1 at 0, c2 at 100.
TColorRef BlendColor(TColorRef c1, TColorRef c2, int percent);
// `dark` on a fill lighter than the middle grey, else `light`.
TColorRef ContrastColor(TColorRef fill, TColorRef light, TColorRef dark);
QColor ToQColor(TColorRef colour);

// "-" for NaN; else the value without decimals, grouped in thousands by the
// locale and padded with blanks on the left to six characters.
QString ValueText(double value, const QLocale& locale = QLocale());
// The share with two decimals, grouped, followed by "%".
QString PercentText(double value, const QLocale& locale = QLocale());
// The bar width of a share in a content rectangle of `contentWidth` pixels:
// value x (width - 4), truncated; 0 for NaN, infinities and negatives.
int BarWidth(double value, int contentWidth);

// The font whose cell height (ascent plus descent) is `cellHeight` pixels.
QFont CellHeightFont(QFont font, int cellHeight);

// The text with its top-left corner at (x, y).
void DrawTextAt(QPainter& painter, int x, int y, const QString& text);
// The part before the first carriage return at (x, y), the rest one line
// (the height of "H") lower.
void DrawLines(QPainter& painter, int x, int y, const QString& text);
// ValueText, ending 8 pixels left of the right edge, one pixel below the top.
void DrawNumber(QPainter& painter, const QRect& content, double value,
                const QLocale& locale = QLocale());
// Light grey fill with dashed grey sides.
void DrawTotalCell(QPainter& painter, const QRect& content);
// The share as a bar tinted by its size in `colour`, with its text over it.
// The pen colour becomes the contrast colour of the fill when a bar is drawn.
void DrawBar(QPainter& painter, const QRect& content, TColorRef colour, double value,
             const QLocale& locale = QLocale());

} // namespace vm
