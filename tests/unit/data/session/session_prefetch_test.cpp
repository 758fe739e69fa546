// Start-up's session read on a thread of its own: the store is made and read there, the outcome comes back to the
// application's thread, and the storage the rest of the run uses learns when no keyring answers.
#include "data/session/session_prefetch.h"
#include "support/fake_secure_store.h"
#include "support/run_sync.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace korvella {
namespace {

// A store in memory that remembers which thread made and read it.
class ThreadNotingStore final : public SecureStore {
public:
    ThreadNotingStore(QString blob, bool noKeyring, std::atomic<QThread*>* readOn)
        : m_readOn(readOn) {
        m_inner.noKeyring = noKeyring;
        if (!blob.isEmpty())
            m_inner.entries.insert(QString::fromLatin1(SecureStorage::sessionKey), blob);
    }
    QCoro::Task<std::optional<QString>> read(QString key) override {
        m_readOn->store(QThread::currentThread());
        return m_inner.read(std::move(key));
    }
    QCoro::Task<> write(QString key, QString value) override { return m_inner.write(std::move(key), std::move(value)); }
    QCoro::Task<> remove(QString key) override { return m_inner.remove(std::move(key)); }

private:
    test::FakeSecureStore m_inner;
    std::atomic<QThread*>* m_readOn;
};

TEST(SessionPrefetchThread, ReadsOnItsOwnThreadAndHandsTheOutcomeBack) {
    const QString blob = QStringLiteral(
        R"({"access_token":"a","refresh_token":"r","user":{"id":"u1","email":"a@example.com","display_name":"A",)"
        R"("timezone":"UTC","created_at":"2026-01-01T00:00:00Z","updated_at":"2026-01-01T00:00:00Z"}})");
    struct Case {
        const char* name;
        QString blob;
        bool noKeyring;
        SessionLoadResult::Kind kind;
    };
    const Case cases[] = {
        {"a stored session", blob, false, SessionLoadResult::Kind::found},
        {"nothing stored", QString(), false, SessionLoadResult::Kind::none},
        {"no keyring", QString(), true, SessionLoadResult::Kind::readError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<QThread*> readOn{nullptr};
        // The storage the container would use: it never reads here.
        auto storage = std::make_shared<SecureStorage>(std::make_shared<test::FakeSecureStore>());
        auto prefetch = SessionPrefetch::startOnOwnThread(
            storage, [&c, &readOn] { return std::make_unique<ThreadNotingStore>(c.blob, c.noKeyring, &readOn); });
        const std::optional<SessionLoadResult> result = runSync(prefetch->take());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->kind, c.kind);
        if (c.kind == SessionLoadResult::Kind::found) {
            EXPECT_EQ(result->session->user.id(), QStringLiteral("u1"));
        }
        EXPECT_NE(readOn.load(), nullptr);
        EXPECT_NE(readOn.load(), QThread::currentThread()) << "read on a thread of its own";
        EXPECT_EQ(storage->persistenceUnavailable(), c.noKeyring);
        EXPECT_FALSE(runSync(prefetch->take())) << "taken once";
    }
}

} // namespace
} // namespace korvella
