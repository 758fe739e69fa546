/*
 * Checks the hooks through which screens reach scheduling views and optional list slots. The free
 * functions look the hooks up in the container they are given, so the tests compare the default
 * hooks, replaced ones and empty ones. Asynchronous calls are run to their end with runSync. A
 * table also checks how a task's schedule becomes the request for the dialog.
 */
#include "core/state/provider_container.h"
#include "shared/components/hooks/list_slot_hooks.h"
#include "shared/components/hooks/scheduling_hooks.h"
#include "support/log_capture.h"
#include "support/run_sync.h"
#include "support/task_fixtures.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// Takes the choice by value, so the coroutine's frame holds its own copy and doesn't depend on the
// caller's temporary.
QCoro::Task<std::optional<LocationChoice>> chose(LocationChoice choice) {
    co_return choice;
}

// Calls back twice before it finishes, as a dialog that reports changes while it stays open. The
// arguments are values for the same reason as above.
QCoro::Task<> reportTwiceThenClose(ScheduleChanged onChanged, ScheduleResult first, ScheduleResult second) {
    onChanged(first);
    onChanged(second);
    co_return;
}

TEST(SchedulingStandIns, EachLogsOnceAndAnswersAsADismissedView) {
    ProviderContainer container;
    test::ScopedLogCapture log;
    QWidget context;
    int changes = 0;
    // Repeats the calls so that the counts of 1 below show one log line per function and not one
    // per call.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(runSync(showMoveToPicker(container, &context)), std::nullopt);
        runSync(showScheduleDialog(container, &context, {}, [&](const ScheduleResult&) { ++changes; }));
        EXPECT_EQ(jumpToDayButton(
                      container, std::nullopt, [](Date) {}, &context),
                  nullptr)
            << "no button yet";
    }
    EXPECT_EQ(changes, 0) << "a dismissed dialog reports nothing";
    const QStringList lines = log.lines();
    EXPECT_EQ(lines.count(QStringLiteral("showMoveToPicker: the Move-to picker is not available yet")), 1);
    EXPECT_EQ(lines.count(QStringLiteral("showScheduleDialog: the schedule dialog is not available yet")), 1);
    EXPECT_EQ(lines.count(QStringLiteral("JumpToDayButton: the day picker is not available yet")), 1);

    // Another container has stand-ins of its own, which log again.
    ProviderContainer other;
    // The log still holds the line from the first container, so a second one makes 2.
    runSync(showMoveToPicker(other, &context));
    EXPECT_EQ(log.lines().count(QStringLiteral("showMoveToPicker: the Move-to picker is not available yet")), 2);
}

TEST(SchedulingHooksOverride, TheFreeFunctionsCallTheContainersHooks) {
    SchedulingHooks fakes;
    QWidget* pickedFrom = nullptr;
    fakes.showMoveToPicker = [&pickedFrom](QWidget* context) {
        pickedFrom = context;
        return chose(LocationChoice::project(QStringLiteral("p1")));
    };
    std::optional<ScheduleDialogRequest> asked;
    // One result is cleared and the other is not, so the order in which they arrive can be read
    // from that flag alone.
    ScheduleResult cleared;
    cleared.cleared = true;
    ScheduleResult dated;
    dated.date = DateTime::utc(2026, 3, 9);
    fakes.showScheduleDialog = [&](QWidget*, ScheduleDialogRequest request, ScheduleChanged onChanged) {
        asked = request;
        return reportTwiceThenClose(std::move(onChanged), cleared, dated);
    };
    std::optional<Date> marked;
    fakes.jumpToDayButton = [&marked](std::optional<Date> day, JumpToDayChosen onChosen, QWidget* parent) {
        marked = day;
        // Reports a day while the button is being built, so the test needs no click to see that
        // the callback is passed through.
        onChosen(Date::fromYmd(2026, 3, 10));
        return new QLabel(QStringLiteral("Jump"), parent);
    };
    // The fakes are copied into the hooks object that the container already holds, and later
    // lookups through it find them. They refer to the local variables above, which are declared
    // first and so outlive the container.
    ProviderContainer container;
    *container.read(schedulingHooksProvider) = fakes;
    QWidget context;

    EXPECT_EQ(runSync(showMoveToPicker(container, &context)), LocationChoice::project(QStringLiteral("p1")));
    EXPECT_EQ(pickedFrom, &context);

    ScheduleDialogRequest request;
    request.anchor = QRect(10, 20, 30, 40);
    QList<bool> seen;
    runSync(showScheduleDialog(container, &context, request, [&seen](const ScheduleResult& r) { seen << r.cleared; }));
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->anchor, QRect(10, 20, 30, 40));
    EXPECT_EQ(seen, (QList<bool>{true, false})) << "every result, in order";

    std::optional<Date> chosen;
    QWidget* button = jumpToDayButton(
        container, Date::fromYmd(2026, 3, 8), [&chosen](Date d) { chosen = d; }, &context);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->parent(), &context);
    EXPECT_EQ(marked, Date::fromYmd(2026, 3, 8));
    EXPECT_EQ(chosen, Date::fromYmd(2026, 3, 10));
}

TEST(SchedulingHooksOverride, AnEmptyMemberBehavesAsADismissedView) {
    // Here the hooks object exists but its functions are unset, unlike the default one. The free
    // functions must notice this and answer with nothing, without a log line.
    ProviderContainer container{schedulingHooksProvider.overrideWithValue(std::make_shared<SchedulingHooks>())};
    QWidget context;
    test::ScopedLogCapture log;
    EXPECT_EQ(runSync(showMoveToPicker(container, &context)), std::nullopt);
    runSync(showScheduleDialog(container, &context, {}, {}));
    EXPECT_EQ(jumpToDayButton(container, std::nullopt, {}, &context), nullptr);
    EXPECT_TRUE(log.lines().isEmpty()) << "an empty hook is not a stand-in";
}

TEST(ScheduleRequestFor, CarriesTheTasksScheduleAndOnlyARuleOfARecurringTask) {
    struct Case {
        const char* name;
        bool recurring;
        std::optional<RecurrenceFrequency> frequency;
        std::optional<qint64> interval;
        bool expectRule;
        qint64 expectInterval;
    };
    // A rule needs both the recurring flag and a frequency, so a leftover weekly frequency on a
    // plain task is dropped. A rule without an interval gets 1.
    const Case cases[] = {
        {"plain", false, std::nullopt, std::nullopt, false, 0},
        {"a leftover frequency on a plain task", false, RecurrenceFrequency::weekly, 2, false, 0},
        {"recurring without a frequency", true, std::nullopt, std::nullopt, false, 0},
        {"recurring weekly every 2", true, RecurrenceFrequency::weekly, 2, true, 2},
        {"recurring daily without an interval", true, RecurrenceFrequency::daily, std::nullopt, true, 1},
    };
    for (const Case& c : cases) {
        Task::Fields f = test::makeTask(QStringLiteral("t1")).fields();
        f.dueDate = DateTime::utc(2026, 3, 8, 14, 30);
        f.hasDueTime = true;
        f.durationMinutes = 45;
        f.reminderOffsets = {0, 15};
        f.isRecurring = c.recurring;
        f.recurrenceFrequency = c.frequency;
        f.recurrenceInterval = c.interval;
        const ScheduleDialogRequest r = scheduleRequestFor(Task(std::move(f)), QRect(1, 2, 3, 4));
        EXPECT_EQ(r.anchor, QRect(1, 2, 3, 4)) << c.name;
        EXPECT_EQ(r.initialDate, DateTime::utc(2026, 3, 8, 14, 30)) << c.name;
        EXPECT_TRUE(r.hasTime) << c.name;
        EXPECT_EQ(r.durationMinutes, 45) << c.name;
        EXPECT_EQ(r.reminderOffsets, (QList<qint64>{0, 15})) << c.name;
        EXPECT_EQ(r.isRecurring, c.recurring) << c.name;
        // Stops the test on a mismatch, because the lines below read the rule and must not do so
        // when there is none.
        ASSERT_EQ(r.recurrence.has_value(), c.expectRule) << c.name;
        if (c.expectRule) {
            EXPECT_EQ(r.recurrence->interval(), c.expectInterval) << c.name;
            EXPECT_EQ(r.recurrence->scheduleType(), RecurrenceScheduleType::fixed) << c.name;
        }
    }
}

TEST(ListSlotHooks, AnEmptyHookBuildsNothingAndAHiddenSlotTakesNoSpace) {
    ProviderContainer container;
    // The default slot hooks are empty, and building from an empty hook gives a null pointer. The
    // space check has to accept that null.
    const ListSlotHooks& none = *container.read(listSlotHooksProvider);
    QWidget parent;
    EXPECT_EQ(buildListSlot(none.lookingBackBar, container, &parent), nullptr);
    EXPECT_EQ(
        buildListSlot(none.dayAgenda, container, Date::fromYmd(2026, 3, 8), QStringLiteral("No events today"), &parent),
        nullptr);
    EXPECT_FALSE(listSlotTakesSpace(nullptr));

    ListSlotHooks hooks;
    // Optional, so that a hook that was not called can be told from one called with false.
    std::optional<bool> collapsedAsked;
    hooks.habits = [&](ProviderContainer&, bool collapsed, std::function<void()>, QWidget* p) -> QWidget* {
        collapsedAsked = collapsed;
        return new QLabel(QStringLiteral("Habits"), p);
    };
    hooks.lookingBackBar = [](ProviderContainer&, QWidget* p) -> QWidget* {
        auto* bar = new QLabel(QStringLiteral("A year ago"), p);
        bar->hide(); // no memory today
        return bar;
    };
    ProviderContainer filled{listSlotHooksProvider.overrideWithValue(std::make_shared<ListSlotHooks>(hooks))};
    const ListSlotHooks& bound = *filled.read(listSlotHooksProvider);
    QWidget* habits = buildListSlot(
        bound.habits, filled, true, [] {}, &parent);
    ASSERT_NE(habits, nullptr);
    EXPECT_EQ(collapsedAsked, true);
    // The parent is never shown, so neither label is visible on screen. The habits label still
    // takes space while the bar hidden by its own hook does not, so the check can't rest on
    // visibility alone.
    EXPECT_TRUE(listSlotTakesSpace(habits));
    EXPECT_FALSE(listSlotTakesSpace(buildListSlot(bound.lookingBackBar, filled, &parent)));
}

} // namespace
} // namespace korvella
