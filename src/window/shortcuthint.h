// Keyboard shortcuts of the results window's buttons, shown in their hints:
// every command the tool bars offer can be reached from the keyboard, and
// the hint says how.
#pragma once

#include <QKeySequence>
#include <QString>

class QAbstractButton;

namespace vm {

// The hint with a last line naming the shortcut ("Atajo: Ctrl+S").
QString HintWithShortcut(const QString& hint, const QKeySequence& key);
// Gives the button the shortcut and names it in the button's hint.
void SetButtonShortcut(QAbstractButton& button, const QKeySequence& key);

} // namespace vm
