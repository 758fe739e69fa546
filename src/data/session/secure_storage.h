#pragma once

#include "core/platform/secure_store.h"
#include "data/models/user.h"

#include <QString>

#include <memory>
#include <optional>

namespace korvella {

// What the secure store holds for a session.
struct StoredSession {
    QString accessToken;
    QString refreshToken;
    User user;
};

// The outcome of reading the stored session.
struct SessionLoadResult {
    enum class Kind { found, none, cleared, readError };
    Kind kind;
    std::optional<StoredSession> session;

    static QString kindName(Kind kind);
};

// The session's tokens and user in the secure store entry "auth_data_v1", migrating
// the older three-entry layout on the way. Nothing is ever written outside the store.
class SecureStorage {
public:
    static constexpr const char* sessionKey = "auth_data_v1";

    explicit SecureStorage(std::shared_ptr<SecureStore> store)
        : m_store(std::move(store)) {}

    QCoro::Task<SessionLoadResult> loadSession();
    QCoro::Task<SessionLoadResult> loadLegacySession();
    QCoro::Task<> saveSession(QString accessToken, QString refreshToken, User user);
    // Rewrites the stored session with new tokens; writes nothing when no session is stored, and throws
    // SecureStoreError when the store could not be read or written.
    QCoro::Task<> updateTokens(QString accessToken, QString refreshToken);
    QCoro::Task<> clear();

    // True once an operation found no keyring at all: the session then lasts for this run only.
    bool persistenceUnavailable() const { return m_noBackend; }
    // Another storage over the same keyring (start-up's read on its own thread) found none.
    void markPersistenceUnavailable() { m_noBackend = true; }

private:
    void noteNoBackend(const std::exception& error);

    std::shared_ptr<SecureStore> m_store;
    bool m_noBackend = false;
};

} // namespace korvella
