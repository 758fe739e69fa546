/*
 * Supplies the date page with its data. One provider builds the repository from the API client,
 * and a family keyed by date text fetches that date's entities through it, handing the request a
 * cancel token from its own Ref.
 */
#include "features/calendar/date_page_providers.h"

#include "core/state/provider_container.h"
#include "data/session/session_providers.h"

namespace korvella {
namespace {

// Parameters are taken by value so the coroutine frame owns them while it is suspended; the
// caller's date is only a reference.
QCoro::Task<DateEntitiesResponse> fetchDateEntities(std::shared_ptr<DateRepository> repository, QString date,
                                                    std::shared_ptr<CancelToken> cancel) {
    co_return co_await repository->getEntities(std::move(date), std::move(cancel));
}

} // namespace

extern const Provider<std::shared_ptr<DateRepository>> dateRepositoryProvider =
    Provider<std::shared_ptr<DateRepository>>(
        [](Ref& ref) { return std::make_shared<DateRepository>(ref.watch(apiClientProvider)); },
        ProviderOptions{.autoDispose = true, .name = "dateRepositoryProvider"});

extern const ProviderFamily<FutureProvider<DateEntitiesResponse>, QString> dateEntitiesProvider =
    FutureProvider<DateEntitiesResponse>::family<QString>(
        [](Ref& ref, const QString& date) {
            return fetchDateEntities(ref.watch(dateRepositoryProvider), date, ref.cancelToken());
        },
        ProviderOptions{.autoDispose = true, .name = "dateEntitiesProvider"});

} // namespace korvella
