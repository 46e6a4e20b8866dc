// The chart of one place of an election: one bar per competing party or
// coalition, a common candidacy's bar stacked from its member columns, each
// piece marked with its acronym and votes.
//
// These functions fill a TChart from a results server standing on the
// place's record; the results window's chart tab and the command line both
// build their charts through them, so both draw the same chart.  Each piece's
// mark text is written to the debugger output channel as it is made.
//
// The chart owns the series made here; the columns are only read.  Nothing
// here throws beyond what the results server throws while it reads values.
#pragma once

#include "chart/chartmodel.h"
#include "results/sourcelevel.h"

#include <QString>

namespace vm {

class TRSLVColumnasItem;
class TRSLVResultadosServer;

struct THistoryChartTexts {
    QString Title;    // the election's header
    QString SubTitle; // the place
    QString Foot;     // the election's comments
};

// The texts of the place chart, and the colour of its subtitle.
inline constexpr const char* kHistoryHeaderMask =
    "&entidad;, resultados de &elecc; de &tipo;, &anio;";
inline const QColor kHistorySubTitleColor{0x40, 0x40, 0x40};

// Empties the chart (back to its defaults) and fills it with the place on
// which `server` stands at `level`: one series per competing column, in the
// server's order.
void FillHistoryChart(TChart& chart, TRSLVResultadosServer& server, TSourceLevel level,
                      const THistoryChartTexts& texts);
// A new series of the chart for one party or coalition: self-stacked, its
// marks styled by StyleSeriesMarks, their texts made by PartyMarkText.
TBarSeries& NewPartySeries(TChart& chart);
void StyleSeriesMarks(TSeriesMarks& marks);
// One point per simple column reached from `column` (the column itself, or
// each member in turn, recursively): its votes at the level, its acronym and
// colour; the acronym, followed by "|", is appended to the series' text.
void AddColumnPoints(TBarSeries& series, TRSLVResultadosServer& server,
                     const TRSLVColumnasItem& column, TSourceLevel level);
// "PRI (711,805 votos)  " for a piece with votes; no mark at 0.5 or less.
void PartyMarkText(const TBarSeries& series, int valueIndex, QString& markText);

// Moves the server to the place: its first record whose key field of the
// level equals `key` (any record for the state).  False, with the server
// where it was, when there is no such record.
bool LocatePlace(TRSLVResultadosServer& server, int key, TSourceLevel level);
// The display text of the level's key field on the current record, or
// `stateLabel` for the state.
QString PlaceLabel(const TRSLVResultadosServer& server, TSourceLevel level,
                   const QString& stateLabel);

} // namespace vm
