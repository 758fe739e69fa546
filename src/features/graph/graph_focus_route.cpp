/*
 * Sets the graph's focus to a "kind:id" key, then opens the graph, in that order; without a
 * navigator neither happens.
 */
#include "features/graph/graph_focus_route.h"

#include "features/graph/graph_view_state.h"
#include "shared/components/sidebar/route_navigator.h"

namespace korvella {

void openGraphAroundItem(ProviderContainer& container, RouteNavigator* navigator, const QString& kind,
                         const QString& id) {
    if (!navigator)
        return;
    setGraphFocus(container, kind + QLatin1Char(':') + id);
    navigator->push(QStringLiteral("/graph"));
}

} // namespace korvella
