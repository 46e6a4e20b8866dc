/*
 * Fills a chart with one place's results from a results server. Each column the server returns
 * becomes one self-stacked bar series, whose points are the simple columns reached through nested
 * member lists, each coloured and labelled with its acronym. The acronyms are also kept in the
 * series' user text, joined by "|", so the mark callback can find a point's acronym by its index
 * and write it with the votes. Two helpers move the server to a place and read the place's label.
 */
#include "placechart.h"

#include "core/debugoutput.h"
#include "results/resultsserver.h"

namespace vm {

namespace {

QColor columnColour(const TRSLVColumnasItem& column) {
    const TColorRef c = column.Color();
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

} // namespace

void FillHistoryChart(TChart& chart, TRSLVResultadosServer& server, TSourceLevel level,
                      const THistoryChartTexts& texts) {
    chart.Reset();
    chart.Legend.Visible = false;
    chart.Legend.Alignment = TLegendAlignment::laBottom;
    chart.Title.Text = texts.Title;
    chart.Title.Font.Size = 14;
    chart.Title.Font.Color = Qt::black;
    chart.SubTitle.Text = texts.SubTitle;
    chart.SubTitle.Font.Size = 10;
    chart.SubTitle.Font.Color = kHistorySubTitleColor;
    chart.Foot.Text = texts.Foot;
    // Each bar names its party under the axis: the colours alone do not
    // tell PRD from CUPQ or PRI from PM.
    chart.BottomAxis.LabelsVisible = true;
    // The list only references the columns; it goes with this scope however
    // the loop ends.
    const TRSLVColumnList columns = server.GetValidCurrentColumns(level);
    // Each column gets its own series, so the members of a coalition stack into a single bar.
    for (const TRSLVColumnasItem* column : columns) {
        TBarSeries& series = NewPartySeries(chart);
        AddColumnPoints(series, server, *column, level);
        series.Title = column->Acronimo();
    }
}

TBarSeries& NewPartySeries(TChart& chart) {
    TBarSeries& series = chart.AddSeries();
    series.SelfStacked = true;
    StyleSeriesMarks(series.Marks);
    series.OnGetMarkText = PartyMarkText;
    return series;
}

void StyleSeriesMarks(TSeriesMarks& marks) {
    marks.Style = TMarksStyle::smsLabel;
    marks.Font.Face = QStringLiteral("Small Fonts");
    marks.Font.Size = 7;
    marks.CalloutLength = 0;
    marks.CalloutDistance = -6;
    marks.Visible = true;
    marks.ColorSymbol = true;
    marks.ShadowColor = Qt::black;
    marks.ShadowSize = 1;
    marks.Arrow = false;
}

void AddColumnPoints(TBarSeries& series, TRSLVResultadosServer& server,
                     const TRSLVColumnasItem& column, TSourceLevel level) {
    // A column with members adds no point of its own, only those of its members, to any depth.
    if (const TRSLVColumnList* members = column.MemberItems(); members && !members->empty()) {
        for (const TRSLVColumnasItem* member : *members)
            AddColumnPoints(series, server, *member, level);
        return;
    }
    TChartPoint& point = series.Add(server.GetColumnAbsoluteValue(column, level), column.Acronimo(),
                                    columnColour(column));
    point.XLabel = column.Acronimo();
    // Entry i of the text split at "|" matches point i, as long as every point of the series was
    // added here.
    series.UserText += column.Acronimo() + QLatin1Char('|');
}

void PartyMarkText(const TBarSeries& series, int valueIndex, QString& markText) {
    const TChartPoint& point = series.Points.at(size_t(valueIndex));
    // The comparison is negated so that a NaN value also gets no mark.
    if (!(point.Value > 0.5)) {
        markText.clear();
        return;
    }
    // An index past the end of the split list gives an empty acronym.
    const QString acronym = series.UserText.split(QLatin1Char('|')).value(valueIndex);
    // This logs the mark text it received, before replacing it.
    OutputDebugLine(QString::asprintf("%d:(%.2f,%.2f) => \"%s\",\"%s\"", valueIndex, point.X,
                                      point.Value, qUtf8Printable(acronym),
                                      qUtf8Printable(markText)));
    markText = QStringLiteral("%1 (%2 %3)  ")
                   .arg(acronym, GroupedNumber(point.Value, QLocale()),
                        point.Value == 1 ? QStringLiteral("voto") : QStringLiteral("votos"));
}

bool LocatePlace(TRSLVResultadosServer& server, int key, TSourceLevel level) {
    // For the state any record will do, so this is true whenever the server holds at least one.
    if (level == slEstatal) {
        server.First();
        return !server.Eof();
    }
    const QString field = TRSLVResultadosServer::GetFieldNameBySourceLevel(level);
    // A level without a key field name returns false without calling Locate.
    return !field.isEmpty() && server.Locate(field, key);
}

QString PlaceLabel(const TRSLVResultadosServer& server, TSourceLevel level,
                   const QString& stateLabel) {
    if (level == slEstatal) return stateLabel;
    const TField* field = server.FieldBySourceLevel(level);
    // When the level has no field, the label is empty.
    return field ? field->DisplayText() : QString();
}

} // namespace vm
