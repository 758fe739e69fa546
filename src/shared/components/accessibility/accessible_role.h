#pragma once

#include <QAccessible>

class QWidget;

namespace korvella {

// Gives a painted widget the accessibility role of the control it draws (button, list, dialog…), so screen
// readers see what the pixels show. The accessible name stays the widget's own accessibleName.
// Call before the widget is first shown.
void setAccessibleRole(QWidget* widget, QAccessible::Role role);

// Makes a widget given a role read as checkable, checked or not (a card standing for a task that is done).
void setAccessibleChecked(QWidget* widget, bool checked);

// The role set with setAccessibleRole, or QAccessible::NoRole.
QAccessible::Role accessibleRoleOf(const QWidget* widget);

} // namespace korvella
