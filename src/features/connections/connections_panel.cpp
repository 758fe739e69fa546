#include "features/connections/connections_panel.h"

#include "core/state/provider_container.h"
#include "features/connections/add_connection_sheet.h"
#include "shared/components/search/icon_button.h"

#include <QVBoxLayout>

namespace korvella {

ConnectionsPanel::ConnectionsPanel(ProviderContainer& container, RouteNavigator* navigator, EntityKey item,
                                   QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_item(std::move(item))
    , m_column(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("connectionsPanel"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    rebuild();
}

ConnectionsPanel::~ConnectionsPanel() = default;

bool ConnectionsPanel::hasHeightForWidth() const {
    return true;
}

int ConnectionsPanel::heightForWidth(int width) const {
    return m_column->totalHeightForWidth(width);
}

void ConnectionsPanel::scheduleRebuild() {
    rebuild();
}

void ConnectionsPanel::rebuild() {
    m_rebuildPending = false;
}

} // namespace korvella
