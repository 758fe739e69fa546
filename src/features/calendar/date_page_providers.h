#pragma once

#include "core/state/future_provider.h"
#include "core/state/provider.h"
#include "core/state/provider_family.h"
#include "data/models/date_entities.h"
#include "data/repositories/date_entities_repository.h"

#include <QString>

#include <memory>

namespace korvella {

// Released when no date page uses it; tests override it with a fake.
extern const Provider<std::shared_ptr<DateRepository>> dateRepositoryProvider;

// One date's items, keyed by the route's date text; released when no page watches it, so opening the page again
// asks the server again.
extern const ProviderFamily<FutureProvider<DateEntitiesResponse>, QString> dateEntitiesProvider;

} // namespace korvella
