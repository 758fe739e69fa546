/*
 * Moves a whole account's data out and in with two requests on the shared client: a GET whose body
 * comes back as raw bytes, and a POST whose answer is handed on when it is a JSON object. Both
 * turn a TransportFailure into an ApiError.
 */
#include "data/repositories/data_portability_repository.h"

#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/network/transport_failure.h"
#include "data/session/session_providers.h"

namespace korvella {

QCoro::Task<QByteArray> DataPortabilityRepository::exportData() {
    // The coroutine holds its own reference, so the client stays alive through the await even if
    // the repository is destroyed meanwhile.
    const auto client = m_client;
    HttpResponse response;
    try {
        response = co_await client->get(QStringLiteral("/users/me/export"));
    } catch (const TransportFailure& failure) {
        throw ApiError::fromTransportFailure(failure);
    }
    co_return response.body;
}

QCoro::Task<std::optional<Json>> DataPortabilityRepository::importData(Json file) {
    const auto client = m_client;
    HttpResponse response;
    try {
        response = co_await client->post(QStringLiteral("/users/me/import"), std::move(file));
    } catch (const TransportFailure& failure) {
        throw ApiError::fromTransportFailure(failure);
    }
    // Null, an array or a bare value counts as no answer rather than as an error.
    if (!response.data.is_object())
        co_return std::nullopt;
    co_return std::move(response.data);
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<DataPortabilityRepository>> dataPortabilityRepositoryProvider =
    Provider<std::shared_ptr<DataPortabilityRepository>>(
        [](Ref& ref) { return std::make_shared<DataPortabilityRepository>(ref.watch(apiClientProvider)); },
        {.autoDispose = true, .name = "dataPortabilityRepository"});

} // namespace korvella
