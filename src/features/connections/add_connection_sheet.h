#pragma once

#include "features/connections/link_providers.h"

class QWidget;

namespace korvella {

// Opens the "Add connection" sheet for `item` over `host`'s window: a search over every item, a relation choice
// and a tap that links the result to `item`. Nothing without a host or outside a provider scope.
void openAddConnectionSheet(QWidget* host, const EntityKey& item);

} // namespace korvella
