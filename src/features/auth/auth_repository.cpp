/*
 * Posts the requests around signing in: login, registration, forgotten password and the
 * verification resend. All four go through postChecked, which turns a TransportFailure into an
 * ApiError. Only login reads the answer, into the AuthResponse that carries the tokens and the
 * user.
 */
#include "features/auth/auth_repository.h"

#include "core/json/json_bridge.h"
#include "core/network/api_error.h"
#include "core/network/response_readers.h"

namespace korvella {

namespace {

// The parameters are taken by value because a coroutine keeps those in its frame, valid while the
// request is suspended. The inner task must be awaited inside the try, or its failure would get
// past the catch.
QCoro::Task<HttpResponse> postChecked(std::shared_ptr<ApiClient> client, QString path, std::optional<Json> body) {
    try {
        co_return co_await client->post(std::move(path), std::move(body));
    } catch (const TransportFailure& failure) {
        throw ApiError::fromTransportFailure(failure);
    }
}

} // namespace

QCoro::Task<AuthResponse> AuthRepository::login(QString email, QString password) {
    Json body = Json::object();
    body["email"] = email.toStdString();
    body["password"] = password.toStdString();
    const HttpResponse response = co_await postChecked(m_client, QStringLiteral("/auth/login"), std::move(body));
    co_return readResponseObject(
        response.data, [](const Json& json) { return AuthResponse::fromJson(json); }, QStringLiteral("auth response"));
}

QCoro::Task<> AuthRepository::registerAccount(QString email, QString password, QString displayName) {
    Json body = Json::object();
    body["email"] = email.toStdString();
    body["password"] = password.toStdString();
    body["display_name"] = displayName.toStdString();
    co_await postChecked(m_client, QStringLiteral("/auth/register"), std::move(body));
}

QCoro::Task<> AuthRepository::forgotPassword(QString email) {
    Json body = Json::object();
    body["email"] = email.toStdString();
    co_await postChecked(m_client, QStringLiteral("/auth/forgot-password"), std::move(body));
}

QCoro::Task<> AuthRepository::resendVerification() {
    // nullopt stands for no body at all, unlike an empty JSON object.
    co_await postChecked(m_client, QStringLiteral("/users/me/resend-verification"), std::nullopt);
}

} // namespace korvella
