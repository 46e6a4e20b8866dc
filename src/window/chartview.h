// TChartView: a widget that shows a chart (chart/chartmodel.h), drawn by the
// chart engine over the whole widget whenever it paints.
//
// It owns its chart; whoever changes the chart calls update().  A screen
// reader reads the chart's title as the widget's name and its bars, one by
// one with their values, as its description (BarsText), brought up to date
// whenever the chart paints.  Painting cannot fail.
#pragma once

#include "chart/chartmodel.h"

#include <QWidget>

namespace vm {

class TChartView : public QWidget {
public:
    explicit TChartView(QWidget* parent = nullptr);

    TChart& Chart() { return chart_; }
    const TChart& Chart() const { return chart_; }
    // The chart as the widget shows it now, at the widget's size.
    QImage Picture() const;
    // The chart drawn onto a painter whose surface is the widget's size.
    void Draw(QPainter& painter) const;
    // "PAN: 41 234; PRI: 30 120" (a bar's axis text goes before its label
    // when it has one).
    static QString BarsText(const TChart& chart);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TChart chart_;
};

} // namespace vm
