/*
 * Provides the gamification progress by way of a repository built on the API client; because each
 * step watches the one before it, a new client leads to a new repository and a new fetch.
 */
#include "features/statistics/gamification_providers.h"

#include "data/session/session_providers.h"

namespace korvella {
namespace {

QCoro::Task<GamificationProgress> loadGamificationProgress(Ref& ref) {
    // The local pointer keeps the repository alive until the request has finished.
    const std::shared_ptr<GamificationRepository> repository = ref.watch(gamificationRepositoryProvider);
    auto loading = repository->getProgress(ref.cancelToken());
    co_return co_await loading;
}

} // namespace

extern const Provider<std::shared_ptr<GamificationRepository>> gamificationRepositoryProvider =
    Provider<std::shared_ptr<GamificationRepository>>(
        [](Ref& ref) { return std::make_shared<GamificationRepository>(ref.watch(apiClientProvider)); },
        {.autoDispose = true, .name = "gamificationRepositoryProvider"});

extern const FutureProvider<GamificationProgress> gamificationProgressProvider = FutureProvider<GamificationProgress>(
    &loadGamificationProgress, ProviderOptions{.autoDispose = true, .name = "gamificationProgressProvider"});

} // namespace korvella
