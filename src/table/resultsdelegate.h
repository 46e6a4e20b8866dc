// TResultsItemDelegate: the cell painting of the results table view.
//
// It draws a cell's background (selection, focus) and check box with the
// style, then hands the content to the tree's own painting.  Rows are
// kDefaultNodeHeight pixels high and a cell is as wide as its column.  It
// references the tree; it owns nothing.
#pragma once

#include <QStyledItemDelegate>

namespace vm {

class TRSLVResultadosVirtualDrawTree;

class TResultsItemDelegate : public QStyledItemDelegate {
public:
    explicit TResultsItemDelegate(TRSLVResultadosVirtualDrawTree& tree);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    TRSLVResultadosVirtualDrawTree& tree_;
};

} // namespace vm
