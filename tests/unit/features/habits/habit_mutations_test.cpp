/*
 * Runs habit writes (check-in, undo, skip, archive, delete, reorder, create, update) against a
 * fake repository and checks what the habit list, the day history and the milestone state show
 * afterwards. Most tests load the list, queue an outcome for the next write, run it, let pending
 * work settle, then compare the shown state and the number of repository reads with those taken
 * before the write. Loading must come first, because the writes change the loaded list
 * optimistically and the read counts are relative to it. Where timing matters, the repository
 * holds a write or read until the test releases it, so the state in between can be seen. The last
 * test builds its own container so that it can destroy it while a write is still waiting.
 */
#include "core/async/cancelled_error.h"
#include "core/network/api_error.h"
#include "features/habits/habit_milestones.h"
#include "features/habits/habit_mutations.h"
#include "support/qt_printers.h"
#include "unit/features/habits/habit_state_rig.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvella {
namespace {

using test::habitApiError;
using test::habitParseError;
using test::habitQueuedError;
using test::HabitStateRig;
using test::makeHabit;

// How the request behind a write ends. A queued or unreadable answer leaves the optimistic change
// standing without a server copy; a failure makes the write throw and the change is put back.
enum class HabitOutcome { success, queued, unreadable, failure };

// Feeds SCOPED_TRACE, so a failing expectation inside the loops names the outcome it ran under.
const char* habitOutcomeName(HabitOutcome outcome) {
    switch (outcome) {
    case HabitOutcome::success:
        return "success";
    case HabitOutcome::queued:
        return "queued";
    case HabitOutcome::unreadable:
        return "unreadable";
    case HabitOutcome::failure:
        return "failure";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new outcome is not handled.
    return "";
}

// Turns an outcome into the entry pushed onto the fake repository's failures. Success gives a null
// exception_ptr, which lets the loops push an entry for every outcome without a special case.
std::exception_ptr habitFailureOf(HabitOutcome outcome) {
    switch (outcome) {
    case HabitOutcome::success:
        return nullptr;
    case HabitOutcome::queued:
        return std::make_exception_ptr(habitQueuedError());
    case HabitOutcome::unreadable:
        return std::make_exception_ptr(habitParseError());
    case HabitOutcome::failure:
        return std::make_exception_ptr(habitApiError(500));
    }
    return nullptr;
}

// Runs a write to its end: its result, or whether it failed.
struct HabitWriteEnd {
    // Also empty when a write had nothing to send, as with a second tick of a done habit, so an
    // empty result alone does not mean failure.
    std::optional<Habit> result;
    // Set only when the write threw an ApiError.
    bool failed = false;
};

// Drives the task to its end and turns an ApiError into a flag, so one switch can judge all
// outcomes. An exception of another type is not caught here and fails the test that called it.
HabitWriteEnd runHabitWrite(QCoro::Task<std::optional<Habit>> write) {
    HabitWriteEnd end;
    try {
        // The task is move-only, so it is handed over; `write` must not be used after this.
        end.result = runSync(std::move(write));
    } catch (const ApiError&) {
        end.failed = true;
    }
    return end;
}

// ---- the writes of today: check-in, undo, skip ---------------------------------------------------

struct TodayWriteCase {
    const char* name;
    Habit start;
    // Takes the mutations as an argument because each outcome gets a fresh rig, so one case starts
    // its write four times on four different containers.
    std::function<QCoro::Task<std::optional<Habit>>(HabitMutations&)> run;
    std::function<bool(const Habit&)> changed; // the write's change shows on the habit
};

// The version tells the copies apart: the habit starts at 1 and the server's answer carries 2. A
// result of version 2 therefore came from the server, and one of version 1 is the local optimistic
// copy.
TEST(HabitMutationOutcomes, TodayWritesKeepTheirChangeUnlessTheServerRefuses) {
    const Habit fresh = makeHabit(QStringLiteral("a"));
    // The start for undo has to be a fully ticked day: value 1.0, period complete and no longer
    // expected. Undo must then bring the value back to 0.0 and isExpectedToday back to true.
    const Habit ticked =
        fresh.copyWith({.todayValue = 1.0, .periodValue = 1.0, .periodComplete = true, .isExpectedToday = false});
    const std::vector<TodayWriteCase> cases = {
        {"checkIn", fresh, [](HabitMutations& m) { return m.checkIn(QStringLiteral("a")); },
         [](const Habit& h) { return h.todayValue() == 1.0 && h.isExpectedToday() == false; }},
        {"undoCheckIn", ticked, [](HabitMutations& m) { return m.undoCheckIn(QStringLiteral("a")); },
         [](const Habit& h) { return h.todayValue() == 0.0 && h.isExpectedToday() == true; }},
        {"skip", fresh,
         [](HabitMutations& m) -> QCoro::Task<std::optional<Habit>> {
             // skip answers with a HabitSkipResult, not a habit, so this small coroutine unwraps
             // it to fit the common signature. The lambda captures nothing; the coroutine depends
             // only on m, which has to live until the write ends.
             auto skipping = m.skip(QStringLiteral("a"));
             HabitSkipResult result = co_await skipping;
             co_return result.habit;
         },
         [](const Habit& h) { return h.todaySkipped() == true; }},
    };
    for (const TodayWriteCase& c : cases) {
        for (HabitOutcome outcome :
             {HabitOutcome::success, HabitOutcome::queued, HabitOutcome::unreadable, HabitOutcome::failure}) {
            SCOPED_TRACE(std::string(c.name) + " " + habitOutcomeName(outcome));
            HabitStateRig rig;
            rig.repo->habits = {c.start};
            rig.load();
            // The subscription is kept in a variable for the whole iteration, so the check-in
            // records still have a listener when the write ends and the success branch can count
            // their reload.
            auto records = rig.container.listen(habitCheckinsProvider(QStringLiteral("a")), [](const auto&) {});
            rig.settle();
            // Counted after the first load has settled; otherwise the initial reads would be mixed
            // up with those the write causes.
            const int recordReads = rig.repo->count(QStringLiteral("records"));
            const int listReads = rig.repo->count(QStringLiteral("list"));
            // Queued after loading and right before the write, so that the write is what meets it.
            rig.repo->failures.push_back(habitFailureOf(outcome));

            const HabitWriteEnd end = runHabitWrite(c.run(rig.mutations()));
            // A refresh started by the write may still be running when the write returns; the list
            // is looked at only after it has ended.
            rig.settle();
            const Habit listed = *rig.listed(QStringLiteral("a"));
            switch (outcome) {
            case HabitOutcome::success:
                ASSERT_TRUE(end.result);
                EXPECT_EQ(end.result->version(), 2); // the server's copy
                EXPECT_EQ(listed, *end.result);
                EXPECT_TRUE(c.changed(listed));
                // One more read of the records: an answered write makes the watched check-ins load
                // again.
                EXPECT_EQ(rig.repo->count(QStringLiteral("records")), recordReads + 1);
                break;
            case HabitOutcome::queued:
            case HabitOutcome::unreadable:
                ASSERT_TRUE(end.result);
                EXPECT_EQ(end.result->version(), 1); // the optimistic copy
                EXPECT_EQ(listed, *end.result);
                EXPECT_TRUE(c.changed(listed));
                // The list is not read again, so what it shows is still the optimistic copy and
                // not a refetched one.
                EXPECT_EQ(rig.repo->count(QStringLiteral("list")), listReads);
                break;
            case HabitOutcome::failure:
                EXPECT_TRUE(end.failed);
                // Compared as a whole habit, so putting back todayValue alone would not do: the
                // period and expected fields the write moved must return as well.
                EXPECT_EQ(listed, c.start);
                EXPECT_EQ(rig.repo->count(QStringLiteral("list")), listReads + 1); // restored, then refreshed
                break;
            }
        }
    }
}

// The page's grid and "Last 30d" read the history: today's check-in and its undo move today's day at once and
// reload it once the server answered.
TEST(HabitMutationOutcomes, TodayWritesMoveTodaysDayOfTheHistory) {
    // The same two starts as above, but here the history is watched instead of the list: a write
    // of today has to show in both.
    const Habit fresh = makeHabit(QStringLiteral("a"));
    const Habit ticked =
        fresh.copyWith({.todayValue = 1.0, .periodValue = 1.0, .periodComplete = true, .isExpectedToday = false});
    const struct {
        const char* name;
        Habit start;
        // Whether the seeded day is already done. The write flips it: from false the optimistic
        // day has complete true and total 1.0, from true it has complete false and total 0.0.
        bool doneBefore;
        std::function<QCoro::Task<std::optional<Habit>>(HabitMutations&)> run;
    } cases[] = {
        {"checkIn", fresh, false, [](HabitMutations& m) { return m.checkIn(QStringLiteral("a")); }},
        {"checkIn(today)", fresh, false,
         [](HabitMutations& m) { return m.checkIn(QStringLiteral("a"), Date::fromYmd(2026, 3, 10)); }},
        {"undoCheckIn", ticked, true, [](HabitMutations& m) { return m.undoCheckIn(QStringLiteral("a")); }},
    };
    for (const auto& c : cases) {
        for (HabitOutcome outcome :
             {HabitOutcome::success, HabitOutcome::queued, HabitOutcome::unreadable, HabitOutcome::failure}) {
            SCOPED_TRACE(std::string(c.name) + " " + habitOutcomeName(outcome));
            HabitStateRig rig;
            rig.repo->habits = {c.start};
            // One entry, keyed by local midnight of the repository's today, so that the write
            // finds an existing day to change.
            rig.repo->history[QStringLiteral("a")] = {
                HabitDaySummary(HabitDaySummary::Fields{.day = DateTime::localMidnight(rig.repo->today),
                                                        .total = c.doneBefore ? 1.0 : 0.0,
                                                        .complete = c.doneBefore})};
            rig.load();
            auto history = rig.container.listen(habitHistoryProvider(QStringLiteral("a")), [](const auto&) {});
            // Waits for the first history load. Without it that load could be counted as the
            // reload expected below, and there would be no loaded day to change.
            runSync(rig.container.future(habitHistoryProvider(QStringLiteral("a"))));
            const int historyReads = rig.repo->count(QStringLiteral("history"));
            rig.repo->failures.push_back(habitFailureOf(outcome));

            const HabitWriteEnd end = runHabitWrite(c.run(rig.mutations()));
            rig.settle();
            // valuePtr is checked before use, since the provider may hold no value, for example
            // while loading or after an error.
            const auto* days = rig.container.read(habitHistoryProvider(QStringLiteral("a"))).valuePtr();
            ASSERT_TRUE(days);
            // Still one entry: the write changed today's day in place and did not add a second one
            // for the same date.
            ASSERT_EQ(days->size(), 1);
            switch (outcome) {
            case HabitOutcome::success:
                EXPECT_FALSE(end.failed);
                // Exactly one reload replaces the optimistic day with the server's history.
                EXPECT_EQ(rig.repo->count(QStringLiteral("history")), historyReads + 1);
                break;
            case HabitOutcome::queued:
            case HabitOutcome::unreadable:
                EXPECT_EQ(days->front().complete(), !c.doneBefore); // the optimistic day stays
                EXPECT_EQ(days->front().total(), c.doneBefore ? 0.0 : 1.0);
                // No reload here, which is why the optimistic day is still in place to be checked.
                EXPECT_EQ(rig.repo->count(QStringLiteral("history")), historyReads);
                break;
            case HabitOutcome::failure:
                EXPECT_TRUE(end.failed);
                EXPECT_EQ(days->front().complete(), c.doneBefore); // reloaded without the optimistic day
                EXPECT_EQ(rig.repo->count(QStringLiteral("history")), historyReads + 1);
                break;
            }
        }
    }
}

// A tick is dropped without a request when the yes/no habit already has a value for today, and
// also when the id is not in the list. Both return an empty optional instead of throwing.
TEST(HabitMutationOutcomes, ASecondTickOfADoneYesNoHabitSendsNothing) {
    HabitStateRig rig;
    // Only todayValue is changed; isExpectedToday stays true from makeHabit, so it is the value
    // and not that flag that stops the second tick.
    rig.repo->habits = {makeHabit(QStringLiteral("a")).copyWith({.todayValue = 1.0})};
    rig.load();
    EXPECT_FALSE(runSync(rig.mutations().checkIn(QStringLiteral("a"))));
    EXPECT_FALSE(runSync(rig.mutations().checkIn(QStringLiteral("nobody"))));
    EXPECT_EQ(rig.repo->count(QStringLiteral("checkin")), 0);
}

// Undo has two effects besides the figures: the id leaves habitsTouchedTodayProvider, and the
// request carries today's date although the caller gave none.
TEST(HabitMutationOutcomes, UndoTakesTheHabitOutOfTheTouchedSet) {
    HabitStateRig rig;
    rig.repo->habits = {makeHabit(QStringLiteral("a")).copyWith({.todayValue = 1.0})};
    rig.load();
    // Added by hand, because no check-in runs in this rig that could have put it there.
    rig.container.read(habitsTouchedTodayProvider.notifier()).add(QStringLiteral("a"));
    runSync(rig.mutations().undoCheckIn(QStringLiteral("a")));
    EXPECT_FALSE(rig.container.read(habitsTouchedTodayProvider).contains(QStringLiteral("a")));
    EXPECT_EQ(rig.repo->last(QStringLiteral("undo"))->date, rig.repo->today);
}

// ---- past days -----------------------------------------------------------------------------------

TEST(HabitMutationOutcomes, PastDayWritesChangeOnlyThatDayOfTheHistory) {
    // The day before the rig's today, 10 March 2026.
    const Date yesterday = Date::fromYmd(2026, 3, 9);
    // Both directions share one body: a check-in starts from a day not done and ends done, an undo
    // the other way round. The expected flag is therefore `!undo` while the optimistic day stands
    // and `undo` once it is put back.
    for (const bool undo : {false, true}) {
        for (HabitOutcome outcome :
             {HabitOutcome::success, HabitOutcome::queued, HabitOutcome::unreadable, HabitOutcome::failure}) {
            SCOPED_TRACE(std::string(undo ? "undoCheckInOnDate " : "checkIn(yesterday) ") + habitOutcomeName(outcome));
            HabitStateRig rig;
            const Habit start = makeHabit(QStringLiteral("a"));
            rig.repo->habits = {start};
            rig.repo->history[QStringLiteral("a")] = {HabitDaySummary(HabitDaySummary::Fields{
                .day = DateTime::localMidnight(yesterday), .total = undo ? 1.0 : 0.0, .complete = undo})};
            rig.load();
            auto history = rig.container.listen(habitHistoryProvider(QStringLiteral("a")), [](const auto&) {});
            runSync(rig.container.future(habitHistoryProvider(QStringLiteral("a"))));
            const int historyReads = rig.repo->count(QStringLiteral("history"));
            rig.repo->failures.push_back(habitFailureOf(outcome));

            // QCoro tasks start running when called, so the write is already under way here; the
            // failure has to be queued before this line.
            auto write = undo ? rig.mutations().undoCheckInOnDate(QStringLiteral("a"), yesterday)
                              : rig.mutations().checkIn(QStringLiteral("a"), yesterday);
            const HabitWriteEnd end = runHabitWrite(std::move(write));
            rig.settle();
            // The request must carry the given day. If the date were lost and today sent instead,
            // this is where it would show.
            EXPECT_EQ(rig.repo->last(undo ? QStringLiteral("undo") : QStringLiteral("checkin"))->date, yesterday);
            // Today's figures never move for a past day.
            EXPECT_EQ(rig.listed(QStringLiteral("a"))->todayValue(), 0.0);
            const auto* days = rig.container.read(habitHistoryProvider(QStringLiteral("a"))).valuePtr();
            switch (outcome) {
            case HabitOutcome::success:
                ASSERT_TRUE(end.result);
                EXPECT_EQ(end.result->version(), 2);
                EXPECT_EQ(rig.repo->count(QStringLiteral("history")), historyReads + 1);
                break;
            case HabitOutcome::queued:
            case HabitOutcome::unreadable:
                ASSERT_TRUE(end.result);
                // A past day does not touch today's figures, so without a server copy there is
                // nothing new to return and the habit comes back unchanged, version included.
                EXPECT_EQ(*end.result, start); // the previous habit
                ASSERT_TRUE(days);
                EXPECT_EQ(days->front().complete(), !undo); // the optimistic day stays
                EXPECT_EQ(rig.repo->count(QStringLiteral("history")), historyReads);
                break;
            case HabitOutcome::failure:
                EXPECT_TRUE(end.failed);
                // The reload is what removes the optimistic day after a refusal, so the count is
                // checked together with the day below.
                EXPECT_EQ(rig.repo->count(QStringLiteral("history")), historyReads + 1);
                ASSERT_TRUE(days);
                EXPECT_EQ(days->front().complete(), undo); // reloaded without the optimistic day
                break;
            }
        }
    }
}

// ---- skip and its Undo ---------------------------------------------------------------------------

TEST(HabitSkipUndo, UndoDeletesOnlyTheSkipRecordAndKeepsTheAmounts) {
    // A measurable habit with 3 of 8 glasses logged is used because a skip and logged amounts can
    // share a day. Undoing the skip must leave the 3.0 alone.
    HabitStateRig rig;
    rig.repo->habits = {test::makeMeasurableHabit(QStringLiteral("a"), 8).copyWith({.todayValue = 3.0})};
    rig.load();
    const HabitSkipResult skipped = runSync(rig.mutations().skip(QStringLiteral("a")));
    // The id is needed by the next call; ASSERT stops the test here instead of letting an empty
    // optional be dereferenced below.
    ASSERT_TRUE(skipped.skipCheckinId);
    EXPECT_TRUE(rig.listed(QStringLiteral("a"))->todaySkipped().value_or(false));

    runSync(rig.mutations().undoSkip(QStringLiteral("a"), skipped.skipCheckinId));
    // The undo goes out as a delete of that one record. The whole-day "undo" operation is not
    // used, as the next line checks, because it could take the logged glasses with it.
    EXPECT_EQ(rig.repo->last(QStringLiteral("deleteCheckin"))->otherId, *skipped.skipCheckinId);
    EXPECT_EQ(rig.repo->count(QStringLiteral("undo")), 0);
    EXPECT_FALSE(rig.listed(QStringLiteral("a"))->todaySkipped().value_or(false));
    EXPECT_EQ(rig.listed(QStringLiteral("a"))->todayValue(), 3.0);
}

// The habit is loaded as already skipped, so this container never ran the skip and has no id for
// it. undoSkip then reads the day's records and picks the one marked as skipped.
TEST(HabitSkipUndo, WithoutAnIdTheDaysRecordsNameTheSkip) {
    HabitStateRig rig;
    rig.repo->habits = {test::makeMeasurableHabit(QStringLiteral("a"), 8)
                            .copyWith({.todayValue = 3.0, .todaySkipped = true, .isExpectedToday = false})};
    // Builds a record of today: an amount of 3.0, matching the habit's todayValue, or a skip with
    // value 0.0.
    const auto record = [&rig](const char* id, bool skipped) {
        return HabitCheckin(HabitCheckin::Fields{.id = QString::fromLatin1(id),
                                                 .habitId = QStringLiteral("a"),
                                                 .value = skipped ? 0.0 : 3.0,
                                                 .skipped = skipped,
                                                 .localDate = DateTime::localMidnight(rig.repo->today),
                                                 .checkedAt = DateTime::utc(2026, 3, 10, 8)});
    };
    // The amount stands first on purpose: code that took the first record of the day would delete
    // "amount" and lose the 3 glasses.
    rig.repo->records[QStringLiteral("a")] = {record("amount", false), record("the-skip", true)};
    rig.load();
    runSync(rig.mutations().undoSkip(QStringLiteral("a")));
    const auto records = rig.repo->last(QStringLiteral("records"));
    ASSERT_TRUE(records);
    // Both ends of the range are today, so a skip of another day cannot turn up in the answer.
    EXPECT_EQ(records->date, rig.repo->today);
    EXPECT_EQ(records->to, rig.repo->today);
    EXPECT_EQ(rig.repo->last(QStringLiteral("deleteCheckin"))->otherId, QStringLiteral("the-skip"));
    EXPECT_EQ(rig.repo->count(QStringLiteral("undo")), 0);
    EXPECT_EQ(rig.listed(QStringLiteral("a"))->todayValue(), 3.0);
}

// The id known from a skip holds only for the day it was made on. After midnight undoSkip without
// an id must look the record up again, or it would delete yesterday's skip and leave today's
// standing.
TEST(HabitSkipUndo, YesterdaysSkipRecordIsNeverTakenForTodays) {
    HabitStateRig rig;
    rig.load();
    // Kept for the last check, which shows that the two ids differ and that the deleted one really
    // is today's.
    const HabitSkipResult yesterday = runSync(rig.mutations().skip(QStringLiteral("a")));
    rig.moveToDay(Date::fromYmd(2026, 3, 11));
    // Skipped again today elsewhere: the list says so, the record is the server's.
    rig.repo->habits[0] = rig.repo->habits[0].copyWith({.todaySkipped = true});
    // Put in front of whatever records the fake already holds for the habit.
    rig.repo->records[QStringLiteral("a")].prepend(
        HabitCheckin(HabitCheckin::Fields{.id = QStringLiteral("today-skip"),
                                          .habitId = QStringLiteral("a"),
                                          .value = 0.0,
                                          .skipped = true,
                                          .localDate = DateTime::localMidnight(Date::fromYmd(2026, 3, 11)),
                                          .checkedAt = DateTime::utc(2026, 3, 11, 8)}));
    // The list must reload first, so that it shows today's skip before the undo is pressed.
    runSync(rig.list().refresh());
    runSync(rig.mutations().undoSkip(QStringLiteral("a")));
    EXPECT_EQ(rig.repo->last(QStringLiteral("deleteCheckin"))->otherId, QStringLiteral("today-skip"));
    EXPECT_NE(*yesterday.skipCheckinId, QStringLiteral("today-skip"));
}

// When the records cannot be read, the skip has no known id. The fallback is the whole-day undo,
// and it is allowed only if nothing is logged: with 0.0 it is sent, with 2.0 undoSkip fails.
TEST(HabitSkipUndo, WithNoReadableRecordOnlyAnEmptyDayIsTakenBackWhole) {
    for (const double logged : {0.0, 2.0}) {
        SCOPED_TRACE(logged);
        HabitStateRig rig;
        rig.repo->habits = {test::makeMeasurableHabit(QStringLiteral("a"), 8)
                                .copyWith({.todayValue = logged, .todaySkipped = true, .isExpectedToday = false})};
        rig.load();
        // Makes the records lookup fail, which leaves undoSkip without an id to delete.
        rig.repo->recordsFailure = std::make_exception_ptr(habitApiError(503));
        const HabitWriteEnd end = runHabitWrite(rig.mutations().undoSkip(QStringLiteral("a")));
        EXPECT_EQ(rig.repo->count(QStringLiteral("deleteCheckin")), 0);
        if (logged == 0) {
            EXPECT_FALSE(end.failed);
            // With nothing logged the skip is all there is to take back, so undoing the whole day
            // loses no amount.
            EXPECT_EQ(rig.repo->count(QStringLiteral("undo")), 1);
        } else {
            // Nothing is sent that could take the logged amounts with it; the skip shows again.
            EXPECT_TRUE(end.failed);
            EXPECT_EQ(rig.repo->count(QStringLiteral("undo")), 0);
            EXPECT_TRUE(rig.listed(QStringLiteral("a"))->todaySkipped().value_or(false));
        }
    }
}

// undoSkip needs the id that only the skip's answer brings. The test holds the skip, presses Undo,
// and follows the operations: list and skip at first, deleteCheckin only after the answer.
TEST(HabitSkipUndo, AnUndoPressedBeforeTheSkipsAnswerWaitsForIt) {
    HabitStateRig rig;
    rig.load();
    rig.repo->holdWrites = true;
    auto skipping = rig.mutations().skip(QStringLiteral("a"));
    // Waits until the skip is held by the repository, so the Undo surely comes while the answer is
    // still open.
    ASSERT_TRUE(rig.repo->awaitHeld(1));
    auto undoing = rig.mutations().undoSkip(QStringLiteral("a"));
    // Gives the Undo every chance to send something too early; the operations checked next must
    // still end with the skip.
    rig.settle();
    EXPECT_EQ(rig.repo->ops(), (QStringList{QStringLiteral("list"), QStringLiteral("skip")}));
    rig.repo->releaseOne();
    const HabitSkipResult skipped = runSync(std::move(skipping));
    // The skip has been answered by now, so the one held write is the delete that the waiting Undo
    // sent.
    ASSERT_TRUE(rig.repo->awaitHeld(1));
    rig.repo->releaseOne();
    runSync(std::move(undoing));
    EXPECT_EQ(rig.repo->ops(),
              (QStringList{QStringLiteral("list"), QStringLiteral("skip"), QStringLiteral("deleteCheckin")}));
    // undoSkip was called without an id, so this one came from the skip it waited for.
    EXPECT_EQ(rig.repo->last(QStringLiteral("deleteCheckin"))->otherId, *skipped.skipCheckinId);
    EXPECT_FALSE(rig.listed(QStringLiteral("a"))->todaySkipped().value_or(false));
}

// If the skip fails there is no record to delete. The waiting Undo must end quietly, neither
// throwing nor sending a request, while the skip's own caller still gets the error.
TEST(HabitSkipUndo, AnUndoOfARefusedSkipSendsNothing) {
    HabitStateRig rig;
    rig.load();
    rig.repo->holdWrites = true;
    // Queued before the skip starts, since the skip is the write that has to meet it.
    rig.repo->failures.push_back(std::make_exception_ptr(habitApiError(500)));
    auto skipping = rig.mutations().skip(QStringLiteral("a"));
    ASSERT_TRUE(rig.repo->awaitHeld(1));
    auto undoing = rig.mutations().undoSkip(QStringLiteral("a"));
    rig.repo->releaseOne();
    EXPECT_THROW(runSync(std::move(skipping)), ApiError);
    // Run without a catch, so an error passed on from the skip to the Undo would fail the test.
    runSync(std::move(undoing));
    rig.settle();
    // Counts cannot be negative, so a sum of 0 means that neither kind of undo was sent.
    EXPECT_EQ(rig.repo->count(QStringLiteral("deleteCheckin")) + rig.repo->count(QStringLiteral("undo")), 0);
    EXPECT_FALSE(rig.listed(QStringLiteral("a"))->todaySkipped().value_or(false));
}

// ---- the habit itself ----------------------------------------------------------------------------

struct WholeHabitCase {
    const char* name;
    // These writes return no habit, so runHabitWrite does not fit and the test catches the
    // ApiError itself.
    std::function<QCoro::Task<>(HabitMutations&)> run;
    // Gets the rig and not one habit, because a deleted habit is no longer there to pass and a
    // reorder concerns two of them.
    std::function<bool(HabitStateRig&)> changed;
};

// The change is checked twice: while the request is held, and after it has ended. It must show at
// once in every case, then stay on success or queued and be gone after a failure.
TEST(HabitMutationOutcomes, ArchiveDeleteAndReorderStandQueuedAndPutBackOnAFailure) {
    const std::vector<WholeHabitCase> cases = {
        {"archive", [](HabitMutations& m) { return m.archive(QStringLiteral("a")); },
         [](HabitStateRig& rig) { return rig.listed(QStringLiteral("a"))->archivedAt().has_value(); }},
        {"delete", [](HabitMutations& m) { return m.deleteHabit(QStringLiteral("a")); },
         [](HabitStateRig& rig) { return !rig.listed(QStringLiteral("a")); }},
        {"reorder",
         [](HabitMutations& m) {
             return m.reorder(QStringList{QStringLiteral("b"), QStringLiteral("a")});
         },
         [](HabitStateRig& rig) {
             // Positions in the given order become the sort order: b, a gives b the 0 and a the 1.
             return rig.listed(QStringLiteral("b"))->sortOrder() == 0 &&
                    rig.listed(QStringLiteral("a"))->sortOrder() == 1;
         }},
    };
    for (const WholeHabitCase& c : cases) {
        for (HabitOutcome outcome : {HabitOutcome::success, HabitOutcome::queued, HabitOutcome::failure}) {
            SCOPED_TRACE(std::string(c.name) + " " + habitOutcomeName(outcome));
            HabitStateRig rig;
            rig.load();
            rig.repo->holdWrites = true;
            rig.repo->failures.push_back(habitFailureOf(outcome));
            auto write = c.run(rig.mutations());
            ASSERT_TRUE(rig.repo->awaitHeld(1));
            EXPECT_TRUE(c.changed(rig)); // before the request's answer
            // Holding is switched off for later writes; the one already held still needs the
            // releaseOne below.
            rig.repo->holdWrites = false;
            // Taken before the release, so the refresh after a failure is the one extra read.
            const int listReads = rig.repo->count(QStringLiteral("list"));
            rig.repo->releaseOne();
            bool failed = false;
            try {
                runSync(std::move(write));
            } catch (const ApiError&) {
                failed = true;
            }
            rig.settle();
            EXPECT_EQ(failed, outcome == HabitOutcome::failure);
            if (outcome == HabitOutcome::failure) {
                EXPECT_FALSE(c.changed(rig));
                EXPECT_EQ(rig.repo->count(QStringLiteral("list")), listReads + 1);
            } else {
                EXPECT_TRUE(c.changed(rig));
            }
        }
    }
}

// Follows the order of the list: a, b, c loses a and shows b, c; the refused delete puts a back as
// b, c, a; the refresh then brings a, b, c.
TEST(HabitMutationOutcomes, ADeletedHabitThatComesBackGoesToTheEnd) {
    HabitStateRig rig;
    rig.repo->habits.append(makeHabit(QStringLiteral("c"), QStringLiteral("Walk"), 2));
    rig.load();
    rig.repo->failures.push_back(std::make_exception_ptr(habitApiError(500)));
    // Set after loading, which needs its own read. It holds back the refresh so that the restored
    // order can be seen before the server's replaces it.
    rig.repo->holdReads = true;
    EXPECT_THROW(runSync(rig.mutations().deleteHabit(QStringLiteral("a"))), ApiError);
    // Back at the end at once; the refresh then shows the server's order.
    EXPECT_EQ(rig.listedIds(), (QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a")}));
    rig.repo->releaseRead();
    rig.settle();
    EXPECT_EQ(rig.listedIds(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

// A new habit is listed before the server has answered, under the id that is also sent. That
// shared id lets the server's copy take the placeholder's place, and lets a failure remove it
// again.
TEST(HabitMutationOutcomes, CreateShowsAPlaceholderThatTheServersCopyReplaces) {
    for (HabitOutcome outcome : {HabitOutcome::success, HabitOutcome::queued, HabitOutcome::failure}) {
        SCOPED_TRACE(habitOutcomeName(outcome));
        HabitStateRig rig;
        rig.load();
        rig.repo->holdWrites = true;
        rig.repo->failures.push_back(habitFailureOf(outcome));
        CreateHabitRequest request(CreateHabitRequest::Fields{.title = QStringLiteral("Stretch"), .periodTarget = 1});
        auto creating = rig.mutations().create(request);
        ASSERT_TRUE(rig.repo->awaitHeld(1));
        // Read from the recorded request, since the caller gets no id until create returns.
        const QString id = rig.repo->last(QStringLiteral("create"))->habitId;
        // A random (version 4) UUID is expected; text that does not parse gives a null UUID and
        // fails here too.
        EXPECT_EQ(QUuid::fromString(id).version(), QUuid::Random);
        // A copy, taken while the write is held, so it can still be compared after the list has
        // changed.
        const Habit placeholder = *rig.listed(id);
        EXPECT_EQ(rig.listedIds().back(), id);
        // A high sort order places the habit last until the server gives it a real one.
        EXPECT_EQ(placeholder.sortOrder(), 999);
        EXPECT_EQ(placeholder.weekStart(), QStringLiteral("monday"));
        EXPECT_EQ(placeholder.todayValue(), 0.0);
        EXPECT_EQ(placeholder.isExpectedToday(), true);
        rig.repo->releaseOne();
        // Stays empty when create throws, which is what the failure branch checks.
        std::optional<Habit> created;
        try {
            created = runSync(std::move(creating));
        } catch (const ApiError&) {
        }
        rig.settle();
        switch (outcome) {
        case HabitOutcome::success:
            ASSERT_TRUE(created);
            EXPECT_EQ(created->userId(), QStringLiteral("u1"));
            EXPECT_EQ(*rig.listed(id), *created);
            break;
        case HabitOutcome::queued:
            // Compares an optional with a habit: an empty one is unequal, so this also proves that
            // create returned something.
            EXPECT_EQ(created, placeholder);
            EXPECT_EQ(*rig.listed(id), placeholder);
            break;
        // Only failure gets here, as the loop leaves out unreadable.
        default:
            EXPECT_FALSE(created);
            EXPECT_FALSE(rig.listed(id));
        }
    }
}

// The server may answer a create without today's figures. The list then cannot tell whether the
// habit is due, so one refresh must follow.
TEST(HabitMutationOutcomes, ACreateAnswerWithoutTodaysFiguresRefreshesTheList) {
    HabitStateRig rig;
    rig.load();
    // A prepared answer for the create. `cleared` empties isExpectedToday, whereas leaving the
    // field out of copyWith would keep makeHabit's true.
    rig.repo->answers.push_back(makeHabit(QStringLiteral("new")).copyWith({.isExpectedToday = cleared}));
    const int listReads = rig.repo->count(QStringLiteral("list"));
    CreateHabitRequest request(CreateHabitRequest::Fields{.title = QStringLiteral("Stretch"), .periodTarget = 1});
    runSync(rig.mutations().create(request));
    rig.settle();
    EXPECT_EQ(rig.repo->count(QStringLiteral("list")), listReads + 1);
}

// A conflict differs from other failures: the write still throws, but the list takes the refetched
// server copy instead of the one from before the edit. If that refetch fails as well, it falls
// back to the earlier copy.
TEST(HabitMutationOutcomes, UpdateShowsTheServersCopyOnAConflict) {
    enum class End { success, queued, unreadable, conflict, conflictRefetchFails, failure };
    for (End e : {End::success, End::queued, End::unreadable, End::conflict, End::conflictRefetchFails, End::failure}) {
        // The trace shows the position in the enum, counted from 0, so 3 is conflict and 5 is
        // failure.
        SCOPED_TRACE(static_cast<int>(e));
        HabitStateRig rig;
        rig.load();
        // Copied before the server's habit changes, so it keeps the title that a rollback must
        // show.
        const Habit start = *rig.listed(QStringLiteral("a"));
        // The server's copy changed elsewhere meanwhile.
        rig.repo->habits[0] = start.copyWith({.title = QStringLiteral("Read at night"), .version = 5});
        rig.repo->holdReads = true; // a rollback's refresh waits, so the restored copy shows
        UpdateHabitRequest request(
            UpdateHabitRequest::Fields{.title = QStringLiteral("Read daily"), .periodTarget = 1, .expectedVersion = 5});
        switch (e) {
        case End::success:
            break;
        case End::queued:
            rig.repo->failures.push_back(std::make_exception_ptr(habitQueuedError()));
            break;
        case End::unreadable:
            rig.repo->failures.push_back(std::make_exception_ptr(habitParseError()));
            break;
        case End::conflictRefetchFails:
            // Fails the refetch that follows a conflict; the fall-through then queues the 409
            // itself, so both are in place.
            rig.repo->getFailure = std::make_exception_ptr(habitApiError(503));
            [[fallthrough]];
        case End::conflict:
            rig.repo->failures.push_back(std::make_exception_ptr(habitApiError(409)));
            break;
        case End::failure:
            rig.repo->failures.push_back(std::make_exception_ptr(habitApiError(500)));
            break;
        }
        const HabitWriteEnd end = runHabitWrite(rig.mutations().update(QStringLiteral("a"), request));
        // Read without settling, while the list refresh is still held, so it is the title the
        // write itself left behind.
        const QString title = rig.listed(QStringLiteral("a"))->title();
        switch (e) {
        case End::success:
            EXPECT_EQ(end.result->title(), QStringLiteral("Read daily"));
            EXPECT_EQ(end.result->version(), 5);
            break;
        case End::queued:
        case End::unreadable:
            EXPECT_EQ(end.result->title(), QStringLiteral("Read daily"));
            EXPECT_EQ(title, QStringLiteral("Read daily"));
            break;
        case End::conflict:
            EXPECT_TRUE(end.failed);
            // "Read at night" exists only in the server's copy, so it can have come only from the
            // refetch.
            EXPECT_EQ(title, QStringLiteral("Read at night"));
            break;
        case End::conflictRefetchFails:
        case End::failure:
            EXPECT_TRUE(end.failed);
            EXPECT_EQ(title, start.title());
            break;
        }
    }
}

// ---- milestones after check-ins ------------------------------------------------------------------

TEST(HabitMilestonesAfterCheckIns, OnlyASuccessfulCheckInRecordsTheCrossedMilestone) {
    // The streak goes from 6 to 7. A queued check-in records nothing, as no answer has confirmed
    // the streak; the answered one below does.
    HabitStateRig rig;
    rig.repo->habits = {makeHabit(QStringLiteral("a")).copyWith({.currentStreak = 6})};
    rig.load();
    rig.repo->failures.push_back(std::make_exception_ptr(habitQueuedError()));
    runSync(rig.mutations().checkIn(QStringLiteral("a")));
    EXPECT_FALSE(rig.container.read(habitMilestoneProvider));

    // A second rig, so that nothing from the queued check-in can affect the milestone read below.
    HabitStateRig answered;
    answered.repo->habits = {makeHabit(QStringLiteral("a")).copyWith({.currentStreak = 6})};
    answered.load();
    // The answer carries streak 7 while the list still has 6; the milestone is found from that
    // step.
    answered.repo->answers.push_back(
        makeHabit(QStringLiteral("a")).copyWith({.version = 2, .todayValue = 1.0, .currentStreak = 7}));
    runSync(answered.mutations().checkIn(QStringLiteral("a")));
    const auto milestone = answered.container.read(habitMilestoneProvider);
    ASSERT_TRUE(milestone);
    EXPECT_EQ(*milestone, (HabitMilestone{QStringLiteral("a"), QStringLiteral("Read"), QStringLiteral("day"), 7}));
}

// The pause is 1500 ms: nothing at 1499, the toast one millisecond later. Showing it also clears
// the milestone, so it is not announced twice.
TEST(HabitMilestonesAfterCheckIns, TheListenerToastsOneAndAHalfSecondsLaterAndClears) {
    HabitStateRig rig;
    rig.load();
    // Held by a unique_ptr so that it can be destroyed in the middle of a pause further down.
    auto listener = std::make_unique<HabitMilestoneListener>(rig.container, nullptr);
    rig.container.read(habitMilestoneProvider.notifier())
        .set(HabitMilestone{QStringLiteral("a"), QStringLiteral("Read"), QStringLiteral("day"), 7});
    // Lets the change reach the listener and start its pause before the clock is moved.
    rig.settle();
    rig.timers.advance(std::chrono::milliseconds(1499));
    EXPECT_FALSE(rig.toastText());
    rig.timers.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(rig.toastText(), QStringLiteral("7-day streak on Read \u2014 keep it going"));
    EXPECT_FALSE(rig.container.read(habitMilestoneProvider));

    // Gone before its pause ends: no toast, and the milestone stays.
    rig.container.read(toastProvider.notifier()).dismiss();
    rig.container.read(habitMilestoneProvider.notifier())
        .set(HabitMilestone{QStringLiteral("a"), QStringLiteral("Read"), QStringLiteral("day"), 14});
    rig.settle();
    // The pause for the 14-day milestone is running at this point; destroying the listener has to
    // end it.
    listener.reset();
    // Longer than the 1500 ms pause, so a timer that outlived the listener would have fired by
    // now.
    rig.timers.advance(std::chrono::milliseconds(2000));
    EXPECT_FALSE(rig.toastText());
    EXPECT_TRUE(rig.container.read(habitMilestoneProvider));
}

} // namespace
} // namespace korvella

namespace korvella {
namespace {

// ---- a container destroyed while a write waits for the server ------------------------------------

QCoro::Task<> habitWriteWithoutAnswer(QCoro::Task<std::optional<Habit>> write) {
    // Drops the habit so that the write fits a Task without a result; a CancelledError passes
    // through to the caller. The task is a by-value parameter and so lives as long as this
    // coroutine.
    co_await write;
}

// Starts a skip and an Undo that waits for it, then awaits both. The two calls are made before the
// first co_await because the container, and the mutations with it, is destroyed while this is
// suspended.
QCoro::Task<> habitSkipThenUndo(HabitMutations& mutations) {
    auto skipping = mutations.skip(QStringLiteral("a"));
    auto undoing = mutations.undoSkip(QStringLiteral("a"));
    bool skipCancelled = false;
    try {
        co_await skipping;
    } catch (const CancelledError&) {
        // Caught here so that the Undo is still awaited; its own cancellation is the one that
        // leaves this coroutine.
        skipCancelled = true;
    }
    co_await undoing; // the Undo that waited for the skip unwinds too
    if (!skipCancelled)
        throw std::logic_error("the skip was not cancelled");
}

struct HabitTeardownCase {
    const char* name;
    // Returns a plain Task so that writes with and without a result run through the same steps.
    std::function<QCoro::Task<>(HabitMutations&)> start;
};

// Destroys the container while a write waits, then lets the server answer. The write must resume
// with CancelledError. The container is built by hand here, because the test has to decide when it
// goes.
TEST(HabitTeardownMidWrite, TheWriteResumesCancelledAndTouchesNothingOfTheContainer) {
    const std::vector<HabitTeardownCase> cases = {
        {"checkIn", [](HabitMutations& m) { return habitWriteWithoutAnswer(m.checkIn(QStringLiteral("a"))); }},
        {"undoCheckIn", [](HabitMutations& m) { return habitWriteWithoutAnswer(m.undoCheckIn(QStringLiteral("a"))); }},
        {"skipThenUndo", [](HabitMutations& m) { return habitSkipThenUndo(m); }},
        {"archive", [](HabitMutations& m) { return m.archive(QStringLiteral("a")); }},
        {"delete", [](HabitMutations& m) { return m.deleteHabit(QStringLiteral("a")); }},
        {"reorder",
         [](HabitMutations& m) {
             return m.reorder(QStringList{QStringLiteral("b"), QStringLiteral("a")});
         }},
        {"update",
         [](HabitMutations& m) {
             UpdateHabitRequest request(
                 UpdateHabitRequest::Fields{.title = QStringLiteral("x"), .periodTarget = 1, .expectedVersion = 1});
             return habitWriteWithoutAnswer(m.update(QStringLiteral("a"), request));
         }},
    };
    for (const HabitTeardownCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Shared, and kept by the test, so the repository outlives the container and can still
        // release the held write.
        auto repo = std::make_shared<test::FakeHabitRepository>();
        repo->habits = {makeHabit(QStringLiteral("a")), makeHabit(QStringLiteral("b"), QStringLiteral("Run"), 1)};
        // Declared before the container, which is given its address, so it is destroyed after it.
        ManualClock clock{DateTime::utc(2026, 3, 10, 9)};
        auto own = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            habitRepositoryProvider.overrideWithValue(std::static_pointer_cast<HabitRepository>(repo)),
            habitClockProvider.overrideWithValue(&clock),
            todayAnchorProvider.overrideWithValue(Date::fromYmd(2026, 3, 10)), authStateProvider.overrideWith([] {
                return std::make_shared<test::HabitRigSession>(test::habitRigSignedIn("UTC"));
            })});
        auto sub = own->listen(habitsProvider, [](const auto&) {});
        // The list must be loaded first, since the writes look up habits a and b in it.
        runSync(own->future(habitsProvider));
        repo->holdWrites = true;
        QCoro::Task<> flow = c.start(own->read(habitMutationsProvider.notifier()));
        // The write has to be waiting at the repository; if it had already ended, destroying the
        // container would prove nothing.
        ASSERT_TRUE(repo->awaitHeld(1)) << "the write is not waiting on the server";
        // The subscription is let go before the container it came from.
        sub = Subscription();
        own.reset();
        // Released only after the container is gone, so the rest of the write runs without it.
        repo->releaseOne();
        // Ending normally or with another exception fails too: a caller must be able to tell a
        // cancelled write from a finished one.
        EXPECT_THROW(runSync(std::move(flow)), CancelledError);
    }
}

} // namespace
} // namespace korvella
