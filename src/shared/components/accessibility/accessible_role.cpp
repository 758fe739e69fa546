#include "shared/components/accessibility/accessible_role.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace korvella {

namespace {

constexpr const char* roleProperty = "korvellaAccessibleRole";

QAccessibleInterface* roleFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    const QVariant role = widget->property(roleProperty);
    if (!role.isValid())
        return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Role(role.toInt()));
}

} // namespace

void setAccessibleRole(QWidget* widget, QAccessible::Role role) {
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(roleProperty, int(role));
}

QAccessible::Role accessibleRoleOf(const QWidget* widget) {
    const QVariant role = widget ? widget->property(roleProperty) : QVariant();
    return role.isValid() ? QAccessible::Role(role.toInt()) : QAccessible::NoRole;
}

} // namespace korvella
