// What a screen reader says for a data cell of the results table: the
// column's title, then the value and the share as the cell shows them,
// e.g. "PAN: 1,234 votos, 38.30%" (numbers in the table's locale).
//
// ColumnTitle is the title a column goes by in words: its caption, or the
// definition's acronym when the caption is empty or the bare "Suma" (whose
// header shows an emblem beside it).  CellReading moves the server's cursor
// to the row's first record, as painting the cell does; a cell whose value
// cannot be read says "sin dato".  Nothing is kept; nothing throws.
#pragma once

#include <QLocale>
#include <QString>

namespace vm {

class TResultsTreeModel;
struct TResultsNode;

QString ColumnTitle(const TResultsTreeModel& model, int column);
QString CellReading(const TResultsTreeModel& model, const TResultsNode& node, int column,
                    const QLocale& locale = QLocale());

} // namespace vm
