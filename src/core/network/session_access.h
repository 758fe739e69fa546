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

// The lease the processes of one session share while one of them renews its tokens, as a renewal took it.
struct RefreshLease {
    // Kept until the renewal has stored its pair; null when nothing is shared or the lease was not had.
    std::shared_ptr<void> held;
    // Another process held it for all of the wait, and may be renewing right now: this one must not send its
    // refresh token, which that renewal may already have spent.
    bool heldElsewhere = false;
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
    // session when a spent refresh token comes back late. So a renewal holds this lease, shared with them, and
    // first reads the stored pair again.
    virtual QCoro::Task<RefreshLease> holdRefreshLease() { co_return RefreshLease{}; }
    // The pair stored for this session's user now; nothing when none is stored, it cannot be read, or it is a pair
    // this session has already moved past (its own newer pair has not reached the store yet).
    virtual QCoro::Task<std::optional<StoredTokenPair>> storedTokens() { co_return std::nullopt; }
    // Takes a newer pair another process renewed and stored.
    virtual void adoptTokens(const QString& accessToken, const QString& refreshToken) {
        Q_UNUSED(accessToken)
        Q_UNUSED(refreshToken)
    }
};

} // namespace korvella
