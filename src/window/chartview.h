// TChartView: a widget that shows a chart (chart/chartmodel.h), drawn by the
// chart engine over the whole widget whenever it paints.
//
// It owns its chart; whoever changes the chart calls update().  Painting
// cannot fail.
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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TChart chart_;
};

} // namespace vm
