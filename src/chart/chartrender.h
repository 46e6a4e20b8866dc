// Drawing a chart through a painter, into any rectangle of any device (a
// widget, a picture, a printer page), and into a picture of a given size.
//
// The 3-D look is drawn here: walls and floor behind the bars, and each bar
// piece as a front face with a lighter top and a darker side offset by the
// depth; with 3-D off the same chart is drawn flat.  Everything stays inside
// the rectangle (the painter is clipped to it).  Drawing cannot fail.
#pragma once

#include "chartlayout.h"

#include <QImage>

class QPainter;

namespace vm {

// Lays the chart out for the painter's device and draws it.
void DrawChart(QPainter& painter, const QRect& rect, const TChart& chart);
// Draws a layout made for this painter's device.
void DrawChartLayout(QPainter& painter, const TChart& chart, const TChartLayout& layout);
// The chart on a picture of `size`, its background in the chart's colour.
QImage RenderChart(const TChart& chart, QSize size);

// The lighter top and darker side of a bar of colour `c`.
QColor TopFaceColor(const QColor& c);
QColor SideFaceColor(const QColor& c);

} // namespace vm
