// TResultsCellPainter: paints one cell of the results table.
//
// It decides what a cell shows (the row's label, the column's number or
// share bar, the grey total cell, the winner's colour and bold type) by
// moving the server's cursor to the row's first record and reading the
// values there; nothing is cached.  It draws through a QPainter, so the same
// painting serves the window, pictures and tests.  It references the model
// (and through it the server); painting a row whose values cannot be read
// draws what it could and never throws.
#pragma once

#include <QColor>
#include <QFont>
#include <QLocale>

class QFontMetrics;
class QPainter;
class QRect;

namespace vm {

class TResultsTreeModel;
class TRSLVColumnasItem;
struct TResultsNode;

class TResultsCellPainter {
public:
    // The winner's colour, (202, 0, 101).
    static QColor WinnerColor() { return QColor(202, 0, 101); }

    explicit TResultsCellPainter(TResultsTreeModel& model) : model_(model) {}

    // Paints the cell of `node` in model column `column` inside its content
    // rectangle; answers the definition the cell showed (the grouping key's
    // for the level column of a key row, none for the state row).
    TRSLVColumnasItem* PaintCell(QPainter& painter, const TResultsNode& node, int column,
                                 const QRect& content, bool expanded, const QFont& font,
                                 const QColor& fontColor) const;

    // The room the cell's text takes, from the left of its content
    // rectangle to its right end plus the gap a number keeps on its right,
    // at the fonts PaintCell uses for a content rectangle `contentHeight`
    // pixels high, in display kind `kind`; 0 for a cell without text.
    int TextExtent(const TResultsNode& node, int column, int contentHeight, bool expanded,
                   const QFont& font, int kind) const;

    // The hint of a cell whose content rectangle is `content`: the whole
    // name of a level cell whose name is cut, the reason of a participation
    // over 100 %; empty when the cell needs none.
    QString CellHint(const TResultsNode& node, int column, const QRect& content, bool expanded,
                     const QFont& font) const;
    // The text of one line of a level cell, cut with "…" to `width` pixels.
    static QString FitLine(const QFontMetrics& metrics, const QString& line, int width);

    void SetLocale(const QLocale& locale) { locale_ = locale; }

private:
    TRSLVColumnasItem* PaintLevelCell(QPainter& painter, const TResultsNode& node,
                                      const QRect& content) const;
    void PaintDataCell(QPainter& painter, const TResultsNode& node, TRSLVColumnasItem& col,
                       const QRect& content) const;

    bool IsWinner(const TResultsNode& node, TRSLVColumnasItem& col) const;
    int DataTextExtent(const TResultsNode& node, TRSLVColumnasItem& col, int contentHeight,
                       QFont font, int kind) const;

    TResultsTreeModel& model_;
    QLocale locale_;
};

} // namespace vm
