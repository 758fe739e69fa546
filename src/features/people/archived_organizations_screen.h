#pragma once

#include "core/state/subscription.h"

#include <QStringList>
#include <QWidget>

#include <optional>

namespace korvella {

class ArchivedItemsView;
class ProviderContainer;
class RouteNavigator;

// "Archived Organizations" at /settings/archived-organizations: the archived organizations, most recently archived
// first, each with its initials and its website, restored or (after asking) deleted for good through the
// organization writes. The list follows the organizations, so a restored or deleted one leaves it at once.
class ArchivedOrganizationsScreen : public QWidget {
    Q_OBJECT
public:
    ArchivedOrganizationsScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);

    ArchivedItemsView* view() const { return m_view; }

private:
    void rebuild();

    ProviderContainer& m_container;
    ArchivedItemsView* m_view;
    std::optional<QStringList> m_shown;
    Subscription m_organizationsWatch;
    Subscription m_archivedWatch;
};

} // namespace korvella
