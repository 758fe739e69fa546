/*
 * Carries out what a task row offers, from opening a menu or dialog to the write and its toast. A
 * menu choice comes back as a result text that `perform` hands to the matching action; priority
 * and scheduling start from their own buttons. Work that waits runs in detached coroutines under a
 * log tag, so callers get control back at once and failures surface as toasts or log entries.
 * Callbacks hold the row in a QPointer and test it before they touch the container, since the
 * container is known to exist just as long as the row does. Writes go through notifiers held by
 * shared pointer, which keeps them alive across a wait.
 */
#include "features/tasks/task_item_actions.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/async/failure_of.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "features/tasks/priority_views.h"
#include "features/tasks/task_item_menu.h"
#include "features/tasks/task_lookups.h"
#include "features/tasks/task_mutations.h"
#include "features/tasks/task_organization.h"
#include "shared/components/hooks/scheduling_hooks.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/utils/motion_settings.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace korvella::TaskItemActions {

namespace {

// Equal to the menu's red for its delete entry; change both to keep the two alike.
const QColor kDestructiveRed{0xB0, 0x43, 0x2A};

// Returns a shared owner, so a coroutine or callback can keep the notifier past the container's
// own reference. The static cast is unchecked: it relies on this provider's notifier being a
// TaskMutations.
std::shared_ptr<TaskMutations> mutationsOf(ProviderContainer& container) {
    return std::static_pointer_cast<TaskMutations>(container.read(taskMutationsProvider.notifier()).shared_from_this());
}

QSize overlaySize(QWidget* row) {
    return OverlayHost::of(row)->window()->size();
}

// The task as the lists show it now (edits made since the row was bound included), else the row's copy.
Task currentTask(ProviderContainer& container, const Task& task) {
    return container.read(taskByIdProvider(task.id())).value_or(task);
}

// Qt's isVisible() is also false when a parent is hidden, so a button inside a hidden toolbar
// falls back to the row.
QWidget* anchorOrRow(QWidget* anchor, QWidget* row) {
    return anchor && anchor->isVisible() ? anchor : row;
}

// The task and place are taken by value: the coroutine suspends, and references could dangle by
// the time it resumes.
QCoro::Task<> moveTo(std::shared_ptr<TaskOrganizationNotifier> organization, Task task, LocationChoice place) {
    // An area alone files the task under the area; otherwise the project decides, none being the Inbox.
    if (place.areaId && !place.projectId) {
        auto filing = organization->moveTaskToArea(task, *place.areaId);
        co_await filing;
        co_return;
    }
    // One task goes through the list call too. Appending moves it in, where an initializer list
    // would copy it.
    QList<Task> moved;
    moved.append(std::move(task));
    auto moving = organization->moveTasksToProject(std::move(moved), place.projectId);
    co_await moving;
}

// A row never outlives its container, so `container` is there for as long as `row` is: checked after each wait.
QCoro::Task<> runMove(QPointer<QWidget> row, ProviderContainer* container, Task task) {
    if (!row)
        co_return;
    auto picking = showMoveToPicker(*container, row);
    const std::optional<LocationChoice> place = co_await picking;
    // No place means the picker was left without a choice. The row has to be tested here, before
    // `container` is used again.
    if (!place || !row)
        co_return;
    auto organization = std::static_pointer_cast<TaskOrganizationNotifier>(
        container->read(taskOrganizationProvider.notifier()).shared_from_this());
    // Read after the picker closes, so edits made while it was open are part of the task that gets
    // moved.
    const Task current = currentTask(*container, task);
    // A refused move puts the task back and says so. (Named first: GCC 12 mishandles temporaries in co_await.)
    std::function<QCoro::Task<>()> move = [organization, current, where = *place] {
        return moveTo(organization, current, where);
    };
    auto moving = runWithErrorToast(row, std::move(move));
    co_await moving;
}

QCoro::Task<> runSchedule(QPointer<QWidget> row, ProviderContainer* container, Task task, QRect anchor) {
    if (!row)
        co_return;
    // Can run several times while the popover is open. It owns copies of the row pointer,
    // container pointer and task, so it does not lean on this coroutine's frame.
    ScheduleChanged onChanged = [row, c = container, task](const ScheduleResult& result) {
        if (!row)
            return;
        // Compared with the task as it is now, not as it was when the popover opened.
        const Task current = currentTask(*c, task);
        auto mutations = mutationsOf(*c);
        // The write is detached, so the popover is not held up by it; the captured shared pointer
        // keeps the notifier for the lambda's lifetime.
        detach(runWithErrorToast(
                   row, [mutations, current, result] { return mutations->applyScheduleResult(current, result); }),
               QStringLiteral("[TaskItemActions]"));
    };
    // The popover starts from the task's present values, not from those the row was bound with.
    ScheduleDialogRequest request = scheduleRequestFor(currentTask(*container, task), anchor);
    auto showing = showScheduleDialog(*container, row, std::move(request), std::move(onChanged));
    co_await showing;
}

// Told whether or not the row is still shown (the delete normally takes the row away first), so it reaches the
// container through the notifier, which it keeps alive and checks after the wait.
QCoro::Task<> runDelete(std::shared_ptr<TaskMutations> mutations, QString id) {
    // The lambda captures by reference, which holds because `mutations` and `id` are parameters
    // stored in this coroutine's frame and stay there across the wait.
    auto running = failureOf([&] { return mutations->deleteTaskWithUndo(id); });
    const std::exception_ptr failure = (co_await running).failure;
    // Must come before `ref()` is used: the shared pointer keeps the notifier object alive, but
    // not mounted in its container.
    if (!mutations->mounted())
        co_return;
    ProviderContainer& container = mutations->ref().container();
    // Rethrown just to learn its type: a cancellation ends quietly, while anything else falls
    // through the empty handler to the log and the error toast.
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const CancelledError&) {
            co_return;
        } catch (...) {
        }
        logError(QStringLiteral("[TaskItemActions]"), QStringLiteral("deleteTask failed"), failure);
        showErrorToast(container, QStringLiteral("Could not delete task. Please try again."));
        co_return;
    }
    // Weak, so a toast still on screen does not keep the notifier alive; Undo does nothing once
    // the notifier is gone or unmounted.
    std::weak_ptr<TaskMutations> weak = mutations;
    showDestructiveToast(container, QStringLiteral("Task deleted"), [weak, id] {
        if (auto undo = weak.lock(); undo && undo->mounted())
            undo->undoDelete(id);
    });
}

} // namespace

// The slot has no size of its own: at (300, 200) in a 1000 x 800 overlay it is {300, 200, 700,
// 600}, so left and right add up to the full width.
MenuSlot slotAtPointer(QPoint pointer, QSize overlay) {
    return {pointer.x(), pointer.y(), overlay.width() - pointer.x(), overlay.height() - pointer.y()};
}

// QRect::bottom() is the last row inside the rectangle, hence the + 1 before the gap of 4. A
// button at left 500, top 10, sized 32 x 24, with width 200 in a 1000 wide overlay gives centre
// 516, left 416, top 38 and right 384. Left turns negative when the centre is nearer to the edge
// than half the width; nothing is clamped here.
MenuSlot slotUnderButton(QRect button, QSize overlay, int width) {
    const int centre = button.left() + button.width() / 2;
    return {centre - width / 2, button.bottom() + 1 + 4, overlay.width() - centre - width / 2, 0};
}

// Takes the write by value so that this frame owns it while waiting. Exceptions pass through, so a
// caller wrapped in `runWithErrorToast` still learns of a failure.
QCoro::Task<> discard(QCoro::Task<std::optional<Task>> write) {
    co_await write;
}

void openMenu(QWidget* row, QPoint globalPosition, ProviderContainer& container, const Task& task) {
    if (!row)
        return;
    QWidget* window = OverlayHost::of(row)->window();
    // The pointer is mapped into the window first, because the slot and the popup both use window
    // coordinates.
    const MenuSlot slot = slotAtPointer(window->mapFromGlobal(globalPosition), window->size());
    showMenu(row, QPoint(slot.left, slot.top), container, task);
}

void showContextMenu(QWidget* row, ProviderContainer& container, const Task& task, QWidget* moreButton) {
    if (!row)
        return;
    QWidget* window = OverlayHost::of(row)->window();
    QWidget* anchor = moreButton && moreButton->isVisible() ? moreButton : row;
    const QRect rect(anchor->mapTo(window, QPoint(0, 0)), anchor->size());
    // 200 has to equal the menu's fixed width, or the menu is no longer centred under the button.
    const MenuSlot slot = slotUnderButton(rect, overlaySize(row), 200);
    showMenu(row, QPoint(slot.left, slot.top), container, task);
}

void showMenu(QWidget* row, QPoint windowPoint, ProviderContainer& container, const Task& task) {
    if (!row)
        return;
    // The menu can outlive the row; the row never outlives its container.
    QPointer<QWidget> guard = row;
    // Only the recurring flag is set, so attachments and version history are not offered;
    // `perform` has no branch for them.
    showTaskItemMenu(row, windowPoint, TaskItemMenuOptions{.isRecurring = task.isRecurring()},
                     [guard, &container, task](std::optional<QString> result) {
                         if (!result || !guard)
                             return;
                         perform(guard, container, task, *result);
                     });
}

// A result without a branch here is ignored. The texts must match those in `taskItemMenuEntries`.
void perform(QWidget* row, ProviderContainer& container, const Task& task, const QString& result) {
    if (!row)
        return;
    auto mutations = mutationsOf(container);
    if (result == QLatin1String("delete")) {
        deleteTask(row, container, task);
    } else if (result == QLatin1String("duplicate")) {
        selectionFeedback();
        // The row stays where it is and nothing opens; a refused copy says so.
        detach(runWithErrorToast(row, [mutations, request = duplicateTaskRequest(
                                                      task)] { return discard(mutations->createTask(request)); }),
               QStringLiteral("[TaskItemActions]"));
    } else if (result == QLatin1String("skip")) {
        // Checked again although the menu hides the entry for other tasks, since this function can
        // be called with any result.
        if (!task.isRecurring())
            return;
        selectionFeedback();
        detach(runWithErrorToast(row, [mutations, id = task.id()] { return discard(mutations->skipOccurrence(id)); }),
               QStringLiteral("[TaskItemActions]"));
    } else if (result == QLatin1String("move")) {
        moveTask(row, container, task);
    }
}

void moveTask(QWidget* row, ProviderContainer& container, const Task& task) {
    if (!row)
        return;
    // The coroutine copies the task and wraps the row in a QPointer, so the caller's references
    // need not outlast this call.
    detach(runMove(row, &container, task), QStringLiteral("[TaskItemActions]"));
}

void setPriority(QWidget* anchor, QWidget* row, ProviderContainer& container, const Task& task) {
    if (!row)
        return;
    // The menu can outlive the row; the row never outlives its container.
    QPointer<QWidget> guard = row;
    // The menu is given the priority the lists show now, which can differ from the row's copy.
    const Task shown = currentTask(container, task);
    showPriorityMenu(anchorOrRow(anchor, row), shown.priority(),
                     [guard, &container, id = task.id()](std::optional<TaskPriority> chosen) {
                         if (!chosen || !guard)
                             return;
                         auto mutations = mutationsOf(container);
                         detach(runWithErrorToast(guard,
                                                  [mutations, id, priority = *chosen] {
                                                      // The request names just the priority, so the
                                                      // callback needs only the id and not a copy of the
                                                      // task.
                                                      return discard(mutations->updateTask(
                                                          id, UpdateTaskRequest({.priority = priority})));
                                                  }),
                                QStringLiteral("[TaskItemActions]"));
                     });
}

void schedule(QWidget* anchor, QWidget* row, ProviderContainer& container, const Task& task) {
    if (!row)
        return;
    QWidget* at = anchorOrRow(anchor, row);
    QWidget* window = OverlayHost::of(row)->window();
    // Worked out before the coroutine starts, so the button itself is not needed afterwards.
    const QRect rect(at->mapTo(window, QPoint(0, 0)), at->size());
    detach(runSchedule(row, &container, task, rect), QStringLiteral("[TaskItemActions]"));
}

void deleteTask(QWidget* row, ProviderContainer& container, const Task& task) {
    if (!row)
        return;
    QPointer<QWidget> guard = row;
    // Captured by copy below, so the dialog's callback has its own string even if the task is
    // gone.
    const QString& id = task.id();
    askChoice(row, QStringLiteral("Delete task"), QStringLiteral("Are you sure you want to delete this task?"),
              {DialogChoice{QStringLiteral("Cancel"), QStringLiteral("cancel")},
               DialogChoice{QStringLiteral("Delete"), QStringLiteral("delete"), kDestructiveRed}},
              [guard, &container, id](const std::optional<QString>& answer) {
                  // A dismissed dialog gives no answer, which compares unequal to "delete" and so
                  // counts as Cancel.
                  if (answer != QStringLiteral("delete") || !guard)
                      return;
                  selectionFeedback();
                  // The notifier is fetched while the row still vouches for the container; from
                  // here on the delete no longer needs the row.
                  detach(runDelete(mutationsOf(container), id), QStringLiteral("[TaskItemActions]"));
              });
}

void sendCompletion(ProviderContainer& container, QWidget* row, const Task& task, bool withSubtasks,
                    const QString& logTag) {
    auto mutations =
        std::static_pointer_cast<TaskMutations>(container.read(taskMutationsProvider.notifier()).shared_from_this());
    // Without a row there is no toast and no Undo, but the completion is still sent.
    if (row) {
        std::weak_ptr<TaskMutations> weak = mutations;
        QPointer<QWidget> scope = row;
        const QString id = task.id();
        // Id and recurrence are copied now, because Undo may be pressed after `task` is gone and
        // needs them to pick the right reversal.
        const bool recurring = task.isRecurring();
        showDestructiveToast(
            container, QStringLiteral("Task completed"),
            [weak, scope, id, recurring, logTag] {
                auto undo = weak.lock();
                if (!undo || !undo->mounted())
                    return;
                detach(runWithErrorToast(scope,
                                         [undo, id, recurring] {
                                             return recurring ? undo->undoRecurringCompletion(id)
                                                              : undo->uncompleteTask(id);
                                         }),
                       logTag);
            },
            ToastTone::success);
    }
    // Started last because a coroutine may run, and fail, before its first suspension; an earlier
    // start could put the error toast underneath "Task completed".
    detach(mutations->completeMarked(task.id(), withSubtasks), logTag);
}

} // namespace korvella::TaskItemActions
