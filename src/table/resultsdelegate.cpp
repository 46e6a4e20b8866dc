/*
 * Paints each cell in layers. First the style's item panel (selection and focus), then the check
 * box when the index has one, then the tree's own content in the space right of that box, and last
 * a grey grid line on the cell's right edge. Size hints come from the model's column widths and
 * the tree's fixed row height.
 */
#include "resultsdelegate.h"

#include "resultsvirtualdrawtree.h"

#include <QApplication>
#include <QPainter>

namespace vm {

TResultsItemDelegate::TResultsItemDelegate(TRSLVResultadosVirtualDrawTree& tree)
    : QStyledItemDelegate(&tree), tree_(tree) {}

void TResultsItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const TResultsNode* node = tree_.Model().NodeFromIndex(index);
    if (!node) return;
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The text is cleared so the style's panel draws no default text under the tree's own
    // painting.
    opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    QRect cell = opt.rect;
    if (opt.features & QStyleOptionViewItem::HasCheckIndicator) {
        QStyleOptionViewItem check = opt;
        check.rect = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget);
        // Focus is removed from the check box's state so the box draws no focus frame of its own.
        check.state &= ~QStyle::State_HasFocus;
        check.state |= opt.checkState == Qt::Checked            ? QStyle::State_On
                       : opt.checkState == Qt::PartiallyChecked ? QStyle::State_NoChange
                                                                : QStyle::State_Off;
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, widget);
        // The content starts one pixel past the check box so the two never overlap.
        cell.setLeft(check.rect.right() + 1);
    }
    // The full option rectangle and the narrowed content rectangle are both passed, so the tree
    // can fill the whole cell and place the text after the check box.
    tree_.PaintNodeCell(*painter, opt.rect, tree_.ContentRect(cell, index.column()), *node,
                        index.column(), opt.palette);
    // Full vertical grid lines: every cell closes on its right.
    painter->save();
    painter->setPen(QColor(208, 208, 208));
    painter->drawLine(opt.rect.topRight(), opt.rect.bottomRight());
    painter->restore();
}

QSize TResultsItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const TResultsTreeModel& model = tree_.Model();
    const int width =
        index.column() < model.ColumnCount() ? model.Column(index.column()).width : 10;
    return {width, TRSLVResultadosVirtualDrawTree::kDefaultNodeHeight};
}

} // namespace vm
