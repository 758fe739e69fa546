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

QCoro::Task<User> UserRepository::updateTimezone(QString timezone) {
    const auto client = m_client;
    Json body = Json::object();
    body["timezone"] = timezone.toStdString();
    HttpResponse response;
    try {
        response = co_await client->patch(QStringLiteral("/users/me"), std::move(body));
    } catch (const TransportFailure& failure) {
        throw ApiError::fromTransportFailure(failure);
    }
    co_return readResponseObject(response.data, [](const Json& json) { return User::fromJson(json); }, QStringLiteral("user"));
}

} // namespace korvella
