#include "scrollbarlook.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

namespace vm {

namespace {

// Without arrows: styled arrows need pictures, and the groove takes a click
// to page and the wheel to step.
constexpr char kSheet[] = R"(
QScrollBar:horizontal { height: 14px; }
QScrollBar:vertical { width: 14px; }
QScrollBar { background: #f4f4f4; border: 1px solid #d4d4d4; margin: 0px; }
QScrollBar::handle { background: #8a8a8a; border-radius: 4px; margin: 2px; }
QScrollBar::handle:hover { background: #6a6a6a; }
QScrollBar::handle:pressed { background: #4a4a4a; }
QScrollBar::handle:horizontal { min-width: 24px; }
QScrollBar::handle:vertical { min-height: 24px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
)";

} // namespace

void UseDarkHandleScrollBars(QAbstractScrollArea& area) {
    const QString sheet = QString::fromLatin1(kSheet);
    area.horizontalScrollBar()->setStyleSheet(sheet);
    area.verticalScrollBar()->setStyleSheet(sheet);
}

} // namespace vm
