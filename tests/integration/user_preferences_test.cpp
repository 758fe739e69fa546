// One user's own choices (the sidebar, the bottom bar, the list choices) against a live stand-in, with two accounts
// taking turns on one client: each gets its own back, never the other's.
#include "app/shell/bottom_bar_config.h"
#include "app/shell/sidebar_config.h"
#include "data/preferences/list_preferences.h"
#include "features/tasks/task_view_options.h"
#include "integration/live_session.h"

namespace korvella::testing {
namespace {

// The choices a user makes: notes in the sidebar, a two-item bottom bar, the inbox sorted by priority.
struct ChoicesSeen {
    bool notesListed = false;
    QList<NavDestinationId> bar;
    TaskSortOption inboxSort = TaskSortOption::manual;
};

// Both accounts go through one session and one preferences folder, so whatever a sign-out leaves
// behind would show up for the next user.
class UserPreferencesAcrossAccounts : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        alice = server.registerUser();
        bob = server.registerUser();
        session = std::make_unique<LiveSession>(server.baseUrl(), folder.path(), nullptr, true);
    }
    // The session goes before the server: its connections are dropped and the client destroyed
    // while the server still runs, so nothing in the client is left talking to a stopped server.
    void TearDown() override {
        session->transport().dropConnections();
        session.reset();
        server.stop();
    }

    ProviderContainer& c() { return session->container(); }
    void signIn(const KorvellaServerFixture::Account& who) {
        ASSERT_TRUE(session->signIn(who.email, who.password));
        // What the screens read once the user is in: each starts its own load.
        c().read(sidebarConfigProvider);
        c().read(bottomBarConfigProvider);
        c().read(listPreferencesProvider);
        // The condition is never true, so this simply drives the session for the full 300 ms. That
        // gives the three loads started above time to finish before a test reads or changes the
        // choices.
        driveLiveUntil([] { return false; }, session->timers, std::chrono::milliseconds(300));
    }
    void signOut() {
        auto out = session->run(session->notifier().logout());
        ASSERT_TRUE(out->done);
    }
    // The notes entry is toggled, not set, so this relies on it being hidden beforehand. A second
    // call for the same user would hide it again and expectChosen would fail.
    void choose() {
        session->run(c().read(sidebarConfigProvider.notifier()).toggleItemVisible(SidebarItem::notes));
        session->run(
            c().read(bottomBarConfigProvider.notifier()).setOrder({NavDestinationId::today, NavDestinationId::goals}));
        session->run(c().read(listPreferencesProvider.notifier())
                         .change(QStringLiteral("task_sort_inbox"), QStringLiteral("priority")));
    }
    // The inbox sort is read through the task list's own provider, not the raw preference, so the
    // stored text "priority" must also have been turned into the matching option.
    ChoicesSeen seen() {
        return {c().read(sidebarConfigProvider).isItemVisible(SidebarItem::notes),
                c().read(bottomBarConfigProvider).items, c().read(taskSortProvider(QStringLiteral("inbox")))};
    }
    void expectChosen(const char* who) {
        SCOPED_TRACE(who);
        const ChoicesSeen now = seen();
        EXPECT_TRUE(now.notesListed);
        EXPECT_EQ(now.bar, (QList<NavDestinationId>{NavDestinationId::today, NavDestinationId::goals}));
        EXPECT_EQ(now.inboxSort, TaskSortOption::priority);
    }
    // Looks at the providers and at the local store, since a value left in the store could come
    // back at a later load even while the screens show defaults.
    void expectDefaults(const char* who) {
        SCOPED_TRACE(who);
        const ChoicesSeen now = seen();
        EXPECT_FALSE(now.notesListed);
        EXPECT_EQ(now.bar, BottomBarState::first().items);
        EXPECT_FALSE(c().read(listPreferencesProvider).contains(QStringLiteral("task_sort_inbox")));
        // Comparing against true accepts both a missing entry and one stored as false; the two
        // checks below demand that the key is absent.
        EXPECT_NE(session->preferences().getBool(QStringLiteral("sidebar_item_notes")), true);
        EXPECT_FALSE(session->preferences().contains(QStringLiteral("bottom_bar_enabled_order")));
        EXPECT_FALSE(session->preferences().contains(QStringLiteral("list_pref_task_sort_inbox")));
    }
    // Only reads fail, with a 503; writes still reach the server. The fault has to last through
    // both sign-ins that follow, alice's and then bob's, and each may read more than once.
    void failPreferenceReads() {
        ASSERT_TRUE(server.injectFault(QByteArray::fromStdString(Json{
            {"path_prefix", "/users/me/preferences"},
            {"method", "GET"},
            {"action", "status"},
            {"status", 503},
            {"count", 40}}.dump())));
    }

    KorvellaServerFixture server{QStringLiteral(KORVELLA_SERVER_BIN)};
    QTemporaryDir folder;
    KorvellaServerFixture::Account alice;
    KorvellaServerFixture::Account bob;
    std::unique_ptr<LiveSession> session;
};

TEST_F(UserPreferencesAcrossAccounts, EachUserGetsTheirOwnChoicesBackAndNeverTheOthers) {
    signIn(alice);
    choose();
    expectChosen("alice, as she chose");
    signOut();

    signIn(bob); // the server holds nothing of bob's
    expectDefaults("bob, after alice");
    // Bob writes under the same key that alice used, with another value. If the accounts shared an
    // entry, alice would come back to "alphabetical".
    session->run(c().read(listPreferencesProvider.notifier())
                     .change(QStringLiteral("task_sort_inbox"), QStringLiteral("alphabetical")));
    signOut();

    signIn(alice);
    expectChosen("alice, after bob");
    // The provider could be right while the local copy still held bob's value, so the stored text
    // is checked as well.
    EXPECT_EQ(session->preferences().getString(QStringLiteral("list_pref_task_sort_inbox")),
              QStringLiteral("priority"));
}

// The reads begin to fail only after alice has chosen and signed out, so her choices can come back
// only from a local copy. Bob has none, and must get the defaults instead of hers.
TEST_F(UserPreferencesAcrossAccounts, TheLocalCopyServesOnlyItsOwnUserWhenTheServerCannotAnswer) {
    signIn(alice);
    choose();
    signOut();

    failPreferenceReads();
    signIn(alice);
    expectChosen("alice, back without the server");
    signOut();

    signIn(bob);
    expectDefaults("bob, without the server");
}

} // namespace
} // namespace korvella::testing
