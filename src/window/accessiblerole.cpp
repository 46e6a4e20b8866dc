/*
 * Gives drawn widgets an accessible role by storing it as a widget property that a factory,
 * installed on first use, reads back, and passes accessibility events to an optional observer
 * before handing them to Qt.
 */
#include "accessiblerole.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace vm {

namespace {

const char* const kRole = "velmarinAccessibleRole";

QAccessibleInterface* roleFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    const QVariant role = widget->property(kRole);
    // A widget with no stored role gets null here, which leaves it to Qt's other factories and its
    // default interface.
    if (!role.isValid()) return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Role(role.toInt()));
}

std::function<void(QAccessibleEvent&)>& observer() {
    static std::function<void(QAccessibleEvent&)> observer;
    return observer;
}

} // namespace

void SendAccessibleEvent(QAccessibleEvent& event) {
    if (observer()) observer()(event);
    QAccessible::updateAccessibility(&event);
}

void SetAccessibleEventObserver(std::function<void(QAccessibleEvent& event)> watch) {
    observer() = std::move(watch);
}

void SetAccessibleRole(QWidget& widget, QAccessible::Role role) {
    // The static's initializer runs only once, so every later call just sets the property.
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        return true;
    }();
    (void)installed;
    widget.setProperty(kRole, int(role));
}

} // namespace vm
