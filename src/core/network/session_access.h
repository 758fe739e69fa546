#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace korvella {

// A token pair as the secure store holds it.
struct StoredTokenPair {
    QString accessToken;
    QString refreshToken;
};

// What the authorisation interceptor needs of the session: its tokens, a way to
// hand renewed ones back, and the sign-out it starts without waiting.
class SessionAccess {
public:
    virtual ~SessionAccess() = default;
    virtual std::optional<QString> accessToken() const = 0;
    virtual std::optional<QString> refreshToken() const = 0;
    virtual QCoro::Task<> updateTokens(QString accessToken, QString refreshToken) = 0;
    virtual void startSignOut() = 0;

    // Other processes of this session (a secondary window) renew the same stored pair, and the server ends the
    // session when a spent refresh token comes back. So a renewal holds this lease, shared with them, and first
    // reads the stored pair again. Null when nothing is shared.
    virtual QCoro::Task<std::shared_ptr<void>> holdRefreshLease() { co_return std::shared_ptr<void>(); }
    // The pair stored for this session's user now; nothing when none is stored or it cannot be read.
    virtual QCoro::Task<std::optional<StoredTokenPair>> storedTokens() { co_return std::nullopt; }
    // Takes a newer pair another process renewed and stored.
    virtual void adoptTokens(const QString& accessToken, const QString& refreshToken) {
        Q_UNUSED(accessToken)
        Q_UNUSED(refreshToken)
    }
};

} // namespace korvella
