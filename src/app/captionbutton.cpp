/*
 * Paints a tool button in three steps: the style's panel with its text and icon removed, then
 * Picture at the left margin centred vertically, then the caption that FitCaption fits into the
 * box right of the picture. CaptionBox and Fitted are recomputed from the present size and picture
 * on each call. DrawFittedCaption centres the fitted lines as a block.
 */
#include "captionbutton.h"

#include "carto/render/focusring.h"

#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace vm {

TCaptionButton::TCaptionButton(int margin, int spacing, bool keepLastWord, QWidget* parent)
    : QToolButton(parent), margin_(margin), spacing_(spacing), keepLastWord_(keepLastWord) {}

QPixmap TCaptionButton::Picture() const {
    return icon().pixmap(iconSize());
}

void TCaptionButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // Text and icon are cleared so the style draws only the panel; both are drawn below by this
    // method.
    option.text.clear();
    option.icon = QIcon();
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
    const QPixmap picture = Picture();
    if (!picture.isNull()) painter.drawPixmap(margin_, (height() - picture.height()) / 2, picture);
    painter.setPen(palette().color(QPalette::ButtonText));
    DrawFittedCaption(painter, CaptionBox(), Fitted());
    // Drawn here, not by the style: a skin may draw no focus at all.
    if (hasFocus()) DrawFocusRing(painter, rect());
}

QRect TCaptionButton::CaptionBox() const {
    const QPixmap picture = Picture();
    // For example, with margin 5, spacing 5 and a 16-pixel picture, the caption starts at x = 26
    // and is width − 31 wide.
    const int x = margin_ + (picture.isNull() ? 0 : picture.width() + spacing_);
    return QRect(x, 0, width() - x - margin_, height());
}

TFittedCaption TCaptionButton::Fitted() const {
    const QRect box = CaptionBox();
    return FitCaption(fontMetrics(), text(), box.width(), LinesThatFit(fontMetrics(), box.height()),
                      keepLastWord_);
}

void DrawFittedCaption(QPainter& painter, const QRect& box, const TFittedCaption& caption) {
    const QFontMetrics metrics = painter.fontMetrics();
    const int height = int(caption.lines.size()) * metrics.lineSpacing();
    // For example, two lines with spacing 15 in a 32-pixel box start 1 pixel below its top. More
    // lines than fit give a negative offset.
    int y = box.top() + (box.height() - height) / 2;
    for (const QString& line : caption.lines) {
        painter.drawText(QRect(box.left(), y, box.width(), metrics.lineSpacing()),
                         Qt::AlignVCenter | Qt::AlignLeft, line);
        y += metrics.lineSpacing();
    }
}

} // namespace vm
