#include "data/session/user_repository.h"

#include "core/network/api_error.h"
#include "core/network/response_readers.h"

namespace korvella {

QCoro::Task<User> UserRepository::getMe() {
    const auto client = m_client;
    HttpResponse response;
    try {
        response = co_await client->get(QStringLiteral("/users/me"));
    } catch (const TransportFailure& failure) {
        throw ApiError::fromTransportFailure(failure);
    }
    co_return readResponseObject(response.data, [](const Json& json) { return User::fromJson(json); }, QStringLiteral("user"));
}

} // namespace korvella
