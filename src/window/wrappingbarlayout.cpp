/*
 * Lays out a bar's items in rows that wrap at the given width. Arrange places the non-empty items
 * from (0, 0) and reports the total height. sizeHint, heightForWidth and setGeometry all go
 * through it; sizeHint passes an unbounded width, so every item lands on one row. setGeometry then
 * moves the result inside the margins and centres the block vertically. The items live in items_
 * and are deleted with the layout.
 */
#include "wrappingbarlayout.h"

#include <QWidget>

#include <algorithm>

namespace vm {

TWrappingBarLayout::TWrappingBarLayout(QWidget* parent) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

// takeAt gives null once the list is empty, which ends the loop.
TWrappingBarLayout::~TWrappingBarLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void TWrappingBarLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

int TWrappingBarLayout::count() const {
    return int(items_.size());
}

QLayoutItem* TWrappingBarLayout::itemAt(int index) const {
    return items_.value(index);
}

QLayoutItem* TWrappingBarLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

QSize TWrappingBarLayout::sizeHint() const {
    int height = 0;
    const QList<TPlaced> row = Arrange(QWIDGETSIZE_MAX, &height);
    int width = 0;
    for (const TPlaced& placed : row)
        width = std::max(width, placed.Box.right() + 1);
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

QSize TWrappingBarLayout::minimumSize() const {
    QSize size;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) size = size.expandedTo(item->sizeHint());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

int TWrappingBarLayout::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    int height = 0;
    Arrange(width - m.left() - m.right(), &height);
    return height + m.top() + m.bottom();
}

QList<TWrappingBarLayout::TPlaced> TWrappingBarLayout::Arrange(int width, int* height) const {
    QList<TPlaced> placed;
    int x = 0, y = 0, rowHeight = 0;
    qsizetype rowStart = 0;
    auto closeRow = [&] {
        for (qsizetype i = rowStart; i < placed.size(); ++i)
            placed[i].Box.moveTop(y + (rowHeight - placed[i].Box.height()) / 2);
        y += rowHeight;
        rowStart = placed.size();
    };
    for (QLayoutItem* item : items_) {
        // A hidden widget that keeps its room is not empty.
        if (item->isEmpty()) continue;
        const QSize size = item->sizeHint();
        // A row breaks only when it already holds an item (x > 0), so an item wider than width
        // gets a row of its own rather than an empty row before it. Example, width 100 and spacing
        // 0: items 60 and 50 give x 60, and 60 + 50 > 100, so the second item wraps.
        if (x > 0 && x + size.width() > width) {
            closeRow();
            y += spacing();
            x = 0;
            rowHeight = 0;
        }
        placed.append({item, QRect(QPoint(x, y), size)});
        x += size.width() + spacing();
        rowHeight = std::max(rowHeight, size.height());
    }
    closeRow();
    *height = y;
    return placed;
}

void TWrappingBarLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    int height = 0;
    const QList<TPlaced> placed = Arrange(inner.width(), &height);
    // Spare height is split above and below the rows; when the rows need more than is given, they
    // start at the inner top.
    const int top = inner.top() + std::max(0, (inner.height() - height) / 2);
    for (const TPlaced& p : placed)
        p.Item->setGeometry(p.Box.translated(inner.left(), top));
}

} // namespace vm
