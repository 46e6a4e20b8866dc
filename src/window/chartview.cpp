/*
 * Draws a TChart into an opaque widget and lets both the keyboard and screen readers walk its
 * bars. BarReadings is the single list of drawn bars that key moves, the focus outline, bar
 * rectangles and the accessible children all index, so one index names one bar everywhere. The
 * current bar is an index checked against that list whenever it is read, and each change sends a
 * focus event that names it as a child. Painting also refreshes the accessible name and
 * description from the chart.
 */
#include "chartview.h"

#include "accessiblerole.h"
#include "chartaccessible.h"

#include "carto/render/focusring.h"
#include "chart/chartlayout.h"
#include "chart/chartrender.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace vm {

TChartView::TChartView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Reached by Tab only: a click on a chart shows no focus.
    setFocusPolicy(Qt::TabFocus);
    InstallChartAccessible(); // before anything asks for its interface
    setAccessibleName(QStringLiteral("Gráfica"));
}

// A mark that already names its bar ("PAN (41,234 votos)") is read as it
// is, after the parts of the name it leaves out.
std::vector<TBarReading> TChartView::BarReadings(const TChart& chart) {
    std::vector<TBarReading> bars;
    for (int s = 0; s < chart.SeriesCount(); ++s) {
        const TBarSeries& series = chart.Series(s);
        for (int i = 0; i < series.Count(); ++i) {
            const TChartPoint& point = series.Points[size_t(i)];
            // The negated test also skips NaN, which fails every comparison.
            if (!(point.Value >= 0)) continue; // not drawn
            const QString mark =
                series.Marks.Visible ? series.MarkText(i, chart.Locale).trimmed() : QString();
            QStringList name;
            for (const QString& part : {series.Title, point.XLabel, point.Label})
                if (!part.isEmpty() && !name.contains(part) && !mark.contains(part)) name << part;
            QString value = mark;
            // Without a visible mark, the value is the point's number grouped in the chart's
            // locale.
            if (value.isEmpty()) value = GroupedNumber(point.Value, chart.Locale);
            bars.push_back(
                {s, i,
                 name.isEmpty() ? value : QStringLiteral("%1: %2").arg(name.join(u' '), value)});
        }
    }
    return bars;
}

QString TChartView::BarsText(const TChart& chart) {
    QStringList names;
    for (const TBarReading& bar : BarReadings(chart))
        names << bar.Name;
    return names.join(QStringLiteral("; "));
}

QImage TChartView::Picture() const {
    return RenderChart(chart_, size());
}

void TChartView::Draw(QPainter& painter) const {
    painter.fillRect(rect(), chart_.BackColor);
    DrawChart(painter, rect(), chart_);
}

// The chart may have lost bars since the keyboard stood on one.
int TChartView::CurrentBar() const {
    return current_ < int(BarReadings(chart_).size()) ? current_ : -1;
}

void TChartView::SetCurrentBar(int index) {
    const int count = int(BarReadings(chart_).size());
    // An index out of range clears the selection rather than clamping it.
    current_ = index >= 0 && index < count ? index : -1;
    Announce();
    update();
}

QRect TChartView::BarRect(int index) const {
    const std::vector<TBarReading> bars = BarReadings(chart_);
    if (index < 0 || index >= int(bars.size())) return {};
    QRect faces;
    // A bar may be laid out as several segments; their front faces are united into one rectangle,
    // which is empty when the layout has none for that bar.
    for (const TBarSegment& segment : LayoutChart(chart_, rect(), this).Segments)
        if (segment.Series == bars[size_t(index)].Series &&
            segment.Point == bars[size_t(index)].Point)
            faces |= segment.Front;
    return faces;
}

void TChartView::Announce() {
    if (!hasFocus()) return;
    QAccessibleEvent focus(this, QAccessible::Focus);
    if (CurrentBar() >= 0) focus.setChild(CurrentBar());
    SendAccessibleEvent(focus);
}

void TChartView::keyPressEvent(QKeyEvent* event) {
    const int count = int(BarReadings(chart_).size());
    const int at = CurrentBar();
    int to = at;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        // From no current bar (-1), both directions land on 0: max(0, -2) gives 0 and min(count -
        // 1, 0) gives 0.
        to = std::max(0, at - 1);
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        to = std::min(count - 1, at + 1);
        break;
    case Qt::Key_Home:
        to = 0;
        break;
    case Qt::Key_End:
        to = count - 1;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // With no bars, Home would ask for bar 0 while the current one is -1; the count check stops
    // it.
    if (count > 0 && to != at) SetCurrentBar(to);
}

// Entering the chart stands on its first bar, or the one left.
void TChartView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (CurrentBar() < 0 && !BarReadings(chart_).empty())
        SetCurrentBar(0);
    else
        Announce();
    update();
}

void TChartView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void TChartView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Draw(painter);
    if (hasFocus()) {
        DrawFocusRing(painter, rect());
        // BarRect(-1) is empty, so without a current bar only the ring is drawn.
        if (const QRect bar = BarRect(CurrentBar()); !bar.isEmpty()) {
            QPainterPath outline;
            outline.addRect(QRectF(bar).adjusted(-2, -2, 2, 2));
            DrawFocusOutline(painter, outline);
        }
    }
    const QString name =
        chart_.Title.Text.isEmpty() ? QStringLiteral("Gráfica") : chart_.Title.Text.simplified();
    // Each property is set only when it differs, so repaints with an unchanged title or unchanged
    // bars leave it untouched.
    if (accessibleName() != name) setAccessibleName(name);
    const QString bars = BarsText(chart_);
    if (accessibleDescription() != bars) setAccessibleDescription(bars);
}

} // namespace vm
