#pragma once

#include "core/state/subscription.h"

#include <QStringList>
#include <QWidget>

#include <optional>

namespace korvella {

class ArchivedItemsView;
class ProviderContainer;
class RouteNavigator;

// "Archived Projects" at /settings/archived-projects: the archived projects in the order of
// archivedProjectsProvider, each restored or (after asking) deleted through the project mutations. The list follows
// the provider, so a restored or deleted project leaves it as soon as the project list changes.
class ArchivedProjectsScreen : public QWidget {
    Q_OBJECT
public:
    ArchivedProjectsScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);

    ArchivedItemsView* view() const { return m_view; }

private:
    void rebuild();

    ProviderContainer& m_container;
    ArchivedItemsView* m_view;
    Subscription m_projectsWatch;
    Subscription m_archivedWatch;
    std::optional<QStringList> m_shown;
};

} // namespace korvella
