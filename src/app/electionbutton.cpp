#include "electionbutton.h"

#include <QHelpEvent>
#include <QToolTip>

namespace vm {

// A description too long for the bar wraps onto a second line and is cut
// with "…" beyond it; the hint holds it whole.
TElectionButton::TElectionButton(QWidget* parent)
    : TCaptionButton(kMargin, kSpacing, false, parent) {
    setObjectName(QStringLiteral("electionButton"));
    setAutoRaise(true);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

bool TElectionButton::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip || toolTip().isEmpty()) return QToolButton::event(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    QToolTip::showText(help->globalPos(), toolTip(), this, rect(), kHintMs);
    return true;
}

} // namespace vm
