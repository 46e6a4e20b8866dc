// TResultsHeaderView: the 64-pixel header of the results table.
//
// Each section shows its caption (wrapped, aligned as the column says) and
// the column's emblem from the definitions' image list, left of, right of or
// below the caption.  It owns nothing; the captions, hints and emblems come
// from the model.  A column without an emblem, or an emblem the list lacks,
// shows its caption alone.
#pragma once

#include <QHeaderView>

namespace vm {

class TResultsTreeModel;

class TResultsHeaderView : public QHeaderView {
public:
    static constexpr int kHeight = 64;

    TResultsHeaderView(TResultsTreeModel& model, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    bool viewportEvent(QEvent* event) override;

private:
    TResultsTreeModel& model_;
};

} // namespace vm
