#pragma once

#include "core/state/subscription.h"
#include "features/connections/link_providers.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace korvella {

class ProviderContainer;
class RouteNavigator;

// The compact list of everything connected to one item, shown inside its detail: the items that link to it, the
// items it links to, its structure, the possible connections the server proposes and "Add connection". Each list
// shows its own loading and error line; the empty state only once all three lists have loaded empty.
class ConnectionsPanel : public QWidget {
    Q_OBJECT
public:
    ConnectionsPanel(ProviderContainer& container, RouteNavigator* navigator, EntityKey item,
                     QWidget* parent = nullptr);
    ~ConnectionsPanel() override;

    const EntityKey& item() const { return m_item; }
    // Whether the empty state ("No connections yet") is what the panel shows.
    bool showsEmptyState() const { return m_empty; }
    QWidget* addConnectionButton() const { return m_add; }

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

private:
    void scheduleRebuild();
    void rebuild();

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    EntityKey m_item;
    bool m_empty = false;
    bool m_rebuildPending = false;
    QVBoxLayout* m_column;
    QWidget* m_sections = nullptr;
    QWidget* m_add = nullptr;
    std::vector<Subscription> m_watches;
};

} // namespace korvella
