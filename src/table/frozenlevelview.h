// TFrozenLevelView: the level column of the results table kept in place
// while the value columns scroll sideways, as a spreadsheet's frozen first
// column is.
//
// A second tree view laid over the left edge of the table's viewport, over
// the same model, selection and cell painting, showing the level column
// alone.  It follows the table's vertical scrolling, row expansion and the
// level column's width, and shows only while the table is scrolled right
// (otherwise the table's own column is in place).  Clicks, check boxes and
// expansion on it act on the shared model and selection.  Owned by the
// table as a child widget; it owns nothing else.  Nothing here fails.
#pragma once

#include <QTreeView>

namespace vm {

class TRSLVResultadosVirtualDrawTree;
class TResultsHeaderView;

class TFrozenLevelView : public QTreeView {
public:
    explicit TFrozenLevelView(TRSLVResultadosVirtualDrawTree& table);

    // Places the view over the table's level column, hides the other
    // columns and shows it when the table is scrolled right.
    void Follow();

protected:
    bool viewportEvent(QEvent* event) override;

private:
    void Connect();

    TRSLVResultadosVirtualDrawTree& table_;
    TResultsHeaderView* header_;
};

} // namespace vm
