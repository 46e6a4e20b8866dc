/*
 * Builds the spoken text of a results-table cell. ColumnTitle picks the words a column goes by.
 * CellReading appends the absolute value, a unit word chosen by the column's kind and, for
 * graphable columns, the relative share. The numbers use the same ValueText and PercentText
 * formatting the painted cell uses, so what is read matches what is drawn. Because CellReading
 * positions the server's cursor on the row before reading, it changes the same shared cursor state
 * that painting changes.
 */
#include "cellreading.h"

#include "celldrawing.h"
#include "results/resultsserver.h"
#include "resultsmodel.h"

#include <cmath>

namespace vm {

namespace {

// The word after a count: what the column counts.
QString unitOf(TTipoCampo kind) {
    // Only the vote-counting kinds and the voter-list kind get a unit word; every other kind reads
    // as a bare number.
    switch (kind) {
    case tcPartido:
    case tcNumerico:
    case tcSumatoria:
    case tcCandidaturaComun:
    case tcSumatoriaMiembros:
        return QStringLiteral(" votos");
    case tcPadron:
        return QStringLiteral(" electores");
    default:
        return {};
    }
}

} // namespace

QString ColumnTitle(const TResultsTreeModel& model, int column) {
    const TResultsColumn& c = model.Column(column);
    // A column captioned "Suma" whose definition's acronym is "PAN" reads "Suma PAN"; an empty
    // caption gives " PAN", which the trim turns into "PAN".
    if (c.tag && (c.caption.isEmpty() || c.caption == QLatin1String("Suma")))
        return (c.caption + u' ' + c.tag->Acronimo()).trimmed();
    return c.caption;
}

QString CellReading(const TResultsTreeModel& model, const TResultsNode& node, int column,
                    const QLocale& locale) {
    if (column < 0 || column >= model.ColumnCount()) return {};
    const QString title = ColumnTitle(model, column);
    TRSLVColumnasItem* col = model.Column(column).tag;
    TRSLVResultadosServer* server = model.ResultadosDataSource();
    const QString unknown = title + QStringLiteral(": sin dato");
    // A column without a definition, a missing server or an inactive server all give the "sin
    // dato" reading, never a guessed number.
    if (!col || !server || !server->Active()) return unknown;
    try {
        // This must come before any read, because the server answers for whatever record its
        // cursor stands on.
        model.JumpToSourceRecord(node);
        const double value = server->GetColumnAbsoluteValue(*col, node.depth);
        if (std::isnan(value)) return unknown;
        QString text =
            title + QStringLiteral(": ") + ValueText(value, locale).trimmed() + unitOf(col->Tipo());
        if (col->CanGraph()) {
            const double share = server->GetColumnRelativeValue(*col, node.depth);
            // A share that is NaN or infinite is left out, and the count is read alone.
            if (std::isfinite(share)) text += QStringLiteral(", ") + PercentText(share, locale);
        }
        return text;
    } catch (const std::exception&) {
        return unknown;
    }
}

} // namespace vm
