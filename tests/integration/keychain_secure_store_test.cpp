// The real secure store over the Secret Service: scripts/test runs it inside a private keyring; without
// one on the session bus it is skipped.
#include "core/json/json.h"
#include "core/platform/secure_store.h"
#include "data/session/secure_storage.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using namespace std::chrono_literals;

// Exercises the keyring-backed store for overwriting, removal, a whole saved session, and use from
// a second thread. Each test first asks the session bus whether the secrets service has an owner
// and skips itself if not. Both then work under a service name made from a fresh UUID, so entries
// of other runs cannot meet theirs, and remove what they wrote at the end. Store calls are
// coroutines, driven to their end by runSync with a limit of 10 seconds.
bool secretServiceAnswers() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() &&
           bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
}

TEST(KeychainSecureStore, KeepsASessionInTheKeyringAndForgetsItOnClear) {
    if (!secretServiceAnswers()) {
        GTEST_SKIP() << "no Secret Service answers on the session bus (scripts/test provides one)";
    }
    const QString service = QStringLiteral("KorvellaTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::shared_ptr<SecureStore> store = createKeychainSecureStore(service);
    const QString key = QStringLiteral("probe");
    runSync(store->write(key, QStringLiteral("first")), 10s);
    runSync(store->write(key, QStringLiteral("second")), 10s);
    // The second write to a key has to replace the first rather than fail or add another entry.
    EXPECT_EQ(runSync(store->read(key), 10s), QStringLiteral("second"));
    runSync(store->remove(key), 10s);
    EXPECT_FALSE(runSync(store->read(key), 10s));
    runSync(store->remove(key), 10s); // an absent entry deletes without an error

    // Built on the same store, whose "probe" entry is gone by now, so the session is all that
    // remains under this service name.
    SecureStorage storage(store);
    const User user = User::fromJson(Json{{"id", "u1"},
                                          {"email", "a@example.com"},
                                          {"display_name", "A"},
                                          {"timezone", "UTC"},
                                          {"created_at", "2026-01-01T00:00:00Z"},
                                          {"updated_at", "2026-01-01T00:00:00Z"}});
    runSync(storage.saveSession(QStringLiteral("access"), QStringLiteral("refresh"), user), 10s);
    const SessionLoadResult loaded = runSync(storage.loadSession(), 10s);
    // Fatal, because the next line dereferences loaded.session.
    ASSERT_EQ(loaded.kind, SessionLoadResult::Kind::found);
    EXPECT_EQ(loaded.session->refreshToken, QStringLiteral("refresh"));
    EXPECT_FALSE(storage.persistenceUnavailable());
    runSync(storage.clear(), 10s);
    EXPECT_EQ(runSync(storage.loadSession(), 10s).kind, SessionLoadResult::Kind::none);
}

// Start-up reads the session on a thread of its own that then ends; the keyring must go on answering the
// application's thread afterwards, also several overlapping calls (sign-in saves while sign-out removes).
TEST(KeychainSecureStore, CallsAfterAThreadThatUsedTheKeyringEndedStillComplete) {
    if (!secretServiceAnswers()) {
        GTEST_SKIP() << "no Secret Service answers on the session bus (scripts/test provides one)";
    }
    const QString service = QStringLiteral("KorvellaTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString key = QStringLiteral("probe");
    bool readOnThread = false;
    std::unique_ptr<QThread> reader(QThread::create([&] {
        std::shared_ptr<SecureStore> store = createKeychainSecureStore(service);
        // True means the read finished and found nothing, which is right for a service name that
        // has just been made up.
        readOnThread = !runSync(store->read(key), 10s).has_value();
    }));
    reader->start();
    // The wait is longer than the 10 s limit of the read inside, so a slow read runs into its own
    // limit first. Once it returns, the thread has ended and its plain bool can be read from here.
    ASSERT_TRUE(reader->wait(15000));
    ASSERT_TRUE(readOnThread);

    std::shared_ptr<SecureStore> store = createKeychainSecureStore(service);
    // QCoro tasks start running when they are called, so all three writes are under way before the
    // first runSync waits for one.
    QCoro::Task<> first = store->write(key, QStringLiteral("one"));
    QCoro::Task<> second = store->write(key, QStringLiteral("two"));
    QCoro::Task<> third = store->write(key, QStringLiteral("three"));
    runSync(std::move(first), 10s);
    runSync(std::move(second), 10s);
    runSync(std::move(third), 10s);
    // The writes must take effect in the order they were started, so the last one wins although
    // they overlapped.
    EXPECT_EQ(runSync(store->read(key), 10s), QStringLiteral("three"));
    runSync(store->remove(key), 10s);
    EXPECT_FALSE(runSync(store->read(key), 10s));
}

} // namespace
} // namespace korvella
