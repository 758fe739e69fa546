/*
 * Tests the list of destinations in the bottom bar: how it is parsed, loaded, changed and kept in
 * step with the server. A load prefers a usable server list, then the local copy, then the
 * built-in first state. A change shows at once, is stored locally and, when signed in, is sent;
 * writes to the server go one after another, and a failed one may take the change back. The fake
 * repository decides how each write ends and records what was sent, so the tests can compare the
 * bar, the local copy and the server's side.
 */
#include "app/shell/bottom_bar_config.h"
#include "support/log_capture.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using D = NavDestinationId;
using Outcome = test::FakeUserRepository::Outcome;
using Order = QList<NavDestinationId>;

// Returns a reference to the notifier inside the container, so it is valid no longer than the
// container given.
BottomBarConfig& barOf(test::ShellContainer& s) {
    return s.container->read(bottomBarConfigProvider.notifier());
}
Order itemsOf(test::ShellContainer& s) {
    return s.container->read(bottomBarConfigProvider).items;
}
// Gives nullopt when nothing has been stored under the key, which is not the same as an empty
// string.
std::optional<QString> localOf(test::ShellContainer& s) {
    return s.store->getString(QString::fromLatin1(BottomBarConfig::localKey));
}

// The JSON text as stored and the list it yields; nullopt means the whole value is unusable and
// the caller has to fall back.
struct ParseCase {
    const char* stored;
    std::optional<Order> parsed;
};

class ParseNavDestinations : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseNavDestinations, KeepsTheFirstFiveUsableNames) {
    const ParseCase& c = GetParam();
    EXPECT_EQ(BottomBarConfig::parseNavDestinations(Json::parse(c.stored)), c.parsed) << c.stored;
}

// Unknown names, other types and repeats are dropped before counting. In the third row eight
// entries leave six usable, and people, the sixth, is cut off. Names must match in case, so
// "Today" and "INBOX" drop out and the one name left is too few: fewer than two gives nullopt.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseNavDestinations,
    ::testing::Values(ParseCase{R"(["today", "today", "inbox"])", Order{D::today, D::inbox}},
                      ParseCase{R"(["today"])", std::nullopt},
                      ParseCase{R"(["today", "nowhere", 3, "inbox", "notes", "goals", "habits", "people"])",
                                Order{D::today, D::inbox, D::notes, D::goals, D::habits}},
                      ParseCase{R"(["Today", "INBOX", "notes"])", std::nullopt},
                      ParseCase{R"(["next7Days", "aiChat", "scratchPad"])",
                                Order{D::next7Days, D::aiChat, D::scratchPad}},
                      ParseCase{R"({"today": 1, "inbox": 2})", std::nullopt},
                      ParseCase{R"("today,inbox")", std::nullopt}, ParseCase{R"([])", std::nullopt}));

TEST(BottomBarConfig, StartsWithTheFirstStateAndPrefersAUsableServerList) {
    struct Case {
        Json server;
        const char* local;
        bool fetchFails;
        Order expected;
    };
    const Order first = BottomBarState::first().items;
    // The rows go down the order of preference: a usable server list, one that is too short, one
    // of the wrong type, a failed fetch, and then local copies that are broken, hold no known name
    // or are absent.
    for (const Case& c : {
             Case{Json{{"sidebar_config", {{"bottombar_order", {"goals", "habits"}}}}},
                  R"(["notes", "people"])",
                  false,
                  {D::goals, D::habits}},
             Case{Json{{"sidebar_config", {{"bottombar_order", {"goals"}}}}},
                  R"(["notes", "people"])",
                  false,
                  {D::notes, D::people}},
             Case{Json{{"sidebar_config", {{"bottombar_order", "goals"}}}},
                  R"(["notes", "people"])",
                  false,
                  {D::notes, D::people}},
             Case{Json::object(), R"(["notes", "people"])", true, {D::notes, D::people}},
             Case{Json::object(), "not json", false, first},
             Case{Json::object(), R"(["nothing", "known"])", false, first},
             Case{Json::object(), nullptr, false, first},
         }) {
        test::ShellContainer s;
        // Before any load the bar already holds the built-in order, so there is something to show
        // while the fetch is running.
        EXPECT_EQ(itemsOf(s), first);
        s.repository->stored = c.server;
        s.repository->getFails = c.fetchFails;
        if (c.local)
            s.store->setString(QString::fromLatin1(BottomBarConfig::localKey), QString::fromUtf8(c.local));
        runSync(barOf(s).load());
        EXPECT_EQ(itemsOf(s), c.expected) << c.server.dump() << " / " << (c.local ? c.local : "none");
    }
}

TEST(BottomBarConfig, LoadLogsAFailedFetchAndABadLocalCopyButNotAnAbsentList) {
    test::ShellContainer s;
    s.repository->getFails = true;
    // Together with the failing fetch this spoils both sources, so a single load has to log both
    // problems.
    s.store->setString(QString::fromLatin1(BottomBarConfig::localKey), QStringLiteral("[oops"));
    test::ScopedLogCapture log;
    runSync(barOf(s).load());
    EXPECT_TRUE(log.containsPart(QStringLiteral("BottomBarConfig: server fetch failed: ")));
    EXPECT_TRUE(log.containsPart(QStringLiteral("BottomBarConfig: local cache parse failed: ")));

    // A second container with neither a server list nor a local copy: that is the normal state of
    // a new account and must not fill the log.
    test::ShellContainer quiet;
    test::ScopedLogCapture none;
    runSync(barOf(quiet).load());
    EXPECT_FALSE(none.containsPart(QStringLiteral("BottomBarConfig:")));
}

TEST(BottomBarConfig, AServerListIsCopiedLocally) {
    test::ShellContainer s;
    s.repository->stored = Json{{"sidebar_config", {{"bottombar_order", {"inbox", "calendar", "inbox"}}}}};
    runSync(barOf(s).load());
    // The cleaned list is what gets stored, without the second inbox, not the server's text as it
    // came.
    EXPECT_EQ(localOf(s), QStringLiteral(R"(["inbox","calendar"])"));
}

TEST(BottomBarConfig, ChangesOutsideTheLimitsDoNothing) {
    struct Case {
        Order start;
        std::function<QCoro::Task<>(BottomBarConfig&)> change;
        Order expected;
        const char* what;
    };
    // Five and two are the limits of the bar, so from these starting lists one more or one fewer
    // must be refused.
    const Order five{D::today, D::inbox, D::notes, D::aiChat, D::settings};
    const Order two{D::today, D::inbox};
    for (const Case& c : {
             Case{five, [](BottomBarConfig& b) { return b.toggleItem(D::goals); }, five, "toggle a sixth"},
             Case{two, [](BottomBarConfig& b) { return b.toggleItem(D::today); }, two, "toggle one of two"},
             Case{two, [](BottomBarConfig& b) { return b.removeItem(D::inbox); }, two, "remove from two"},
             Case{five, [](BottomBarConfig& b) { return b.insertAt(D::goals, 0); }, five, "insert into a full bar"},
             Case{two, [](BottomBarConfig& b) { return b.insertAt(D::inbox, 0); }, two, "insert a present one"},
             Case{two, [](BottomBarConfig& b) { return b.removeItem(D::goals); }, two, "remove an absent one"},
             Case{two, [](BottomBarConfig& b) { return b.moveItem(1, 1); }, two, "move onto itself"},
             Case{two, [](BottomBarConfig& b) { return b.moveItem(2, 0); }, two, "move from past the end"},
             Case{two, [](BottomBarConfig& b) { return b.setOrder({D::goals}); }, two, "set one"},
             Case{two,
                  [](BottomBarConfig& b) {
                      return b.setOrder({D::goals, D::goals, D::habits});
                  },
                  two, "set a repeat"},
             Case{two,
                  [](BottomBarConfig& b) {
                      return b.setOrder({D::goals, D::habits, D::notes, D::people, D::calendar, D::inbox});
                  },
                  two, "set six"},
             Case{two, [](BottomBarConfig& b) { return b.toggleItem(D::goals); }, Order{D::today, D::inbox, D::goals},
                  "toggle adds"},
             Case{Order{D::today, D::inbox, D::goals}, [](BottomBarConfig& b) { return b.toggleItem(D::today); },
                  Order{D::inbox, D::goals}, "toggle removes"},
             Case{two, [](BottomBarConfig& b) { return b.insertAt(D::goals, 99); }, Order{D::today, D::inbox, D::goals},
                  "insert clamps"},
             Case{two, [](BottomBarConfig& b) { return b.insertAt(D::goals, -3); }, Order{D::goals, D::today, D::inbox},
                  "insert clamps low"},
         }) {
        test::ShellContainer s;
        // The starting list is set through the bar itself and so may cause a write of its own; the
        // count is taken after it, so that only the change under test is measured.
        runSync(barOf(s).setOrder(c.start));
        const size_t puts = s.repository->puts.size();
        runSync(c.change(barOf(s)));
        EXPECT_EQ(itemsOf(s), c.expected) << c.what;
        // A write is expected exactly when the list changed; a refused change must not send the
        // unchanged list again.
        EXPECT_EQ(s.repository->puts.size() > puts, c.expected != c.start) << c.what;
    }
}

TEST(BottomBarConfig, AMovedDestinationLandsJustBeforeTheOneItWasDroppedOn) {
    struct Case {
        int from, to;
        Order expected;
    };
    // The target counts positions before the item is taken out. From 0 to 3, today leaves and
    // lands before aiChat, at index 2 of the new list. From 3 to 1 nothing shifts before the
    // target, so the index stays 1. A target of 9 is past the end and appends.
    for (const Case& c :
         {Case{0, 3, {D::inbox, D::notes, D::today, D::aiChat}}, Case{3, 1, {D::today, D::aiChat, D::inbox, D::notes}},
          Case{0, 9, {D::inbox, D::notes, D::aiChat, D::today}}}) {
        test::ShellContainer s;
        runSync(barOf(s).setOrder({D::today, D::inbox, D::notes, D::aiChat}));
        runSync(barOf(s).moveItem(c.from, c.to));
        EXPECT_EQ(itemsOf(s), c.expected) << c.from << " -> " << c.to;
    }
}

TEST(BottomBarConfig, AChangeSendsOnlyTheBarListAndStoresItLocally) {
    test::ShellContainer s;
    runSync(barOf(s).setOrder({D::next7Days, D::aiChat}));
    ASSERT_EQ(s.repository->puts.size(), 1u);
    // Compares the whole body, so a write carrying any other setting along would fail here.
    EXPECT_EQ(s.repository->puts[0], (Json{{"sidebar_config", {{"bottombar_order", {"next7Days", "aiChat"}}}}}));
    EXPECT_EQ(localOf(s), QStringLiteral(R"(["next7Days","aiChat"])"));
}

TEST(BottomBarConfig, AFailedWriteUndoesTheChangeAQueuedOneKeepsItAndSignedOutStaysLocal) {
    struct Case {
        QString user;
        Outcome outcome;
        bool kept;
        bool logged;
    };
    const Order first = BottomBarState::first().items;
    const Order changed{D::goals, D::habits};
    for (const Case& c :
         {Case{QStringLiteral("u1"), Outcome::fail, false, true},
          Case{QStringLiteral("u1"), Outcome::queued, true, false}, Case{QString(), Outcome::fail, true, false}}) {
        test::ShellContainer s(c.user);
        s.repository->putOutcomes = {c.outcome};
        test::ScopedLogCapture log;
        runSync(barOf(s).setOrder(changed));
        EXPECT_EQ(itemsOf(s), c.kept ? changed : first) << c.user.toStdString();
        // The undo has to reach the local copy too; otherwise the next load without a server list
        // would bring back the rejected order.
        EXPECT_EQ(BottomBarConfig::parseNavDestinations(Json::parse(localOf(s)->toStdString())),
                  c.kept ? changed : first);
        EXPECT_EQ(log.containsPart(QStringLiteral("BottomBarConfig: server sync failed: ")), c.logged);
        EXPECT_EQ(s.repository->puts.empty(), c.user.isEmpty()) << "signed out, nothing is sent";
    }
}

TEST(BottomBarConfig, AnEarlierWriteThatFailsLateNeverUndoesALaterChange) {
    test::ShellContainer s;
    // Outcomes are used in the order of the writes: the first is held open until released, the
    // second succeeds.
    s.repository->putOutcomes = {Outcome::hold, Outcome::ok};
    auto first = barOf(s).setOrder({D::goals, D::habits});
    auto second = barOf(s).setOrder({D::people, D::notes});
    QCoreApplication::processEvents();
    EXPECT_EQ(itemsOf(s), (Order{D::people, D::notes})) << "a change does not wait for an earlier write";
    EXPECT_EQ(s.repository->puts.size(), 1u) << "but the writes run one after another";
    // Lets the held write end in failure. By now a later change has replaced its list, so it must
    // not restore anything.
    s.repository->release(true);
    runSync(std::move(first));
    runSync(std::move(second));
    EXPECT_EQ(itemsOf(s), (Order{D::people, D::notes}));
    ASSERT_EQ(s.repository->puts.size(), 2u);
}

TEST(BottomBarConfig, TheLatestFailedWriteRestoresWhatTheServerLastAccepted) {
    test::ShellContainer s;
    // One accepted write, one held and one that fails, so both later lists are refused by the
    // server.
    s.repository->putOutcomes = {Outcome::ok, Outcome::hold, Outcome::fail};
    runSync(barOf(s).setOrder({D::goals, D::habits}));
    auto held = barOf(s).setOrder({D::people, D::notes});
    auto failing = barOf(s).setOrder({D::calendar, D::notes});
    QCoreApplication::processEvents();
    s.repository->release(true);
    runSync(std::move(held));
    runSync(std::move(failing));
    // The bar returns to goals and habits. Going back just one change would give people and notes,
    // which the server never accepted, and the built-in order would lose the first, accepted
    // write.
    EXPECT_EQ(itemsOf(s), (Order{D::goals, D::habits}));
}

} // namespace
} // namespace korvella
