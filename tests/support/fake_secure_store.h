#pragma once

#include "core/platform/secure_store.h"

#include <QMap>
#include <QStringList>

namespace korvella::test {

// A secure store in memory that can be told to fail its next reads or all writes.
class FakeSecureStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        reads.append(key);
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
        if (failWrites) {
            throw SecureStoreError("no keyring", true);
        }
        entries.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override {
        removed.append(key);
        entries.remove(key);
        co_return;
    }

    QMap<QString, QString> entries;
    QStringList reads;
    QStringList removed;
    int failReads = 0;
    bool failWrites = false;
};

} // namespace korvella::test
