#pragma once

#include "core/json/json.h"
#include "core/state/future_provider.h"

#include <QString>

#include <utility>

namespace korvella {

// An entity as the link providers key it: (kind name, id).
using EntityKey = std::pair<QString, QString>;

// The link data of one entity and of the whole graph. Empty until the connections feature
// loads them; writers elsewhere only mark them stale.
extern const ProviderFamily<FutureProvider<Json>, EntityKey> entityLinksProvider;
extern const ProviderFamily<FutureProvider<Json>, EntityKey> entitySuggestionsProvider;
extern const ProviderFamily<FutureProvider<Json>, EntityKey> entityBacklinksProvider;
extern const ProviderFamily<FutureProvider<qint64>, EntityKey> suggestionsCountProvider;
extern const FutureProvider<Json> graphDataProvider;

} // namespace korvella
