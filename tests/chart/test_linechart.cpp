// Line series of the chart engine: points over categories, breaks where a
// value is missing, markers, the category rule, the legend and hit tests.

#include "chart/chartrender.h"
#include "charttestutil.h"

#include <QPainter>

#include <cmath>

namespace vm::test {
namespace {

TChart lineChart() {
    TChart chart;
    chart.View3D = false;
    chart.Legend.Alignment = TLegendAlignment::laBottom;
    chart.LeftAxis.Suffix = QStringLiteral(" %");
    chart.Categories = {"1989", "1992", "1995", "1998"};
    const double nan = std::nan("");
    chart.Lines.push_back({"PAN",
                           QColor(0, 128, 255),
                           Qt::SolidLine,
                           TLineMarker::lmCircle,
                           2,
                           {20, 30, nan, 40},
                           {"a", "b", "", "d"}});
    chart.Lines.push_back(
        {"PRD", QColor(248, 205, 7), Qt::DashLine, TLineMarker::lmSquare, 2, {10, 10, 10, 10}, {}});
    chart.Breaks.push_back({1, QStringLiteral("Lista nominal")});
    UseTestFont(chart);
    return chart;
}

int countColour(const QImage& image, const QRect& area, QColor colour) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.rect().contains(x, y) && image.pixelColor(x, y) == colour) ++n;
    return n;
}

TEST(LineChart, PointsStandOverTheirCategoriesAndMissingValuesBreakTheLine) {
    const TChart chart = lineChart();
    const QSize size(480, 320);
    const TChartLayout layout = LayoutChart(chart, QRect(QPoint(0, 0), size), &TestDevice());
    ASSERT_EQ(layout.Lines.size(), 2u);
    const TLinePath& pan = layout.Lines[0];
    ASSERT_EQ(pan.Points.size(), 4u);
    EXPECT_FALSE(pan.Points[2].has_value());
    EXPECT_LT(pan.Points[0]->x(), pan.Points[1]->x());
    EXPECT_LT(pan.Points[1]->y(), pan.Points[0]->y()); // 30 above 20
    EXPECT_EQ(pan.Points[3]->y(), layout.ValueToY(40));
    // The categories label the bottom axis; the axis numbers carry " %".
    ASSERT_EQ(layout.BarLabels.size(), 4u);
    EXPECT_EQ(layout.BarLabels[1].Text, QStringLiteral("1992"));
    EXPECT_TRUE(layout.Ticks.back().Text.endsWith(QStringLiteral(" %")));
    // One rule between the first two categories.
    ASSERT_EQ(layout.Breaks.size(), 1u);
    EXPECT_GT(layout.Breaks[0].X, pan.Points[0]->x());
    EXPECT_LT(layout.Breaks[0].X, pan.Points[1]->x());
    // Legend items for the lines.
    ASSERT_EQ(layout.LegendItems.size(), 2u);
    EXPECT_EQ(layout.LegendItems[1].Line, 1);

    const QImage image = RenderChart(chart, size);
    const QColor blue(0, 128, 255);
    // The marker of a point is drawn in its line's colour.
    EXPECT_GT(countColour(image, QRect(*pan.Points[0] - QPoint(2, 2), QSize(5, 5)), blue), 4);
    // The line is drawn from 1989 to 1992 but not on to 1998.
    const QPoint joined = (*pan.Points[0] + *pan.Points[1]) / 2;
    EXPECT_GT(countColour(image, QRect(joined - QPoint(2, 2), QSize(5, 5)), blue), 0);
    const QPoint gap = (*pan.Points[1] + *pan.Points[3]) / 2;
    EXPECT_EQ(countColour(image, QRect(gap - QPoint(3, 3), QSize(7, 7)), blue), 0);
}

TEST(LineChart, HitTestsFindTheNearestPoint) {
    const TChart chart = lineChart();
    const TChartLayout layout = LayoutChart(chart, QRect(0, 0, 480, 320), &TestDevice());
    const QPoint p = *layout.Lines[1].Points[2];
    const auto hit = LinePointAt(layout, p + QPoint(2, 1), 6);
    ASSERT_TRUE(hit);
    EXPECT_EQ(*hit, std::make_pair(1, 2));
    EXPECT_FALSE(LinePointAt(layout, p + QPoint(0, -40), 6));
}

} // namespace
} // namespace vm::test
