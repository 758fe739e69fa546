/*
 * Drives the bulk actions offered for selected tasks, from their labels and texts to the requests
 * they cause. The fixture builds a selection bar over a fake server: press() finds a button by its
 * tooltip and clicks it, settle() lets the resulting work run, and answerUpdate() records each PUT
 * body in updates and answers with the patched task. Tests then compare updates, the task list,
 * the selection and the toast. Fixed times and local zones keep the date results independent of
 * the machine. The last test puts six list screens in selection mode and compares the actions on
 * their bars.
 */
#include "core/time/zone_provider.h"
#include "features/tasks/completed_tasks_screen.h"
#include "features/tasks/inbox_screen.h"
#include "features/tasks/next7_days_screen.h"
#include "features/tasks/priority_views.h"
#include "features/tasks/someday_screen.h"
#include "features/tasks/task_bulk_action_items.h"
#include "features/tasks/today_screen.h"
#include "features/tasks/tomorrow_screen.h"
#include "shared/components/hooks/scheduling_hooks.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/components/pickers/date_picker_dialog.h"
#include "shared/components/pickers/month_date_picker.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/selection/multi_select_action_bar.h"
#include "shared/components/selection/selection_scaffold.h"
#include "shared/components/theme/app_colors.h"
#include "support/qt_printers.h"
#include "support/task_view_rig.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

TEST(BulkActionItems, FiveActionsWithUncompleteInTheCompletedList) {
    ProviderContainer container;
    QWidget context;
    for (const bool completed : {false, true}) {
        SCOPED_TRACE(completed);
        const QList<BulkAction> actions = bulkActionItems(container, &context, "today", completed);
        QStringList labels;
        for (const BulkAction& a : actions)
            labels << a.label;
        EXPECT_EQ(labels, (QStringList{completed ? "Uncomplete" : "Complete", "Move", "Set priority", "Set due date",
                                       "Delete"}));
        // Stops before the last action: Delete alone carries a colour, and the four before it
        // leave theirs unset.
        for (qsizetype i = 0; i + 1 < actions.size(); ++i)
            EXPECT_FALSE(actions[i].color) << labels[i].toStdString();
        EXPECT_EQ(actions.last().color, warningRed);
    }
}

TEST(BulkActionItems, DeleteTexts) {
    struct Case {
        int count;
        const char* question;
        const char* deleted;
    };
    const Case cases[] = {{1, "Delete 1 task?", "1 task deleted"},
                          {2, "Delete 2 tasks?", "2 tasks deleted"},
                          {3, "Delete 3 tasks?", "3 tasks deleted"}};
    for (const Case& c : cases) {
        EXPECT_EQ(bulkDeleteQuestion(c.count, "task"), c.question);
        EXPECT_EQ(bulkDeletedMessage(c.count), c.deleted);
    }
}

// Builds a task whose due date is one of two kinds: with timed false it names a whole day, passed
// as midnight UTC, and with timed true it is an instant. Without a due argument the task has no
// date.
Task taskWith(const char* id, std::optional<DateTime> due = std::nullopt, bool timed = false) {
    Task::Fields f = test::makeTask(QString::fromLatin1(id)).fields();
    f.dueDate = due;
    f.hasDueTime = timed;
    return Task(std::move(f));
}

// The Today bar over a rig whose server takes updates, with tasks a, b and c selected as a and b.
class BulkBar : public ::testing::Test {
protected:
    BulkBar() {
        const auto fallback = rig.rig.transport->handler();
        rig.rig.transport->setHandler([this, fallback](const HttpRequest& request) {
            return request.method == "PUT" ? answerUpdate(this, request) : fallback(request);
        });
        window.resize(800, 600);
        setProviderScope(&window, rig.container);
        scaffold = new SelectionScaffold(rig.container, "today", {}, {"a", "b", "c"}, new QLabel("list"), &window);
        scaffold->setActions(bulkActionItems(rig.container, scaffold, "today"));
        scaffold->setGeometry(window.rect());
        window.show();
        auto& selections = rig.container.read(listSelectionsProvider.notifier());
        selections.startSelection("today", "task", "a");
        selections.toggleSelection("today", "b");
        settle();
    }
    // The handler lambda is an ordinary function that returns this coroutine's task, so no
    // coroutine depends on the lambda's captures. The request is taken by value because a
    // coroutine keeps its parameters in its own frame, while a reference could outlive the
    // caller's object.
    static QCoro::Task<HttpResponse> answerUpdate(BulkBar* self, HttpRequest request) {
        // Splitting /tasks/a at the slashes gives an empty section 0, then tasks, then a as
        // section 2.
        const QString id = request.pathPart().section('/', 2, 2);
        Json task = Json::object();
        for (const Task& t : self->rig.container.read(tasksProvider.notifier()).currentList())
            if (t.id() == id)
                task = t.toJson();
        // Merging leaves the fields the request didn't name as they were; a field sent as null is
        // removed. The resulting version goes up by one, or becomes 2 when there is none.
        task.merge_patch(request.data ? *request.data : Json::object());
        task["version"] = task.value("version", 1) + 1;
        self->updates.append({id, request.data ? *request.data : Json::object()});
        co_return test::FakeTransport::answer(200, task);
    }
    void settle() {
        // One round may not be enough: a flush can lead to new events, and handling them can
        // change providers again. Five rounds give such a chain room to finish.
        for (int i = 0; i < 5; ++i) {
            rig.container.flush();
            QApplication::processEvents();
        }
    }
    // A fatal failure in here leaves press() but not the calling test, so tests that need the
    // overlay check top() themselves before using it.
    void press(const char* label) {
        ASSERT_NE(scaffold->bar(), nullptr);
        for (QWidget* button : scaffold->bar()->findChildren<QWidget*>())
            if (button->toolTip() == QString::fromLatin1(label)) {
                QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
                settle();
                return;
            }
        FAIL() << "no button " << label;
    }
    Overlay* top() { return OverlayHost::of(&window)->topOverlay(); }
    QStringList selected() { return rig.container.read(selectedIdsProvider("today")); }
    QStringList shownIds() {
        QStringList ids;
        for (const Task& t : rig.container.read(tasksProvider.notifier()).currentList())
            ids << t.id();
        return ids;
    }

    // The zone is the first member, so it is in place before the rig is built and outlasts it. The
    // window comes after the rig and is destroyed before it, while the container its widgets use
    // still exists.
    ScopedLocalZone zone{QByteArrayLiteral("Asia/Tokyo")};
    // Task a is due on the whole day of 9 March, b at 05:30 UTC, which is 14:30 in Tokyo, and c
    // has no date.
    test::TaskViewRig rig{{taskWith("a", DateTime::utc(2026, 3, 9)),
                           taskWith("b", DateTime::utc(2026, 3, 9, 5, 30), true), taskWith("c")},
                          {},
                          DateTime::utc(2026, 3, 9, 3)}; // noon in Tokyo
    QList<std::pair<QString, Json>> updates;
    QWidget window;
    SelectionScaffold* scaffold = nullptr;
};

TEST_F(BulkBar, SetDueDateOffersAYearBackAndFiveAheadAndKeepsEachTasksKind) {
    press("Set due date");
    ASSERT_NE(top(), nullptr);
    auto* dialog = qobject_cast<DatePickerDialog*>(top()->content());
    ASSERT_NE(dialog, nullptr);
    MonthDatePicker* picker = dialog->picker();
    const Date today = Date::fromYmd(2026, 3, 9);
    EXPECT_EQ(picker->selectedDate(), today);
    // The range counts days, not calendar years. From 9 March 2026, 365 days back is 9 March 2025;
    // 1825 days ahead (5 * 365) is 8 March 2031, a day short of five years because of 29 February
    // 2028.
    EXPECT_TRUE(picker->isSelectable(today.addDays(-365)));
    EXPECT_FALSE(picker->isSelectable(today.addDays(-366)));
    EXPECT_TRUE(picker->isSelectable(today.addDays(1825)));
    EXPECT_FALSE(picker->isSelectable(today.addDays(1826)));
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->cellRect(Date::fromYmd(2026, 3, 20)).center());
    QWidget* ok = dialog->findChild<QWidget*>("datePickerConfirm");
    QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
    settle();
    // One PUT goes out for each selected task, a before b, and none for c. The picked day replaces
    // the date while b keeps its local time, so its instant is 20 March 14:30 minus nine hours.
    ASSERT_EQ(updates.size(), 2);
    EXPECT_EQ(updates[0].first, "a");
    EXPECT_EQ(updates[0].second["due_date"], "2026-03-20T00:00:00.000Z"); // all-day: the picked day itself
    EXPECT_EQ(updates[0].second["has_due_time"], false);
    EXPECT_EQ(updates[1].first, "b");
    EXPECT_EQ(updates[1].second["due_date"], "2026-03-20T05:30:00.000Z"); // 14:30 in Tokyo, as before
    EXPECT_EQ(updates[1].second["has_due_time"], true);
    EXPECT_EQ(selected(), (QStringList{"a", "b"})); // the selection stays for another action
    EXPECT_FALSE(scaffold->bar()->processing());
}

TEST_F(BulkBar, SetPriorityWritesThePickedPriorityToEachTaskAndKeepsTheSelection) {
    press("Set priority");
    ASSERT_NE(top(), nullptr);
    // The picker may be nested in the overlay's content or be the content itself, and findChild()
    // doesn't consider the object it is called on.
    auto* picker = top()->content()->findChild<PriorityPicker*>();
    if (!picker)
        picker = qobject_cast<PriorityPicker*>(top()->content());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->current(), TaskPriority::none);
    EXPECT_FALSE(picker->rowLabels().contains("Clear priority"));
    // Just above the bar, left of the middle.
    EXPECT_LT(top()->contentGeometry().bottom(), scaffold->bar()->mapTo(&window, QPoint(0, 0)).y());
    ASSERT_TRUE(picker->choose("High"));
    settle();
    ASSERT_EQ(updates.size(), 2);
    for (const auto& [id, body] : updates)
        EXPECT_EQ(body["priority"], "high") << id.toStdString();
    EXPECT_EQ(selected(), (QStringList{"a", "b"}));
}

TEST_F(BulkBar, DismissedPickersChangeNothingAndKeepTheSelection) {
    press("Set priority");
    ASSERT_NE(top(), nullptr);
    top()->dismiss();
    settle();
    press("Set due date");
    ASSERT_NE(top(), nullptr);
    QWidget* cancel = top()->content()->findChild<QWidget*>("datePickerCancel");
    QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
    settle();
    press("Delete");
    ASSERT_NE(top(), nullptr);
    QWidget* keep = top()->content()->findChild<QWidget*>("bulkDeleteCancel");
    QTest::mouseClick(keep, Qt::LeftButton, {}, keep->rect().center());
    settle();
    EXPECT_TRUE(updates.isEmpty());
    // No sorting here: nothing left the list, so its order must be unchanged too.
    EXPECT_EQ(shownIds(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(selected(), (QStringList{"a", "b"}));
    EXPECT_FALSE(scaffold->bar()->processing());
}

TEST_F(BulkBar, DeleteAsksThenUndoBringsBackTheSameTasks) {
    // An id that left the list is neither counted nor deleted.
    rig.container.read(listSelectionsProvider.notifier()).toggleSelection("today", "gone");
    // The ids are handed over after the toggle, so the scaffold sees three selected ids against a
    // list of three that has only a and b in common with them.
    scaffold->setAllIds({"a", "b", "c"});
    press("Delete");
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(top()->content()->accessibleName(), "Delete 2 tasks?");
    // Undo is offered right after, so the question never calls the delete final.
    EXPECT_FALSE(top()->content()->accessibleDescription().contains("undone"));
    QWidget* confirm = top()->content()->findChild<QWidget*>("bulkDeleteConfirm");
    QTest::mouseClick(confirm, Qt::LeftButton, {}, confirm->rect().center());
    settle();
    EXPECT_EQ(shownIds(), QStringList{"c"});
    EXPECT_FALSE(rig.container.read(isSelectingProvider("today")));
    // A local copy, so its undo callback can still be called if undoing replaces or clears the
    // toast in the provider.
    const std::optional<Toast> toast = rig.container.read(toastProvider);
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->message(), "2 tasks deleted");
    ASSERT_EQ(toast->action().kind(), ToastAction::Kind::undo);
    toast->action().callback()();
    settle();
    QStringList back = shownIds();
    back.sort();
    EXPECT_EQ(back, (QStringList{"a", "b", "c"})); // the same ids, not copies
    // Nothing reaches the server, before or after the window.
    rig.timers.advance(std::chrono::seconds(5));
    settle();
    EXPECT_EQ(rig.rig.transport->countFor("/tasks/a") + rig.rig.transport->countFor("/tasks/b"), 0);
}

// Gives the picker's answer as a task, where nullopt means it was dismissed. It finishes without
// suspending, and the by-value parameter keeps the answer in the coroutine's frame.
QCoro::Task<std::optional<LocationChoice>> chosenPlace(std::optional<LocationChoice> place) {
    co_return place;
}

TEST_F(BulkBar, MoveSendsTheTasksToThePickedPlaceAndADismissedPickerChangesNothing) {
    // The hooks are an override given when a rig is built, so this test makes its own rig and
    // scaffold instead of using the fixture's.
    auto hooks = std::make_shared<SchedulingHooks>();
    std::optional<LocationChoice> answer;
    int asked = 0;
    // answer is captured by reference and read at each call, so the test can change the outcome
    // between presses. Both captured variables are declared before the rig that uses the hook and
    // outlive it.
    hooks->showMoveToPicker = [&](QWidget*) {
        ++asked;
        return chosenPlace(answer);
    };
    test::TaskViewRig moving({taskWith("a"), taskWith("b")}, {}, DateTime::utc(2026, 3, 9, 3),
                             {schedulingHooksProvider.overrideWithValue(hooks)});
    SelectionScaffold frame(moving.container, "inbox", {}, {"a", "b"}, new QLabel("list"));
    frame.setActions(bulkActionItems(moving.container, &frame, "inbox"));
    frame.resize(600, 400);
    frame.show();
    moving.container.read(listSelectionsProvider.notifier()).startSelection("inbox", "task", "b");
    moving.container.flush();
    const auto pressMove = [&] {
        for (QWidget* button : frame.bar()->findChildren<QWidget*>())
            if (button->toolTip() == "Move")
                QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        for (int i = 0; i < 5; ++i) {
            moving.container.flush();
            QApplication::processEvents();
        }
    };
    pressMove(); // dismissed
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(moving.rig.transport->countFor("/tasks/reorder"), 0);
    EXPECT_TRUE(moving.container.read(isSelectingProvider("inbox")));

    // With a place chosen, the move goes out as a single reorder request and the selection ends,
    // unlike the due date and priority actions, which keep it.
    answer = LocationChoice::project("p1");
    pressMove();
    EXPECT_EQ(moving.rig.transport->countFor("/tasks/reorder"), 1);
    for (const Task& t : moving.container.read(tasksProvider.notifier()).currentList()) {
        if (t.id() == "b") {
            EXPECT_EQ(t.projectId(), "p1");
        }
    }
    EXPECT_FALSE(moving.container.read(isSelectingProvider("inbox")));
}

TEST_F(BulkBar, AFailedWriteShowsItsErrorAndKeepsTheSelection) {
    // Replaces the fixture's handler, so both writes get a 500 and answerUpdate() isn't reached.
    // The lambda captures nothing, so it can be a coroutine itself without depending on the lambda
    // object's lifetime.
    rig.rig.transport->setHandler(
        [](const HttpRequest&) -> QCoro::Task<HttpResponse> { co_return test::FakeTransport::answer(500); });
    press("Complete");
    settle();
    EXPECT_EQ(selected(), (QStringList{"a", "b"}));
    // A task put back after a failed write may land at another position, so the ids are compared
    // sorted.
    QStringList back = shownIds();
    back.sort();
    EXPECT_EQ(back, (QStringList{"a", "b", "c"})); // each write put its task back
    const std::optional<Toast> toast = rig.container.read(toastProvider);
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->tone(), ToastTone::error);
    EXPECT_FALSE(scaffold->bar()->processing());
}

// Every list screen hands its bar the task actions of its own list.
TEST(BulkActionScreens, EachListInSelectionModeOffersItsActions) {
    using Make = std::function<ListScreenFrame*(ProviderContainer&)>;
    struct Case {
        // The list's selection key: startSelection() with it must bring up the bar on the screen
        // that make builds.
        const char* key;
        Make make;
        const char* first;
    };
    const Case cases[] = {
        {"today", [](ProviderContainer& c) { return new TodayScreen(c, nullptr); }, "Complete"},
        {"tomorrow", [](ProviderContainer& c) { return new TomorrowScreen(c, nullptr); }, "Complete"},
        {"inbox", [](ProviderContainer& c) { return new InboxScreen(c, nullptr); }, "Complete"},
        {"next7days", [](ProviderContainer& c) { return new Next7DaysScreen(c, nullptr); }, "Complete"},
        {"someday", [](ProviderContainer& c) { return new SomedayScreen(c, nullptr); }, "Complete"},
        {"completed", [](ProviderContainer& c) { return new CompletedTasksScreen(c, nullptr); }, "Uncomplete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ScopedLocalZone zone{QByteArrayLiteral("UTC")};
        // Made anew for each screen, so no selection carries over from the previous one. The
        // screen is declared after the rig and destroyed before it, because it was given the rig's
        // container.
        test::TaskViewRig rig({taskWith("a")});
        std::unique_ptr<ListScreenFrame> screen(c.make(rig.container));
        screen->resize(600, 500);
        screen->show();
        rig.container.read(listSelectionsProvider.notifier()).startSelection(c.key, "task", "a");
        rig.container.flush();
        QApplication::processEvents();
        ASSERT_NE(screen->scaffold()->bar(), nullptr);
        QStringList tips;
        for (QWidget* w : screen->scaffold()->bar()->findChildren<QWidget*>())
            if (w->objectName().startsWith("bulkAction"))
                tips << w->toolTip();
        EXPECT_EQ(tips, (QStringList{c.first, "Move", "Set priority", "Set due date", "Delete"}));
    }
}

} // namespace
} // namespace korvella
