// TWrappingBarLayout: a tool bar's row of buttons that wraps into a second
// row where the window is too narrow for one.
//
// The items keep their own sizes and order, left to right; an item that no
// longer fits on its row starts the next one, so no button is ever cut at
// the window's edge and none moves along its row when another shows or
// hides (a hidden item that keeps its room keeps it here too).  The rows
// are centred in the height the bar is given, each item in its row.  The
// layout owns its items, as every QLayout does.
#pragma once

#include <QLayout>
#include <QList>

namespace vm {

class TWrappingBarLayout : public QLayout {
public:
    explicit TWrappingBarLayout(QWidget* parent = nullptr);
    ~TWrappingBarLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    // One row of every item.
    QSize sizeHint() const override;
    // The widest item: narrower than that, items are cut.
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    struct TPlaced {
        QLayoutItem* Item;
        QRect Box;
    };
    // The items laid out from (0, 0) in rows no wider than width.
    QList<TPlaced> Arrange(int width, int* height) const;
    QList<QLayoutItem*> items_;
};

} // namespace vm
