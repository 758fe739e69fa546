/*
 * Sends the signed-in account's requests under /users/me through the shared HTTP client. Each
 * method builds its path, header or JSON body, awaits the call and rethrows a TransportFailure as
 * ApiError. Only listSessions reads the answer; the others are done once the call returns without
 * throwing.
 */
#include "core/network/api_error.h"
#include "core/network/response_readers.h"
#include "features/auth/auth_repository.h"

#include <QUrl>

namespace korvella {

QCoro::Task<QList<SessionSummary>> AuthRepository::listSessions(std::optional<QString> refreshToken) {
    // The local shared_ptr lives in the coroutine frame, so the client outlasts the request even
    // if the repository is destroyed while it is awaited.
    const auto client = m_client;
    RequestOptions options;
    // Without a token the header is left out altogether, not sent empty.
    if (refreshToken)
        options.headers.set(QStringLiteral("X-Refresh-Token"), *refreshToken);
    HttpResponse response;
    try {
        response = co_await client->get(QStringLiteral("/users/me/sessions"), {}, std::move(options));
    } catch (const TransportFailure& failure) {
        throw ApiError::fromTransportFailure(failure);
    }
    co_return readResponseList(
        response.data, [](const Json& json) { return SessionSummary::fromJson(json); }, QStringLiteral("sessions"));
}

QCoro::Task<> AuthRepository::revokeSession(QString sessionId) {
    const auto client = m_client;
    // Percent-encoding keeps the id within one path segment: "a/b" becomes "a%2Fb" instead of
    // adding a segment.
    const QString path = QStringLiteral("/users/me/sessions/") + QString::fromUtf8(QUrl::toPercentEncoding(sessionId));
    try {
        co_await client->del(path);
    } catch (const TransportFailure& failure) {
        throw ApiError::fromTransportFailure(failure);
    }
}

QCoro::Task<> AuthRepository::revokeAllSessions() {
    const auto client = m_client;
    try {
        // With no id, the delete goes to the same collection path that listSessions reads.
        co_await client->del(QStringLiteral("/users/me/sessions"));
    } catch (const TransportFailure& failure) {
        throw ApiError::fromTransportFailure(failure);
    }
}

QCoro::Task<> AuthRepository::changePassword(QString currentPassword, QString newPassword) {
    const auto client = m_client;
    Json body = Json::object();
    body["old_password"] = currentPassword.toStdString();
    body["new_password"] = newPassword.toStdString();
    try {
        co_await client->post(QStringLiteral("/users/me/password"), std::move(body));
    } catch (const TransportFailure& failure) {
        throw ApiError::fromTransportFailure(failure);
    }
}

QCoro::Task<> AuthRepository::deleteAccount(QString password) {
    const auto client = m_client;
    Json body = Json::object();
    body["password"] = password.toStdString();
    try {
        // The password travels in the body of the delete, so it does not become part of the URL.
        co_await client->del(QStringLiteral("/users/me"), std::move(body));
    } catch (const TransportFailure& failure) {
        throw ApiError::fromTransportFailure(failure);
    }
}

} // namespace korvella
