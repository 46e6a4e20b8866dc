/*
 * Paints, measures and explains one results-table cell. Each public entry checks the server, moves
 * the server's cursor to the row's first record, then branches on whether the column has a
 * definition. A column with none is the level column, drawn as the row's label; any other is a
 * data column, drawn as a number or, in graphic mode, as a share bar. TextExtent repeats
 * PaintCell's font choices so measured widths match the drawn text, and CellHint relies on
 * TextExtent to tell whether a label was cut. Each entry catches server exceptions.
 */
#include "resultscellpainter.h"

#include "celldrawing.h"
#include "results/resultsserver.h"
#include "resultsmodel.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vm {

TRSLVColumnasItem* TResultsCellPainter::PaintCell(QPainter& painter, const TResultsNode& node,
                                                  int column, const QRect& content, bool expanded,
                                                  const QFont& font,
                                                  const QColor& fontColor) const {
    TRSLVResultadosServer* server = model_.ResultadosDataSource();
    if (!server || !server->Active() || column < 0 || column >= model_.ColumnCount())
        return nullptr;
    // save and restore bracket everything, including the exception path, so font and pen changes
    // never carry over to the next cell.
    painter.save();
    // The font is sized to the content height minus the row's depth minus 2, so deeper rows draw
    // smaller: content 18 pixels high at depth 2 sizes to 14. TextExtent uses the same arithmetic.
    QFont cellFont = CellHeightFont(font, content.height() - node.depth - 2);
    cellFont.setBold(expanded);
    painter.setFont(cellFont);
    painter.setPen(fontColor);
    painter.setBackgroundMode(Qt::TransparentMode);
    TRSLVColumnasItem* shown = nullptr;
    try {
        model_.JumpToSourceRecord(node);
        const TResultsColumn& settings = model_.Column(column);
        // A column without a definition is the level column.
        if (!settings.tag)
            shown = PaintLevelCell(painter, node, content);
        else {
            shown = settings.tag;
            PaintDataCell(painter, node, *settings.tag, content);
        }
    } catch (const std::exception&) {
        // A row whose values cannot be read shows what was drawn.
    }
    painter.restore();
    return shown;
}

QString TResultsCellPainter::FitLine(const QFontMetrics& metrics, const QString& line, int width) {
    // A negative width is clamped to 0 before eliding.
    return metrics.elidedText(line, Qt::ElideRight, std::max(0, width));
}

// A name wider than its column is cut with "…" (its whole text is the
// cell's hint), never cut off mid-letter by the cell's edge.
TRSLVColumnasItem* TResultsCellPainter::PaintLevelCell(QPainter& painter, const TResultsNode& node,
                                                       const QRect& content) const {
    const QFontMetrics metrics = painter.fontMetrics();
    const int width = content.width();
    // Depth 0 is the state root: it shows the model's own label and has no grouping definition to
    // return.
    if (node.depth == 0) {
        DrawTextAt(painter, content.left(), content.top() + 1,
                   FitLine(metrics, model_.RootDisplayLabel(), width));
        return nullptr;
    }
    TRSLVResultadosServer& server = *model_.ResultadosDataSource();
    // Grouping levels are counted from the first level below the root, hence depth - 1. A key's
    // text may hold several lines separated by '\r', and each line is cut on its own.
    QStringList lines = server.GetGroupingField(node.depth - 1).DisplayText().split(u'\r');
    for (QString& line : lines)
        line = FitLine(metrics, line, width);
    DrawLines(painter, content.left(), content.top() + 1, lines.join(u'\r'));
    return &server.GetGroupingColumns(node.depth - 1);
}

QString TResultsCellPainter::CellHint(const TResultsNode& node, int column, const QRect& content,
                                      bool expanded, const QFont& font) const {
    TRSLVResultadosServer* server = model_.ResultadosDataSource();
    if (!server || !server->Active() || column < 0 || column >= model_.ColumnCount()) return {};
    try {
        model_.JumpToSourceRecord(node);
        TRSLVColumnasItem* col = model_.Column(column).tag;
        if (!col) {
            // The hint appears only when the label's measured width exceeds the content width,
            // which is exactly when PaintLevelCell cut it.
            const int extent =
                TextExtent(node, column, content.height(), expanded, font, model_.DisplayKind());
            if (extent <= content.width()) return {};
            // Line breaks become spaces, so a multi-line name reads as one line.
            return model_.NodeText(node).replace(u'\r', u' ').simplified();
        }
        // Special booths take voters from outside the place's list: their
        // votes count, their voters do not, and participation passes 100 %.
        if (col->FieldName() == QLatin1String("VotTot") &&
            server->GetColumnRelativeValue(*col, node.depth) > 1.0)
            return QStringLiteral("Participación mayor que 100 %: este lugar tiene casillas "
                                  "especiales, donde votan electores de otras secciones que no "
                                  "están en su lista nominal.");
    } catch (const std::exception&) {
        // A row that cannot be read has no hint.
    }
    return {};
}

void TResultsCellPainter::PaintDataCell(QPainter& painter, const TResultsNode& node,
                                        TRSLVColumnasItem& col, const QRect& content) const {
    TRSLVResultadosServer& server = *model_.ResultadosDataSource();
    // The total column's grey cell is drawn first, under its number.
    if (col.Tipo() == tcSumatoria) DrawTotalCell(painter, content);
    // The winner's pen and bold font are set before the value is drawn, so the number or bar takes
    // them.
    if (IsWinner(node, col)) {
        painter.setPen(WinnerColor());
        QFont bold = painter.font();
        bold.setBold(true);
        painter.setFont(bold);
    }
    // Bars appear only in graphic display and only for columns that can graph; every other case
    // draws the absolute value.
    if (model_.DisplayKind() == dkGraphic && col.CanGraph())
        DrawBar(painter, content, col.Color(), server.GetColumnRelativeValue(col, node.depth),
                locale_);
    else
        DrawNumber(painter, content, server.GetColumnAbsoluteValue(col, node.depth), locale_);
}

bool TResultsCellPainter::IsWinner(const TResultsNode& node, TRSLVColumnasItem& col) const {
    TRSLVResultadosServer& server = *model_.ResultadosDataSource();
    // Definitions are compared by pointer: the cell is the winner only when it is the very
    // definition the server names as winner for this level.
    return server.GetColumnaGanadora(server.IntegerToSourceLevel(node.depth)) == &col;
}

int TResultsCellPainter::TextExtent(const TResultsNode& node, int column, int contentHeight,
                                    bool expanded, const QFont& font, int kind) const {
    TRSLVResultadosServer* server = model_.ResultadosDataSource();
    if (!server || !server->Active() || column < 0 || column >= model_.ColumnCount()) return 0;
    // Same font arithmetic as PaintCell, so the measured widths match the painted text.
    QFont cellFont = CellHeightFont(font, contentHeight - node.depth - 2);
    cellFont.setBold(expanded);
    try {
        model_.JumpToSourceRecord(node);
        TRSLVColumnasItem* col = model_.Column(column).tag;
        if (col) return DataTextExtent(node, *col, contentHeight, cellFont, kind);
        int widest = 0;
        const QFontMetrics metrics(cellFont);
        // A multi-line label measures as its widest line.
        for (const QString& line : model_.NodeText(node).split(QLatin1Char('\r')))
            widest = std::max(widest, metrics.horizontalAdvance(line));
        return widest;
    } catch (const std::exception&) {
        return 0; // a row that cannot be read shows nothing to fit
    }
}

int TResultsCellPainter::DataTextExtent(const TResultsNode& node, TRSLVColumnasItem& col,
                                        int contentHeight, QFont font, int kind) const {
    TRSLVResultadosServer& server = *model_.ResultadosDataSource();
    // Winners are measured in bold, as PaintDataCell draws them, because bold text is wider.
    if (IsWinner(node, col)) font.setBold(true);
    if (kind == dkGraphic && col.CanGraph()) {
        const double value = server.GetColumnRelativeValue(col, node.depth);
        const QString text =
            std::isfinite(value) ? PercentText(value, locale_) : QStringLiteral("n/d");
        // Percent text is measured at a font sized to the content height minus 6, plus 8 pixels; a
        // share that is not finite measures as "n/d".
        return 8 + QFontMetrics(CellHeightFont(font, contentHeight - 6)).horizontalAdvance(text);
    }
    const QString text = ValueText(server.GetColumnAbsoluteValue(col, node.depth), locale_);
    // A number's width includes the 8-pixel gap it keeps on its right.
    return QFontMetrics(font).horizontalAdvance(text) + 8;
}

} // namespace vm
