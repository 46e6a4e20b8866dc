// The chart engine: the model, the layout of bars, axis, titles and marks,
// the placing of marks, and the pixels it paints (flat and in 3-D) on
// offscreen pictures with the test font.

#include "charttestutil.h"

#include "chart/chartrender.h"
#include "chart/markplacement.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace vm;
using namespace vm::test;

namespace {

// Piece colours used across the tests, so a pixel can be matched back to the piece it belongs to.
const QColor kRed(220, 20, 20), kGreen(65, 168, 2), kBlue(0, 128, 255), kYellow(248, 205, 7);

// Two self-stacked bars side by side: one of a single piece, one of three.
TChart TwoBars(bool view3D) {
    // Series 0 is one piece of 1000 and series 1 stacks 2500, 400 and 700 (3600 in all), so the
    // value axis must reach at least 3600. The C locale fixes the grouping to commas. The hidden
    // legend and bar labels leave the plot's size up to the titles and axis only.
    TChart chart;
    chart.Locale = QLocale::c();
    chart.View3D = view3D;
    chart.Legend.Visible = false;
    chart.BottomAxis.LabelsVisible = false;
    TBarSeries& one = chart.AddSeries();
    one.SelfStacked = true;
    one.Title = QStringLiteral("A");
    one.Add(1000, QStringLiteral("A"), kRed);
    TBarSeries& three = chart.AddSeries();
    three.SelfStacked = true;
    three.Title = QStringLiteral("B");
    three.Add(2500, QStringLiteral("B1"), kGreen);
    three.Add(400, QStringLiteral("B2"), kBlue);
    three.Add(700, QStringLiteral("B3"), kYellow);
    UseTestFont(chart);
    return chart;
}

// True only when every vertex lies in outer; an empty polygon passes. The 3-D top and side faces
// are polygons, not rectangles, so they are checked point by point.
bool Inside(const QRect& outer, const QPolygon& polygon) {
    for (const QPoint& p : polygon)
        if (!outer.contains(p)) return false;
    return true;
}

} // namespace

TEST(ChartModel, NumbersAreGroupedWhateverTheLocale) {
    // Mexican Spanish groups with a comma like C, while German groups with a dot.
    EXPECT_EQ(GroupedNumber(711805, QLocale::c()), "711,805");
    EXPECT_EQ(GroupedNumber(711805, QLocale(QLocale::Spanish, QLocale::Mexico)), "711,805");
    EXPECT_EQ(GroupedNumber(711805, QLocale(QLocale::German, QLocale::Germany)), "711.805");
    EXPECT_EQ(GroupedNumber(1234567.5, QLocale::c()), "1,234,568"); // halves away from zero
    EXPECT_EQ(GroupedNumber(2.5, QLocale::c()), "3");
    // Rounds to zero and prints no minus sign.
    EXPECT_EQ(GroupedNumber(-0.4, QLocale::c()), "0");
    // The third argument is the number of decimals; 0.25 rounds away from zero to 0.3.
    EXPECT_EQ(GroupedNumber(0.25, QLocale::c(), 1), "0.3");
    // NaN gives an empty text rather than a number.
    EXPECT_EQ(GroupedNumber(std::nan(""), QLocale::c()), "");
}

TEST(ChartModel, SeriesPointsAndMarkTexts) {
    TChart chart;
    chart.Locale = QLocale::c();
    TBarSeries& series = chart.AddSeries();
    series.Add(1500, QStringLiteral("PRI"), kGreen);
    series.Add(20, QStringLiteral("PT"));
    // X is the point's index, so the second point sits at 1.
    EXPECT_EQ(series.Points[1].X, 1.0);
    EXPECT_EQ(series.Points[1].XLabel, "PT");
    EXPECT_EQ(series.PointColor(0), kGreen);
    EXPECT_EQ(series.PointColor(1), series.SeriesColor); // no colour of its own
    // With the default style the mark shows the point's label; smsValue switches it to the grouped
    // value.
    EXPECT_EQ(series.MarkText(0, chart.Locale), "PRI");
    series.Marks.Style = TMarksStyle::smsValue;
    EXPECT_EQ(series.MarkText(0, chart.Locale), "1,500");
    // The handler gets the text already formatted and may replace it; here 1500 gains a "!", and
    // 20 (not above 100) is blanked.
    series.OnGetMarkText = [](const TBarSeries& s, int i, QString& text) {
        text = s.Points[size_t(i)].Value > 100 ? text + QStringLiteral("!") : QString();
    };
    EXPECT_EQ(series.MarkText(0, chart.Locale), "1,500!");
    EXPECT_EQ(series.MarkText(1, chart.Locale), "");
}

TEST(ChartModel, ResetEmptiesTheChartAndRestoresItsDefaults) {
    TChart chart;
    chart.Locale = QLocale(QLocale::German, QLocale::Germany);
    TBarSeries& series = chart.AddSeries();
    series.Add(1, QStringLiteral("x"));
    chart.View3D = false;
    chart.LeftAxis.Visible = false;
    chart.LeftAxis.GridVisible = false;
    chart.Title.Text = QStringLiteral("t");
    // Reset drops every series and restores View3D, axis and grid to on, and the title to empty,
    // but leaves the locale as it was.
    chart.Reset();
    EXPECT_EQ(chart.SeriesCount(), 0);
    EXPECT_TRUE(chart.View3D);
    EXPECT_TRUE(chart.LeftAxis.Visible);
    EXPECT_TRUE(chart.LeftAxis.GridVisible);
    EXPECT_TRUE(chart.Title.Text.isEmpty());
    EXPECT_EQ(chart.Locale, QLocale(QLocale::German, QLocale::Germany)); // kept
}

TEST(ChartLayout, BarHeightsAreProportionalToTheValues) {
    for (bool view3D : {false, true}) {
        const TChart chart = TwoBars(view3D);
        // The test picture is the measuring device, so text sizes come out as the renderer's
        // would.
        const TChartLayout l = LayoutChart(chart, QRect(0, 0, 600, 400), &TestDevice());
        ASSERT_EQ(l.Segments.size(), 4u);
        EXPECT_GE(l.AxisMax, 3600);
        // Pixels per unit of value; each piece's height and offset are checked against it within a
        // pixel.
        const double perValue = l.Plot.height() / l.AxisMax;
        double stack = 0;
        for (size_t i = 1; i < 4; ++i) {
            const TBarSegment& s = l.Segments[i];
            // Segment 0 is series 0's lone piece, so segments 1 to 3 map to series 1's points 0 to
            // 2.
            const double value = chart.Series(1).Points[i - 1].Value;
            EXPECT_NEAR(s.Front.height(), value * perValue, 1.0) << i;
            // This reduces to Plot.bottom() - Front.bottom(): the rows between the base line and
            // the piece's bottom row must equal the value stacked below it. For example, the 400
            // piece starts 2500 * perValue rows up.
            EXPECT_NEAR(l.Plot.bottom() + 1 - s.Front.bottom() - 1, stack * perValue, 1.0) << i;
            stack += value;
        }
        EXPECT_NEAR(l.Segments[0].Front.height(), 1000 * perValue, 1.0);
        // Pieces of one bar meet without gap or overlap.
        EXPECT_EQ(l.Segments[1].Front.top(), l.Segments[2].Front.bottom() + 1);
        EXPECT_EQ(l.Segments[2].Front.top(), l.Segments[3].Front.bottom() + 1);
        // Only the last piece of a bar is marked as the top one.
        EXPECT_TRUE(l.Segments[3].Topmost);
        EXPECT_FALSE(l.Segments[2].Topmost);
        // The bars stand side by side, in series order, within the plot.
        EXPECT_LE(l.Segments[0].Front.right(), l.Segments[1].Front.left());
        EXPECT_TRUE(l.Plot.contains(l.Segments[0].Front));
        // Depth, the room for the 3-D faces, is positive only in 3-D.
        EXPECT_EQ(l.Depth > 0, view3D);
    }
}

TEST(ChartLayout, ValueAxisTakesRoundStepsWithGroupedNumbers) {
    TChart chart = TwoBars(false);
    const TChartLayout l = LayoutChart(chart, QRect(0, 0, 600, 400), &TestDevice());
    ASSERT_GE(l.Ticks.size(), 3u);
    // Ticks[0] is 0 on the base line, so the second tick's value is the step. A step of 500, for
    // instance, has magnitude 100 and residual 5.
    const double step = l.Ticks[1].Value;
    const double magnitude = std::pow(10.0, std::floor(std::log10(step)));
    const double residual = step / magnitude;
    EXPECT_TRUE(residual == 1 || residual == 2 || residual == 5) << step;
    // The axis ends exactly on a tick, and that tick sits on the plot's top row.
    EXPECT_EQ(l.Ticks.back().Value, l.AxisMax);
    EXPECT_EQ(l.Ticks.front().Y, l.Plot.bottom()); // 0 on the base line's last row
    EXPECT_EQ(l.Ticks.back().Y, l.Plot.top());
    for (const TAxisTick& tick : l.Ticks)
        EXPECT_EQ(tick.Text, GroupedNumber(tick.Value, QLocale::c()));
    // AxisMax is at least 3600, so its text needs a thousands comma.
    EXPECT_TRUE(l.Ticks.back().Text.contains(u','));

    chart.LeftAxis.Visible = false;
    const TChartLayout hidden = LayoutChart(chart, QRect(0, 0, 600, 400), &TestDevice());
    EXPECT_TRUE(hidden.Ticks.empty());
    // Hiding the axis removes every tick and widens the plot to the left.
    EXPECT_LT(hidden.Plot.left(), l.Plot.left()); // the numbers' room goes to the bars
}

TEST(ChartLayout, TitlesLegendAndLabelsTakeTheirRoom) {
    TChart chart = TwoBars(false);
    chart.Title.Text = QStringLiteral("Quenvaro, resultados");
    chart.SubTitle.Text = QStringLiteral("Quenvaro");
    chart.Foot.Text = QStringLiteral("Fuente");
    chart.Legend.Visible = true;
    chart.Legend.Alignment = TLegendAlignment::laBottom;
    chart.BottomAxis.LabelsVisible = true;
    const QRect rect(0, 0, 600, 400);
    const TChartLayout l = LayoutChart(chart, rect, &TestDevice());
    EXPECT_LT(l.TitleBox.bottom(), l.SubTitleBox.top());
    // The 3-D faces rise Depth rows above the plot, so the subtitle must clear that too.
    EXPECT_LT(l.SubTitleBox.bottom(), l.Plot.top() - l.Depth);
    // From the plot downward come the bar labels, then the legend, then the foot.
    EXPECT_GT(l.FootBox.top(), l.LegendBox.bottom());
    EXPECT_GT(l.LegendBox.top(), l.Plot.bottom());
    ASSERT_EQ(l.LegendItems.size(), 2u); // one a series
    EXPECT_EQ(l.LegendItems[1].Text, "B");
    // Series B's legend item takes the colour of its first piece here.
    EXPECT_EQ(l.LegendItems[1].Color, kGreen);
    ASSERT_EQ(l.BarLabels.size(), 2u);
    // Each bar's label is its series' title.
    EXPECT_EQ(l.BarLabels[0].Text, "A");
    EXPECT_GT(l.BarLabels[0].Box.top(), l.Plot.bottom());
    EXPECT_LT(l.BarLabels[0].Box.bottom(), l.LegendBox.top());

    // A lone plain series: one bar and one legend item a point.
    TChart info;
    info.Locale = QLocale::c();
    TBarSeries& series = info.AddSeries();
    series.Add(300, QStringLiteral("PRI"), kGreen);
    series.Add(200, QStringLiteral("PAN"), kBlue);
    series.Add(100, QStringLiteral("PRD"), kYellow);
    info.BarWidthPercent = 85;
    UseTestFont(info);
    // A series that is not self-stacked draws one bar per point, and the legend lists the points
    // by label instead of the series.
    const TChartLayout bars = LayoutChart(info, QRect(0, 0, 300, 200), &TestDevice());
    ASSERT_EQ(bars.Segments.size(), 3u);
    ASSERT_EQ(bars.LegendItems.size(), 3u);
    EXPECT_EQ(bars.LegendItems[2].Text, "PRD");
    // Each of the three points gets an equal slot, and the bar fills 85% of it; a 240-pixel plot
    // would give 80-pixel slots and 68-pixel bars.
    const int slot = bars.Plot.width() / 3;
    EXPECT_NEAR(bars.Segments[0].Front.width(), slot * 0.85, 1.5);
    EXPECT_EQ(bars.BarLabels[1].Text, "PAN");
}

TEST(MarkPlacement, FreeMarksStayWhereTheyAre) {
    const QRect area(0, 0, 400, 300);
    // Each request is a natural box and a weight; one box comes back per request, in request
    // order.
    const std::vector<QRect> boxes =
        PlaceMarks({{QRect(10, 10, 50, 12), 1}, {QRect(100, 10, 50, 12), 2}}, area);
    EXPECT_EQ(boxes[0], QRect(10, 10, 50, 12));
    EXPECT_EQ(boxes[1], QRect(100, 10, 50, 12));
}

TEST(MarkPlacement, CollidingMarksMoveApartTheLeastImportantFirst) {
    const QRect area(0, 0, 400, 300);
    std::vector<TMarkRequest> requests;
    // Each box is one row below the last, weights 10 down to 5, so all six overlap the first.
    for (int i = 0; i < 6; ++i) // six marks over the same spot, as small pieces of one bar give
        requests.push_back({QRect(100, 150 + i, 80, 12), double(10 - i)});
    const std::vector<QRect> boxes = PlaceMarks(requests, area);
    EXPECT_EQ(boxes[0], requests[0].Natural); // the biggest piece keeps its place
    for (size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_TRUE(area.contains(boxes[i])) << i;
        EXPECT_EQ(boxes[i].size(), requests[i].Natural.size());
        EXPECT_EQ(boxes[i].left(), 100) << i; // moved along the bar, not sideways
        for (size_t j = 0; j < i; ++j)
            EXPECT_FALSE(boxes[i].adjusted(-1, -1, 1, 1).intersects(boxes[j])) << i << " " << j;
    }
}

TEST(MarkPlacement, MarksStayInsideTheAreaOrAreLeftOut) {
    const QRect area(0, 0, 100, 30);
    // Off the edge: pulled in.  Too many for the room: the last ones left out.
    std::vector<TMarkRequest> requests{{QRect(-20, -5, 40, 12), 5}};
    for (int i = 0; i < 8; ++i)
        requests.push_back({QRect(30, 10, 40, 12), 1});
    const std::vector<QRect> boxes = PlaceMarks(requests, area);
    // The box keeps its size and is shifted just enough to sit within the area.
    EXPECT_EQ(boxes[0], QRect(0, 0, 40, 12));
    int placed = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
        // A mark that finds no room comes back as an empty rectangle.
        if (boxes[i].isEmpty()) continue;
        ++placed;
        EXPECT_TRUE(area.contains(boxes[i]));
        for (size_t j = 0; j < i; ++j)
            if (!boxes[j].isEmpty()) {
                EXPECT_FALSE(boxes[i].intersects(boxes[j]));
            }
    }
    EXPECT_LT(placed, 9);
    EXPECT_GE(placed, 3); // at most four fit, two rows of two
    // A box that cannot fit at any position is left out.
    EXPECT_TRUE(PlaceMarks({{QRect(0, 0, 200, 10), 1}}, area)[0].isEmpty()); // wider than the area
}

TEST(ChartLayout, MarksOfSmallPiecesDoNotCollide) {
    TChart chart = TwoBars(true);
    for (int s = 0; s < 2; ++s) {
        // Mark settings for every series: shadow, no callout line, a negative callout distance and
        // a colour symbol.
        chart.Series(s).Marks.Visible = true;
        chart.Series(s).Marks.ShadowSize = 1;
        chart.Series(s).Marks.CalloutLength = 0;
        chart.Series(s).Marks.CalloutDistance = -6;
        chart.Series(s).Marks.ColorSymbol = true;
    }
    // Two thin pieces on top of the tall one.
    chart.Series(1).Add(3, QStringLiteral("B4"), kRed);
    chart.Series(1).Add(5, QStringLiteral("B5"), kBlue);
    const QRect rect(0, 0, 500, 300);
    const TChartLayout l = LayoutChart(chart, rect, &TestDevice());
    EXPECT_EQ(l.MarksLeftOut, 0);
    // Five pieces on series 1 and one on series 0 give six marks.
    ASSERT_EQ(l.Marks.size(), 6u);
    ExpectMarksApartAndInside(l, rect);
    int moved = 0;
    for (const TPlacedMark& mark : l.Marks)
        moved += mark.Moved;
    EXPECT_GE(moved, 1);
}

TEST(ChartPixels, EveryPieceInItsColourAndHeight) {
    for (bool view3D : {false, true}) {
        TChart chart = TwoBars(view3D);
        // With the grid gone, the first white pixel above a flat bar ends it.
        chart.LeftAxis.GridVisible = false; // nothing but white above a flat bar
        const QSize size(600, 400);
        const QImage image = RenderChart(chart, size);
        // The layout is measured on the rendered picture itself so its rectangles match what was
        // drawn.
        const TChartLayout l = LayoutChart(chart, QRect(QPoint(0, 0), size), &image);
        for (const TBarSegment& s : l.Segments) {
            const QColor colour = chart.Series(s.Series).PointColor(s.Point);
            const QPoint centre = s.Front.center();
            EXPECT_EQ(image.pixelColor(centre), colour) << view3D << " " << s.Point;
            // The piece's colour runs down the column from below its top row
            // to above its bottom row (each edge is one frame pixel).
            int run = 0;
            for (int y = s.Front.top(); y <= s.Front.bottom(); ++y)
                run += image.pixelColor(centre.x(), y) == colour;
            // Top and bottom frame rows are excluded, so the colour fills exactly height minus two
            // rows.
            EXPECT_EQ(run, s.Front.height() - 2) << view3D << " " << s.Point;
        }
        // The bars measured from the picture: the first frame row above the
        // base line is where the value puts the bar's top.
        for (const TBarSegment& s : l.Segments) {
            if (!s.Topmost) continue;
            const int x = s.Front.center().x();
            // Climbs from the base line until white or the 3-D top face's colour, which sits above
            // the front in 3-D.
            int top = l.Plot.bottom();
            while (top > 0 && image.pixelColor(x, top - 1) != Qt::white &&
                   image.pixelColor(x, top - 1) !=
                       TopFaceColor(chart.Series(s.Series).PointColor(s.Point)))
                --top;
            // The whole bar's total: 1000 for series 0, and 2500 + 400 + 700 for series 1.
            const double total = s.Series == 0 ? 1000 : 3600;
            EXPECT_NEAR(l.Plot.bottom() + 1 - top, total / l.AxisMax * l.Plot.height(), 1.0)
                << view3D;
        }
        if (view3D) {
            // The last segment is the top piece of the three-piece bar, whose colour is yellow.
            const TBarSegment& top = l.Segments.back();
            const QPoint onTop = top.TopFace().boundingRect().center();
            const QPoint onSide = top.SideFace().boundingRect().center();
            EXPECT_EQ(image.pixelColor(onTop), TopFaceColor(kYellow));
            EXPECT_EQ(image.pixelColor(onSide), SideFaceColor(kYellow));
        }
    }
}

TEST(ChartPixels, FlatAnd3DStayInsideTheirRectangle) {
    for (bool view3D : {false, true}) {
        TChart chart = TwoBars(view3D);
        chart.Title.Text =
            QStringLiteral("A very long title that does not fit the narrow chart at all");
        chart.Foot.Text = QStringLiteral("Fuente");
        chart.Legend.Visible = true;
        chart.BottomAxis.LabelsVisible = true;
        for (int s = 0; s < 2; ++s)
            chart.Series(s).Marks.Visible = true;
        // The chart is drawn into an offset rectangle of a larger white picture so any ink outside
        // the rectangle can be found.
        QImage image(500, 400, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        const QRect rect(60, 50, 300, 220);
        {
            // Leaving the block destroys the painter, ending the painting before pixels are read.
            QPainter painter(&image);
            DrawChart(painter, rect, chart);
        }
        int outside = 0, inside = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const bool ink = image.pixelColor(x, y) != Qt::white;
                (rect.contains(x, y) ? inside : outside) += ink;
            }
        EXPECT_EQ(outside, 0) << view3D;
        // More than 1000 ink pixels inside show that the chart was drawn at all.
        EXPECT_GT(inside, 1000) << view3D;
        const TChartLayout l = LayoutChart(chart, rect, &image);
        for (const TBarSegment& s : l.Segments) {
            EXPECT_TRUE(rect.contains(s.Front)) << view3D;
            if (view3D) {
                // In 3-D the top and side faces must stay inside too, not only the front.
                EXPECT_TRUE(Inside(rect, s.TopFace()) && Inside(rect, s.SideFace()));
            }
        }
        ExpectMarksApartAndInside(l, rect);
    }
}

TEST(ChartPixels, GridAndValueAxisFollowTheirSwitches) {
    TChart chart = TwoBars(false);
    const QSize size(600, 400);
    const QImage withGrid = RenderChart(chart, size);
    const TChartLayout l = LayoutChart(chart, QRect(QPoint(0, 0), size), &withGrid);
    // A grid row, right of the bars: grey dots on white.
    const int y = l.Ticks[1].Y;
    auto greyDots = [&](const QImage& image) {
        int n = 0;
        // Starts four pixels right of the last bar, so no bar or frame pixel is counted.
        for (int x = l.Segments.back().Front.right() + 4; x < l.Plot.right(); ++x)
            n += image.pixelColor(x, y) != Qt::white;
        return n;
    };
    EXPECT_GT(greyDots(withGrid), 10);
    chart.LeftAxis.GridVisible = false;
    EXPECT_EQ(greyDots(RenderChart(chart, size)), 0);
    // Without the value axis the numbers' column stays white.
    chart.LeftAxis.Visible = false;
    // The grid is turned back on, so white columns come only from hiding the axis.
    chart.LeftAxis.GridVisible = true;
    const QImage noAxis = RenderChart(chart, size);
    const TChartLayout hidden = LayoutChart(chart, QRect(QPoint(0, 0), size), &noAxis);
    for (int x = 0; x < hidden.Plot.left() - 1; ++x)
        for (int yy = hidden.Plot.top(); yy < hidden.Plot.bottom(); ++yy)
            ASSERT_EQ(noAxis.pixelColor(x, yy), Qt::white) << x << "," << yy;
}

TEST(ChartPixels, PrinterResolutionScalesTheDrawing) {
    const TChart chart = TwoBars(true);
    QImage screen(400, 300, QImage::Format_ARGB32_Premultiplied);
    QImage printer(1600, 1200, QImage::Format_ARGB32_Premultiplied);
    // Four times the pixels and four times the resolution: the same physical size at a printer's
    // density.
    printer.setDotsPerMeterX(screen.dotsPerMeterX() * 4);
    printer.setDotsPerMeterY(screen.dotsPerMeterY() * 4);
    const TChartLayout a = LayoutChart(chart, screen.rect(), &screen);
    const TChartLayout b = LayoutChart(chart, printer.rect(), &printer);
    // The drawing unit follows the resolution exactly; Depth and plot height are rounded to
    // pixels, hence their tolerances.
    EXPECT_DOUBLE_EQ(b.Unit, 4 * a.Unit);
    EXPECT_NEAR(b.Depth, 4 * a.Depth, 4);
    EXPECT_NEAR(b.Plot.height(), 4 * a.Plot.height(), 16);
}
