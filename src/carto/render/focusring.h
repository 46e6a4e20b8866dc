// The keyboard focus ring of the atlas's own widgets and of the map's
// focused place, drawn through a painter.
//
// The ring is two-toned: a white band with a black line inside it.  Against
// any colour one of the two has a contrast ratio of at least 4.5:1 (white
// and black lie 21:1 apart), so the ring stays visible over every skin's
// backgrounds, the gradients and pictures of the built-in one included,
// without reading what lies under it.  Nothing here throws.
#pragma once

#include <QColor>
#include <QRectF>

class QPainter;
class QPainterPath;

namespace vm {

// Width of each of the two bands, in pixels.
constexpr int kFocusBand = 2;

// The ring just inside `rect` (a widget's rectangle): the white band at its
// edge, the black one inside it.
void DrawFocusRing(QPainter& painter, const QRect& rect);
// The outline of a shape: a black line over a white halo along `path`.
void DrawFocusOutline(QPainter& painter, const QPainterPath& path);

// The relative luminance of a colour and the contrast ratio of two colours,
// as the accessibility guidelines define them (1 to 21).
double RelativeLuminance(const QColor& colour);
double ContrastRatio(const QColor& a, const QColor& b);

} // namespace vm
