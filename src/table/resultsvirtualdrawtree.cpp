/*
 * Implements the results tree view over a model and header it creates itself. Column widths come
 * from the model's column settings and are widened to the state row's values. They are clamped to
 * the column's limits whenever a section is resized, and the level column is fitted on the first
 * show. Cells and their tooltips both go through the cell painter. BeginUpdate and EndUpdate nest
 * through a counter, and TBusyScope pairs them with the wait cursor around long loads. Model
 * resets, column moves and font changes all re-run the column layout.
 */
#include "resultsvirtualdrawtree.h"

#include "frozenlevelview.h"
#include "results/resultsserver.h"
#include "resultsdelegate.h"
#include "resultsheaderview.h"
#include "scrollbarlook.h"

#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace vm {

namespace {

// Shows the hourglass and suspends painting for its lifetime, also when the
// work it guards fails.
class TBusyScope {
public:
    // Override cursors stack in Qt, so each scope restores only the cursor it set. Nested scopes
    // nest BeginUpdate through the view's counter.
    explicit TBusyScope(TRSLVResultadosVirtualDrawTree& tree) : tree_(tree) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        tree_.BeginUpdate();
    }
    // The destructor also runs while an exception unwinds, so a failing load still turns painting
    // back on and restores the cursor.
    ~TBusyScope() {
        tree_.EndUpdate();
        QApplication::restoreOverrideCursor();
    }
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

private:
    TRSLVResultadosVirtualDrawTree& tree_;
};

} // namespace

TRSLVResultadosVirtualDrawTree::TRSLVResultadosVirtualDrawTree(QWidget* parent)
    : QTreeView(parent), model_(new TResultsTreeModel(this)),
      header_(new TResultsHeaderView(*model_, this)), painter_(*model_) {
    setHeader(header_);
    setModel(model_);
    setItemDelegate(new TResultsItemDelegate(*this));
    // After the model, selection and delegate it shares.
    frozen_ = new TFrozenLevelView(*this);
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setAnimated(true);
    setExpandsOnDoubleClick(true);
    UseDarkHandleScrollBars(*this);
    // A reset or a column move re-applies the model's widths, limits and hidden state to the
    // header.
    QObject::connect(model_, &QAbstractItemModel::modelReset, this,
                     [this] { ApplyColumnLayout(); });
    QObject::connect(model_, &QAbstractItemModel::columnsMoved, this,
                     [this] { ApplyColumnLayout(); });
    // Every section resize passes through here, including the view's own resizeSection calls. The
    // clamped re-resize comes back once with an in-range size and stops there.
    QObject::connect(header_, &QHeaderView::sectionResized, this,
                     [this](int section, int, int size) { ClampSection(section, size); });
    // A double click on a border fits the column to its texts, not to the
    // caption the header would ask for.
    QObject::disconnect(header_, SIGNAL(sectionHandleDoubleClicked(int)), this,
                        SLOT(resizeColumnToContents(int)));
    // The double-click width goes through sizeHintForColumn, so it is clamped to the column's
    // limits.
    QObject::connect(header_, &QHeaderView::sectionHandleDoubleClicked, this, [this](int section) {
        header_->resizeSection(section, sizeHintForColumn(section));
    });
}

TRSLVResultadosVirtualDrawTree::~TRSLVResultadosVirtualDrawTree() {
    // The server may go first: forget it before the view asks it anything.
    model_->SetResultadosDataSource(nullptr);
}

void TRSLVResultadosVirtualDrawTree::SetResultadosDataSource(TRSLVResultadosServer* server) {
    // Setting the same server again does nothing. Unsetting it leaves the header as it was last
    // configured.
    if (server == model_->ResultadosDataSource()) return;
    model_->SetResultadosDataSource(server);
    if (!server) return;
    header_->setSectionsClickable(true);
    header_->setSectionsMovable(true);
    header_->setSectionResizeMode(QHeaderView::Interactive);
    header_->setFixedHeight(TResultsHeaderView::kHeight);
    header_->setVisible(true);
}

void TRSLVResultadosVirtualDrawTree::SetActive(bool active) {
    model_->SetActive(active);
    TRSLVResultadosServer* server = model_->ResultadosDataSource();
    // The header font drops to 8 points only when the view is made active on an active server that
    // has grouping columns.
    if (active && server && server->Active() && server->GroupingColumnsCount() > 0) {
        QFont font = header_->font();
        font.setPointSize(8);
        header_->setFont(font);
    }
}

void TRSLVResultadosVirtualDrawTree::SetDisplayKind(TDisplayKind kind) {
    // An unchanged kind skips the repaint. Any other kind repaints the viewport, because cells are
    // painted by display kind.
    if (kind == model_->DisplayKind()) return;
    model_->SetDisplayKind(kind);
    viewport()->update();
}

void TRSLVResultadosVirtualDrawTree::SetFieldOrder(const QString& text) {
    model_->SetFieldOrder(text);
}

void TRSLVResultadosVirtualDrawTree::SetRootDisplayLabel(const QString& label) {
    model_->SetRootDisplayLabel(label);
    viewport()->update();
}

// Widths, limits and hidden columns follow the model's column settings,
// after the columns are widened to the values they show.
void TRSLVResultadosVirtualDrawTree::ApplyColumnLayout() {
    // Clearing the flag makes the next show event fit the level column again.
    levelFitted_ = false;
    FitColumnsToValues();
    for (int c = 0; c < model_->ColumnCount(); ++c) {
        const TResultsColumn& column = model_->Column(c);
        const int width =
            std::clamp(column.width, column.minWidth, std::max(column.minWidth, column.maxWidth));
        header_->resizeSection(c, width);
        setColumnHidden(c, !column.options.testFlag(coVisible));
    }
}

void TRSLVResultadosVirtualDrawTree::JumpToSourceRecord(const TResultsNode* node) const {
    // A null node is ignored.
    if (node) model_->JumpToSourceRecord(*node);
}

TSourceLevel TRSLVResultadosVirtualDrawTree::GetNodeSourceLevel(const TResultsNode* node) const {
    return model_->GetNodeSourceLevel(node);
}

void TRSLVResultadosVirtualDrawTree::LoadFullTree() {
    TBusyScope busy(*this);
    model_->LoadAllChildren(model_->StateRootNode());
}

bool TRSLVResultadosVirtualDrawTree::Expanded(const TResultsNode* node) const {
    // A null node counts as collapsed.
    return node && isExpanded(model_->IndexOf(node));
}

void TRSLVResultadosVirtualDrawTree::SetExpanded(const TResultsNode* node, bool expanded) {
    if (node) setExpanded(model_->IndexOf(node), expanded);
}

void TRSLVResultadosVirtualDrawTree::FullExpand(TResultsNode* node) {
    // A null node means the whole tree from the state row. With no state row, nothing happens.
    if (!node) node = model_->StateRootNode();
    if (!node) return;
    TBusyScope busy(*this);
    // Children are loaded first, so the recursive expansion has the rows to walk.
    model_->LoadAllChildren(node);
    expandRecursively(model_->IndexOf(node));
}

void TRSLVResultadosVirtualDrawTree::FullCollapse(TResultsNode* node) {
    if (!node) node = model_->StateRootNode();
    if (!node) return;
    TBusyScope busy(*this);
    CollapseBelow(*node);
}

void TRSLVResultadosVirtualDrawTree::CollapseBelow(TResultsNode& node) {
    // Depth first: descendants collapse before the node itself. Childless rows are skipped because
    // they have nothing to collapse.
    for (const auto& child : node.children)
        if (!child->children.empty()) CollapseBelow(*child);
    collapse(model_->IndexOf(&node));
}

TResultsNode* TRSLVResultadosVirtualDrawTree::FocusedNode() const {
    return model_->NodeFromIndex(currentIndex());
}

void TRSLVResultadosVirtualDrawTree::SetFocusedNode(const TResultsNode* node) {
    setCurrentIndex(model_->IndexOf(node));
}

void TRSLVResultadosVirtualDrawTree::BeginUpdate() {
    // Only the outermost call disables updates. Two nested calls take the count from 0 to 1
    // (disable) and then to 2; the EndUpdates take it back to 1 and then to 0 (enable).
    if (updateCount_++ == 0) setUpdatesEnabled(false);
}

void TRSLVResultadosVirtualDrawTree::EndUpdate() {
    // An unmatched EndUpdate is ignored, so the counter never goes below zero.
    if (updateCount_ == 0) return;
    if (--updateCount_ == 0) setUpdatesEnabled(true);
}

QRect TRSLVResultadosVirtualDrawTree::ContentRect(const QRect& cellRect, int column) const {
    // A column past the model's count gets a 4-pixel margin.
    const int margin = column < model_->ColumnCount() ? model_->Column(column).margin : 4;
    return cellRect.adjusted(margin, 0, -margin, 0);
}

void TRSLVResultadosVirtualDrawTree::PaintNodeCell(QPainter& painter, const QRect& cellRect,
                                                   const QRect& contentRect,
                                                   const TResultsNode& node, int column,
                                                   const QPalette& palette) {
    // Save and restore keep the cell clip from reaching later painting.
    painter.save();
    painter.setClipRect(cellRect);
    TRSLVColumnasItem* shown = painter_.PaintCell(
        painter, node, column, contentRect, Expanded(&node), font(), palette.color(QPalette::Text));
    painter.restore();
    // The handler runs after the restore, so its drawing is not clipped to the cell.
    if (OnDrawNode)
        OnDrawNode(*this, TPaintInfo{&painter, &node, column, cellRect, contentRect}, shown);
}

// The state row holds the largest numbers of every column: a column whose
// usual width cannot show them is made wide enough, beyond its largest
// width when it must be.
void TRSLVResultadosVirtualDrawTree::FitColumnsToValues() {
    // With no state row there are no values to measure.
    if (!model_->StateRootNode()) return;
    for (int c = 0; c < model_->ColumnCount(); ++c) {
        const TResultsColumn& column = model_->Column(c);
        // Columns whose tag is zero are treated as the level column by TextFitWidth. They are left
        // to FitLevelColumn.
        if (!column.tag) continue;
        const int needed = TextFitWidth(c, false);
        // The largest width is raised first, so that ClampedWidth will not cut the new width back.
        if (needed > column.maxWidth) model_->SetColumnMaxWidth(c, needed);
        if (needed > column.width) model_->SetColumnWidth(c, needed);
    }
}

int TRSLVResultadosVirtualDrawTree::ClampedWidth(int column, int width) const {
    // Out-of-range columns come back unchanged.
    if (column < 0 || column >= model_->ColumnCount()) return width;
    const TResultsColumn& settings = model_->Column(column);
    return std::clamp(width, settings.minWidth, std::max(settings.minWidth, settings.maxWidth));
}

// A dragged border stops at the column's limits.  Hiding a section first
// resizes it to nothing: that is no drag, and widening it back would leave
// the hidden column taking room.
void TRSLVResultadosVirtualDrawTree::ClampSection(int section, int size) {
    if (size == 0 || header_->isSectionHidden(section)) return;
    const int clamped = ClampedWidth(section, size);
    // The model keeps the clamped width, so a later ApplyColumnLayout restores it.
    model_->SetColumnWidth(section, clamped);
    // The section is resized only when clamping changed the size, which ends the re-entry from
    // sectionResized.
    if (clamped != size) header_->resizeSection(section, clamped);
}

int TRSLVResultadosVirtualDrawTree::TextFitWidth(int column, const TResultsNode& node) const {
    const TResultsColumn& settings = model_->Column(column);
    int extent = 0;
    // Both numeric and graphic extents are measured, so the width holds whichever display kind is
    // chosen later.
    for (int kind : {int(dkNumeric), int(dkGraphic)})
        // Measured bold: an expanded row shows its texts bold.
        extent = std::max(
            extent, painter_.TextExtent(node, column, kDefaultNodeHeight, true, font(), kind));
    // Two more pixels keep the first digit off the grid line on the left.
    int width = extent + 2 * settings.margin + 2;
    if (!settings.tag) {
        // The level column also holds the row's indentation and check box.
        const QModelIndex index = model_->IndexOf(&node);
        // The indentation is the gap between the row's rectangle and the column's left edge. It is
        // measured, not computed from depth.
        width += visualRect(index).left() - columnViewportPosition(column);
        if (model_->flags(index) & Qt::ItemIsUserCheckable)
            width += style()->pixelMetric(QStyle::PM_IndicatorWidth) + 4;
    }
    return width;
}

int TRSLVResultadosVirtualDrawTree::TextFitWidth(int column, bool shownRows) const {
    const TResultsNode* root = model_->StateRootNode();
    // No state row, or an invalid column, gives 0.
    if (!root || column < 0 || column >= model_->ColumnCount()) return 0;
    int widest = TextFitWidth(column, *root);
    if (!shownRows) return widest;
    // indexBelow visits only rows the view shows, so children of collapsed rows are not measured.
    for (QModelIndex index = indexBelow(model_->IndexOf(root)); index.isValid();
         index = indexBelow(index))
        if (const TResultsNode* node = model_->NodeFromIndex(index))
            widest = std::max(widest, TextFitWidth(column, *node));
    return widest;
}

int TRSLVResultadosVirtualDrawTree::sizeHintForColumn(int column) const {
    return ClampedWidth(column, TextFitWidth(column, true));
}

// The cell's content rectangle as the delegate computes it: after the check
// box of a level cell that shows one.
QString TRSLVResultadosVirtualDrawTree::CellHintAt(QPoint pos) const {
    const QModelIndex index = indexAt(pos);
    return CellHint(index, visualRect(index));
}

QString TRSLVResultadosVirtualDrawTree::CellHint(const QModelIndex& index, QRect cell) const {
    // Cells without a node have no hint.
    const TResultsNode* node = model_->NodeFromIndex(index);
    if (!node) return {};
    if (index.column() == 0 && (model_->flags(index) & Qt::ItemIsUserCheckable))
        cell.setLeft(cell.left() + style()->pixelMetric(QStyle::PM_IndicatorWidth) + 4);
    return painter_.CellHint(*node, index.column(), ContentRect(cell, index.column()),
                             Expanded(node), font());
}

bool TRSLVResultadosVirtualDrawTree::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString hint = CellHintAt(help->pos());
        // An empty hint hides any shown tooltip. The event is consumed either way, so the base
        // class never shows a tooltip of its own.
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hint, viewport());
        return true;
    }
    return QTreeView::viewportEvent(event);
}

void TRSLVResultadosVirtualDrawTree::FitLevelColumn() {
    const TResultsNode* root = model_->StateRootNode();
    if (!root || !model_->HasLevelColumn() || model_->ColumnCount() == 0) return;
    const QWidget* shell = window();
    // The limit is a third of the window, but never below the column's minimum. For example, a
    // 900-pixel window with a 60-pixel minimum gives 300.
    const int limit = std::max(model_->Column(0).minWidth, shell->width() / 3);
    int widest = 0;
    for (QModelIndex index = model_->IndexOf(root); index.isValid(); index = indexBelow(index))
        if (const TResultsNode* node = model_->NodeFromIndex(index)) {
            const int width = TextFitWidth(0, *node);
            // Rows wider than the limit are left out, so their names are cut.
            if (width <= limit) widest = std::max(widest, width);
        }
    // When every row exceeds the limit, or none is measured, the column takes the limit itself.
    if (widest <= 0) widest = limit;
    header_->resizeSection(0, ClampedWidth(0, widest));
    levelFitted_ = true;
}

void TRSLVResultadosVirtualDrawTree::showEvent(QShowEvent* event) {
    QTreeView::showEvent(event);
    // Fitting happens on a show only while the flag is clear, so later shows keep the user's
    // width.
    if (!levelFitted_) FitLevelColumn();
}

void TRSLVResultadosVirtualDrawTree::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    // The frozen level view follows the new viewport size.
    frozen_->Follow();
}

void TRSLVResultadosVirtualDrawTree::changeEvent(QEvent* event) {
    QTreeView::changeEvent(event);
    // A font change alters every text width, so the layout is re-run.
    if (event->type() == QEvent::FontChange) ApplyColumnLayout();
}

} // namespace vm
