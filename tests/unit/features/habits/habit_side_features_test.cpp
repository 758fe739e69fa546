/*
 * Checks the features around a habit's check-ins: streak milestones, reminder times and lists, and
 * the screen actions with their toasts. Notifiers and actions run in a provider container over a
 * test repository, where an error pushed to failures makes a write fail and holdWrites keeps
 * writes waiting until they are released. Tests of what shows at once follow a fixed order: start
 * the action, look at the state, await the held write, release it, then let the work finish before
 * reading the outcome. Toasts, lists and call counts are then read back from the container and the
 * repository.
 */
#include "features/habits/habit_actions.h"
#include "features/habits/habit_milestones.h"
#include "features/habits/habit_reminders.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "unit/features/habits/habit_state_rig.h"

#include <gtest/gtest.h>

#include <string>

namespace korvella {
namespace {

using test::habitApiError;
using test::habitQueuedError;
using test::HabitStateRig;

// ---- milestones ----------------------------------------------------------------------------------

TEST(HabitMilestoneRules, TheSmallestThresholdCrossedCounts) {
    struct Case {
        qint64 from, to;
        // Unset when the move from one streak to the other crosses no threshold.
        std::optional<int> crossed;
    };
    // A threshold counts when it lies above the old streak and not above the new one. 6 to 7
    // crosses 7, but 7 to 8 does not cross it again. 2 to 15 passes both 3 and 7 and reports the
    // smaller. A falling streak, 8 to 7, crosses nothing even though it lands on a threshold.
    for (const Case& c : {Case{6, 7, 7}, Case{7, 8, std::nullopt}, Case{2, 15, 3}, Case{0, 3, 3},
                          Case{8, 7, std::nullopt}, Case{364, 365, 365}, Case{365, 400, std::nullopt}}) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        EXPECT_EQ(firstCrossedMilestone(c.from, c.to), c.crossed);
    }
}

TEST(HabitMilestoneRules, MessagesForAYearOfDaysAndTheGeneralForm) {
    EXPECT_EQ(milestoneMessage(365, QStringLiteral("day"), QStringLiteral("Read")),
              QStringLiteral("A full year of Read \u2014 365 days"));
    // The same 365 with another period word must not speak of a year, so the special text depends
    // on the number and the word together.
    EXPECT_EQ(milestoneMessage(365, QStringLiteral("week"), QStringLiteral("Read")),
              QStringLiteral("365-week streak on Read \u2014 keep it going"));
    EXPECT_EQ(milestoneMessage(100, QStringLiteral("month"), QStringLiteral("Run")),
              QStringLiteral("100-month streak on Run \u2014 quite the run"));
}

TEST(HabitMilestoneRules, RecordTakesThePeriodWordOfTheNewHabit) {
    HabitStateRig rig;
    const Habit weekly = test::makeHabit().copyWith({.period = QStringLiteral("week"), .currentStreak = 2});
    // The streak goes from 2 to 3 and crosses the threshold at 3, which puts a milestone in the
    // provider.
    recordMilestone(rig.container, weekly, weekly.copyWith({.currentStreak = 3}));
    ASSERT_TRUE(rig.container.read(habitMilestoneProvider));
    EXPECT_EQ(rig.container.read(habitMilestoneProvider)->periodWord, QStringLiteral("week"));
    // The provider keeps its milestone until it is set again, so without this reset the last check
    // would find the first one.
    rig.container.read(habitMilestoneProvider.notifier()).set(std::nullopt);
    // cleared unsets the streak, whereas leaving the field out of the patch would keep 2. A new
    // habit without a streak must record nothing.
    recordMilestone(rig.container, weekly, weekly.copyWith({.currentStreak = cleared}));
    EXPECT_FALSE(rig.container.read(habitMilestoneProvider));
}

// ---- reminder times ------------------------------------------------------------------------------

TEST(HabitReminderTimes, LabelsOnATwelveHourDial) {
    struct Case {
        const char* remindAt;
        const char* label;
    };
    // Hours 0 and 12 both show as 12 and differ only in AM and PM, and 21:07 becomes 9:07 PM.
    // Seconds are not shown. Parts that are missing or not numbers count as 0, so "9" gives 9:00
    // AM and "ab:cd" gives 12:00 AM.
    for (const Case& c : {Case{"09:30:00", "9:30 AM"}, Case{"00:05:00", "12:05 AM"}, Case{"12:00:00", "12:00 PM"},
                          Case{"21:07:00", "9:07 PM"}, Case{"24:00:00", "12:00 PM"}, Case{"ab:cd", "12:00 AM"},
                          Case{"9", "9:00 AM"}, Case{"", "12:00 AM"}}) {
        SCOPED_TRACE(c.remindAt);
        EXPECT_EQ(formatReminderLabel(QString::fromLatin1(c.remindAt)), QString::fromLatin1(c.label));
    }
    EXPECT_EQ(parseReminderTime(QStringLiteral("9")), std::make_pair(9, 0));
    // Hour and minute are padded to two digits and the seconds are fixed at 00, the same form as
    // the remindAt texts in these tests.
    EXPECT_EQ(reminderTimeText(19, 5), QStringLiteral("19:05:00"));
    EXPECT_EQ(reminderTimeText(7, 0), QStringLiteral("07:00:00"));
}

// ---- reminders -----------------------------------------------------------------------------------

class CountingHabitScheduler final : public HabitReminderScheduler {
public:
    // Schedules nothing and finishes without waiting; the count alone tells a test whether a
    // change to the reminders asked for a new schedule.
    QCoro::Task<> run(ProviderContainer&) override {
        ++runs;
        co_return;
    }
    int runs = 0;
};

struct HabitReminderRig : HabitStateRig {
    HabitReminderRig() {
        // Has to be in the repository before the listen below, so that the first load already
        // finds it.
        repo->reminders[QStringLiteral("a")] = {HabitReminder(HabitReminder::Fields{
            .id = QStringLiteral("r-old"), .habitId = QStringLiteral("a"), .remindAt = QStringLiteral("08:00:00")})};
        // Kept in the rig, so the provider has a listener for as long as the test runs.
        sub = container.listen(habitRemindersProvider(QStringLiteral("a")), [](const auto&) {});
        // Waits for the first load; tests can then take the 08:00 reminder as listed from their
        // first line.
        runSync(container.future(habitRemindersProvider(QStringLiteral("a"))));
    }
    HabitRemindersNotifier& reminders() {
        return container.read(habitRemindersProvider(QStringLiteral("a")).notifier());
    }
    // Gives an empty list both when there are no reminders and when the provider has no value, so
    // an error state has to be checked with hasError instead.
    QStringList shown() {
        QStringList out;
        if (const auto* list = container.read(habitRemindersProvider(QStringLiteral("a"))).valuePtr())
            for (const HabitReminder& reminder : *list)
                out << reminder.remindAt();
        return out;
    }
};

TEST(HabitReminders, AnAddReloadsAndReschedulesAndAFailedOneReachesTheCaller) {
    auto scheduler = std::make_shared<CountingHabitScheduler>();
    HabitReminderRig rig;
    rig.container.read(habitReminderSchedulerProvider); // the default does nothing
    // A second container over the rig's repository, so failures pushed to the rig reach it too,
    // but with the counting scheduler. The casts give the overrides pointers of the providers'
    // base types.
    ProviderContainer scheduled(
        {habitRepositoryProvider.overrideWithValue(std::static_pointer_cast<HabitRepository>(rig.repo)),
         habitReminderSchedulerProvider.overrideWithValue(
             std::static_pointer_cast<HabitReminderScheduler>(scheduler))});
    auto held = scheduled.listen(habitRemindersProvider(QStringLiteral("a")), [](const auto&) {});
    runSync(scheduled.future(habitRemindersProvider(QStringLiteral("a"))));
    auto& notifier = scheduled.read(habitRemindersProvider(QStringLiteral("a")).notifier());
    runSync(notifier.addReminder(reminderTimeText(19, 5)));
    EXPECT_EQ(scheduler->runs, 1);
    // Read again after the add, which reloads the list: the stored 08:00 and the new 19:05 make 2.
    const auto* list = scheduled.read(habitRemindersProvider(QStringLiteral("a"))).valuePtr();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 2);

    // The error must come out of the awaited task, and the add must stop there: the scheduler
    // count stays at 1 and the list at 2.
    rig.repo->failures.push_back(std::make_exception_ptr(habitQueuedError()));
    EXPECT_THROW(runSync(notifier.addReminder(QStringLiteral("20:00:00"))), ApiError);
    EXPECT_EQ(scheduler->runs, 1);
    EXPECT_EQ(scheduled.read(habitRemindersProvider(QStringLiteral("a"))).valuePtr()->size(), 2);
}

TEST(HabitReminders, ARemoveGoesAtOnceAndAFailedOneIsLoggedAndReloaded) {
    HabitReminderRig rig;
    // Without the hold the write could fail and the list be reloaded before the test sees it
    // empty.
    rig.repo->holdWrites = true;
    rig.repo->failures.push_back(std::make_exception_ptr(habitQueuedError()));
    test::ScopedLogCapture log;
    // Runs as far as the held write before it returns, so the reminder is already gone from the
    // list on the next line while the repository still has it.
    auto removing = rig.reminders().removeReminder(QStringLiteral("r-old"));
    EXPECT_TRUE(rig.shown().isEmpty());
    ASSERT_TRUE(rig.repo->awaitHeld(1));
    rig.repo->releaseOne();
    // Must end without throwing. Unlike an add, a failed remove is dealt with inside the notifier,
    // by a log line and a reload that brings 08:00 back.
    runSync(std::move(removing));
    EXPECT_TRUE(log.containsPart(QStringLiteral("[HabitRemindersNotifier] remove reminder failed: ")));
    EXPECT_EQ(rig.shown(), QStringList{QStringLiteral("08:00:00")});

    // With the server out of reach the reload becomes the error state.
    rig.repo->failures.push_back(std::make_exception_ptr(habitQueuedError()));
    // This makes reading the reminders fail, while the error pushed above is for the remove
    // itself; both are needed to reach the error state.
    rig.repo->remindersFailure = std::make_exception_ptr(habitApiError(503));
    auto again = rig.reminders().removeReminder(QStringLiteral("r-old"));
    // Writes are still being held, and the first one was released, so the second remove is the
    // only one waiting.
    ASSERT_TRUE(rig.repo->awaitHeld(1));
    rig.repo->releaseOne();
    runSync(std::move(again));
    EXPECT_TRUE(rig.container.read(habitRemindersProvider(QStringLiteral("a"))).hasError());
}

// ---- the screen actions --------------------------------------------------------------------------

TEST(HabitScreenActions, ACheckInFailureOffersRetryAndAQueuedOneShowsNothing) {
    HabitStateRig rig;
    rig.load();
    const Habit habit = *rig.listed(QStringLiteral("a"));
    rig.repo->failures.push_back(std::make_exception_ptr(habitQueuedError()));
    runSync(checkInActionTask(rig.container, nullptr, habit));
    EXPECT_FALSE(rig.toastText());

    // A fresh rig, so the queued check-in above can't affect the toast or the call count.
    HabitStateRig failing;
    failing.load();
    failing.repo->failures.push_back(std::make_exception_ptr(habitApiError(500)));
    runSync(checkInActionTask(failing.container, nullptr, habit));
    failing.settle();
    EXPECT_EQ(failing.toastText(), QStringLiteral("Couldn't check in Read"));
    EXPECT_EQ(failing.container.read(toastProvider)->action().label(), QStringLiteral("Retry"));
    // Only one failure was pushed, so the retry succeeds. Both attempts count as check-in calls,
    // but only the second leaves a value of 1.
    failing.pressToastAction();
    failing.settle();
    EXPECT_EQ(failing.repo->count(QStringLiteral("checkin")), 2);
    EXPECT_EQ(failing.listed(QStringLiteral("a"))->todayValue(), 1.0);
}

TEST(HabitScreenActions, AnUndoFailureSaysCouldntUpdate) {
    HabitStateRig rig;
    // Set before load, with a value for today so that there is a check-in to take back.
    rig.repo->habits = {test::makeHabit(QStringLiteral("a")).copyWith({.todayValue = 1.0})};
    rig.load();
    rig.repo->failures.push_back(std::make_exception_ptr(habitApiError(500)));
    // Returns no task to wait for, so settle has to run before the toast can be read.
    undoCheckInAction(rig.container, nullptr, *rig.listed(QStringLiteral("a")));
    rig.settle();
    EXPECT_EQ(rig.toastText(), QStringLiteral("Couldn't update Read"));
}

TEST(HabitScreenActions, SkipShowsUndoAndARefusalThenTheErrorToast) {
    HabitStateRig rig;
    rig.load();
    // Holds the refusal back long enough to read the first toast, which appears before the server
    // has answered.
    rig.repo->holdWrites = true;
    rig.repo->failures.push_back(std::make_exception_ptr(habitApiError(500)));
    skipAction(rig.container, nullptr, *rig.listed(QStringLiteral("a")));
    EXPECT_EQ(rig.toastText(), QStringLiteral("Skipped Read"));
    EXPECT_EQ(rig.container.read(toastProvider)->action().kind(), ToastAction::Kind::undo);
    EXPECT_EQ(rig.container.read(toastProvider)->tone(), ToastTone::info);
    ASSERT_TRUE(rig.repo->awaitHeld(1));
    rig.repo->releaseOne();
    rig.settle();
    // The refusal replaces the "Skipped" toast, and the skip shown early is rolled back as well.
    EXPECT_EQ(rig.toastText(), QStringLiteral("Couldn't update Read"));
    EXPECT_FALSE(rig.listed(QStringLiteral("a"))->todaySkipped().value_or(false));
}

TEST(HabitScreenActions, TheSkipToastsUndoWaitsForTheSkipAndDeletesOnlyItsRecord) {
    HabitStateRig rig;
    rig.load();
    rig.repo->holdWrites = true;
    skipAction(rig.container, nullptr, *rig.listed(QStringLiteral("a")));
    ASSERT_TRUE(rig.repo->awaitHeld(1));
    // Pressed while the skip is still waiting. The undo must not send a delete yet, so the count
    // stays at 0 even after settling.
    rig.pressToastAction();
    rig.settle();
    EXPECT_EQ(rig.repo->count(QStringLiteral("deleteCheckin")), 0);
    // Turned off before the release, or the delete that follows the skip would be held in its turn
    // and never counted.
    rig.repo->holdWrites = false;
    rig.repo->releaseOne();
    rig.settle();
    EXPECT_EQ(rig.repo->count(QStringLiteral("deleteCheckin")), 1);
    // The skip is taken back by deleting its one record and not by the day's undo call, so other
    // check-ins of the day are left alone.
    EXPECT_EQ(rig.repo->count(QStringLiteral("undo")), 0);
    EXPECT_FALSE(rig.listed(QStringLiteral("a"))->todaySkipped().value_or(false));
}

TEST(HabitScreenActions, LogAmountChecksInWithAnAmountAboveZeroOnly) {
    HabitStateRig rig;
    rig.repo->habits = {test::makeMeasurableHabit(QStringLiteral("a"), 8)};
    rig.load();
    std::optional<double> typed;
    // Replaces the dialog with a function that answers at once. It holds typed by reference, so
    // each pass of the loop below can change the answer.
    rig.container.read(habitLogAmountDialogProvider.notifier())
        .set([&typed](QWidget*, const Habit&, std::function<void(std::optional<double>)> done) { done(typed); });
    // No answer, zero and 2.5 in turn. The first two must send nothing, which is why one check-in
    // with the value 2.5 is all that is found afterwards.
    for (const std::optional<double> amount :
         {std::optional<double>(), std::optional<double>(0.0), std::optional<double>(2.5)}) {
        typed = amount;
        logAmountAction(rig.container, nullptr, *rig.listed(QStringLiteral("a")));
        rig.settle();
    }
    EXPECT_EQ(rig.repo->count(QStringLiteral("checkin")), 1);
    EXPECT_EQ(rig.repo->last(QStringLiteral("checkin"))->value, 2.5);
}

} // namespace
} // namespace korvella
