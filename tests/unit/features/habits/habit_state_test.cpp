/*
 * Tests the habit list's notifier and the providers derived from it: loading, refreshing,
 * staleness, reloads on a new day or zone, the active and due views, and the detail, check-in and
 * history lookups. Each test builds its own HabitStateRig, so no state passes between them, and
 * calls load() before it acts on the list. The checks look at two sides: the container for the
 * resulting state, and the fake repository's record of calls, through count() and last(), for
 * which requests were made and with what arguments.
 */
#include "features/habits/habit_providers.h"
#include "shared/utils/pending_delete.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "unit/features/habits/habit_state_rig.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::habitApiError;
using test::HabitStateRig;
using test::makeHabit;

// ---- the list and its refreshes ------------------------------------------------------------------

TEST(HabitsListState, FirstLoadMayUseTheCacheButARefreshSeesTheFailedRead) {
    HabitStateRig rig;
    // The failure stays set for both the load and the refresh below, so the first list can come
    // only from the cached copy.
    rig.repo->readFailure = std::make_exception_ptr(habitApiError(503));
    rig.repo->cached = QList<Habit>{makeHabit(QStringLiteral("cached"))};
    rig.load();
    EXPECT_EQ(rig.listedIds(), QStringList{QStringLiteral("cached")});
    ASSERT_TRUE(rig.repo->last(QStringLiteral("list")));
    EXPECT_TRUE(rig.repo->last(QStringLiteral("list"))->allowCacheFallback);

    test::ScopedLogCapture log;
    EXPECT_FALSE(runSync(rig.list().refresh()));
    // With the fallback off, the 503 reaches refresh() and turns into false; a cached answer here
    // would have passed for a fresh one.
    EXPECT_FALSE(rig.repo->last(QStringLiteral("list"))->allowCacheFallback);
    EXPECT_TRUE(log.containsPart(QStringLiteral("[HabitsNotifier] Refresh failed: ")));
    // A failed refresh leaves the earlier list in place and clears the refreshing flag, so a later
    // refresh is not turned away.
    EXPECT_EQ(rig.listedIds(), QStringList{QStringLiteral("cached")});
    EXPECT_FALSE(rig.list().isRefreshing());
}

TEST(HabitsListState, ListsArchivedHabitsAndAsksForThem) {
    HabitStateRig rig;
    rig.repo->habits.append(makeHabit(QStringLiteral("old")).copyWith({.archivedAt = DateTime::utc(2026, 2, 1)}));
    rig.load();
    EXPECT_EQ(rig.repo->last(QStringLiteral("list"))->value, 1.0); // include_archived
    EXPECT_EQ(rig.listedIds(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("old")}));
    EXPECT_TRUE(rig.container.read(habitDetailProvider(QStringLiteral("old"))).has_value());
}

TEST(HabitsListState, ASecondRefreshWhileOneRunsAnswersFalseWithoutARequest) {
    HabitStateRig rig;
    rig.load();
    // Holding the read keeps the first refresh open, so the second call is certain to meet it
    // still running.
    rig.repo->holdReads = true;
    auto first = rig.list().refresh();
    EXPECT_TRUE(rig.list().isRefreshing());
    EXPECT_FALSE(runSync(rig.list().refresh()));
    // One request from load() and one from the first refresh; a third would mean that the second
    // call had gone through.
    EXPECT_EQ(rig.repo->count(QStringLiteral("list")), 2);
    rig.repo->releaseRead();
    EXPECT_TRUE(runSync(std::move(first)));
    EXPECT_FALSE(rig.list().isRefreshing());
}

TEST(HabitsListState, AnEqualListNotifiesNobodyAndAChangedOneDoes) {
    HabitStateRig rig;
    rig.load();
    const int before = rig.notices;
    EXPECT_TRUE(runSync(rig.list().refresh()));
    rig.settle();
    EXPECT_EQ(rig.notices, before);

    // This changes the server's copy alone; the list learns of it at the next refresh.
    rig.repo->habits[0] = rig.repo->habits[0].copyWith({.title = QStringLiteral("Read more")});
    EXPECT_TRUE(runSync(rig.list().refresh()));
    rig.settle();
    EXPECT_EQ(rig.notices, before + 1);
    EXPECT_EQ(rig.listed(QStringLiteral("a"))->title(), QStringLiteral("Read more"));
}

TEST(HabitsListState, RefreshIfStaleWaitsThirtySecondsByTheInjectedClock) {
    HabitStateRig rig;
    rig.load();
    const int loads = rig.repo->count(QStringLiteral("list"));
    // The limit itself counts as stale: after 29 seconds nothing is requested, after exactly 30
    // the list is read again.
    rig.clock.advanceSeconds(29);
    runSync(rig.list().refreshIfStale());
    EXPECT_EQ(rig.repo->count(QStringLiteral("list")), loads);
    rig.clock.advanceSeconds(1);
    runSync(rig.list().refreshIfStale());
    EXPECT_EQ(rig.repo->count(QStringLiteral("list")), loads + 1);
    // That refresh starts the 30 seconds again.
    rig.clock.advanceSeconds(29);
    runSync(rig.list().refreshIfStale());
    EXPECT_EQ(rig.repo->count(QStringLiteral("list")), loads + 1);
}

TEST(HabitsListState, ReloadsOnceOnANewDayAndOnAnotherZone) {
    HabitStateRig rig;
    rig.load();
    const int loads = rig.repo->count(QStringLiteral("list"));
    rig.moveToDay(Date::fromYmd(2026, 3, 11));
    // The exact count also catches a second reload for the same change of day.
    EXPECT_EQ(rig.repo->count(QStringLiteral("list")), loads + 1);
    rig.moveToZone("Europe/Berlin"); // the same zone: nothing
    EXPECT_EQ(rig.repo->count(QStringLiteral("list")), loads + 1);
    // The day anchor stays on March 11 here, so this reload is caused by the zone alone.
    rig.moveToZone("Asia/Tokyo");
    EXPECT_EQ(rig.repo->count(QStringLiteral("list")), loads + 2);
    // A refresh never shows the loading state.
    EXPECT_FALSE(rig.container.read(habitsProvider).isLoading());
}

// ---- derived views -------------------------------------------------------------------------------

TEST(HabitDerivedViews, ActiveCountAndDueFollowTheListAndTheTouchedSet) {
    HabitStateRig rig;
    // "unknown" and "done" share sort order 1, so their titles A and B decide between them.
    // "unknown" has its completion value cleared. "gone" has the lowest sort order, so it would
    // come first if an archived habit were let through.
    rig.repo->habits = {
        makeHabit(QStringLiteral("late"), QStringLiteral("Z"), 2),
        makeHabit(QStringLiteral("done"), QStringLiteral("B"), 1)
            .copyWith({.periodComplete = true, .isExpectedToday = false}),
        makeHabit(QStringLiteral("unknown"), QStringLiteral("A"), 1).copyWith({.periodComplete = cleared}),
        makeHabit(QStringLiteral("gone"), QStringLiteral("C"), 0).copyWith({.archivedAt = DateTime::utc(2026, 2, 1)}),
    };
    rig.load();
    const auto ids = [](const QList<Habit>& habits) {
        QStringList out;
        for (const Habit& habit : habits)
            out << habit.id();
        return out;
    };
    // Same sort order: by title.
    EXPECT_EQ(ids(rig.container.read(activeHabitsProvider)),
              (QStringList{QStringLiteral("unknown"), QStringLiteral("done"), QStringLiteral("late")}));
    EXPECT_EQ(rig.container.read(completedTodayCountProvider), 1); // null counts as not done
    // "done" drops out because its period is complete and it is not expected today.
    EXPECT_EQ(ids(rig.container.read(habitsDueTodayProvider)),
              (QStringList{QStringLiteral("unknown"), QStringLiteral("late")}));

    // A touched habit stays in the due view although it is done, and takes its sorted place rather
    // than the end. Removing it from the set drops it again.
    auto& touched = rig.container.read(habitsTouchedTodayProvider.notifier());
    touched.add(QStringLiteral("done"));
    touched.add(QStringLiteral("gone")); // archived habits never come back
    EXPECT_EQ(ids(rig.container.read(habitsDueTodayProvider)),
              (QStringList{QStringLiteral("unknown"), QStringLiteral("done"), QStringLiteral("late")}));
    touched.remove(QStringLiteral("done"));
    EXPECT_EQ(ids(rig.container.read(habitsDueTodayProvider)),
              (QStringList{QStringLiteral("unknown"), QStringLiteral("late")}));
}

TEST(HabitDerivedViews, TheFallbackFetchesOnlyWhatTheListLacksAndNothingWhileADeleteWaits) {
    HabitStateRig rig;
    rig.load();
    // Added after the load, so the server knows this habit while the list does not.
    rig.repo->habits.append(makeHabit(QStringLiteral("server-only")));
    EXPECT_EQ(runSync(rig.container.future(habitDetailFallbackProvider(QStringLiteral("a"))))->id(),
              QStringLiteral("a"));
    // Habit "a" was answered from the loaded list, without a request.
    EXPECT_EQ(rig.repo->count(QStringLiteral("get")), 0);
    EXPECT_TRUE(runSync(rig.container.future(habitDetailFallbackProvider(QStringLiteral("server-only")))));
    EXPECT_EQ(rig.repo->count(QStringLiteral("get")), 1);

    test::ScopedLogCapture log;
    EXPECT_FALSE(runSync(rig.container.future(habitDetailFallbackProvider(QStringLiteral("missing")))));
    EXPECT_TRUE(log.containsPart(QStringLiteral("[HabitDetailFallback] Failed to fetch habit missing: ")));

    rig.container.read(pendingDeleteIdsProvider.notifier()).add(QStringLiteral("deleting"));
    EXPECT_FALSE(runSync(rig.container.future(habitDetailFallbackProvider(QStringLiteral("deleting")))));
    // The two requests are for "server-only" and "missing"; the habit waiting for its deletion
    // asked for nothing.
    EXPECT_EQ(rig.repo->count(QStringLiteral("get")), 2);
}

// The windows count calendar days, so a change of the clock inside them moves neither end.
TEST(HabitDerivedViews, CheckinAndHistoryWindowsAreCalendarDaysBackFromToday) {
    HabitStateRig rig;
    rig.moveToDay(Date::fromYmd(2026, 4, 15)); // summer time began on March 29
    rig.load();
    auto checkins = rig.container.listen(habitCheckinsProvider(QStringLiteral("a")), [](const auto&) {});
    runSync(rig.container.future(habitCheckinsProvider(QStringLiteral("a"))));
    const auto records = rig.repo->last(QStringLiteral("records"));
    ASSERT_TRUE(records);
    // January 15 is 90 calendar days before April 15. Going back 90 times 24 hours from midnight
    // in Berlin would cross the clock change and land at 23:00 on January 14, one day early. The
    // rig's clock still says March 10, so the end of the window comes from the day anchor.
    EXPECT_EQ(*records->date, Date::fromYmd(2026, 1, 15));
    EXPECT_EQ(*records->to, Date::fromYmd(2026, 4, 15));

    auto history = rig.container.listen(habitHistoryProvider(QStringLiteral("a")), [](const auto&) {});
    runSync(rig.container.future(habitHistoryProvider(QStringLiteral("a"))));
    const auto days = rig.repo->last(QStringLiteral("history"));
    ASSERT_TRUE(days);
    // 181 calendar days back, which makes 182 days, or 26 weeks, with both ends counted.
    EXPECT_EQ(*days->date, Date::fromYmd(2025, 10, 16));
    EXPECT_EQ(*days->to, Date::fromYmd(2026, 4, 15));
}

TEST(HabitDerivedViews, SetDayChangesALoadedHistoryOnly) {
    HabitStateRig rig;
    rig.load();
    auto& history = rig.container.read(habitHistoryProvider(QStringLiteral("a")).notifier());
    auto held = rig.container.listen(habitHistoryProvider(QStringLiteral("a")), [](const auto&) {});
    runSync(rig.container.future(habitHistoryProvider(QStringLiteral("a"))));
    // The history has been awaited above, so there is a loaded value to change. The day then reads
    // back as the one entry, marked complete.
    history.setDay(Date::fromYmd(2026, 3, 8), true, 2);
    const auto* days = rig.container.read(habitHistoryProvider(QStringLiteral("a"))).valuePtr();
    ASSERT_TRUE(days);
    ASSERT_EQ(days->size(), 1);
    EXPECT_EQ(habitCalendarDay(days->front().day()), Date::fromYmd(2026, 3, 8));
    EXPECT_TRUE(days->front().complete());
}

} // namespace
} // namespace korvella
