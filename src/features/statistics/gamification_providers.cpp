#include "features/statistics/gamification_providers.h"

namespace korvella {

extern const FutureProvider<qint64> gamificationProgressProvider = FutureProvider<qint64>(
    [](Ref&) -> QCoro::Task<qint64> { co_return 0; }, ProviderOptions{.name = "gamificationProgress"});

} // namespace korvella
