#include "features/connections/link_providers.h"

// Providers declared in the header, defined once here.
namespace korvella {

extern const ProviderFamily<FutureProvider<Json>, EntityKey> entityLinksProvider =
    FutureProvider<Json>::family<EntityKey>(
        [](Ref&, const EntityKey&) -> QCoro::Task<Json> { co_return Json::array(); }, {.autoDispose = true});

extern const ProviderFamily<FutureProvider<Json>, EntityKey> entitySuggestionsProvider =
    FutureProvider<Json>::family<EntityKey>(
        [](Ref&, const EntityKey&) -> QCoro::Task<Json> { co_return Json::array(); }, {.autoDispose = true});

extern const ProviderFamily<FutureProvider<Json>, EntityKey> entityBacklinksProvider =
    FutureProvider<Json>::family<EntityKey>(
        [](Ref&, const EntityKey&) -> QCoro::Task<Json> { co_return Json::array(); }, {.autoDispose = true});

extern const ProviderFamily<FutureProvider<qint64>, EntityKey> suggestionsCountProvider =
    FutureProvider<qint64>::family<EntityKey>([](Ref&, const EntityKey&) -> QCoro::Task<qint64> { co_return 0; },
                                              {.autoDispose = true});

extern const FutureProvider<Json> graphDataProvider =
    FutureProvider<Json>([](Ref&) -> QCoro::Task<Json> { co_return Json::object(); }, {.autoDispose = true});

} // namespace korvella
