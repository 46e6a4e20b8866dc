#include "electionbutton.h"

#include "framebar.h"

#include <QHelpEvent>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolTip>

namespace vm {

TElectionButton::TElectionButton(QWidget* parent) : QToolButton(parent) {
    setObjectName(QStringLiteral("electionButton"));
    setAutoRaise(true);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void TElectionButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
    int x = kMargin;
    if (!glyph_.isNull()) {
        painter.drawPixmap(x, (height() - glyph_.height()) / 2, glyph_);
        x += glyph_.width() + kSpacing;
    }
    painter.setPen(palette().color(QPalette::ButtonText));
    DrawFittedCaption(painter, CaptionBox(), Fitted());
}

QRect TElectionButton::CaptionBox() const {
    const int x = kMargin + (glyph_.isNull() ? 0 : glyph_.width() + kSpacing);
    return QRect(x, 0, width() - x - kMargin, height());
}

// A description too long for the bar wraps onto a second line and is cut
// with "…" beyond it; the hint holds it whole.
TFittedCaption TElectionButton::Fitted() const {
    const QRect box = CaptionBox();
    return FitCaption(fontMetrics(), text(), box.width(), LinesThatFit(fontMetrics(), box.height()),
                      false);
}

bool TElectionButton::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip || toolTip().isEmpty()) return QToolButton::event(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    QToolTip::showText(help->globalPos(), toolTip(), this, rect(), kHintMs);
    return true;
}

} // namespace vm
