#pragma once

#include "core/network/offline_write_queue.h"
#include "core/network/session_access.h"
#include "support/pending_result.h"

#include <QList>

#include <stdexcept>

namespace korvella::test {

// An unsigned JSON Web Token whose payload holds `exp` (seconds since the epoch).
inline QString jwtExpiringAt(std::int64_t expSeconds, const QByteArray& subject = "u1") {
    const QByteArray payload = "{\"sub\":\"" + subject + "\",\"exp\":" + QByteArray::number(expSeconds) + "}";
    return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.") +
           QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
           QStringLiteral(".c2ln");
}

// An offline queue that keeps what it was given and can be told to fail storing.
class FakeWriteQueue final : public OfflineWriteQueue {
public:
    struct Entry {
        std::optional<Json> body;
        QString endpoint;
        std::optional<QString> key;
        QString method;
        QString name;
    };

    QCoro::Task<QString> enqueue(std::optional<Json> body, QString endpoint, std::optional<QString> key, QString method,
                                 QString name) override {
        if (failStoring) {
            throw std::runtime_error("disk full");
        }
        entries.append(Entry{std::move(body), std::move(endpoint), key, std::move(method), std::move(name)});
        co_return key.value_or(QStringLiteral("generated"));
    }

    bool failStoring = false;
    QList<Entry> entries;
};

// A session holding tokens in memory; counts renewals and started sign-outs.
class FakeSession final : public SessionAccess {
public:
    std::optional<QString> accessToken() const override { return access; }
    std::optional<QString> refreshToken() const override { return refresh; }
    QCoro::Task<> updateTokens(QString accessToken, QString refreshToken) override {
        access = std::move(accessToken);
        refresh = std::move(refreshToken);
        ++updates;
        co_return;
    }
    void startSignOut() override {
        ++signOuts;
        access.reset();
        refresh.reset();
    }
    // Waits while `otherWindowRenewing` is set and pending, as for a lease another process holds.
    QCoro::Task<RefreshLease> holdRefreshLease() override {
        ++leases;
        if (otherWindowRenewing) {
            auto released = otherWindowRenewing->wait();
            co_await released;
        }
        co_return RefreshLease{nullptr, leaseHeldElsewhere};
    }
    // What another process stored, as the secure store would hand it back.
    QCoro::Task<std::optional<StoredTokenPair>> storedTokens() override { co_return stored; }
    void adoptTokens(const QString& accessToken, const QString& refreshToken) override {
        access = accessToken;
        refresh = refreshToken;
        ++adoptions;
    }

    std::optional<QString> access;
    std::optional<QString> refresh;
    std::optional<StoredTokenPair> stored;
    std::optional<PendingResult<void>> otherWindowRenewing;
    bool leaseHeldElsewhere = false; // the lease wait ends without it
    int updates = 0;
    int signOuts = 0;
    int leases = 0;
    int adoptions = 0;
};

} // namespace korvella::test
