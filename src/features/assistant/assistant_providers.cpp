#include "features/assistant/assistant_providers.h"

// Providers declared in the header, defined once here.
namespace korvella {

extern const FutureProvider<PatchStats> patchStatsProvider =
    FutureProvider<PatchStats>([](Ref&) -> QCoro::Task<PatchStats> { co_return PatchStats{}; });

} // namespace korvella
