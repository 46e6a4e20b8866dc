/*
 * Appends points to a bar series, picks each point's drawing colour and mark text, constructs and
 * resets the chart, and formats numbers with forced group separators; MarkText uses GroupedNumber
 * for value-style marks.
 */
#include "chartmodel.h"

#include <cmath>

namespace vm {

// The label fills both the mark text and the bottom-axis text; X is the index the point takes, so
// the first point gets 0.
TChartPoint& TBarSeries::Add(double value, const QString& label, const QColor& color) {
    TChartPoint point;
    point.X = double(Points.size());
    point.Value = value;
    point.Label = label;
    point.XLabel = label;
    point.Color = color;
    Points.push_back(point);
    return Points.back();
}

QColor TBarSeries::PointColor(int index) const {
    const QColor& colour = Points.at(size_t(index)).Color;
    // A point added without a colour holds an invalid QColor and falls back to the series colour.
    return colour.isValid() ? colour : SeriesColor;
}

QString TBarSeries::MarkText(int index, const QLocale& locale) const {
    const TChartPoint& point = Points.at(size_t(index));
    QString text =
        Marks.Style == TMarksStyle::smsValue ? GroupedNumber(point.Value, locale) : point.Label;
    // The callback sees the text already chosen by the style and may replace it or clear it.
    if (OnGetMarkText) OnGetMarkText(*this, index, text);
    return text;
}

// The foot, a source line, in dark red italics.
TChart::TChart() {
    Foot.Font.Italic = true;
    Foot.Font.Color = QColor(128, 0, 0);
}

TChart::TChart(TChart&&) noexcept = default;
TChart& TChart::operator=(TChart&&) noexcept = default;
TChart::~TChart() = default;

TBarSeries& TChart::AddSeries() {
    series_.push_back(std::make_unique<TBarSeries>());
    return *series_.back();
}

void TChart::Reset() {
    // Kept aside because the move-assignment from a fresh chart below resets every member, the
    // locale included.
    const QLocale locale = Locale;
    *this = TChart();
    Locale = locale;
}

QString GroupedNumber(double value, const QLocale& locale, int decimals) {
    if (std::isnan(value)) return {};
    QLocale grouped = locale;
    // Clearing OmitGroupSeparator turns separators on even when the given locale had them off.
    grouped.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(value * scale) / scale;
    // A result that rounds to zero, such as -0.4 with no decimals giving -0.0, is written as 0.0
    // so the text never shows a minus sign; halves go away from zero, so 2.5 gives 3.
    return grouped.toString(rounded == 0 ? 0.0 : rounded, 'f', decimals);
}

} // namespace vm
