// Where everything of a chart goes inside a rectangle: titles, legend, the
// plot with its walls, the value axis and its numbers, every bar segment,
// the bar labels and the marks (placed so that none covers another).
//
// The layout is pure geometry in the painter's device pixels; the renderer
// paints it, and tests read it.  Sizes given in pixels (margins, shadows,
// callouts) are pixels of a 96-dpi screen, scaled to the device's
// resolution; fonts are in points.  Nothing here fails: a rectangle too small
// for the plot gives an empty plot and no bars.
#pragma once

#include "chartmodel.h"

#include <QFont>
#include <QPoint>
#include <QPolygon>
#include <QRect>

#include <optional>
#include <utility>
#include <vector>

class QPaintDevice;

namespace vm {

// The drawing font of a chart font: the installed family of its face, at
// its size in points.
QFont ChartQFont(const TChartFont& font);

// One stacked piece of a bar: the front face, and the depth of its top and
// side faces (0 when flat).
struct TBarSegment {
    int Series = 0;
    int Point = 0;
    QRect Front;
    int Depth = 0;
    bool Topmost = false; // the last piece of its bar

    QPolygon TopFace() const;
    QPolygon SideFace() const;
};

struct TPlacedMark {
    int Series = 0;
    int Point = 0;
    QString Text;
    QRect Box;          // the mark's box, without its shadow
    QRect Bounds;       // with its shadow: the space it takes
    QPoint Anchor;      // where its callout starts on the segment
    bool Moved = false; // away from its natural place: a callout line joins it to the segment
};

struct TAxisTick {
    double Value = 0;
    int Y = 0;
    QString Text;
    QRect TextBox;
};

struct TTextBox {
    QString Text;
    QRect Box;
    QColor Color;  // a legend item's symbol
    int Line = -1; // a legend item of a line series: its index
};

// A line series placed: one point per category, none where its value is NaN.
struct TLinePath {
    int Series = 0;
    std::vector<std::optional<QPoint>> Points;
};

struct TBreakRule {
    int X = 0;
    TTextBox Label;
};

struct TChartLayout {
    QRect Bounds;
    QRect TitleBox, SubTitleBox, FootBox, LegendBox;
    QRect Plot;         // the front plane of the plot; bars stand on its bottom edge
    int Depth = 0;      // pixels the walls lie behind the front plane, up and to the right
    double AxisMax = 1; // the value at the plot's top edge
    double Unit = 1;    // device pixels per screen pixel
    std::vector<TAxisTick> Ticks;
    std::vector<TBarSegment> Segments; // bars left to right, each from its base up
    std::vector<TTextBox> BarLabels;
    std::vector<TTextBox> LegendItems;
    std::vector<TLinePath> Lines;
    std::vector<TBreakRule> Breaks;
    std::vector<TPlacedMark> Marks; // the marks that found room
    int MarksLeftOut = 0;           // marks that found none

    // The row of a value: the plot's bottom edge for 0, its top for AxisMax.
    int ValueToY(double value) const;
};

// The line point nearest to `pos` within `radius` pixels, as (series,
// category); none when no point is that near.
std::optional<std::pair<int, int>> LinePointAt(const TChartLayout& layout, QPoint pos, int radius);

// The layout of `chart` in `rect` on `device` (its resolution and fonts;
// the screen's when null).
TChartLayout LayoutChart(const TChart& chart, const QRect& rect,
                         const QPaintDevice* device = nullptr);

} // namespace vm
