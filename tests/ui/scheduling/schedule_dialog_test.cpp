#include "core/time/zone_provider.h"
#include "features/quick_add/quick_add_modal.h"
#include "features/scheduling/deadline_picker.h"
#include "features/scheduling/jump_to_day.h"
#include "features/scheduling/repeat_section.h"
#include "features/scheduling/schedule_controls.h"
#include "features/scheduling/schedule_dialog.h"
#include "features/scheduling/scheduling_views.h"
#include "features/scheduling/time_picker_dialog.h"
#include "features/tasks/due_labels.h"
#include "features/tasks/task_item_actions.h"
#include "features/tasks/task_lists.h"
#include "shared/components/hooks/scheduling_hooks.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/pickers/date_picker_dialog.h"
#include "shared/components/pickers/month_date_picker.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/utils/motion_settings.h"
#include "support/machine_zone.h"
#include "support/pending_result.h"
#include "support/qt_printers.h"
#include "support/task_view_rig.h"
#include "support/user_zones.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

Date scheduleDialogYmd(int y, int m, int d) {
    return Date::fromYmd(y, m, d);
}

Task taskDue(const char* id, std::optional<DateTime> due, bool timed, std::optional<qint64> duration = std::nullopt) {
    Task::Fields f = test::makeTask(QString::fromLatin1(id)).fields();
    f.dueDate = due;
    f.hasDueTime = timed;
    f.durationMinutes = duration;
    return Task(std::move(f));
}

void click(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// A window over a container whose scheduling hooks hold the real views; the server takes every update.
// "Now" is Wednesday 2026-03-04, 10:00 in New York.
class Scheduling : public ::testing::Test {
protected:
    Scheduling() {
        installSchedulingViews(*rig.container.read(schedulingHooksProvider), rig.container);
        const auto fallback = rig.rig.transport->handler();
        rig.rig.transport->setHandler([this, fallback](const HttpRequest& request) {
            return request.method == "PUT" ? answerUpdate(this, request) : fallback(request);
        });
        window.resize(1000, 900);
        setProviderScope(&window, rig.container);
        anchor = new QWidget(&window);
        anchor->setGeometry(100, 100, 120, 30);
        window.show();
        settle();
    }
    static QCoro::Task<HttpResponse> answerUpdate(Scheduling* self, HttpRequest request) {
        const QString id = request.pathPart().section('/', 2, 2);
        Json task = Json::object();
        for (const Task& t : self->rig.container.read(tasksProvider.notifier()).currentList())
            if (t.id() == id)
                task = t.toJson();
        task.merge_patch(request.data ? *request.data : Json::object());
        task["version"] = task.value("version", 1) + 1;
        self->updates.append(request.data ? *request.data : Json::object());
        co_return test::FakeTransport::answer(200, task);
    }
    void settle() {
        for (int i = 0; i < 5; ++i) {
            rig.container.flush();
            QApplication::processEvents();
        }
    }
    Overlay* top() { return OverlayHost::of(&window)->topOverlay(); }
    ScheduleDialog* dialog() {
        Overlay* o = top();
        return o ? o->content()->findChild<ScheduleDialog*>() : nullptr;
    }
    // Opens the popover through the hook with `request`, collecting what it reports.
    void open(ScheduleDialogRequest request) {
        request.anchor = QRect(anchor->pos(), anchor->size());
        running.emplace(showScheduleDialog(rig.container, &window, std::move(request),
                                           [this](const ScheduleResult& r) { results.append(r); }));
        settle();
        ASSERT_NE(dialog(), nullptr);
    }
    void press(const QString& label) {
        ScheduleOption* o = dialog()->option(label);
        ASSERT_NE(o, nullptr) << label.toStdString();
        click(o);
        settle();
    }

    ScopedLocalZone zone{QByteArrayLiteral("America/New_York")};
    test::TaskViewRig rig{{taskDue("t", DateTime::utc(2026, 3, 9, 13), true)}, {}, DateTime::utc(2026, 3, 4, 15)};
    QList<Json> updates;
    QList<ScheduleResult> results;
    std::optional<QCoro::Task<>> running;
    QWidget window;
    QWidget* anchor = nullptr;
};

TEST_F(Scheduling, ARowsSetDueDateOpensThePopoverUnderItsButtonAndWritesEachChange) {
    auto* row = new QWidget(&window);
    row->setGeometry(0, 90, 1000, 50);
    row->show();
    const Task task = rig.container.read(tasksProvider.notifier()).currentList().first();
    TaskItemActions::schedule(anchor, row, rig.container, task);
    settle();
    ASSERT_NE(dialog(), nullptr);
    // Below the button, 4 pixels down, at its left edge.
    EXPECT_EQ(top()->contentGeometry().topLeft(), QPoint(100, 134));
    EXPECT_EQ(top()->contentGeometry().width(), 300);
    EXPECT_TRUE(dialog()->option("9 AM")->highlighted());

    press("Tomorrow");
    ASSERT_EQ(updates.size(), 1);
    EXPECT_EQ(updates[0]["due_date"], "2026-03-05T14:00:00.000Z"); // 9:00 in New York, before the clocks change
    EXPECT_EQ(updates[0]["has_due_time"], true);
    press("Noon");
    ASSERT_EQ(updates.size(), 2);
    EXPECT_EQ(updates[1]["due_date"], "2026-03-05T17:00:00.000Z");
    EXPECT_EQ(rig.container.read(tasksProvider.notifier()).currentList().first().dueDate(),
              DateTime::utc(2026, 3, 5, 17));

    click(dialog()->closeButton());
    settle();
    EXPECT_EQ(top(), nullptr);
    EXPECT_EQ(updates.size(), 2); // closing writes nothing
}

// The popover opened from a row, in each user zone of the table: "Today" on an overdue all-day task puts it into
// Today with the "Today" label while the write is still on its way, and the write carries that day's UTC midnight.
QCoro::Task<HttpResponse> heldScheduleWrite(test::PendingResult<void>* gate, QList<Json>* bodies, Json stored,
                                            HttpRequest request) {
    const Json body = request.data ? *request.data : Json::object();
    bodies->append(body);
    co_await gate->wait();
    stored.merge_patch(body);
    stored["version"] = 2;
    co_return test::FakeTransport::answer(200, stored);
}

TEST(SchedulingInUserZones, TodayFromARowShowsTheTaskInTodayBeforeTheAnswer) {
    for (const test::ZoneInstant& at : test::userZoneInstants()) {
        SCOPED_TRACE(at.describe());
        ScopedLocalZone zone(at.zone.id());
        const Task overdue = taskDue("t", DateTime::utc(2020, 1, 1), false);
        test::TaskViewRig rig{{overdue}, {}, at.utc()};
        installSchedulingViews(*rig.container.read(schedulingHooksProvider), rig.container);
        test::PendingResult<void> gate;
        QList<Json> bodies;
        rig.writes = [&gate, &bodies, stored = overdue.toJson()](const HttpRequest& request) {
            return heldScheduleWrite(&gate, &bodies, stored, request);
        };
        QWidget window;
        window.resize(1000, 900);
        setProviderScope(&window, rig.container);
        auto* row = new QWidget(&window);
        row->setGeometry(0, 90, 1000, 50);
        auto* button = new QWidget(row);
        button->setGeometry(100, 10, 120, 30);
        window.show();
        const auto settle = [&] {
            for (int i = 0; i < 5; ++i) {
                rig.container.flush();
                QApplication::processEvents();
            }
        };
        settle();
        TaskItemActions::schedule(button, row, rig.container,
                                  rig.container.read(tasksProvider.notifier()).currentList().first());
        settle();
        Overlay* top = OverlayHost::of(&window)->topOverlay();
        ASSERT_NE(top, nullptr);
        auto* dialog = top->content()->findChild<ScheduleDialog*>();
        ASSERT_NE(dialog, nullptr);
        click(dialog->option("Today"));
        settle();

        const Date today = rig.clock.today();
        ASSERT_EQ(today, scheduleDialogYmd(at.year, at.month, at.day));
        EXPECT_EQ(test::taskIds(rig.container.read(todayTasksProvider)), QStringList{"t"});
        EXPECT_TRUE(rig.container.read(overdueTasksProvider).isEmpty());
        const Task shown = rig.container.read(tasksProvider.notifier()).currentList().first();
        EXPECT_EQ(formatDueLabel(*shown.dueDate(), shown.hasDueTime(), rig.clock, test::machineZone()), "Today");
        ASSERT_EQ(bodies.size(), 1);
        EXPECT_EQ(bodies[0].value("due_date", ""), DateTime::utcMidnight(today).toIso8601().toStdString());
        EXPECT_EQ(bodies[0].value("has_due_time", true), false);
        click(dialog->closeButton());
        settle();
        gate.resolve();
        settle();
        EXPECT_EQ(rig.container.read(tasksProvider.notifier()).currentList().first().dueDate(),
                  DateTime::utcMidnight(today));
    }
}

TEST_F(Scheduling, AnAllDayTaskShowsTheTimeOptionsButNoDurationUntilATimeIsChosen) {
    ScheduleDialogRequest request;
    request.initialDate = DateTime::utc(2026, 3, 9);
    request.durationMinutes = 45;
    open(request);
    ScheduleDialog* d = dialog();
    EXPECT_TRUE(d->showsTime());
    EXPECT_TRUE(d->option("All day")->highlighted());
    EXPECT_FALSE(d->showsDuration());
    EXPECT_FALSE(d->timeHeading()->clearVisible());
    EXPECT_FALSE(d->showsReminderToggles());
    EXPECT_EQ(d->reminderHint(), "Set a time to enable reminders");
    EXPECT_NE(d->option("No date"), nullptr);
    EXPECT_NE(d->clearButton()->isHidden(), true);

    press("5 PM");
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].date, DateTime::local(2026, 3, 9, 17));
    EXPECT_EQ(results[0].durationMinutes, 45); // the loaded duration comes back with a time
    EXPECT_EQ(results[0].reminderOffsets, QList<qint64>{0});
    EXPECT_TRUE(d->showsDuration());
    EXPECT_TRUE(d->option("Custom duration")->highlighted());
    EXPECT_EQ(d->option("Custom duration")->label(), "45m");
    EXPECT_TRUE(d->showsReminderToggles());
    EXPECT_TRUE(d->option("Reminder At time")->highlighted());
    EXPECT_EQ(d->reminderLine(), "5 PM");

    click(d->timeHeading()->clearButton());
    settle();
    EXPECT_FALSE(results.last().hasTime);
    EXPECT_FALSE(d->showsDuration());
}

TEST_F(Scheduling, WithoutADateOnlyTheCalendarAndQuickDatesShow) {
    open({});
    ScheduleDialog* d = dialog();
    EXPECT_FALSE(d->showsTime());
    EXPECT_EQ(d->option("No date"), nullptr);
    EXPECT_TRUE(d->clearButton()->isHidden());
    QTest::mouseClick(d->calendar(), Qt::LeftButton, {},
                      d->calendar()->cellRect(scheduleDialogYmd(2026, 3, 20)).center());
    settle();
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].date, DateTime::localMidnight(scheduleDialogYmd(2026, 3, 20)));
    EXPECT_TRUE(d->showsTime());
    EXPECT_FALSE(d->clearButton()->isHidden());
}

TEST_F(Scheduling, ClearReportsTheClearedResultAndClosesWhileTheBarrierOnlyCloses) {
    ScheduleDialogRequest request;
    request.initialDate = DateTime::utc(2026, 3, 9);
    open(request);
    click(dialog()->clearButton());
    settle();
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results[0].cleared);
    EXPECT_EQ(top(), nullptr);

    open(request);
    QTest::mouseClick(top()->content()->parentWidget(), Qt::LeftButton, {}, QPoint(900, 800));
    settle();
    EXPECT_EQ(top(), nullptr);
    EXPECT_EQ(results.size(), 1);
}

TEST_F(Scheduling, ACustomTimeComesFromTheTimePickerAndDismissingItChangesNothing) {
    open({.initialDate = DateTime::utc(2026, 3, 9)});
    press("Custom time");
    auto* picker = qobject_cast<TimePickerDialog*>(top()->content());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->time(), (TimeOfDay{9, 0}));
    picker->cancel();
    settle();
    EXPECT_TRUE(results.isEmpty());

    press("Custom time");
    picker = qobject_cast<TimePickerDialog*>(top()->content());
    ASSERT_NE(picker, nullptr);
    picker->pmOption()->click();
    picker->minuteDropdown()->open();
    settle();
    picker->minuteDropdown()->pick(30);
    EXPECT_EQ(picker->time(), (TimeOfDay{21, 30}));
    picker->confirm();
    settle();
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].date, DateTime::local(2026, 3, 9, 21, 30));
    EXPECT_EQ(dialog()->option("Custom time")->label(), "9:30 PM");
    EXPECT_TRUE(dialog()->option("Custom time")->highlighted());
}

TEST_F(Scheduling, ThePopoverOpensAboveACloseToTheBottomControlAndCentredWithoutRoom) {
    anchor->setGeometry(100, 570, 120, 30); // 300 below its bottom, 570 above
    open({});
    EXPECT_EQ(top()->contentGeometry().bottom() + 1, 566);
    click(dialog()->closeButton());
    settle();
    window.resize(1000, 700);
    anchor->setGeometry(100, 330, 120, 30);
    open({});
    const QRect frame = top()->contentGeometry();
    EXPECT_EQ(frame.top(), (700 - frame.height()) / 2);
    EXPECT_EQ(frame.left(), 100);
}

TEST_F(Scheduling, TheRepeatSectionSeedsTheDueDayAndItsEndPickerIsBounded) {
    open({.initialDate = DateTime::utc(2026, 3, 4)}); // a Wednesday
    RepeatSection* repeat = dialog()->repeatSection();
    EXPECT_TRUE(repeat->editor()->isHidden());
    click(repeat->repeatSwitch());
    settle();
    ASSERT_FALSE(repeat->editor()->isHidden());
    EXPECT_TRUE(repeat->editor()->frequencyOption(RecurrenceFrequency::weekly)->highlighted());
    EXPECT_TRUE(repeat->editor()->weekdayCircles()->isFilled(2));
    EXPECT_EQ(repeat->editor()->unitLabel(), "week");
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].rule->weekdays(), QList<qint64>{2});

    repeat->editor()->weekdayCircles()->tap(4);
    settle();
    EXPECT_EQ(results.last().rule->weekdays(), (QList<qint64>{2, 4}));
    repeat->editor()->intervalDropdown()->open();
    settle();
    repeat->editor()->intervalDropdown()->pick(2);
    settle();
    EXPECT_EQ(repeat->editor()->unitLabel(), "weeks");

    RepeatEndsSection* ends = repeat->editor()->ends();
    EXPECT_TRUE(ends->countDropdown()->dimmed());
    EXPECT_EQ(ends->openDatePicker(), nullptr); // "On" is not chosen: the date does nothing
    ends->radio(EndCondition::afterCount)->click();
    settle();
    EXPECT_EQ(results.last().rule->endCount(), 10);
    EXPECT_FALSE(ends->countDropdown()->dimmed());
    ends->radio(EndCondition::onDate)->click();
    settle();
    EXPECT_EQ(ends->dateLabel(), "Apr 3");
    Overlay* picking = ends->openDatePicker();
    ASSERT_NE(picking, nullptr);
    auto* dates = qobject_cast<DatePickerDialog*>(picking->content());
    ASSERT_NE(dates, nullptr);
    const Date today = scheduleDialogYmd(2026, 3, 4);
    EXPECT_FALSE(dates->picker()->isSelectable(today.addDays(-1)));
    EXPECT_TRUE(dates->picker()->isSelectable(today));
    EXPECT_TRUE(dates->picker()->isSelectable(today.addDays(3650)));
    EXPECT_FALSE(dates->picker()->isSelectable(today.addDays(3651)));
    picking->close(QVariant::fromValue<qint64>(scheduleDialogYmd(2026, 5, 1).daysSinceEpoch()));
    settle();
    EXPECT_EQ(results.last().rule->endDate(), DateTime::localMidnight(scheduleDialogYmd(2026, 5, 1)));
    EXPECT_EQ(results.last().rule->endCount(), std::nullopt);
    EXPECT_EQ(ends->dateLabel(), "May 1");
}

// ---- deadline picker ----------------------------------------------------------------------------------

class Deadline : public ::testing::Test {
protected:
    Deadline() {
        window.resize(800, 700);
        anchor = new QWidget(&window);
        anchor->setGeometry(40, 40, 100, 30);
        window.show();
    }
    DeadlinePicker* open(std::optional<Date> current) {
        overlay = showDeadlinePicker(anchor, current, clock, [this](DeadlineChoice c) { chosen.append(c); });
        QApplication::processEvents();
        return overlay ? qobject_cast<DeadlinePicker*>(overlay->content()) : nullptr;
    }
    ScopedLocalZone zone{QByteArrayLiteral("America/New_York")};
    ManualClock clock{DateTime::local(2026, 1, 15, 12)};
    QWidget window;
    QWidget* anchor = nullptr;
    QPointer<Overlay> overlay;
    QList<DeadlineChoice> chosen;
    // Finished: gone, or waiting for its deferred deletion.
    bool closed() const { return !overlay || !overlay->isOpen(); }
};

TEST_F(Deadline, ClearOnlyWithADeadlineAndAnyDayIsReported) {
    DeadlinePicker* card = open(std::nullopt);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->clearButton(), nullptr);
    // A leading day of the month before, and a day in the past, are both taken.
    QTest::mouseClick(card->calendar(), Qt::LeftButton, {},
                      card->calendar()->cellRect(scheduleDialogYmd(2025, 12, 29)).center());
    QApplication::processEvents();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0], (DeadlineChoice{DeadlineChoice::Kind::selected, scheduleDialogYmd(2025, 12, 29)}));
    EXPECT_TRUE(closed());

    card = open(scheduleDialogYmd(2026, 1, 20));
    ASSERT_NE(card->clearButton(), nullptr);
    card->clearButton()->click();
    QApplication::processEvents();
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(chosen[1], (DeadlineChoice{DeadlineChoice::Kind::cleared, std::nullopt}));
}

TEST_F(Deadline, CloseAfterBrowsingReportsNothing) {
    DeadlinePicker* card = open(scheduleDialogYmd(2026, 1, 20));
    card->calendar()->showNextMonth();
    card->calendar()->showNextMonth();
    click(card->closeButton());
    QApplication::processEvents();
    EXPECT_TRUE(closed());
    EXPECT_TRUE(chosen.isEmpty());
}

// ---- jump to a day ------------------------------------------------------------------------------------

TEST_F(Scheduling, TheJumpButtonOpensTheCardUnderItselfAndReportsAChosenDayOnce) {
    QList<Date> days;
    QWidget* made = jumpToDayButton(
        rig.container, scheduleDialogYmd(2026, 3, 2), [&days](Date d) { days.append(d); }, &window);
    auto* button = qobject_cast<JumpToDayButton*>(made);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), "Jump to a day");
    // The selection click is asked for on opening and again before the day is handed on.
    int feedback = 0;
    QObject::connect(&MotionSettings::instance(), &MotionSettings::selectionFeedbackRequested, button,
                     [&feedback] { ++feedback; });
    button->move(400, 200);
    button->show();
    click(button);
    settle();
    EXPECT_EQ(feedback, 1);
    ASSERT_NE(button->popup(), nullptr);
    auto* card = qobject_cast<JumpToDayDialog*>(button->popup()->content());
    ASSERT_NE(card, nullptr);
    // The menu anchor of the quick-add chips: its top-left corner.
    const QMargins anchor = anchorMenuBelow(button->geometry(), window.width());
    EXPECT_EQ(top()->contentGeometry().topLeft(), QPoint(anchor.left(), anchor.top()));
    EXPECT_EQ(top()->contentGeometry().topLeft(), JumpToDayButton::popupPosition(button->geometry()));
    EXPECT_EQ(card->calendar()->selectedDate(), scheduleDialogYmd(2026, 3, 2));
    QTest::mouseClick(card->calendar(), Qt::LeftButton, {},
                      card->calendar()->cellRect(scheduleDialogYmd(2026, 3, 11)).center());
    settle();
    EXPECT_EQ(days, QList<Date>{scheduleDialogYmd(2026, 3, 11)});
    EXPECT_EQ(feedback, 2);
    EXPECT_EQ(top(), nullptr);

    // The close button and a click outside report nothing.
    click(button);
    settle();
    click(qobject_cast<JumpToDayDialog*>(button->popup()->content())->closeButton());
    settle();
    EXPECT_EQ(top(), nullptr);
    click(button);
    settle();
    QTest::mouseClick(top()->content()->parentWidget(), Qt::LeftButton, {}, QPoint(5, 880));
    settle();
    EXPECT_EQ(top(), nullptr);
    EXPECT_EQ(days.size(), 1);
}

} // namespace
} // namespace korvella
