// The accessible role of the program's own drawn widgets (the map canvas, a
// chart), which Qt would otherwise announce as a plain client area.
//
// SetAccessibleRole gives a widget a role; a factory installed with the
// first call makes the widget's accessible interface with that role (name
// and description stay the widget's own).  Must be called before the
// widget is first asked for its interface.  Nothing is owned.
//
// SendAccessibleEvent hands an event to Qt, which passes it on to a screen
// reader when one is listening; an observer (for tests, where no platform
// listens) sees every event sent this way first.
#pragma once

#include <QAccessible>

#include <functional>

class QWidget;

namespace vm {

void SetAccessibleRole(QWidget& widget, QAccessible::Role role);
void SendAccessibleEvent(QAccessibleEvent& event);
void SetAccessibleEventObserver(std::function<void(QAccessibleEvent& event)> observer);

} // namespace vm
