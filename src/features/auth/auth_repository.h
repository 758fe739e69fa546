#pragma once

#include "core/network/api_client.h"
#include "data/models/user.h"

#include <QString>

#include <memory>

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

private:
    std::shared_ptr<ApiClient> m_client;
};

} // namespace korvella
