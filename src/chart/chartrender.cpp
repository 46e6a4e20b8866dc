/*
 * Paints a chart layout with a QPainter. DrawChart computes the layout for the painter's own
 * device and hands it to DrawChartLayout, which saves the painter state and runs TChartPainter;
 * RenderChart fills an image with the chart's back colour and draws the chart over it.
 * TChartPainter takes positions only from the layout and colours, fonts and styles from the chart,
 * painting in a fixed order: walls, grid, bars, break rules, value axis, bar labels, lines, marks,
 * then titles and legend, so each later item lies over the earlier ones. Lengths given in screen
 * pixels go through Px, which scales them by the layout's Unit.
 */
#include "chartrender.h"

#include "core/painterstate.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vm {

namespace {

const QColor kFrameColor(128, 128, 128);
const QColor kGridColor(176, 176, 176);
const QColor kBarPen(0, 0, 0);
const QColor kCalloutColor(48, 48, 48);

// Each channel moves `share` of the way toward `with` and is rounded: red 200 mixed with black at
// 0.3 gives 200 + (0 - 200) * 0.3 = 140; the result is opaque whatever the inputs' alpha.
QColor mixed(const QColor& c, const QColor& with, double share) {
    auto mix = [share](int a, int b) { return int(std::lround(a + (b - a) * share)); };
    return QColor(mix(c.red(), with.red()), mix(c.green(), with.green()),
                  mix(c.blue(), with.blue()));
}

class TChartPainter {
public:
    TChartPainter(QPainter& painter, const TChart& chart, const TChartLayout& layout)
        : p_(painter), chart_(chart), l_(layout) {}

    // Everything is clipped to the chart's bounds; antialiasing stays off except inside the scopes
    // that turn it on for lines, markers and callouts. With an empty plot only the titles and the
    // legend are painted.
    void Paint() {
        p_.setClipRect(l_.Bounds);
        p_.setRenderHint(QPainter::Antialiasing, false);
        if (!l_.Plot.isEmpty()) {
            PaintWalls();
            PaintGrid();
            PaintBars();
            PaintBreaks();
            PaintValueAxis();
            PaintBarLabels();
            PaintLines();
            PaintMarks();
        }
        PaintTitle(chart_.Title, l_.TitleBox);
        PaintTitle(chart_.SubTitle, l_.SubTitleBox);
        PaintTitle(chart_.Foot, l_.FootBox);
        PaintLegend();
    }

private:
    // With Unit 2, Px(4) gives 8 device pixels.
    int Px(double screenPixels) const { return int(std::lround(screenPixels * l_.Unit)); }

    QPen Line(const QColor& colour, Qt::PenStyle style = Qt::SolidLine) const {
        QPen pen(colour, 0, style); // cosmetic: one device pixel on screen
        // Width 0 is Qt's cosmetic pen; once Unit exceeds 1.5 the width becomes the rounded Unit,
        // so Unit 2 gives 2-pixel lines while Unit 1.25 keeps the cosmetic pen.
        if (l_.Unit > 1.5) pen.setWidthF(std::round(l_.Unit));
        return pen;
    }

    void PaintWalls() {
        const QRect& f = l_.Plot;
        const int d = l_.Depth;
        // r and b lie one past the plot's right and bottom edges, since QRect's right() and
        // bottom() are one less than left + width and top + height.
        const int r = f.left() + f.width(), b = f.top() + f.height();
        p_.setPen(Line(kFrameColor));
        p_.setBrush(Qt::white);
        // The back wall is the front plane moved right and up by the depth; it is drawn even when
        // flat, where it is simply the plot's frame.
        p_.drawRect(QRect(f.left() + d, f.top() - d, f.width(), f.height()));
        if (d <= 0) return;
        p_.setBrush(chart_.WallColor);
        // The left wall joins the front plane's left edge to the back wall's left edge.
        p_.drawPolygon(QPolygon({QPoint(f.left(), f.top()), QPoint(f.left() + d, f.top() - d),
                                 QPoint(f.left() + d, b - d), QPoint(f.left(), b)}));
        // The floor takes the wall colour mixed 8% toward black.
        p_.setBrush(mixed(chart_.WallColor, Qt::black, 0.08));
        p_.drawPolygon(QPolygon({QPoint(f.left(), b), QPoint(r, b), QPoint(r + d, b - d),
                                 QPoint(f.left() + d, b - d)}));
    }

    void PaintGrid() {
        if (!chart_.LeftAxis.Visible || !chart_.LeftAxis.GridVisible) return;
        const QRect& f = l_.Plot;
        const int d = l_.Depth;
        p_.setPen(Line(kGridColor, Qt::DotLine));
        for (const TAxisTick& tick : l_.Ticks) {
            // Ticks at or below zero get no grid line.
            if (tick.Value <= 0) continue;
            const int y = tick.Y;
            // With depth, each grid line runs up the left wall from the front plane, then across
            // the back wall at the depth's height.
            if (d > 0) p_.drawLine(QPoint(f.left(), y), QPoint(f.left() + d, y - d));
            p_.drawLine(QPoint(f.left() + d, y - d), QPoint(f.left() + d + f.width() - 1, y - d));
        }
    }

    void PaintBars() {
        for (const TBarSegment& segment : l_.Segments) {
            if (segment.Front.width() <= 0) continue;
            const QColor colour = chart_.Series(segment.Series).PointColor(segment.Point);
            // Pieces under 3 pixels high or wide are filled but get no outline.
            const bool framed = segment.Front.height() >= 3 && segment.Front.width() >= 3;
            if (segment.Front.height() > 0) {
                p_.fillRect(segment.Front, colour);
                if (framed) {
                    p_.setPen(Line(kBarPen));
                    p_.setBrush(Qt::NoBrush);
                    // Shrunk by one pixel so the 1-pixel outline lands on the filled rectangle's
                    // last row and column instead of one beyond them.
                    p_.drawRect(segment.Front.adjusted(0, 0, -1, -1));
                }
            }
            if (segment.Depth <= 0) continue;
            p_.setPen(Line(kBarPen));
            // A zero-height piece gets no side face; its top face is still drawn when it is the
            // last piece of its bar. The top face is drawn after the side face and so lies over
            // it.
            if (segment.Front.height() > 0) {
                p_.setBrush(SideFaceColor(colour));
                p_.drawPolygon(segment.SideFace());
            }
            p_.setBrush(TopFaceColor(colour));
            if (segment.Topmost || segment.Front.height() > 0) p_.drawPolygon(segment.TopFace());
        }
    }

    void PaintBreaks() {
        if (l_.Breaks.empty()) return;
        SetFont(chart_.BottomAxis.LabelsFont);
        for (const TBreakRule& rule : l_.Breaks) {
            // Set anew on each pass because drawing the previous rule's note left the pen in the
            // label colour.
            p_.setPen(Line(kCalloutColor, Qt::DashLine));
            p_.drawLine(QPoint(rule.X, l_.Plot.top()), QPoint(rule.X, l_.Plot.bottom()));
            p_.setPen(chart_.BottomAxis.LabelsFont.Color);
            p_.drawText(rule.Label.Box, Qt::AlignLeft | Qt::AlignVCenter, rule.Label.Text);
        }
    }

    QPen LinePen(const TLineSeries& line) const {
        // The width scales with Unit but stays at least one device pixel.
        QPen pen(line.Color, std::max(1.0, line.Width * l_.Unit), line.Style, Qt::FlatCap,
                 Qt::RoundJoin);
        return pen;
    }

    // A marker centred on `at`, `size` device pixels across, filled in the
    // line's colour and outlined in black so that light colours show.
    void PaintMarker(const TLineSeries& line, QPoint at, int size) {
        if (line.Marker == TLineMarker::lmNone) return;
        // Every shape fits the 2r square centred on the point.
        const double r = size / 2.0;
        const QPointF c(at);
        p_.setPen(QPen(Qt::black, std::max(1.0, l_.Unit)));
        p_.setBrush(line.Color);
        switch (line.Marker) {
        case TLineMarker::lmCircle:
            p_.drawEllipse(c, r, r);
            break;
        case TLineMarker::lmSquare:
            p_.drawRect(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r));
            break;
        case TLineMarker::lmTriangle:
            p_.drawPolygon(QPolygonF({QPointF(c.x(), c.y() - r), QPointF(c.x() + r, c.y() + r),
                                      QPointF(c.x() - r, c.y() + r)}));
            break;
        case TLineMarker::lmDiamond:
            p_.drawPolygon(QPolygonF({QPointF(c.x(), c.y() - r), QPointF(c.x() + r, c.y()),
                                      QPointF(c.x(), c.y() + r), QPointF(c.x() - r, c.y())}));
            break;
        case TLineMarker::lmCross:
            // The cross has no fill, so it is drawn with a thicker pen in the line's own colour.
            p_.setPen(QPen(line.Color, std::max(2.0, 2 * l_.Unit)));
            p_.drawLine(QPointF(c.x() - r, c.y() - r), QPointF(c.x() + r, c.y() + r));
            p_.drawLine(QPointF(c.x() - r, c.y() + r), QPointF(c.x() + r, c.y() - r));
            break;
        case TLineMarker::lmNone:
            break;
        }
    }

    // Each line joins its consecutive points; a missing point breaks it.
    void PaintLines() {
        if (l_.Lines.empty()) return;
        // The scope restores the painter, antialiasing included, after the lines.
        TPainterStateScope keep(p_);
        p_.setRenderHint(QPainter::Antialiasing, true);
        for (const TLinePath& path : l_.Lines) {
            const TLineSeries& line = chart_.Lines.at(size_t(path.Series));
            p_.setPen(LinePen(line));
            p_.setBrush(Qt::NoBrush);
            // A stretch is drawn only when both of its neighbouring points exist, so a NaN
            // category leaves a gap; markers come after all stretches and lie on top of them.
            for (size_t c = 1; c < path.Points.size(); ++c)
                if (path.Points[c - 1] && path.Points[c])
                    p_.drawLine(*path.Points[c - 1], *path.Points[c]);
            for (const std::optional<QPoint>& point : path.Points)
                if (point) PaintMarker(line, *point, Px(7));
        }
    }

    void PaintValueAxis() {
        if (!chart_.LeftAxis.Visible) return;
        const QRect& f = l_.Plot;
        p_.setPen(Line(Qt::black));
        // The axis line stands one pixel left of the plot, and the baseline one row below its
        // bottom edge; ticks reach 4 screen pixels further left.
        const int x = f.left() - 1;
        p_.drawLine(QPoint(x, f.top()), QPoint(x, f.top() + f.height()));
        p_.drawLine(QPoint(x, f.top() + f.height()),
                    QPoint(f.left() + f.width() - 1, f.top() + f.height()));
        for (const TAxisTick& tick : l_.Ticks)
            p_.drawLine(QPoint(x - Px(4), tick.Y), QPoint(x, tick.Y));
        // With labels hidden the line and ticks are still painted.
        if (!chart_.LeftAxis.LabelsVisible) return;
        SetFont(chart_.LeftAxis.LabelsFont);
        for (const TAxisTick& tick : l_.Ticks)
            p_.drawText(tick.TextBox, Qt::AlignRight | Qt::AlignVCenter, tick.Text);
    }

    void PaintBarLabels() {
        if (l_.BarLabels.empty()) return;
        SetFont(chart_.BottomAxis.LabelsFont);
        for (const TTextBox& label : l_.BarLabels)
            p_.drawText(label.Box, Qt::AlignCenter, label.Text);
    }

    // A moved mark is joined from its anchor to the nearest point of its box: anchor (50, 200)
    // with a box spanning x 60..100 and y 120..140 gives the end (60, 140). An unmoved mark gets a
    // vertical line of CalloutLength below the middle of its lower edge, or no line at all when
    // that length is 0 or less.
    void PaintCallout(const TPlacedMark& mark, const TSeriesMarks& style) {
        QPoint end;
        if (mark.Moved) {
            const QRect& b = mark.Box;
            end = QPoint(std::clamp(mark.Anchor.x(), b.left(), b.right()),
                         std::clamp(mark.Anchor.y(), b.top(), b.bottom()));
        } else if (style.CalloutLength > 0) {
            end = QPoint(mark.Box.center().x(), mark.Box.bottom() + 1);
        } else {
            return;
        }
        const QPoint start =
            mark.Moved ? mark.Anchor : QPoint(end.x(), end.y() + Px(style.CalloutLength));
        TPainterStateScope keep(p_);
        p_.setRenderHint(QPainter::Antialiasing, true);
        p_.setPen(Line(kCalloutColor));
        p_.drawLine(start, end);
        // A zero-length line has no direction, so it gets no head.
        if (!style.Arrow || start == end) return;
        // A small head at the segment's end, pointing at it.
        const QLineF shaft(end, start);
        const double size = Px(4);
        // The two barbs, each 4 screen pixels long, leave the tip 150 degrees to either side of
        // the direction from the box to the anchor, fanning back along the line toward the box.
        QLineF a = QLineF::fromPolar(size, shaft.angle() + 150).translated(start);
        QLineF b = QLineF::fromPolar(size, shaft.angle() - 150).translated(start);
        p_.setBrush(kCalloutColor);
        p_.drawPolygon(QPolygonF({start, a.p2(), b.p2()}));
    }

    void PaintMarks() {
        // Every callout is drawn before any box, so no callout line crosses a mark's box.
        for (const TPlacedMark& mark : l_.Marks)
            PaintCallout(mark, chart_.Series(mark.Series).Marks);
        for (const TPlacedMark& mark : l_.Marks) {
            const TBarSeries& series = chart_.Series(mark.Series);
            const TSeriesMarks& style = series.Marks;
            const QRect& box = mark.Box;
            if (style.ShadowSize > 0) {
                const int s = Px(style.ShadowSize);
                // The shadow, offset by ShadowSize down and right, goes under the box, which is
                // filled over it.
                p_.fillRect(box.translated(s, s), style.ShadowColor);
            }
            p_.fillRect(box, style.BackColor);
            if (style.Frame) {
                p_.setPen(Line(Qt::black));
                p_.setBrush(Qt::NoBrush);
                p_.drawRect(box.adjusted(0, 0, -1, -1));
            }
            int x = box.left() + Px(2);
            if (style.ColorSymbol) {
                // The symbol is a square 6 screen pixels shorter than the box, but at least 4: at
                // Unit 1 a box 16 high gets a 10-pixel symbol, centred vertically, and the text
                // starts 2 pixels after it.
                const int size = std::max(Px(4), box.height() - Px(2) - Px(4));
                const QRect symbol(x, box.top() + (box.height() - size) / 2, size, size);
                p_.fillRect(symbol, series.PointColor(mark.Point));
                p_.setPen(Line(Qt::black));
                p_.setBrush(Qt::NoBrush);
                p_.drawRect(symbol.adjusted(0, 0, -1, -1));
                x += size + Px(2);
            }
            SetFont(style.Font);
            p_.drawText(QRect(x, box.top(), box.right() - x + 1, box.height()),
                        Qt::AlignLeft | Qt::AlignVCenter, mark.Text);
        }
    }

    void PaintTitle(const TChartTitle& title, const QRect& box) {
        if (box.isEmpty()) return;
        SetFont(title.Font);
        // A title wider than its box is cut and ends in an ellipsis.
        const QString text = p_.fontMetrics().elidedText(title.Text, Qt::ElideRight, box.width());
        p_.drawText(box, Qt::AlignHCenter | Qt::AlignVCenter, text);
    }

    void PaintLegend() {
        // An empty legend box means the legend is hidden and nothing is painted.
        if (l_.LegendBox.isEmpty()) return;
        p_.setPen(Line(Qt::black));
        p_.setBrush(Qt::white);
        p_.drawRect(l_.LegendBox.adjusted(0, 0, -1, -1));
        SetFont(chart_.Legend.Font);
        for (const TTextBox& item : l_.LegendItems) {
            const int h = item.Box.height();
            if (item.Line >= 0) {
                // A line series is shown by a short stretch of its line with its marker, in place
                // of the colour square.
                PaintLegendLine(chart_.Lines.at(size_t(item.Line)), item);
                continue;
            }
            const QRect symbol(item.Box.left(), item.Box.top() + Px(2), h - Px(4), h - Px(4));
            p_.fillRect(symbol, item.Color);
            p_.setPen(Line(Qt::black));
            p_.setBrush(Qt::NoBrush);
            p_.drawRect(symbol.adjusted(0, 0, -1, -1));
            // The symbol is h - 4 wide; the text starts 4 pixels after it.
            p_.drawText(item.Box.adjusted(h, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, item.Text);
        }
    }

    void PaintLegendLine(const TLineSeries& line, const TTextBox& item) {
        const int h = item.Box.height();
        const int y = item.Box.top() + h / 2;
        {
            TPainterStateScope keep(p_);
            p_.setRenderHint(QPainter::Antialiasing, true);
            p_.setPen(LinePen(line));
            p_.drawLine(QPoint(item.Box.left(), y), QPoint(item.Box.left() + h - Px(4), y));
            // The 6-pixel marker sits in the middle of the sample stretch, which is as wide as a
            // bar item's colour square.
            PaintMarker(line, QPoint(item.Box.left() + (h - Px(4)) / 2, y), Px(6));
        }
        // Set again because the state restored by the scope can still hold the previous item's
        // black frame pen.
        p_.setPen(chart_.Legend.Font.Color);
        p_.drawText(item.Box.adjusted(h, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, item.Text);
    }

    void SetFont(const TChartFont& font) {
        // The pen takes the font's colour so that the next drawText uses it.
        p_.setFont(ChartQFont(font));
        p_.setPen(font.Color);
    }

    QPainter& p_;
    const TChart& chart_;
    const TChartLayout& l_;
};

} // namespace

QColor TopFaceColor(const QColor& c) {
    // A top face is the point's colour mixed 35% toward white, and a side face (below) the same
    // colour mixed 30% toward black.
    return mixed(c, Qt::white, 0.35);
}

QColor SideFaceColor(const QColor& c) {
    return mixed(c, Qt::black, 0.3);
}

void DrawChartLayout(QPainter& painter, const TChart& chart, const TChartLayout& layout) {
    // The scope hands the caller back its painter with clip, hints, pen, brush and font as they
    // were.
    TPainterStateScope keep(painter);
    TChartPainter(painter, chart, layout).Paint();
}

void DrawChart(QPainter& painter, const QRect& rect, const TChart& chart) {
    // The layout is built for the painter's own device, so its scaled sizes and font metrics match
    // what is painted.
    DrawChartLayout(painter, chart, LayoutChart(chart, rect, painter.device()));
}

QImage RenderChart(const TChart& chart, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // The painter never paints a background, so the chart's back colour is laid down here first.
    image.fill(chart.BackColor);
    QPainter painter(&image);
    DrawChart(painter, QRect(QPoint(0, 0), size), chart);
    // Painting is finished before the image is returned.
    painter.end();
    return image;
}

} // namespace vm
