#pragma once

#include "core/state/provider.h"

#include <QWidget>

#include <functional>

namespace korvella {

class ProviderContainer;
class RouteNavigator;

// The favourites block of the sidebar; it shows nothing until the favourites feature provides its rows.
class SidebarFavoritesSection : public QWidget {
    Q_OBJECT
public:
    explicit SidebarFavoritesSection(QWidget* parent = nullptr);
    virtual void setLocation(const QString& location) { m_location = location; }
    const QString& location() const { return m_location; }

private:
    QString m_location;
};

// The saved-filters block of the sidebar; it shows nothing until the filters feature provides its rows.
class SidebarFiltersSection : public QWidget {
    Q_OBJECT
public:
    explicit SidebarFiltersSection(QWidget* parent = nullptr);
    virtual void setLocation(const QString& location) { m_location = location; }
    const QString& location() const { return m_location; }

private:
    QString m_location;
};

// What other features plug into the sidebar; an empty member keeps the sidebar's own stand-in.
struct SidebarFeatureHooks {
    std::function<SidebarFavoritesSection*(ProviderContainer&, RouteNavigator*)> favorites;
    std::function<SidebarFiltersSection*(ProviderContainer&, RouteNavigator*)> filters;
    // The "Add Area" dialog, opened over `context`'s window.
    std::function<void(QWidget* context)> addArea;
    friend bool operator==(const SidebarFeatureHooks&, const SidebarFeatureHooks&) { return true; }
};

extern const Provider<SidebarFeatureHooks> sidebarFeatureHooksProvider;

} // namespace korvella
