// TChartView: a widget that shows a chart (chart/chartmodel.h), drawn by the
// chart engine over the whole widget whenever it paints.
//
// It owns its chart; whoever changes the chart calls update().  A screen
// reader reads the chart's title as the widget's name, its bars as the
// widget's description (BarsText), and each bar as an accessible child of
// its own (chartaccessible.h), named by BarReadings.  From the keyboard the
// chart takes the focus: the arrow keys, Home and End go from bar to bar,
// the bar stood on is outlined and announced.  Painting cannot fail.
#pragma once

#include "chart/chartmodel.h"

#include <QWidget>

#include <vector>

namespace vm {

// One bar as a screen reader reads it: its series and point in the chart,
// and "PAN: 41,234" (the category, then the value as the bar's mark shows
// it, or the grouped number when it shows none).
struct TBarReading {
    int Series = 0;
    int Point = 0;
    QString Name;
};

class TChartView : public QWidget {
public:
    explicit TChartView(QWidget* parent = nullptr);

    TChart& Chart() { return chart_; }
    const TChart& Chart() const { return chart_; }
    // The chart as the widget shows it now, at the widget's size.
    QImage Picture() const;
    // The chart drawn onto a painter whose surface is the widget's size.
    void Draw(QPainter& painter) const;
    // The bars drawn, series by series, point by point.
    static std::vector<TBarReading> BarReadings(const TChart& chart);
    // The bars' readings joined: "PAN: 41,234; PRI: 30,120".
    static QString BarsText(const TChart& chart);

    // The bar the keyboard stands on (an index of BarReadings), -1 for none.
    int CurrentBar() const;
    // Stands on a bar and announces it while the chart has the focus.
    void SetCurrentBar(int index);
    // The bar's front faces in widget pixels; empty when it is not drawn.
    QRect BarRect(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void Announce();

    TChart chart_;
    int current_ = -1;
};

} // namespace vm
