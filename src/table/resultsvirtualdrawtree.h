// TRSLVResultadosVirtualDrawTree: the hierarchical results table of an
// election.
//
// A tree view over a TResultsTreeModel: the state row, then districts,
// municipalities, sections and booths as far as the election's table has
// those keys, against one column per definition the results server uses.
// Rows are made when they are expanded or asked for (InitDataNode,
// LoadAllChildren, LoadFullTree); every cell is painted from the server by
// TResultsCellPainter, as a number or as a share bar (DisplayKind), under a
// 64-pixel header with the party emblems.
//
// Owns its model, delegate and header; references the server, which must
// outlive it or be unset first.  Activation never throws (the table stays as
// far as it got); FieldOrder with an unknown field throws EResultsTableError.
#pragma once

#include "resultscellpainter.h"
#include "resultsmodel.h"

#include <QTreeView>

#include <functional>

namespace vm {

class TFrozenLevelView;
class TRSLVResultadosVirtualDrawTree;
class TResultsHeaderView;

// What a painted cell was: the painter, the row, the model column and the
// rectangles of the cell and of its content.
struct TPaintInfo {
    QPainter* canvas = nullptr;
    const TResultsNode* node = nullptr;
    int column = 0;
    QRect cellRect;
    QRect contentRect;
};

using TRSLVOnDrawNodeEvent =
    std::function<void(TRSLVResultadosVirtualDrawTree& sender, const TPaintInfo& paintInfo,
                       TRSLVColumnasItem* rslvCol)>;

class TRSLVResultadosVirtualDrawTree : public QTreeView {
public:
    static constexpr int kDefaultNodeHeight = 18;

    explicit TRSLVResultadosVirtualDrawTree(QWidget* parent = nullptr);
    ~TRSLVResultadosVirtualDrawTree() override;

    // --- properties
    bool Active() const { return model_->Active(); }
    void SetActive(bool active);
    TDisplayKind DisplayKind() const { return model_->DisplayKind(); }
    void SetDisplayKind(TDisplayKind kind);
    QString FieldOrder() const { return model_->FieldOrder(); }
    void SetFieldOrder(const QString& text);
    TRSLVResultadosServer* ResultadosDataSource() const { return model_->ResultadosDataSource(); }
    void SetResultadosDataSource(TRSLVResultadosServer* server);
    QString RootDisplayLabel() const { return model_->RootDisplayLabel(); }
    void SetRootDisplayLabel(const QString& label);
    TResultsNode* StateRootNode() const { return model_->StateRootNode(); }
    TRSLVOnDrawNodeEvent OnDrawNode;

    // --- rows
    void JumpToSourceRecord(const TResultsNode* node) const;
    TSourceLevel GetNodeSourceLevel(const TResultsNode* node) const;
    bool InitDataNode(TResultsNode* node) { return model_->InitDataNode(node); }
    void LoadAllChildren(TResultsNode* node) { model_->LoadAllChildren(node); }
    // Every row at once, with the hourglass shown and painting suspended.
    void LoadFullTree();
    bool Expanded(const TResultsNode* node) const;
    void SetExpanded(const TResultsNode* node, bool expanded);
    // The row and all rows below it, made and expanded (or collapsed).
    void FullExpand(TResultsNode* node);
    void FullCollapse(TResultsNode* node);
    TResultsNode* FocusedNode() const;
    void SetFocusedNode(const TResultsNode* node);

    // --- update mode: painting is suspended until the last EndUpdate
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return updateCount_; }

    TResultsTreeModel& Model() const { return *model_; }
    TResultsCellPainter& CellPainter() { return painter_; }
    TResultsHeaderView& Header() const { return *header_; }

    // The cell's content rectangle inside the rectangle the view gives the
    // cell (for the level column, after the check box).
    QRect ContentRect(const QRect& cellRect, int column) const;
    // The width that shows the widest text of a column: of the state row
    // alone, or of every row the view shows.
    int TextFitWidth(int column, bool shownRows) const;
    // The width a column may take: between its limits, and wider than its
    // largest width only by what a value of the state row needs.
    int ClampedWidth(int column, int width) const;
    // Double click on a border: the widest text of the shown rows.
    int sizeHintForColumn(int column) const override;

    // Paints one cell as the view does (the delegate calls this).
    void PaintNodeCell(QPainter& painter, const QRect& cellRect, const QRect& contentRect,
                       const TResultsNode& node, int column, const QPalette& palette);

    // The hint of the cell at a viewport point (see TResultsCellPainter),
    // and of the cell `index` drawn in `cellRect` (the frozen column's).
    QString CellHintAt(QPoint pos) const;
    QString CellHint(const QModelIndex& index, QRect cellRect) const;
    // The level column kept in place while the table scrolls sideways.
    TFrozenLevelView& FrozenLevel() const { return *frozen_; }

    // The level column as wide as the longest name of the shown rows that
    // fits in a third of the window; longer names are cut with "…".  Done
    // once when the table is first shown.
    void FitLevelColumn();

protected:
    void changeEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ApplyColumnLayout();
    void FitColumnsToValues();
    void ClampSection(int section, int size);
    int TextFitWidth(int column, const TResultsNode& node) const;
    void CollapseBelow(TResultsNode& node);

    TResultsTreeModel* model_;
    TResultsHeaderView* header_;
    TResultsCellPainter painter_;
    int updateCount_ = 0;
    bool levelFitted_ = false;
    TFrozenLevelView* frozen_ = nullptr;
};

} // namespace vm
