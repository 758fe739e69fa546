/*
 * Checks the sidebar layout against a fake store and a fake server repository: defaults, loading,
 * flag changes, reset and a change of user. Outside the defaults check, a test builds its own
 * ShellContainer, acts through the notifier and reads the outcome from the provider, the local
 * store or the recorded puts. `stored` feeds a load and `putOutcomes` decides how the writes end,
 * so both are set before the call they are meant for. Where calls must overlap, a test starts
 * them, holds one, releases it and awaits them last.
 */
#include "app/shell/sidebar_config.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using SidebarConfigOutcome = test::FakeUserRepository::Outcome;

SidebarConfigNotifier& notifierOf(test::ShellContainer& s) {
    return s.container->read(sidebarConfigProvider.notifier());
}
const SidebarConfig& configOf(test::ShellContainer& s) {
    return s.container->read(sidebarConfigProvider);
}

TEST(SidebarConfig, DefaultsListTheTaskViewsAndSavedFiltersOnly) {
    const SidebarConfig d = SidebarConfig::defaults();
    for (SidebarItem item : {SidebarItem::tomorrow, SidebarItem::next7Days, SidebarItem::someday,
                             SidebarItem::completed, SidebarItem::savedFilters})
        EXPECT_TRUE(d.isItemVisible(item)) << sidebarItemName(item);
    for (SidebarItem item : {SidebarItem::notes, SidebarItem::calendar, SidebarItem::goals, SidebarItem::memories})
        EXPECT_FALSE(d.isItemVisible(item)) << sidebarItemName(item);
    EXPECT_FALSE(d.isSectionCollapsed(SidebarSection::views));
    // One member per flag: 14 items and 3 sections make 17, the same split the load test counts in
    // the store. A new item or section changes both tests.
    EXPECT_EQ(d.toJson().size(), 17u);
}

TEST(SidebarConfig, LoadTakesTheServerCopyAndRewritesTheLocalOne) {
    test::ShellContainer s;
    s.repository->stored = Json{{"sidebar_config", {{"item_notes", true}}}};
    runSync(notifierOf(s).load());
    EXPECT_TRUE(configOf(s).isItemVisible(SidebarItem::notes));
    // The server copy names item_notes alone, so a flag it leaves out keeps its default, here
    // true.
    EXPECT_TRUE(configOf(s).isItemVisible(SidebarItem::tomorrow));
    int itemKeys = 0, sectionKeys = 0;
    for (const QString& key : s.store->keys()) {
        itemKeys += key.startsWith(QStringLiteral("sidebar_item_"));
        sectionKeys += key.startsWith(QStringLiteral("sidebar_section_"));
    }
    EXPECT_EQ(itemKeys, 14);
    EXPECT_EQ(sectionKeys, 3);
}

TEST(SidebarConfig, ANonBoolServerMemberOrAFailedFetchFallsBackToTheLocalCopy) {
    for (bool fetchFails : {false, true}) {
        test::ShellContainer s;
        // Goals is hidden by default, so finding it visible below proves the value came from the
        // local store.
        s.store->setBool(QStringLiteral("sidebar_item_goals"), true);
        // In the first pass the get succeeds but holds a text, which must not count as true; in
        // the second the get itself fails.
        s.repository->stored = Json{{"sidebar_config", {{"item_notes", "yes"}}}};
        s.repository->getFails = fetchFails;
        runSync(notifierOf(s).load());
        EXPECT_TRUE(configOf(s).isItemVisible(SidebarItem::goals));
        EXPECT_FALSE(configOf(s).isItemVisible(SidebarItem::notes));
    }
}

TEST(SidebarConfig, EachChangeSendsOnlyItsMemberAndASameSectionFlagSendsNothing) {
    test::ShellContainer s;
    runSync(notifierOf(s).toggleItemVisible(SidebarItem::notes));
    EXPECT_TRUE(configOf(s).isItemVisible(SidebarItem::notes));
    runSync(notifierOf(s).toggleItemVisible(SidebarItem::notes));
    EXPECT_FALSE(configOf(s).isItemVisible(SidebarItem::notes));
    // Passes the flag the section already has, so no put follows and the count stays at the two
    // toggles.
    runSync(notifierOf(s).setSectionVisible(SidebarSection::views, false));
    ASSERT_EQ(s.repository->puts.size(), 2u);
    EXPECT_EQ(s.repository->puts[0], (Json{{"sidebar_config", {{"item_notes", true}}}}));
    EXPECT_EQ(s.repository->puts[1], (Json{{"sidebar_config", {{"item_notes", false}}}}));
}

TEST(SidebarConfig, AFailedWriteUndoesTheChangeButAQueuedOneKeepsIt) {
    struct Case {
        QString user;
        SidebarConfigOutcome outcome;
        bool kept;
    };
    for (const Case& c : {Case{QStringLiteral("u1"), SidebarConfigOutcome::fail, false},
                          Case{QStringLiteral("u1"), SidebarConfigOutcome::queued, true},
                          Case{QString(), SidebarConfigOutcome::ok, false}}) {
        test::ShellContainer s(c.user);
        s.repository->putOutcomes = {c.outcome};
        runSync(notifierOf(s).toggleItemVisible(SidebarItem::calendar));
        EXPECT_EQ(configOf(s).isItemVisible(SidebarItem::calendar), c.kept);
        // The undo has to reach the local store as well, or a later load that falls back to it
        // would bring the change back.
        EXPECT_EQ(s.store->getBool(QStringLiteral("sidebar_item_calendar")), c.kept);
    }
}

// Notes is toggled and held, goals is toggled behind it, then the notes write fails. The undo must
// take back notes alone: restoring the whole layout from before the first toggle would hide goals
// again.
TEST(SidebarConfig, AnEarlierWriteThatFailsLateNeverUndoesALaterChange) {
    test::ShellContainer s;
    s.repository->putOutcomes = {SidebarConfigOutcome::hold, SidebarConfigOutcome::ok};
    auto& notifier = notifierOf(s);
    auto first = notifier.toggleItemVisible(SidebarItem::notes);  // notes: false -> true, held
    auto second = notifier.toggleItemVisible(SidebarItem::goals); // waits for the first write
    // Gives the second write its chance to start; without this turn of the event loop a count of 1
    // would prove little.
    QCoreApplication::processEvents();
    EXPECT_EQ(s.repository->puts.size(), 1u) << "writes of one store run one after another";
    s.repository->release(true);
    runSync(std::move(first));
    runSync(std::move(second));
    EXPECT_FALSE(configOf(s).isItemVisible(SidebarItem::notes));
    EXPECT_TRUE(configOf(s).isItemVisible(SidebarItem::goals));
    ASSERT_EQ(s.repository->puts.size(), 2u);
    EXPECT_EQ(s.repository->puts[1], (Json{{"sidebar_config", {{"item_goals", true}}}}));
}

TEST(SidebarConfig, ResetSendsTheWholeSidebarFormAndRestoresOnFailure) {
    test::ShellContainer s;
    // Moves the layout away from its defaults first; otherwise a restored layout and a reset one
    // would look the same.
    runSync(notifierOf(s).toggleItemVisible(SidebarItem::notes));
    // Set only after the toggle, so the failure falls on the reset's write.
    s.repository->putOutcomes = {SidebarConfigOutcome::fail};
    runSync(notifierOf(s).reset());
    EXPECT_EQ(s.repository->puts.back(), (Json{{"sidebar_config", SidebarConfig::defaults().toJson()}}));
    EXPECT_TRUE(configOf(s).isItemVisible(SidebarItem::notes));
}

TEST(SidebarConfig, AFlagChangedWhileTheLoadRunsOutlivesTheLoadedCopy) {
    test::ShellContainer s;
    notifierOf(s);
    QCoreApplication::processEvents(); // the load the first read starts is over
    s.repository->stored = Json{{"sidebar_config", {{"item_notes", false}, {"item_goals", true}}}};
    // From here the load's get waits, so the toggle below finishes while the load is still open
    // and its answer, with notes false, arrives last.
    s.repository->holdGets = true;
    auto load = notifierOf(s).load();
    runSync(notifierOf(s).toggleItemVisible(SidebarItem::notes)); // notes: false -> true, sent at once
    s.repository->releaseGet();
    runSync(std::move(load));
    EXPECT_TRUE(configOf(s).isItemVisible(SidebarItem::notes)) << "the later change stays";
    EXPECT_TRUE(configOf(s).isItemVisible(SidebarItem::goals)) << "the rest comes from the server";
    EXPECT_EQ(s.store->getBool(QStringLiteral("sidebar_item_notes")), true);
    EXPECT_TRUE(notifierOf(s).hasLoaded());
}

// Signs `s` in as another user, as a sign-out and the next sign-in would.
void signInAsNextUser(test::ShellContainer& s, const char* userId) {
    const Json user{{"id", userId},
                    {"email", "b@example.com"},
                    {"display_name", "B"},
                    {"timezone", "UTC"},
                    {"created_at", "2026-01-01T00:00:00Z"},
                    {"updated_at", "2026-01-01T00:00:00Z"}};
    s.container->read(authStateProvider.notifier())
        .setState(AuthState::signedIn(User::fromJson(user), QStringLiteral("access-b"), QStringLiteral("refresh-b")));
}

TEST(SidebarConfig, AChangeStillOnItsWayBelongsToItsUserAlone) {
    test::ShellContainer s;
    s.repository->putOutcomes = {SidebarConfigOutcome::hold};
    auto first = notifierOf(s).toggleItemVisible(SidebarItem::notes);  // held at the server
    auto second = notifierOf(s).toggleItemVisible(SidebarItem::goals); // waits for it
    QCoreApplication::processEvents();
    ASSERT_EQ(s.repository->puts.size(), 1u);

    // Notes is true here because undoing the first user's toggle would set it to false, so a stray
    // undo shows. Goals is left out, so a leaked change of the first user would show too.
    s.repository->stored = Json{{"sidebar_config", {{"item_calendar", true}, {"item_notes", true}}}};
    signInAsNextUser(s, "u2");
    configOf(s); // the next user's layout builds and loads
    QCoreApplication::processEvents();
    s.repository->release(true); // the first user's write fails after all
    runSync(std::move(first));
    runSync(std::move(second));
    EXPECT_EQ(s.repository->puts.size(), 1u) << "the first user's waiting change is never sent for the next";
    EXPECT_TRUE(configOf(s).isItemVisible(SidebarItem::calendar)) << "the next user's own layout";
    EXPECT_TRUE(configOf(s).isItemVisible(SidebarItem::notes)) << "the failed write undid nothing of the next user's";
    EXPECT_FALSE(configOf(s).isItemVisible(SidebarItem::goals));
}

} // namespace
} // namespace korvella
