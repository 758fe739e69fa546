#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace korvella {

// A secure-store operation failed (no keyring, access denied, ...).
class SecureStoreError : public std::runtime_error {
public:
    explicit SecureStoreError(const std::string& what, bool noBackend = false)
        : std::runtime_error(what)
        , m_noBackend(noBackend) {}
    // No keyring service answers at all: nothing can be remembered this run.
    bool noBackend() const { return m_noBackend; }

private:
    bool m_noBackend;
};

// Texts by key, protected by the operating system. Every operation may throw SecureStoreError.
class SecureStore {
public:
    virtual ~SecureStore() = default;
    // Nothing when no entry has that key.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Deleting an absent entry succeeds.
    virtual QCoro::Task<> remove(QString key) = 0;
};

// The desktop keyring through QtKeychain (the Secret Service on Linux), usable from any thread with an event
// loop: the jobs themselves all run on one keyring thread that lasts as long as the application. There is
// no clear-text fallback: without a keyring every operation fails.
std::unique_ptr<SecureStore> createKeychainSecureStore(const QString& service = QStringLiteral("Korvella"));

} // namespace korvella
