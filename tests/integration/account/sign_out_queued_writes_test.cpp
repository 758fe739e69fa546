// Writes queued offline across sign-outs, against a live stand-in: "Send now", "Discard and sign out", a sign-out
// the server forces, and who gets the writes afterwards.
#include "core/services/sync_service.h"
#include "data/sync/sync_providers.h"
#include "features/auth/auth_controller.h"
#include "integration/live_session.h"

namespace korvella::testing {
namespace {

// Follows writes made offline through sign-outs and later sign-ins. Tags are posted while the
// client is offline, sign-outs are driven up to their logout request, and what remains is read
// from the stored queue and from the server's tag lists. signIn starts the sync service and
// settleSignOut stops it, so each test moves between users through these helpers. Both users share
// one client and one folder, which is how one user's writes can wait through another's session.
// This coroutine fills the service's time zone step and finishes at once.
QCoro::Task<> queuedWritesNoZoneRefresh(ProviderContainer*) {
    co_return;
}

// Two accounts and one client that signs in as either, with a sync service bound to the session as the app binds
// one (started while signed in, stopped at a sign-out) and "Send now" wired to it.
class SignOutQueuedWrites : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        alice = server.registerUser();
        bob = server.registerUser();
        ASSERT_FALSE(alice.accessToken.isEmpty());
        ASSERT_FALSE(bob.accessToken.isEmpty());
        // Looks up sync when called, not here: the session needs this callback in its constructor,
        // while the service is built afterwards from parts of that session.
        std::function<QCoro::Task<>()> send = [this] { return sync->syncNow(); };
        session = std::make_unique<LiveSession>(server.baseUrl(), folder.path(), nullptr, true, [send](LiveSession&) {
            return std::vector<ProviderOverride>{queuedWritesSenderProvider.overrideWithValue(send)};
        });
        SyncServiceParts parts;
        parts.timers = &session->timers;
        parts.clock = &session->clock;
        parts.preferences = [this] { return &session->preferences(); };
        parts.signedInUser = signedInSessionUser;
        parts.refreshDeviceTimezone = queuedWritesNoZoneRefresh;
        sync = std::make_unique<SyncService>(std::move(parts));
    }
    void TearDown() override {
        // The service uses the session's timers and clock, so it stops before the session goes;
        // the server stops last, after its client.
        sync->stop(SyncService::StopReason::disposed);
        session->transport().dropConnections();
        session.reset();
        server.stop();
    }

    void signIn(const KorvellaServerFixture::Account& who) {
        // An earlier createTagOffline leaves the client offline, and signing in needs the server.
        session->setOnline(true);
        ASSERT_TRUE(session->signIn(who.email, who.password));
        sync->start(session->client(), session->container());
    }
    // Waits until a sign-out has run to its last step, the revocation.
    void settleSignOut(int revocationsBefore) {
        // The caller has to take its count before the sign-out begins. With 1 logout request so
        // far, this waits for the second, so an earlier sign-out cannot satisfy it.
        driveLiveUntil([&] { return revocations() > revocationsBefore; }, session->timers);
        ASSERT_EQ(session->state().status, AuthStatus::unauthenticated);
        sync->stop(SyncService::StopReason::signedOut);
    }
    void signOut() {
        const int before = revocations();
        controller().signOut();
        settleSignOut(before);
    }
    int revocations() { return session->transport().countFor(QStringLiteral("POST"), QStringLiteral("/auth/logout")); }
    AuthController& controller() { return session->container().read(authControllerProvider.notifier()); }

    // A tag made while offline (the client stays offline): the write is queued, and the caller is told so.
    void createTagOffline(const char* name) {
        session->setOnline(false);
        auto made = session->run(session->client()->post(QStringLiteral("/tags"), Json{{"name", name}}));
        ASSERT_TRUE(made->done);
        ASSERT_TRUE(made->error) << "queued, not sent";
    }
    // Back online, one sync cycle.
    void syncNow() {
        session->setOnline(true);
        auto cycle = session->run(sync->syncNow());
        ASSERT_TRUE(cycle->done);
    }
    QStringList tagsOf(const KorvellaServerFixture::Account& who) {
        const auto reply = server.request("GET", QStringLiteral("/tags"), {}, who.accessToken);
        QStringList names;
        const Json body = Json::parse(reply.body.toStdString(), nullptr, false);
        for (const Json& tag : body.is_array() ? body : Json::array())
            names.append(QString::fromStdString(tag.value("name", "")));
        // Sorted so that the server's order does not matter; expected lists must therefore be
        // written in sorted order.
        names.sort();
        return names;
    }
    // Counts the stored writes of all users, while queuedWriteCount() covers only the signed-in
    // one. A missing key gives 0 and text that is not a JSON array gives -1, so damaged storage
    // does not pass for an empty queue.
    qsizetype storedWrites() {
        const auto text = session->preferences().getString(QStringLiteral("offline_queue"));
        const Json stored = Json::parse(text.value_or(QStringLiteral("[]")).toStdString(), nullptr, false);
        return stored.is_array() ? qsizetype(stored.size()) : -1;
    }

    KorvellaServerFixture server{QStringLiteral(KORVELLA_SERVER_BIN)};
    QTemporaryDir folder;
    KorvellaServerFixture::Account alice;
    KorvellaServerFixture::Account bob;
    std::unique_ptr<LiveSession> session;
    std::unique_ptr<SyncService> sync;
};

TEST_F(SignOutQueuedWrites, SendNowSignsOutOnlyOnceEveryChangeReachedTheServer) {
    signIn(alice);
    createTagOffline("alpha");
    createTagOffline("beta");
    ASSERT_EQ(controller().queuedWriteCount(), 2);

    session->setOnline(false);
    auto offline = session->run(controller().sendQueuedWrites());
    ASSERT_TRUE(offline->done);
    // The result is the number of writes still queued, not the number sent: 2 here, and 0 after
    // the second try.
    EXPECT_EQ(offline->get(), 2) << "nothing could go while offline";
    EXPECT_EQ(session->state().status, AuthStatus::authenticated);

    session->setOnline(true);
    auto sent = session->run(controller().sendQueuedWrites());
    ASSERT_TRUE(sent->done);
    EXPECT_EQ(sent->get(), 0);
    EXPECT_EQ(tagsOf(alice), (QStringList{"alpha", "beta"}));
    signOut();
    EXPECT_EQ(storedWrites(), 0);
}

TEST_F(SignOutQueuedWrites, DiscardAndSignOutDropsOnlyThatUsersChanges) {
    signIn(bob);
    createTagOffline("bobs");
    signOut(); // offline: bob's write stays for bob
    signIn(alice);
    createTagOffline("alices");
    ASSERT_EQ(controller().queuedWriteCount(), 1) << "only alice's own is counted";

    // Taken before the discard, because that call starts the sign-out itself.
    const int before = revocations();
    auto discarding = session->run(controller().discardQueuedWritesAndSignOut());
    ASSERT_TRUE(discarding->done);
    settleSignOut(before);
    // Two writes were stored, one for each user; dropping alice's leaves 1.
    EXPECT_EQ(storedWrites(), 1) << "bob's write is not alice's to discard";

    // A sync under alice's token must bring up neither her discarded tag nor bob's waiting one.
    signIn(alice);
    syncNow();
    EXPECT_TRUE(tagsOf(alice).isEmpty());
    signOut();
    signIn(bob);
    syncNow();
    EXPECT_EQ(tagsOf(bob), QStringList{"bobs"});
    EXPECT_EQ(storedWrites(), 0);
}

TEST_F(SignOutQueuedWrites, AForcedSignOutKeepsTheChangesForTheSameUserAndNoOther) {
    signIn(alice);
    createTagOffline("first");
    createTagOffline("second");
    // The session is revoked on the server: the replay meets a 401, the refresh is refused, the client signs out.
    const Json revoke{{"refresh_token", session->state().refreshToken.value_or(QString()).toStdString()}};
    // Sent past the client, which goes on believing in its session until its next request is
    // refused.
    ASSERT_LT(server.request("POST", QStringLiteral("/auth/logout"), QByteArray::fromStdString(revoke.dump())).status,
              300);
    // The request above did not use the client's transport, so it is not in this count and cannot
    // end the wait below early.
    const int before = revocations();
    syncNow();
    settleSignOut(before);
    EXPECT_EQ(storedWrites(), 2) << "kept, not thrown away";
    EXPECT_TRUE(session->queue().operations().isEmpty()) << "nothing counted while signed out";

    signIn(bob);
    EXPECT_TRUE(session->queue().operations().isEmpty()) << "bob's tray counts none of alice's";
    EXPECT_EQ(controller().queuedWriteCount(), 0);
    syncNow();
    EXPECT_TRUE(tagsOf(bob).isEmpty()) << "never replayed under bob's token";
    EXPECT_EQ(storedWrites(), 2);
    signOut();

    signIn(alice);
    // The same 2 writes show up again once their owner is signed in, and a single sync cycle then
    // empties the storage.
    EXPECT_EQ(session->queue().operations().size(), 2);
    syncNow();
    EXPECT_EQ(tagsOf(alice), (QStringList{"first", "second"}));
    EXPECT_EQ(storedWrites(), 0);
}

} // namespace
} // namespace korvella::testing
