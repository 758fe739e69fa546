#pragma once

#include <QString>

namespace korvella {

class ProviderContainer;
class RouteNavigator;

// "View connections" on an item's screen: the graph is asked to centre on the item (which also makes the
// density nearby), then "/graph" is pushed.
void openGraphAroundItem(ProviderContainer& container, RouteNavigator* navigator, const QString& kind,
                         const QString& id);

} // namespace korvella
