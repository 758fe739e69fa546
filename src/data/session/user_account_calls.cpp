#include "core/network/api_error.h"
#include "core/network/response_readers.h"
#include "data/session/user_repository.h"

namespace korvella {

namespace {

QCoro::Task<User> patchAccountProfile(std::shared_ptr<ApiClient> client, Json body) {
    HttpResponse response;
    try {
        response = co_await client->patch(QStringLiteral("/users/me"), std::move(body));
    } catch (const TransportFailure& failure) {
        throw ApiError::fromTransportFailure(failure);
    }
    co_return readResponseObject(
        response.data, [](const Json& json) { return User::fromJson(json); }, QStringLiteral("user"));
}

} // namespace

QCoro::Task<User> UserRepository::updateDisplayName(QString name) {
    Json body = Json::object();
    body["display_name"] = name.toStdString();
    co_return co_await patchAccountProfile(m_client, std::move(body));
}

QCoro::Task<User> UserRepository::updateAvatarUrl(QString url) {
    Json body = Json::object();
    body["avatar_url"] = url.toStdString();
    co_return co_await patchAccountProfile(m_client, std::move(body));
}

QCoro::Task<> UserRepository::changeEmail(QString newEmail, QString password) {
    const auto client = m_client;
    Json body = Json::object();
    body["password"] = password.toStdString();
    body["new_email"] = newEmail.toStdString();
    try {
        co_await client->post(QStringLiteral("/users/me/email"), std::move(body));
    } catch (const TransportFailure& failure) {
        throw ApiError::fromTransportFailure(failure);
    }
}

} // namespace korvella
