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
inline const auto entityLinksProvider = FutureProvider<Json>::family<EntityKey>(
    [](Ref&, const EntityKey&) -> QCoro::Task<Json> { co_return Json::array(); }, {.autoDispose = true});
inline const auto entitySuggestionsProvider = FutureProvider<Json>::family<EntityKey>(
    [](Ref&, const EntityKey&) -> QCoro::Task<Json> { co_return Json::array(); }, {.autoDispose = true});
inline const auto entityBacklinksProvider = FutureProvider<Json>::family<EntityKey>(
    [](Ref&, const EntityKey&) -> QCoro::Task<Json> { co_return Json::array(); }, {.autoDispose = true});
inline const auto suggestionsCountProvider = FutureProvider<qint64>::family<EntityKey>(
    [](Ref&, const EntityKey&) -> QCoro::Task<qint64> { co_return 0; }, {.autoDispose = true});
inline const auto graphDataProvider =
    FutureProvider<Json>([](Ref&) -> QCoro::Task<Json> { co_return Json::object(); }, {.autoDispose = true});

} // namespace korvella
