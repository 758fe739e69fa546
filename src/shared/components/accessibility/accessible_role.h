#pragma once

#include <QAccessible>

class QWidget;

namespace korvella {

// Gives a painted widget the accessibility role of the control it draws (button, list, dialog…), so screen
// readers see what the pixels show. The accessible name stays the widget's own accessibleName.
// Call before the widget is first shown.
void setAccessibleRole(QWidget* widget, QAccessible::Role role);

// The role set with setAccessibleRole, or QAccessible::NoRole.
QAccessible::Role accessibleRoleOf(const QWidget* widget);

} // namespace korvella
