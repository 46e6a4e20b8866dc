#include "chartview.h"

#include "chart/chartrender.h"

#include <QPainter>

namespace vm {

TChartView::TChartView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QImage TChartView::Picture() const {
    return RenderChart(chart_, size());
}

void TChartView::Draw(QPainter& painter) const {
    painter.fillRect(rect(), chart_.BackColor);
    DrawChart(painter, rect(), chart_);
}

void TChartView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Draw(painter);
}

} // namespace vm
