#pragma once

#include "core/network/api_client.h"
#include "data/models/user.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace korvella {

// The account calls made before a session exists, and the verification resend.
class AuthRepository {
public:
    explicit AuthRepository(std::shared_ptr<ApiClient> client)
        : m_client(std::move(client)) {}
    virtual ~AuthRepository() = default;

    // Each throws ApiError.
    virtual QCoro::Task<AuthResponse> login(QString email, QString password);
    virtual QCoro::Task<> registerAccount(QString email, QString password, QString displayName);
    virtual QCoro::Task<> forgotPassword(QString email);
    virtual QCoro::Task<> resendVerification();

    // The signed-in account's sessions and credentials (account_calls.cpp). Each throws ApiError.
    // GET /users/me/sessions; `refreshToken`, when given, goes in X-Refresh-Token so the server can mark this
    // device's session. The server's order.
    virtual QCoro::Task<QList<SessionSummary>> listSessions(std::optional<QString> refreshToken);
    virtual QCoro::Task<> revokeSession(QString sessionId);
    virtual QCoro::Task<> revokeAllSessions();
    // These carry the password and are never queued offline.
    virtual QCoro::Task<> changePassword(QString currentPassword, QString newPassword);
    virtual QCoro::Task<> deleteAccount(QString password);

private:
    std::shared_ptr<ApiClient> m_client;
};

} // namespace korvella
