// TWaitCursorScope: the hourglass for as long as the scope lasts, also when
// the work it guards throws; for the windows' work that reads several
// tables at once (a history, a change map).
#pragma once

#include <QApplication>

namespace vm {

class TWaitCursorScope {
public:
    TWaitCursorScope() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursorScope() { QApplication::restoreOverrideCursor(); }
    TWaitCursorScope(const TWaitCursorScope&) = delete;
    TWaitCursorScope& operator=(const TWaitCursorScope&) = delete;
};

} // namespace vm
