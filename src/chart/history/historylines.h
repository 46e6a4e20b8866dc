// The line chart of a place's history: shares of the valid votes through
// the elections, one line per party in its colour, participation dashed (a
// line on the roll before 1991 and one on the nominal list after, unjoined),
// every point marked and described in its hint, the change of what
// participation measures (the roll before 1991, the nominal list after)
// drawn as a rule between the two elections.
//
// Parties whose column colours coincide (PRD and CUPQ, PRI and PM, PMS and
// PRT) get lines that differ in dash and marker; a party that never reaches
// the minimum share draws no line (it stays in the table).  Nothing here
// fails.
#pragma once

#include "chart/chartmodel.h"
#include "history/history.h"

namespace vm {

// Shares below this in every election draw no line.
constexpr double kHistoryLineMinShare = 0.02;

// Fills `chart` (emptied first, its locale kept) with the history.
void FillHistoryChart(TChart& chart, const THistory& history);

// The category text of an election: its year, "2008 ext." for an
// extraordinary one.
QString HistoryCategory(const THistoryRow& row);

} // namespace vm
