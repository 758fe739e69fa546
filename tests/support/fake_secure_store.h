#pragma once

#include "core/platform/secure_store.h"

#include <QMap>
#include <QStringList>

namespace korvella::test {

// A secure store in memory that can be told to fail its next reads, its next or all writes, or to have no keyring
// at all.
class FakeSecureStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        reads.append(key);
        if (noKeyring) {
            throw SecureStoreError("no keyring", true);
        }
        if (failReads > 0) {
            --failReads;
            throw SecureStoreError("locked");
        }
        if (!entries.contains(key)) {
            co_return std::nullopt;
        }
        co_return entries.value(key);
    }
    QCoro::Task<> write(QString key, QString value) override {
        if (failWrites || noKeyring) {
            throw SecureStoreError("no keyring", true);
        }
        if (failNextWrites > 0) {
            --failNextWrites;
            throw SecureStoreError("locked");
        }
        entries.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override {
        removed.append(key);
        if (noKeyring) {
            throw SecureStoreError("no keyring", true);
        }
        entries.remove(key);
        co_return;
    }

    QMap<QString, QString> entries;
    QStringList reads;
    QStringList removed;
    int failReads = 0;
    bool failWrites = false;
    int failNextWrites = 0; // refused as by a locked keyring: a failure that passes
    bool noKeyring = false; // no Secret Service answers: every operation fails
};

} // namespace korvella::test
