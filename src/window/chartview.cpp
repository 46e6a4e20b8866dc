#include "chartview.h"

#include "accessiblerole.h"
#include "chart/chartrender.h"

#include <QPainter>

namespace vm {

TChartView::TChartView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    SetAccessibleRole(*this, QAccessible::Chart); // before anything asks for its interface
    setAccessibleName(QStringLiteral("Gráfica"));
}

QString TChartView::BarsText(const TChart& chart) {
    QStringList bars;
    for (int s = 0; s < chart.SeriesCount(); ++s) {
        const TBarSeries& series = chart.Series(s);
        for (int i = 0; i < series.Count(); ++i) {
            const TChartPoint& point = series.Points[size_t(i)];
            if (!(point.Value >= 0)) continue; // not drawn
            QStringList name;
            for (const QString& part : {series.Title, point.XLabel, point.Label})
                if (!part.isEmpty() && !name.contains(part)) name << part;
            bars << QStringLiteral("%1: %2").arg(name.join(u' '),
                                                 chart.Locale.toString(point.Value, 'g', 10));
        }
    }
    return bars.join(QStringLiteral("; "));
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
    const QString name =
        chart_.Title.Text.isEmpty() ? QStringLiteral("Gráfica") : chart_.Title.Text.simplified();
    if (accessibleName() != name) setAccessibleName(name);
    const QString bars = BarsText(chart_);
    if (accessibleDescription() != bars) setAccessibleDescription(bars);
}

} // namespace vm
