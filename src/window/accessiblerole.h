// The accessible role of the program's own drawn widgets (the map canvas, a
// chart), which Qt would otherwise announce as a plain client area.
//
// SetAccessibleRole gives a widget a role; a factory installed with the
// first call makes the widget's accessible interface with that role (name
// and description stay the widget's own).  Must be called before the
// widget is first asked for its interface.  Nothing is owned.
#pragma once

#include <QAccessible>

class QWidget;

namespace vm {

void SetAccessibleRole(QWidget& widget, QAccessible::Role role);

} // namespace vm
