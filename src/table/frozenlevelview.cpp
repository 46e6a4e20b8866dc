/*
 * A second QTreeView that shares the table's model, selection model and delegate, and shows only
 * column 0 over the table's left edge. The constructor configures it and wires it up. Follow
 * recomputes its hidden columns, geometry and scroll range whenever the table scrolls sideways,
 * resizes a section, resets its model or moves columns. Vertical scrolling and row expansion are
 * mirrored in both directions, so either view can drive the other. Tooltips reuse the table's
 * CellHint, so a name cut with "…" reads whole.
 */
#include "frozenlevelview.h"

#include "resultsheaderview.h"
#include "resultsvirtualdrawtree.h"

#include <QHelpEvent>
#include <QScrollBar>
#include <QToolTip>

namespace vm {

TFrozenLevelView::TFrozenLevelView(TRSLVResultadosVirtualDrawTree& table)
    : QTreeView(&table), table_(table), header_(new TResultsHeaderView(table.Model(), this)) {
    setObjectName(QStringLiteral("frozenLevelColumn"));
    setHeader(header_);
    setModel(&table.Model());
    // With the table's selection model shared, a click on this view selects the same row in the
    // table.
    setSelectionModel(table.selectionModel());
    setItemDelegate(table.itemDelegate());
    // NoFocus keeps keyboard focus on the table underneath.
    setFocusPolicy(Qt::NoFocus);
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    // Both scroll bars are off; this view scrolls only through the value mirrored from the table.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(table.verticalScrollMode());
    setFrameShape(QFrame::NoFrame);
    header_->setSectionsMovable(false);
    header_->setSectionResizeMode(QHeaderView::Fixed);
    // A line on its right edge, as the spreadsheet draws after a frozen pane.
    setStyleSheet(
        QStringLiteral("QTreeView#frozenLevelColumn { border-right: 1px solid #a0a0a0; }"));
    // The view starts hidden; Follow decides when it shows.
    hide();
    Connect();
}

void TFrozenLevelView::Connect() {
    QScrollBar* own = verticalScrollBar();
    QScrollBar* theirs = table_.verticalScrollBar();
    connect(theirs, &QScrollBar::rangeChanged, own, &QScrollBar::setRange);
    connect(theirs, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
    // This two-way value link does not loop, because QScrollBar::setValue emits valueChanged only
    // when the value actually changes.
    connect(own, &QScrollBar::valueChanged, theirs, &QScrollBar::setValue);
    connect(&table_, &QTreeView::expanded, this, [this](const QModelIndex& i) { expand(i); });
    connect(&table_, &QTreeView::collapsed, this, [this](const QModelIndex& i) { collapse(i); });
    connect(this, &QTreeView::expanded, &table_,
            [this](const QModelIndex& i) { table_.expand(i); });
    connect(this, &QTreeView::collapsed, &table_,
            [this](const QModelIndex& i) { table_.collapse(i); });
    connect(table_.horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { Follow(); });
    connect(table_.header(), &QHeaderView::sectionResized, this, [this] { Follow(); });
    connect(&table_.Model(), &QAbstractItemModel::modelReset, this, [this] { Follow(); });
    connect(&table_.Model(), &QAbstractItemModel::columnsMoved, this, [this] { Follow(); });
}

void TFrozenLevelView::Follow() {
    const TResultsTreeModel& model = table_.Model();
    // While the scroll value is 0 the table's own column 0 is in view, so the overlay is needed
    // only once the value is positive.
    const bool scrolled = table_.horizontalScrollBar()->value() > 0;
    if (!model.HasLevelColumn() || !model.StateRootNode() || !scrolled) {
        hide();
        return;
    }
    // Every column but 0 is hidden again on each call, so columns that arrive with a model reset
    // stay hidden.
    for (int c = 1; c < model.columnCount(); ++c)
        setColumnHidden(c, true);
    setColumnHidden(0, false);
    const int width = table_.columnWidth(0);
    // The header height and column width are copied so this header and these rows line up exactly
    // with the table's.
    header_->setFixedHeight(table_.header()->height());
    header_->resizeSection(0, width);
    setIndentation(table_.indentation());
    setRootIsDecorated(table_.rootIsDecorated());
    // Rows expanded while this view was hidden follow once, as it shows.
    if (isHidden())
        for (QModelIndex index = model.IndexOf(model.StateRootNode()); index.isValid();
             index = table_.indexBelow(index))
            if (table_.isExpanded(index) && !isExpanded(index)) expand(index);
    const QRect area = table_.viewport()->geometry();
    // The view is placed one header height above the viewport so its header sits over the table's
    // header; the extra pixel of width makes room for the 1px right border from the style sheet.
    setGeometry(area.left(), area.top() - header_->height(), width + 1,
                area.height() + header_->height());
    // Range and value are copied here as well as by the signals, so the first showing starts at
    // the table's current row.
    verticalScrollBar()->setRange(table_.verticalScrollBar()->minimum(),
                                  table_.verticalScrollBar()->maximum());
    verticalScrollBar()->setValue(table_.verticalScrollBar()->value());
    show();
    // raise keeps this view stacked above the table's viewport, which is its sibling child.
    raise();
}

// The hints of the table's own cells: a name cut with "…" shows whole.
bool TFrozenLevelView::viewportEvent(QEvent* event) {
    // The tooltip event is fully answered here by returning true, so the base view shows no item
    // tooltip of its own.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        // visualRect is this view's rectangle for the cell, which matches the table's because the
        // width and row geometry are copied.
        const QString hint =
            index.isValid() ? table_.CellHint(index, visualRect(index)) : QString();
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hint, viewport());
        return true;
    }
    return QTreeView::viewportEvent(event);
}

} // namespace vm
