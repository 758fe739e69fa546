#include "data/session/user_repository.h"

#include "core/network/api_error.h"
#include "core/network/response_readers.h"

namespace korvella {

namespace {

RequestOptions userRepositoryWithToken(std::shared_ptr<CancelToken> cancel) {
    RequestOptions options;
    options.cancelToken = std::move(cancel);
    return options;
}

} // namespace

QCoro::Task<User> UserRepository::getMe(std::shared_ptr<CancelToken> cancel) {
    const auto client = m_client;
    HttpResponse response;
    try {
        response = co_await client->get(QStringLiteral("/users/me"), {}, userRepositoryWithToken(std::move(cancel)));
    } catch (const TransportFailure& failure) {
        throw ApiError::fromTransportFailure(failure);
    }
    co_return readResponseObject(
        response.data, [](const Json& json) { return User::fromJson(json); }, QStringLiteral("user"));
}

QCoro::Task<User> UserRepository::updateTimezone(QString timezone, std::shared_ptr<CancelToken> cancel) {
    const auto client = m_client;
    Json body = Json::object();
    body["timezone"] = timezone.toStdString();
    HttpResponse response;
    try {
        response = co_await client->patch(QStringLiteral("/users/me"), std::move(body),
                                          userRepositoryWithToken(std::move(cancel)));
    } catch (const TransportFailure& failure) {
        throw ApiError::fromTransportFailure(failure);
    }
    co_return readResponseObject(
        response.data, [](const Json& json) { return User::fromJson(json); }, QStringLiteral("user"));
}

namespace {

Json requireObject(const Json& body) {
    return readResponseObject(
        body, [](const Json& json) { return json; }, QStringLiteral("preferences"));
}

} // namespace

QCoro::Task<Json> UserRepository::getPreferences(std::shared_ptr<CancelToken> cancel) {
    const auto client = m_client;
    HttpResponse response;
    try {
        response = co_await client->get(QStringLiteral("/users/me/preferences"), {},
                                        userRepositoryWithToken(std::move(cancel)));
    } catch (const TransportFailure& failure) {
        throw ApiError::fromTransportFailure(failure);
    }
    co_return requireObject(response.data);
}

QCoro::Task<Json> UserRepository::updatePreferences(Json members, std::shared_ptr<CancelToken> cancel) {
    const auto client = m_client;
    HttpResponse response;
    try {
        response = co_await client->put(QStringLiteral("/users/me/preferences"), std::move(members),
                                        userRepositoryWithToken(std::move(cancel)));
    } catch (const TransportFailure& failure) {
        throw ApiError::fromTransportFailure(failure);
    }
    co_return requireObject(response.data);
}

Json readPrivacySettings(const Json& body) {
    return readResponseObject(
        body,
        [](const Json& json) {
            for (const auto& [key, value] : json.items()) {
                if (!value.is_boolean())
                    throw ApiError::unreadableResponse(QStringLiteral("privacy settings: ") +
                                                       QString::fromStdString(key) +
                                                       QStringLiteral(" is not a boolean"));
            }
            return json;
        },
        QStringLiteral("privacy settings"));
}

QCoro::Task<Json> UserRepository::getPrivacySettings(std::shared_ptr<CancelToken> cancel) {
    const auto client = m_client;
    HttpResponse response;
    try {
        response = co_await client->get(QStringLiteral("/users/me/privacy-settings"), {},
                                        userRepositoryWithToken(std::move(cancel)));
    } catch (const TransportFailure& failure) {
        throw ApiError::fromTransportFailure(failure);
    }
    co_return readPrivacySettings(response.data);
}

QCoro::Task<Json> UserRepository::updatePrivacySettings(Json members, std::shared_ptr<CancelToken> cancel) {
    const auto client = m_client;
    HttpResponse response;
    try {
        response = co_await client->put(QStringLiteral("/users/me/privacy-settings"), std::move(members),
                                        userRepositoryWithToken(std::move(cancel)));
    } catch (const TransportFailure& failure) {
        throw ApiError::fromTransportFailure(failure);
    }
    co_return response.data;
}

} // namespace korvella
