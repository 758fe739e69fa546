/*
 * Keeps a widget's role and checked flag as dynamic properties on the widget itself, and installs
 * a factory that builds an accessibility interface from them when Qt asks for one. The role is
 * read once, when the interface is made, which is why it has to be set early. The checked flag is
 * looked up on each state query, so it can change later.
 */
#include "shared/components/accessibility/accessible_role.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace korvella {

namespace {

constexpr const char* roleProperty = "korvellaAccessibleRole";
constexpr const char* checkedProperty = "korvellaAccessibleChecked";

// A widget with a given role, read as checkable and checked when its owner says so.
class RoleAccessible : public QAccessibleWidget {
public:
    using QAccessibleWidget::QAccessibleWidget;
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        // An unset property leaves the state alone; one set to false still makes the widget
        // checkable.
        const QVariant checked = widget()->property(checkedProperty);
        if (checked.isValid()) {
            s.checkable = true;
            s.checked = checked.toBool();
        }
        return s;
    }
};

QAccessibleInterface* roleFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    const QVariant role = widget->property(roleProperty);
    // Null here lets Qt go on to its other factories.
    if (!role.isValid())
        return nullptr;
    return new RoleAccessible(widget, QAccessible::Role(role.toInt()));
}

} // namespace

void setAccessibleRole(QWidget* widget, QAccessible::Role role) {
    // The static initialiser runs on the first call only, so the factory is installed once.
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(roleProperty, int(role));
}

void setAccessibleChecked(QWidget* widget, bool checked) {
    widget->setProperty(checkedProperty, checked);
}

QAccessible::Role accessibleRoleOf(const QWidget* widget) {
    const QVariant role = widget ? widget->property(roleProperty) : QVariant();
    return role.isValid() ? QAccessible::Role(role.toInt()) : QAccessible::NoRole;
}

} // namespace korvella
