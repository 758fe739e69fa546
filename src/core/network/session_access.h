#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace korvella {

// What the authorisation interceptor needs of the session: its tokens, a way to
// hand renewed ones back, and the sign-out it starts without waiting.
class SessionAccess {
public:
    virtual ~SessionAccess() = default;
    virtual std::optional<QString> accessToken() const = 0;
    virtual std::optional<QString> refreshToken() const = 0;
    virtual QCoro::Task<> updateTokens(QString accessToken, QString refreshToken) = 0;
    virtual void startSignOut() = 0;
};

} // namespace korvella
