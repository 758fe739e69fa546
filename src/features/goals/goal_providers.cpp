#include "features/goals/goal_providers.h"

#include "core/services/service_providers.h"
#include "core/storage/storage_providers.h"
#include "data/session/session_providers.h"

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<GoalRepository>> goalRepositoryProvider =
    Provider<std::shared_ptr<GoalRepository>>([](Ref& ref) {
        return std::make_shared<GoalRepository>(ref.watch(apiClientProvider), ref.watch(entityCacheProvider),
                                                ref.watch(connectivityServiceProvider));
    });

extern const Provider<QList<Goal>> activeGoalsProvider =
    Provider<QList<Goal>>([](Ref&) { return QList<Goal>{}; }, {.name = "activeGoalsProvider"});

} // namespace korvella
