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
    painter.save();
    QFont cellFont = CellHeightFont(font, content.height() - node.depth - 2);
    cellFont.setBold(expanded);
    painter.setFont(cellFont);
    painter.setPen(fontColor);
    painter.setBackgroundMode(Qt::TransparentMode);
    TRSLVColumnasItem* shown = nullptr;
    try {
        model_.JumpToSourceRecord(node);
        const TResultsColumn& settings = model_.Column(column);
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

TRSLVColumnasItem* TResultsCellPainter::PaintLevelCell(QPainter& painter, const TResultsNode& node,
                                                       const QRect& content) const {
    if (node.depth == 0) {
        DrawTextAt(painter, content.left(), content.top() + 1, model_.RootDisplayLabel());
        return nullptr;
    }
    TRSLVResultadosServer& server = *model_.ResultadosDataSource();
    DrawLines(painter, content.left(), content.top() + 1,
              server.GetGroupingField(node.depth - 1).DisplayText());
    return &server.GetGroupingColumns(node.depth - 1);
}

void TResultsCellPainter::PaintDataCell(QPainter& painter, const TResultsNode& node,
                                        TRSLVColumnasItem& col, const QRect& content) const {
    TRSLVResultadosServer& server = *model_.ResultadosDataSource();
    if (col.Tipo() == tcSumatoria) DrawTotalCell(painter, content);
    if (IsWinner(node, col)) {
        painter.setPen(WinnerColor());
        QFont bold = painter.font();
        bold.setBold(true);
        painter.setFont(bold);
    }
    if (model_.DisplayKind() == dkGraphic && col.CanGraph())
        DrawBar(painter, content, col.Color(), server.GetColumnRelativeValue(col, node.depth),
                locale_);
    else
        DrawNumber(painter, content, server.GetColumnAbsoluteValue(col, node.depth), locale_);
}

bool TResultsCellPainter::IsWinner(const TResultsNode& node, TRSLVColumnasItem& col) const {
    TRSLVResultadosServer& server = *model_.ResultadosDataSource();
    return server.GetColumnaGanadora(server.IntegerToSourceLevel(node.depth)) == &col;
}

int TResultsCellPainter::TextExtent(const TResultsNode& node, int column, int contentHeight,
                                    bool expanded, const QFont& font, int kind) const {
    TRSLVResultadosServer* server = model_.ResultadosDataSource();
    if (!server || !server->Active() || column < 0 || column >= model_.ColumnCount()) return 0;
    QFont cellFont = CellHeightFont(font, contentHeight - node.depth - 2);
    cellFont.setBold(expanded);
    try {
        model_.JumpToSourceRecord(node);
        TRSLVColumnasItem* col = model_.Column(column).tag;
        if (col) return DataTextExtent(node, *col, contentHeight, cellFont, kind);
        int widest = 0;
        const QFontMetrics metrics(cellFont);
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
    if (IsWinner(node, col)) font.setBold(true);
    if (kind == dkGraphic && col.CanGraph()) {
        const double value = server.GetColumnRelativeValue(col, node.depth);
        const QString text =
            std::isfinite(value) ? PercentText(value, locale_) : QStringLiteral("n/d");
        return 8 + QFontMetrics(CellHeightFont(font, contentHeight - 6)).horizontalAdvance(text);
    }
    const QString text = ValueText(server.GetColumnAbsoluteValue(col, node.depth), locale_);
    return QFontMetrics(font).horizontalAdvance(text) + 8;
}

} // namespace vm
