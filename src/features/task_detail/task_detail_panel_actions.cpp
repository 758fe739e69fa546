/*
 * Carries out what the user picks in the task detail panel, from completion and scheduling to
 * delete, duplicate and version history. The public methods return at once: they open a menu or
 * dialog, or detach a coroutine that does the write. Work that has to wait holds the view in a
 * QPointer and tests it before touching the panel again, and panelCurrentTask replaces the
 * caller's copy of the task with the one in the lists. Results of the "More actions" menu come
 * back through perform, which hands them to the matching flow. Field edits go through m_fields,
 * other writes through TaskMutations.
 */
#include "features/task_detail/task_detail_panel_actions.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/async/failure_of.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "data/repositories/task_repository.h"
#include "features/projects/location_picker.h"
#include "features/task_detail/task_detail_field_actions.h"
#include "features/task_detail/task_detail_panel_session.h"
#include "features/task_detail/task_detail_view.h"
#include "features/tasks/completed_tasks.h"
#include "features/tasks/priority_views.h"
#include "features/tasks/task_item_menu.h"
#include "features/tasks/task_lookups.h"
#include "features/tasks/task_mutations.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/tasks_notifier.h"
#include "shared/components/detail_panel/detail_panel_state.h"
#include "shared/components/hooks/entity_sheets_hooks.h"
#include "shared/components/hooks/scheduling_hooks.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/utils/motion_settings.h"

#include <QWidget>

namespace korvella {

namespace {

const QString kPanelActionsTag = QStringLiteral("[TaskDetailPanel]");
const QColor kPanelDeleteRed{0xB0, 0x43, 0x2A};

// Returns a shared owner of the notifier, so a detached write keeps it alive even if the container
// lets go of it meanwhile. The cast is unchecked and relies on this provider's notifier being a
// TaskMutations.
std::shared_ptr<TaskMutations> panelMutationsOf(ProviderContainer& container) {
    return std::static_pointer_cast<TaskMutations>(container.read(taskMutationsProvider.notifier()).shared_from_this());
}

// The task as the lists hold it now (edits since the view last showed it included), else the given copy.
Task panelCurrentTask(ProviderContainer& container, const Task& task) {
    return container.read(taskByIdProvider(task.id())).value_or(task);
}

// Turns a write that returns the updated task into one without a result, the form used for the
// writes below. An exception from the write still passes through the co_await.
QCoro::Task<> panelDiscard(QCoro::Task<std::optional<Task>> write) {
    co_await write;
}

// Row positions and tap points are converted relative to this window. QWidget::mapTo requires it
// to be an ancestor of the row.
QWidget* panelWindowOf(QWidget* view) {
    return OverlayHost::of(view)->window();
}

// A view never outlives its container, so `container` is there for as long as `view` is: checked after each wait.
QCoro::Task<> panelRunSchedule(QPointer<TaskDetailView> view, ProviderContainer* container, Task task, QRect anchor) {
    // Writes start from this callback and not from the end of the dialog, whose wait brings back
    // no value. The task is captured by value and serves as the fallback if the lists no longer
    // hold it.
    ScheduleChanged onChanged = [view, container, task](const ScheduleResult& result) {
        if (!view)
            return;
        // Compared with the task as it is now: changing a value and back within one popover ends where it began.
        const Task current = panelCurrentTask(*container, task);
        auto mutations = panelMutationsOf(*container);
        detach(runWithErrorToast(
                   view, [mutations, current, result] { return mutations->applyScheduleResult(current, result); }),
               kPanelActionsTag);
    };
    ScheduleDialogRequest request = scheduleRequestFor(panelCurrentTask(*container, task), anchor);
    auto showing = showScheduleDialog(*container, view, std::move(request), std::move(onChanged));
    co_await showing;
}

QCoro::Task<> panelRunLocation(QPointer<TaskDetailView> view, ProviderContainer* container, Task task,
                               QPoint globalPosition) {
    auto picking = showAreaProjectMenu(*container, view, globalPosition, task.areaId(), task.projectId());
    const std::optional<LocationChoice> place = co_await picking;
    if (!place || !view)
        co_return;
    // Looked up again because the task may have changed while the menu was open; moveRequest
    // derives its clears from the place the task has now.
    view->actions().moveWrite(panelCurrentTask(*container, task), *place);
}

// Deletes the task, then closes the panel and offers an Undo. The failure is collected as a value
// instead of thrown, so the view and the mutations can be tested first; if either has gone,
// nothing is logged or shown.
QCoro::Task<> panelRunDelete(QPointer<TaskDetailView> view, ProviderContainer* container,
                             std::shared_ptr<TaskMutations> mutations, QString id) {
    // Capturing by reference works here because id and mutations are parameters, kept in the
    // coroutine's frame across the wait.
    auto running = failureOf([&] { return mutations->deleteTaskWithUndo(id); });
    const std::exception_ptr failure = (co_await running).failure;
    if (!view || !mutations->mounted())
        co_return;
    if (failure) {
        // Rethrown just to tell the kinds apart: a cancellation ends quietly, anything else falls
        // out of the empty handler to the log and the toast.
        try {
            std::rethrow_exception(failure);
        } catch (const CancelledError&) {
            co_return;
        } catch (...) {
        }
        logError(kPanelActionsTag, QStringLiteral("deleteTask failed"), failure);
        showErrorToast(*container, QStringLiteral("Could not delete task. Please try again."));
        co_return;
    }
    // Comes after the failure branch, so a delete that failed leaves the task on screen.
    DetailPanel::clear(*container);
    // The toast holds a weak pointer and so does not prolong the life of the mutations; an Undo
    // pressed after they are gone or unmounted does nothing.
    std::weak_ptr<TaskMutations> weak = mutations;
    // Undo puts the very same task back (its id, tags, links and history), not a copy.
    showDestructiveToast(*container, QStringLiteral("Task deleted"), [weak, id] {
        if (auto undo = weak.lock(); undo && undo->mounted())
            undo->undoDelete(id);
    });
}

// Creates the copy and opens it in the panel. A cancellation is passed on to whoever awaits this
// coroutine, while other failures are kept until the view has been tested and then shown as a
// toast.
QCoro::Task<> panelRunDuplicate(QPointer<TaskDetailView> view, ProviderContainer* container,
                                std::shared_ptr<TaskMutations> mutations, CreateTaskRequest request) {
    std::optional<Task> copy;
    std::exception_ptr failure;
    try {
        copy = co_await mutations->createTask(std::move(request));
    } catch (const CancelledError&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!view)
        co_return;
    if (failure) {
        showMutationErrorToast(view, failure);
        co_return;
    }
    // An empty result opens nothing. If the view went away during the write, the copy has still
    // been created but the panel is not switched to it.
    if (copy)
        DetailPanel::openTask(*container, copy->id());
}

// Runs in a fixed order: save the typed text, show the sheet, fetch the restored task, reset the
// editor, update the lists, and let the session read the task. The session is held through its own
// handle, since the view may go during a wait.
QCoro::Task<> panelRunVersionHistory(QPointer<TaskDetailView> view, ProviderContainer* container, QString id,
                                     std::function<QCoro::Task<bool>(QWidget*, QString, QString)> sheet) {
    // What the user typed is saved first, so the history shows it and a restore starts from it.
    auto session = view->sessionHandle();
    auto flushing = session->flush();
    co_await flushing;
    if (!view)
        co_return;
    auto asking = sheet(view, QStringLiteral("task"), id);
    const bool restored = co_await asking;
    if (!restored || !view)
        co_return;
    // Fetched by id because the sheet reports just that something was restored, not what the task
    // looks like now.
    auto repository = container->read(taskRepositoryProvider);
    auto fetching = repository->getTask(id);
    Task fresh = co_await fetching;
    if (!view)
        co_return;
    // The editor is built again from the restored copy; later copies of the lists do not replace it.
    session->resetEditor();
    // Completed and open tasks are kept by separate notifiers. The restored copy's completedAt
    // picks the one to update, since the restore may have changed it.
    if (fresh.completedAt())
        container->read(completedTasksProvider.notifier()).replaceTask(fresh);
    else
        container->read(tasksProvider.notifier()).replaceTask(fresh);
    // Comes last, when the editor has been reset and the lists hold the same copy.
    session->readTask(fresh);
}

} // namespace

// The field actions the full screen uses too; the panel wraps its own writes, so they show their own toasts.
struct TaskDetailPanelActions::FieldActions : TaskDetailFieldActions {
    using TaskDetailFieldActions::TaskDetailFieldActions;
};

// Gives a slot without width or height. A tap at (300, 200) in a 1000 by 800 overlay yields left
// 300, top 200, right 700 and bottom 600.
TaskDetailPanelActions::Slot TaskDetailPanelActions::slotAtTap(QPoint tap, QSize overlay) {
    return {tap.x(), tap.y(), overlay.width() - tap.x(), overlay.height() - tap.y()};
}

// QRect::right() and bottom() name the last pixel inside, so 1 is added to reach the edge. For a
// row at (400, 100), 200 by 40, in an overlay 1000 wide: left 400 - 120 = 280, top 139 + 1 + 4 =
// 144, right 1000 - 600 = 400.
TaskDetailPanelActions::Slot TaskDetailPanelActions::menuSlotUnder(QRect row, QSize overlay) {
    return {row.left() - 120, row.bottom() + 1 + 4, overlay.width() - (row.right() + 1), 0};
}

// The same sums as for the menu but flush with the row: the row at (400, 100), 200 by 40, gives
// left 400 and top 144.
TaskDetailPanelActions::Slot TaskDetailPanelActions::moveSlotUnder(QRect row, QSize overlay) {
    return {row.left(), row.bottom() + 1 + 4, overlay.width() - (row.right() + 1), 0};
}

// A clear is set when the task has a value that the new place lacks. Moving from area A and
// project P to area B alone sends areaId B and clearProjectId true, with clearAreaId false; had
// the task no project, both clears would be false.
UpdateTaskRequest TaskDetailPanelActions::moveRequest(const Task& task, const LocationChoice& place) {
    UpdateTaskRequest::Fields fields;
    fields.areaId = place.areaId;
    fields.projectId = place.projectId;
    fields.clearAreaId = !place.areaId && task.areaId().has_value();
    fields.clearProjectId = !place.projectId && task.projectId().has_value();
    return UpdateTaskRequest(std::move(fields));
}

// The default sheet captures the container and not this object, so a copy of the function held by
// a running coroutine does not depend on these actions still existing.
TaskDetailPanelActions::TaskDetailPanelActions(ProviderContainer& container, TaskDetailView* view)
    : m_container(container)
    , m_view(view)
    , m_fields(std::make_unique<FieldActions>(container, view)) {
    versionHistorySheet = [&container](QWidget* context, QString kind, QString id) {
        return showVersionHistorySheet(container, context, std::move(kind), std::move(id));
    };
}

// Defaulted here, where FieldActions is complete; the unique_ptr could not delete it from the
// header, which just declares it.
TaskDetailPanelActions::~TaskDetailPanelActions() = default;

// The direction comes from the lists' copy at the moment of the tap, so a caller still holding an
// older copy does not repeat a change already made. It is fixed before the write starts.
void TaskDetailPanelActions::toggleCompletion(const Task& task) {
    if (!m_view)
        return;
    selectionFeedback();
    auto mutations = panelMutationsOf(m_container);
    const bool completed = panelCurrentTask(m_container, task).completedAt().has_value();
    detach(runWithErrorToast(m_view,
                             [mutations, id = task.id(), completed] {
                                 return completed ? mutations->uncompleteTask(id) : mutations->completeTask(id);
                             }),
           kPanelActionsTag);
}

void TaskDetailPanelActions::inlinePriority(const Task& task, TaskPriority priority) {
    if (m_view)
        detach(m_fields->inlinePriority(panelCurrentTask(m_container, task), priority), kPanelActionsTag);
}

void TaskDetailPanelActions::inlineTag(const Task& task, const Tag& tag) {
    if (m_view)
        detach(m_fields->inlineTag(panelCurrentTask(m_container, task), tag.id(), tag.name()), kPanelActionsTag);
}

// The request is worked out now and owned by the lambda, as the write may go on after the caller's
// references have ended. Both ways of choosing a place, the location row and the menu's "move",
// arrive here through panelRunLocation.
void TaskDetailPanelActions::moveWrite(const Task& task, const LocationChoice& place) {
    if (!m_view)
        return;
    auto mutations = panelMutationsOf(m_container);
    const Task current = panelCurrentTask(m_container, task);
    detach(runWithErrorToast(m_view,
                             [mutations, id = current.id(), request = moveRequest(current, place)] {
                                 return panelDiscard(mutations->updateTask(id, request));
                             }),
           kPanelActionsTag);
}

// The row is measured before the coroutine starts, which then holds a plain rectangle and does not
// need the row to survive.
void TaskDetailPanelActions::openSchedule(const Task& task, QWidget* row) {
    if (!m_view || !row)
        return;
    QWidget* window = panelWindowOf(m_view);
    const QRect anchor(row->mapTo(window, QPoint(0, 0)), row->size());
    detach(panelRunSchedule(m_view, &m_container, task, anchor), kPanelActionsTag);
}

void TaskDetailPanelActions::openDeadline(const Task& task, QPoint globalTap) {
    if (m_view)
        detach(m_fields->openDeadline(panelCurrentTask(m_container, task), globalTap, false), kPanelActionsTag);
}

// The tap is converted to window coordinates for the menu, unlike in openLocation, where the
// global point is passed on as it is.
void TaskDetailPanelActions::openPriority(const Task& task, QPoint globalTap) {
    if (!m_view)
        return;
    QWidget* window = panelWindowOf(m_view);
    const Slot slot = slotAtTap(window->mapFromGlobal(globalTap), window->size());
    QPointer<TaskDetailView> view = m_view;
    showPriorityMenu(
        m_view, panelCurrentTask(m_container, task).priority(),
        [view, container = &m_container, id = task.id()](std::optional<TaskPriority> chosen) {
            // Closing the menu without a choice writes nothing. The callback holds the container,
            // the id and a guarded view instead of this object, so it can fire after these actions
            // are gone.
            if (!chosen || !view)
                return;
            auto mutations = panelMutationsOf(*container);
            detach(runWithErrorToast(view,
                                     [mutations, id, priority = *chosen] {
                                         return panelDiscard(
                                             mutations->updateTask(id, UpdateTaskRequest({.priority = priority})));
                                     }),
                   kPanelActionsTag);
        },
        QPoint(slot.left, slot.top));
}

void TaskDetailPanelActions::openLocation(const Task& task, QPoint globalTap) {
    if (m_view)
        detach(panelRunLocation(m_view, &m_container, panelCurrentTask(m_container, task), globalTap),
               kPanelActionsTag);
}

void TaskDetailPanelActions::openTags(const Task& task, QPoint globalTap) {
    if (m_view)
        detach(m_fields->openTags(panelCurrentTask(m_container, task), globalTap, false), kPanelActionsTag);
}

void TaskDetailPanelActions::openGoal(const Task& task, QPoint globalTap) {
    if (m_view)
        detach(m_fields->openGoal(panelCurrentTask(m_container, task), globalTap, false), kPanelActionsTag);
}

// The menu answers later, so the view and the row are held in QPointers and the result goes
// through view->actions() instead of this. If the row has gone by then, perform receives null and
// "move" does nothing.
void TaskDetailPanelActions::openMoreActions(const Task& task, QWidget* row) {
    if (!m_view || !row)
        return;
    QWidget* window = panelWindowOf(m_view);
    const QRect rect(row->mapTo(window, QPoint(0, 0)), row->size());
    const Slot slot = menuSlotUnder(rect, window->size());
    QPointer<TaskDetailView> view = m_view;
    QPointer<QWidget> anchor = row;
    showTaskItemMenu(m_view, QPoint(slot.left, slot.top),
                     TaskItemMenuOptions{.showAttachments = false, .showVersionHistory = true, .isRecurring = false},
                     [view, anchor, task](std::optional<QString> result) {
                         if (!result || !view)
                             return;
                         view->actions().perform(task, *result, anchor);
                     });
}

// Dispatches a menu result on the task as the lists hold it now. An unknown string is ignored, and
// "move" also needs the row, to place its popover.
void TaskDetailPanelActions::perform(const Task& task, const QString& result, QWidget* row) {
    if (!m_view)
        return;
    const Task current = panelCurrentTask(m_container, task);
    if (result == QLatin1String("delete")) {
        deleteFlow(current);
    } else if (result == QLatin1String("duplicate")) {
        duplicateFlow(current);
    } else if (result == QLatin1String("version_history")) {
        versionHistoryFlow(current);
    } else if (result == QLatin1String("move") && row) {
        // The slot is computed in window coordinates and mapped back, since panelRunLocation
        // expects a global point. With the window's origin at (50, 30), a slot at (400, 144)
        // becomes (450, 174).
        QWidget* window = panelWindowOf(m_view);
        const QRect rect(row->mapTo(window, QPoint(0, 0)), row->size());
        const Slot slot = moveSlotUnder(rect, window->size());
        detach(panelRunLocation(m_view, &m_container, current, window->mapToGlobal(QPoint(slot.left, slot.top))),
               kPanelActionsTag);
    }
}

void TaskDetailPanelActions::deleteFlow(const Task& task) {
    if (!m_view)
        return;
    QPointer<TaskDetailView> view = m_view;
    askChoice(m_view, QStringLiteral("Delete task"), QStringLiteral("Are you sure you want to delete this task?"),
              {DialogChoice{QStringLiteral("Cancel"), QStringLiteral("cancel")},
               DialogChoice{QStringLiteral("Delete"), QStringLiteral("delete"), kPanelDeleteRed}},
              [view, container = &m_container, id = task.id()](const std::optional<QString>& answer) {
                  // A dismissed dialog gives an empty optional, which differs from "delete" and so
                  // counts as a cancel.
                  if (answer != QStringLiteral("delete") || !view)
                      return;
                  selectionFeedback();
                  // Nothing more is saved to a task on its way out; its draft stays for an Undo.
                  view->session().abandon();
                  detach(panelRunDelete(view, container, panelMutationsOf(*container), id), kPanelActionsTag);
              });
}

// The request is built from the task exactly as given, before the coroutine starts; perform passes
// in the lists' copy.
void TaskDetailPanelActions::duplicateFlow(const Task& task) {
    if (!m_view)
        return;
    selectionFeedback();
    detach(panelRunDuplicate(m_view, &m_container, panelMutationsOf(m_container), duplicateTaskRequest(task)),
           kPanelActionsTag);
}

// The sheet function is copied into the coroutine, so replacing the member later does not affect a
// run in progress. The id is enough, as the task is fetched again after a restore.
void TaskDetailPanelActions::versionHistoryFlow(const Task& task) {
    if (m_view)
        detach(panelRunVersionHistory(m_view, &m_container, task.id(), versionHistorySheet), kPanelActionsTag);
}

} // namespace korvella
