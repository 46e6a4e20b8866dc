/*
 * A horizontal header that draws each section itself from the model's column settings. The style
 * paints only the section background. An emblem from the model's picture list is then placed left,
 * right or below, and the caption fills the room that is left. The height is fixed at kHeight both
 * by setFixedHeight and in sizeHint. Tooltips come from each column's hint text.
 */
#include "resultsheaderview.h"

#include "picturelist.h"
#include "resultsmodel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QToolTip>

namespace vm {

TResultsHeaderView::TResultsHeaderView(TResultsTreeModel& model, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), model_(model) {
    setFixedHeight(kHeight);
    setSectionsClickable(true);
    setSectionsMovable(true);
    setHighlightSections(true);
    setStretchLastSection(false);
    setMinimumSectionSize(10);
}

QSize TResultsHeaderView::sizeHint() const {
    QSize size = QHeaderView::sizeHint();
    // The height in sizeHint is overridden too, so any layout that asks for the header's size gets
    // kHeight.
    size.setHeight(kHeight);
    return size;
}

void TResultsHeaderView::paintSection(QPainter* painter, const QRect& rect,
                                      int logicalIndex) const {
    // A section with an invalid rectangle or past the model's columns draws nothing, not even its
    // background.
    if (!rect.isValid() || logicalIndex < 0 || logicalIndex >= model_.ColumnCount()) return;
    // The style draws only the section's background; caption and emblem are ours.
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = logicalIndex;
    style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);

    const TResultsColumn& column = model_.Column(logicalIndex);
    const TPictureList* images = model_.HeaderImages();
    const QImage image =
        images && column.imageIndex >= 0 ? images->Image(column.imageIndex) : QImage();
    // The drawing area is inset by the column's margin at the sides and by 2 pixels at the top and
    // bottom.
    QRect area = rect.adjusted(column.margin, 2, -column.margin, -2);
    painter->save();
    // Clipping to the section keeps a large emblem or long caption from spilling into neighbouring
    // sections.
    painter->setClipRect(rect);
    if (!image.isNull()) {
        const QSize size = image.size();
        QRect imageRect(QPoint(0, 0), size);
        switch (column.imagePosition) {
        case TImagePosition::Left:
            // The emblem is centred vertically, and the caption then starts past it plus the
            // spacing: area left 4, image 16 wide gives image right 19, and with spacing 2 the
            // caption starts at 22.
            imageRect.moveTopLeft({area.left(), area.center().y() - size.height() / 2});
            area.setLeft(imageRect.right() + 1 + column.spacing);
            break;
        case TImagePosition::Right:
            imageRect.moveTopLeft(
                {area.right() - size.width() + 1, area.center().y() - size.height() / 2});
            area.setRight(imageRect.left() - 1 - column.spacing);
            break;
        case TImagePosition::Below:
            imageRect.moveTopLeft(
                {area.center().x() - size.width() / 2, area.bottom() - size.height() + 1});
            // Below: the emblem sits centred at the bottom and the caption takes the room above
            // it.
            area.setBottom(imageRect.top() - 1 - column.spacing);
            break;
        }
        painter->drawImage(imageRect, image);
    }
    if (!column.caption.isEmpty()) {
        int flags = int(column.captionAlignment | Qt::AlignVCenter);
        if (column.wrapCaption) flags |= Qt::TextWordWrap;
        painter->setPen(palette().color(QPalette::ButtonText));
        painter->drawText(area, flags, column.caption);
    }
    painter->restore();
}

// Each section's hint is its column's hint.
bool TResultsHeaderView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int section = logicalIndexAt(help->pos());
        // A hint made only of spaces counts as none; the event then falls through to the base
        // class.
        if (section >= 0 && section < model_.ColumnCount() &&
            !model_.Column(section).hint.trimmed().isEmpty()) {
            QToolTip::showText(help->globalPos(), model_.Column(section).hint, this);
            return true;
        }
    }
    return QHeaderView::viewportEvent(event);
}

} // namespace vm
