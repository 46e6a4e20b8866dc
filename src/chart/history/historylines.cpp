/*
 * Builds a line chart of vote shares across elections from a history, with one point and one hint
 * per row, aligned with the row categories. Each party column whose best share reaches the minimum
 * becomes one line. Columns sharing a colour are told apart by cycling dash-and-marker looks,
 * counted per colour. Participation is split into two grey dashed lines by what it is measured
 * against, so no row has a point on both. A rule marks the row where the measure changes.
 */
#include "historylines.h"

#include "core/colour.h"

#include <QHash>

#include <cmath>
#include <iterator>
#include <limits>

namespace vm {

namespace {

// NaN stands for "no point here" and leaves a gap in the line.
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// The dash and marker of the n-th line of one colour: the first solid with
// circles, the next ones set apart.  Plain dashes are participation's.
struct TLineLook {
    Qt::PenStyle style;
    TLineMarker marker;
};
// The index is how many drawn lines already share the colour, modulo five: the first is solid with
// circles, the second dash-dot with squares, and the sixth wraps back to the first look.
constexpr TLineLook kLooks[] = {
    {Qt::SolidLine, TLineMarker::lmCircle}, {Qt::DashDotLine, TLineMarker::lmSquare},
    {Qt::DotLine, TLineMarker::lmTriangle}, {Qt::DashDotDotLine, TLineMarker::lmDiamond},
    {Qt::SolidLine, TLineMarker::lmCross},
};

QColor columnColour(TColorRef c) {
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

// A share of 0.1234 becomes 12.34, grouped with two decimals, followed by " %".
QString percent(double share, const QLocale& locale) {
    return GroupedNumber(share * 100, locale, 2) + QStringLiteral(" %");
}

} // namespace

QString HistoryCategory(const THistoryRow& row) {
    QString text = QString::number(row.election.year);
    if (row.extraordinary) text += QStringLiteral(" ext.");
    return text;
}

void FillHistoryChart(TChart& chart, const THistory& history) {
    // Reset runs first so nothing from an earlier fill survives; the locale is read from the chart
    // only after it.
    chart.Reset();
    const QLocale& locale = chart.Locale;
    chart.View3D = false;
    chart.Legend.Alignment = TLegendAlignment::laBottom;
    chart.LeftAxis.Suffix = QStringLiteral(" %");
    chart.Title.Text = QStringLiteral("%1: %2").arg(history.placeName, history.officeName);
    chart.Title.Font.Size = 11;
    chart.Title.Font.Bold = true;
    chart.SubTitle.Text = history.request.folded
                              ? QStringLiteral("Porcentaje de la votación válida; coaliciones y "
                                               "candidaturas comunes agrupadas en su partido líder")
                              : QStringLiteral("Porcentaje de la votación válida, votos propios "
                                               "de cada partido");
    chart.Foot.Text = QStringLiteral("Participación: línea discontinua");
    for (const THistoryRow& row : history.rows)
        chart.Categories.push_back(HistoryCategory(row));

    QHash<TColorRef, int> seen; // lines so far of each colour
    for (size_t c = 0; c < history.columns.size(); ++c) {
        const THistoryColumn& column = history.columns[c];
        // Because this starts at 0, a history without rows gives 0 and the column is skipped; a
        // NaN share never wins the comparison.
        double greatest = 0;
        for (const THistoryRow& row : history.rows)
            if (row.Share(c) > greatest) greatest = row.Share(c);
        if (greatest < kHistoryLineMinShare) continue;
        // Only columns that draw a line are counted, so a skipped column uses up no look.
        const int n = seen.value(column.colour, 0);
        seen[column.colour] = n + 1;
        TLineSeries line;
        line.Title = column.acronym;
        line.Color = columnColour(column.colour);
        line.Style = kLooks[n % std::size(kLooks)].style;
        line.Marker = kLooks[n % std::size(kLooks)].marker;
        for (const THistoryRow& row : history.rows) {
            // A year the party's votes went to its coalition's leader breaks
            // the line: a fall to 0 would read as a collapse.
            const double share =
                row.InCoalition(c) ? std::numeric_limits<double>::quiet_NaN() : row.Share(c);
            // NaN times 100 stays NaN, so the gap survives the scaling. One value and one hint go
            // in for every row, keeping both aligned with the categories.
            line.Values.push_back(share * 100);
            line.Hints.push_back(std::isnan(share)
                                     ? QString()
                                     : QStringLiteral("%1, %2: %3 votos, %4 de la votación válida")
                                           .arg(column.acronym, HistoryCategory(row),
                                                GroupedNumber(row.votes[c], locale),
                                                percent(share, locale)));
        }
        chart.Lines.push_back(std::move(line));
    }

    // Participation against the roll and against the nominal list are two
    // measures: two lines that do not join.
    for (const bool roll : {true, false}) {
        TLineSeries participation;
        participation.Title = roll ? QStringLiteral("Participación (padrón)")
                                   : QStringLiteral("Participación (lista nominal)");
        participation.Color = QColor(96, 96, 96);
        participation.Style = Qt::DashLine;
        participation.Marker = roll ? TLineMarker::lmSquare : TLineMarker::lmDiamond;
        bool any = false;
        for (const THistoryRow& row : history.rows) {
            // A row whose participation is NaN gives no point on either line.
            const bool shown = row.rollBased == roll && !std::isnan(row.participation);
            any = any || shown;
            participation.Values.push_back(shown ? row.participation * 100 : kNoValue);
            participation.Hints.push_back(
                !shown ? QString()
                       : QStringLiteral("Participación, %1: %2 %3 (%4 votos)")
                             .arg(HistoryCategory(row), percent(row.participation, locale),
                                  roll ? QStringLiteral("del padrón")
                                       : QStringLiteral("de la lista nominal"),
                                  GroupedNumber(row.total, locale)));
        }
        // A line with no point at all is dropped rather than added empty.
        if (any) chart.Lines.push_back(std::move(participation));
    }

    // Only a positive index adds the rule; 0 or less adds none.
    if (const int at = history.ParticipationBreak(); at > 0)
        chart.Breaks.push_back(
            {at, QStringLiteral("Participación sobre la lista nominal desde 1991")});
}

} // namespace vm
