#pragma once

#include "app/shell/nav_destinations.h"

#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace korvella {

class RouteNavigator;

// One row of the picker: a destination of the table, or a page the table does not hold (Favorites).
struct NavigateToEntry {
    std::optional<NavDestinationId> destination;
    QString name; // the value name of a destination, "favorites"
    QString label;
    QString description;
    QString route;
    char32_t icon = 0;
    char32_t activeIcon = 0;
    static NavigateToEntry of(NavDestinationId id);
    // The entry is current at `location`: its route, or a location under it.
    bool matches(const QString& location) const;
};

// The keyboard-driven "Navigate to…" dialog: every top-level destination with its description, the current one
// marked; arrows move the highlight (wrapping), Enter opens it, Escape closes.
class NavigateToPicker : public QWidget {
    Q_OBJECT
public:
    NavigateToPicker(QString location, std::function<void()> onClose, std::function<void(const QString& route)> onOpen,
                     QWidget* parent = nullptr);

    // The listing order of the navigation surfaces, then Favorites and Settings.
    static QList<NavigateToEntry> entries();
    const QString& location() const { return m_location; }
    int highlightedIndex() const { return m_highlighted; }
    bool isCurrent(int index) const;
    // Opens the entry's destination: closes the dialog first, then goes to the route (even the current one).
    void openEntry(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHighlighted(int index);
    QString m_location;
    std::function<void()> m_onClose;
    std::function<void(const QString&)> m_onOpen;
    QList<NavigateToEntry> m_entries;
    QList<QWidget*> m_rows;
    int m_highlighted = 0;
};

// Shows the picker for `location` as a modal dialog over the 54 % black barrier of `context`'s window; a click on
// the barrier closes it.
void openNavigateToPicker(QWidget* context, RouteNavigator* navigator, const QString& location);

} // namespace korvella
