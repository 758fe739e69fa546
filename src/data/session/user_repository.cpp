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

namespace {

Json requireObject(const Json& body) {
    return readResponseObject(body, [](const Json& json) { return json; }, QStringLiteral("preferences"));
}

} // namespace

QCoro::Task<Json> UserRepository::getPreferences() {
    const auto client = m_client;
    HttpResponse response;
    try {
        response = co_await client->get(QStringLiteral("/users/me/preferences"));
    } catch (const TransportFailure& failure) {
        throw ApiError::fromTransportFailure(failure);
    }
    co_return requireObject(response.data);
}

QCoro::Task<Json> UserRepository::updatePreferences(Json members) {
    const auto client = m_client;
    HttpResponse response;
    try {
        response = co_await client->put(QStringLiteral("/users/me/preferences"), std::move(members));
    } catch (const TransportFailure& failure) {
        throw ApiError::fromTransportFailure(failure);
    }
    co_return requireObject(response.data);
}

} // namespace korvella
