/*
 * Carries out the edits a task view makes to priority, deadline, goal, tags, location and
 * schedule. The picker flows share pickThenWrite, which opens a picker from
 * taskDetailPickersProvider on the current task, waits for the choice and hands it to a write; the
 * inline and schedule flows go to their writes directly. Every write passes through runWrite,
 * which decides where a failure goes. Flows hold the view in a QPointer and test it again after a
 * wait before they use the container, as the container is only sure to exist while the view does.
 */
#include "features/task_detail/task_detail_field_actions.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "features/goals/goal_picker.h"
#include "features/projects/location_picker.h"
#include "features/tags/entity_tags_cache.h"
#include "features/tags/tag_mutations.h"
#include "features/tags/tag_selector_popover.h"
#include "features/tasks/priority_views.h"
#include "features/tasks/task_lookups.h"
#include "features/tasks/task_mutations.h"
#include "features/tasks/task_providers.h"
#include "shared/components/hooks/scheduling_hooks.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/utils/date_labels.h"

#include <QCoroSignal>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

const QString kLogTag = QStringLiteral("[TaskDetailFieldActions]");

// The shared pointer is held by the write's coroutine or lambda, so the notifier stays alive until
// a running write is done.
std::shared_ptr<TaskMutations> mutationsOf(ProviderContainer& container) {
    return std::static_pointer_cast<TaskMutations>(container.read(taskMutationsProvider.notifier()).shared_from_this());
}

std::shared_ptr<TagMutationsNotifier> tagMutationsOf(ProviderContainer& container) {
    return std::static_pointer_cast<TagMutationsNotifier>(
        container.read(tagMutationsProvider.notifier()).shared_from_this());
}

// The task as the lists hold it now (edits made since the view showed it included), else the view's copy.
Task currentTask(ProviderContainer& container, const Task& task) {
    return container.read(taskByIdProvider(task.id())).value_or(task);
}

// Placements are relative to this window. placementFor maps into it and pickLocation maps back out
// of it, so both must go through this function.
QWidget* overlayWindow(QWidget* view) {
    OverlayHost* host = OverlayHost::of(view);
    return host ? host->window() : view->window();
}

PickerPlacement placementFor(QWidget* view, std::optional<QPoint> tap, bool compact) {
    QWidget* window = overlayWindow(view);
    std::optional<QPoint> inWindow;
    // The tap comes in global coordinates, whereas pickerPlacement works within the window.
    if (tap)
        inWindow = window->mapFromGlobal(*tap);
    return pickerPlacement(inWindow, compact, window->size());
}

// Turns an update that answers with a task into the plain Task<> that runWrite expects; an
// exception still passes through the co_await.
QCoro::Task<> discardAnswer(QCoro::Task<std::optional<Task>> write) {
    co_await write;
}

// A finished task for updateOf, whose lambda is no coroutine and so has to return a task even when
// there is nothing to send.
QCoro::Task<> fieldActionsNothing() {
    co_return;
}

// One write of an action: its failure becomes the error toast while the view is shown, or reaches the caller.
QCoro::Task<> runWrite(QPointer<QWidget> view, bool toasts, std::function<QCoro::Task<>()> write) {
    if (!toasts) {
        // `write` is a parameter of this coroutine, so the lambda and what it captured stay alive
        // in the frame until the awaited task ends.
        auto running = write();
        co_await running;
        co_return;
    }
    auto running = runWithErrorToast(view, std::move(write));
    co_await running;
}

// Strings and request are taken by value: the coroutine can be suspended long after the caller's
// own copies are gone.
QCoro::Task<> sendUpdate(QPointer<QWidget> view, ProviderContainer* container, bool toasts, QString id,
                         UpdateTaskRequest request) {
    auto mutations = mutationsOf(*container);
    std::function<QCoro::Task<>()> write = [mutations, id, request] {
        return discardAnswer(mutations->updateTask(id, request));
    };
    auto running = runWrite(std::move(view), toasts, std::move(write));
    co_await running;
}

QCoro::Task<> loadTagIdsInto(ProviderContainer* container, QString taskId,
                             std::shared_ptr<std::optional<QStringList>> out) {
    auto loading = ensureTaskTagIdsLoaded(*container, std::move(taskId));
    *out = co_await loading;
}

// The task's tag ids once loaded, or nothing when the load failed (shown or thrown as the writes are).
QCoro::Task<std::optional<QStringList>> loadedTagIds(QPointer<QWidget> view, ProviderContainer* container, bool toasts,
                                                     QString taskId) {
    // A failure shown as a toast doesn't come back as an exception, so the result travels in this
    // shared slot; if it is still empty after the wait, the load failed.
    auto ids = std::make_shared<std::optional<QStringList>>();
    std::function<QCoro::Task<>()> load = [container, taskId, ids] { return loadTagIdsInto(container, taskId, ids); };
    auto running = runWrite(view, toasts, std::move(load));
    co_await running;
    // The view is tested before the read below, because the container may be gone together with
    // it.
    if (!view || !*ids)
        co_return std::nullopt;
    // The cache holds the loaded entry, edits made meanwhile included.
    co_return container->read(cachedEntityTagIdsProvider({QStringLiteral("task"), taskId}));
}

QCoro::Task<> sendTags(QPointer<QWidget> view, ProviderContainer* container, bool toasts, QString taskId,
                       QStringList ids) {
    auto tags = tagMutationsOf(*container);
    std::function<QCoro::Task<>()> write = [tags, taskId, ids] { return tags->setTaskTags(taskId, ids); };
    auto running = runWrite(std::move(view), toasts, std::move(write));
    co_await running;
}

QCoro::Task<> createTagInto(std::shared_ptr<TagMutationsNotifier> tags, Tag draft,
                            std::shared_ptr<std::optional<QString>> id) {
    auto creating = tags->resolveTag(std::move(draft));
    const Tag created = co_await creating;
    // The slot stays empty when the tag comes back without an id, and runInlineTag then stops.
    if (!created.id().isEmpty())
        *id = created.id();
}

std::shared_ptr<TaskDetailPickers> pickersOf(ProviderContainer& container) {
    return container.read(taskDetailPickersProvider);
}

// ---- the flows: a view never outlives its container, so `container` is there while `view` is ---------------------

// The steps every picker flow shares: nothing without the view or its picker (`hasPicker`); `open` gets the task as
// the lists hold it now and where the picker goes; a choice made after the view went is dropped; `write` gets the
// choice and the task as it is once the choice came, so its clears follow the task as it is then.
template <typename Choice>
using OpenPicker = std::function<QCoro::Task<std::optional<Choice>>(const Task& current, PickerPlacement placement)>;
template <typename Choice> using WriteChoice = std::function<QCoro::Task<>(const Task& current, const Choice& chosen)>;

template <typename Choice>
QCoro::Task<> pickThenWrite(QPointer<QWidget> view, ProviderContainer* container, Task task, std::optional<QPoint> tap,
                            bool compact, bool hasPicker, OpenPicker<Choice> open, WriteChoice<Choice> write) {
    // `open` is a wrapper that is set even when the picker it calls is empty, so the callers test
    // the picker themselves and pass the answer as hasPicker.
    if (!view || !hasPicker)
        co_return;
    // The task is read afresh for the picker, and the placement is worked out once, before any
    // waiting inside `open`.
    auto picking = open(currentTask(*container, task), placementFor(view, tap, compact));
    const std::optional<Choice> chosen = co_await picking;
    // An empty answer means the picker was closed without a choice, or could not open; nothing is
    // written in either case.
    if (!chosen || !view)
        co_return;
    auto writing = write(currentTask(*container, task), *chosen);
    co_await writing;
}

// One update of a picker's choice; nothing sends nothing.
template <typename Choice>
WriteChoice<Choice> updateOf(QPointer<QWidget> view, ProviderContainer* container, bool toasts,
                             std::function<std::optional<UpdateTaskRequest>(const Task&, const Choice&)> request) {
    // The task and choice are only borrowed for the call. What the write needs is copied into
    // sendUpdate's own frame, so the references don't have to last until it ends.
    return [view, container, toasts, request](const Task& current, const Choice& chosen) -> QCoro::Task<> {
        std::optional<UpdateTaskRequest> update = request(current, chosen);
        if (!update)
            return fieldActionsNothing();
        return sendUpdate(view, container, toasts, current.id(), std::move(*update));
    };
}

QCoro::Task<> runPriority(QPointer<QWidget> view, ProviderContainer* container, bool toasts, Task task,
                          std::optional<QPoint> tap, bool compact) {
    // The lambda below captures this shared pointer, which keeps the set of pickers alive while
    // one of them is open.
    auto pickers = pickersOf(*container);
    OpenPicker<TaskPriority> open = [view, container, pickers](const Task& current, PickerPlacement placement) {
        return pickers->priority(view, *container, current.priority(), placement);
    };
    // This function is no coroutine itself: it returns pickThenWrite's task, whose frame owns the
    // task, `open` and the write until the flow ends.
    return pickThenWrite<TaskPriority>(
        view, container, std::move(task), tap, compact, bool(pickers->priority), std::move(open),
        updateOf<TaskPriority>(view, container, toasts, [](const Task&, const TaskPriority& chosen) {
            return std::optional(TaskDetailWrites::priority(chosen));
        }));
}

QCoro::Task<> runDeadline(QPointer<QWidget> view, ProviderContainer* container, bool toasts, Task task,
                          std::optional<QPoint> tap, bool compact) {
    auto pickers = pickersOf(*container);
    OpenPicker<DeadlineChoice> open = [view, container, pickers](const Task& current, PickerPlacement placement) {
        // The picker works in days, so a deadline is turned into its date here and back into a UTC
        // midnight by TaskDetailWrites::deadline.
        std::optional<Date> day;
        if (current.deadline())
            day = allDayDateOf(*current.deadline());
        return pickers->deadline(view, *container, day, placement);
    };
    return pickThenWrite<DeadlineChoice>(
        view, container, std::move(task), tap, compact, bool(pickers->deadline), std::move(open),
        updateOf<DeadlineChoice>(view, container, toasts,
                                 [](const Task&, const DeadlineChoice& chosen) -> std::optional<UpdateTaskRequest> {
                                     // TaskDetailWrites::deadline turns a missing day into a
                                     // clear, so a selection without a day is stopped here instead
                                     // of wiping the deadline.
                                     if (chosen.kind == DeadlineChoice::Kind::selected && !chosen.day)
                                         return std::nullopt;
                                     return TaskDetailWrites::deadline(chosen);
                                 }));
}

QCoro::Task<> runGoal(QPointer<QWidget> view, ProviderContainer* container, bool toasts, Task task,
                      std::optional<QPoint> tap, bool compact) {
    using GoalChoice = std::optional<QString>;
    auto pickers = pickersOf(*container);
    // Two optionals are nested in the answer: an empty outer one means no choice was made, an
    // empty inner one means "no goal" was chosen.
    OpenPicker<GoalChoice> open = [view, container, pickers](const Task& current, PickerPlacement placement) {
        return pickers->goal(view, *container, current.goalId(), placement);
    };
    return pickThenWrite<GoalChoice>(
        view, container, std::move(task), tap, compact, bool(pickers->goal), std::move(open),
        updateOf<GoalChoice>(view, container, toasts, [](const Task&, const GoalChoice& chosen) {
            // Building in place fills the outer optional whatever `chosen` holds, so an empty
            // inner value still counts as an answer and becomes a clear.
            return TaskDetailWrites::goal(std::optional<GoalChoice>(std::in_place, chosen));
        }));
}

// The tags picker opens on the task's tag ids once they are loaded; a failed load opens nothing.
QCoro::Task<std::optional<QStringList>> pickTagsOnceLoaded(QPointer<QWidget> view, ProviderContainer* container,
                                                           bool toasts, std::shared_ptr<TaskDetailPickers> pickers,
                                                           QString taskId, PickerPlacement placement) {
    // The load sits inside the `open` step, so pickThenWrite sees a failed load just as it sees a
    // dismissed picker.
    auto loading = loadedTagIds(view, container, toasts, taskId);
    const std::optional<QStringList> current = co_await loading;
    if (!current || !view)
        co_return std::nullopt;
    auto picking = pickers->tags(view, *container, *current, placement);
    co_return co_await picking;
}

QCoro::Task<> runTags(QPointer<QWidget> view, ProviderContainer* container, bool toasts, Task task,
                      std::optional<QPoint> tap, bool compact) {
    auto pickers = pickersOf(*container);
    OpenPicker<QStringList> open = [view, container, toasts, pickers](const Task& current, PickerPlacement placement) {
        return pickTagsOnceLoaded(view, container, toasts, pickers, current.id(), placement);
    };
    // Tags are written through TagMutationsNotifier and not with an UpdateTaskRequest, so this
    // flow builds its own write instead of using updateOf.
    WriteChoice<QStringList> write = [view, container, toasts](const Task& current, const QStringList& chosen) {
        return sendTags(view, container, toasts, current.id(), chosen);
    };
    return pickThenWrite<QStringList>(view, container, std::move(task), tap, compact, bool(pickers->tags),
                                      std::move(open), std::move(write));
}

QCoro::Task<> runLocation(QPointer<QWidget> view, ProviderContainer* container, bool toasts, Task task,
                          std::optional<QPoint> tap, bool compact) {
    auto pickers = pickersOf(*container);
    OpenPicker<LocationChoice> open = [view, container, pickers](const Task& current, PickerPlacement placement) {
        return pickers->location(view, *container, current.areaId(), current.projectId(), placement);
    };
    // Unlike the other updates, this one needs the current task as well as the choice, to know
    // which of its area and project have to be cleared.
    return pickThenWrite<LocationChoice>(
        view, container, std::move(task), tap, compact, bool(pickers->location), std::move(open),
        updateOf<LocationChoice>(view, container, toasts, [](const Task& current, const LocationChoice& chosen) {
            return std::optional(TaskDetailWrites::location(current, chosen));
        }));
}

QCoro::Task<> runMoveWrite(QPointer<QWidget> view, ProviderContainer* container, bool toasts, Task task,
                           LocationChoice choice) {
    if (!view)
        co_return;
    // The choice comes from the caller without a picker, but the task is still read again so that
    // the clear flags fit what the lists hold now.
    const Task current = currentTask(*container, task);
    auto step = sendUpdate(view, container, toasts, task.id(), TaskDetailWrites::location(current, choice));
    co_await step;
}

QCoro::Task<> runSchedule(QPointer<QWidget> view, ProviderContainer* container, bool toasts, Task task, QRect anchor) {
    if (!view)
        co_return;
    // The dialog can report more than one result while it is open, and each report starts a write
    // of its own.
    ScheduleChanged onChanged = [view, container, toasts, task](const ScheduleResult& result) {
        if (!view)
            return;
        // Compared with the task as it is at this result, so changing a value and back writes both steps.
        const Task current = currentTask(*container, task);
        auto mutations = mutationsOf(*container);
        std::function<QCoro::Task<>()> write = [mutations, current, result] {
            return mutations->applyScheduleResult(current, result);
        };
        // The callback can't wait, so the write runs by itself. With toasts off, its failure
        // doesn't reach whoever awaits openSchedule, unlike the failures of the other flows.
        detach(runWrite(view, toasts, std::move(write)), kLogTag);
    };
    ScheduleDialogRequest request = scheduleRequestFor(currentTask(*container, task), anchor);
    auto showing = showScheduleDialog(*container, view, std::move(request), std::move(onChanged));
    co_await showing;
}

QCoro::Task<> runInlinePriority(QPointer<QWidget> view, ProviderContainer* container, bool toasts, Task task,
                                TaskPriority priority) {
    if (!view)
        co_return;
    // The request depends on the chosen priority alone, so only the task's id is needed and the
    // task isn't read again.
    auto step = sendUpdate(view, container, toasts, task.id(), TaskDetailWrites::priority(priority));
    co_await step;
}

QCoro::Task<> runInlineTag(QPointer<QWidget> view, ProviderContainer* container, bool toasts, Task task, QString id,
                           QString name) {
    if (!view)
        co_return;
    // An empty id means the tag is known by name only: the trimmed name goes through resolveTag
    // first, and a blank name ends the flow with nothing written.
    if (id.isEmpty()) {
        if (name.trimmed().isEmpty())
            co_return;
        auto created = std::make_shared<std::optional<QString>>();
        auto tags = tagMutationsOf(*container);
        const Tag draft = draftTag(name.trimmed(), container->read(tagClockProvider)->nowUtc());
        std::function<QCoro::Task<>()> create = [tags, draft, created] { return createTagInto(tags, draft, created); };
        auto step = runWrite(view, toasts, std::move(create));
        co_await step;
        // Nothing is put on the task when the create step failed or the view closed meanwhile.
        if (!*created || !view)
            co_return;
        id = **created;
    }
    // The ids are loaded after the tag has been resolved, so edits made during that wait are in
    // the list the new one is built from.
    auto loading = loadedTagIds(view, container, toasts, task.id());
    const std::optional<QStringList> current = co_await loading;
    // A tag the task already has needs no write.
    if (!current || !view || current->contains(id))
        co_return;
    // setTaskTags gets the whole list, not just the added tag, which is why the current ids had to
    // be loaded first.
    auto step = sendTags(view, container, toasts, task.id(), withTagSelected(*current, id));
    co_await step;
}

// ---- the real pickers ----------------------------------------------------------------------------------------

// The placement as a popup rule: the card drops from the placement's corner and the one anchored rule flips or
// shifts it to stay inside the window. Only the compact placement's room narrows the card; beside a tap near the
// right edge the card moves left instead of being cut to the room right of the tap (a month then lost its days).
OverlayOptions placedAt(const PickerPlacement& placement, OverlayOptions options) {
    options.place = [placement](QSize preferred, QRect bounds) {
        // In a window 360 wide the compact placement leaves 328, so a card that prefers 400
        // becomes 328 wide; placed at a tap it keeps its 400.
        const int width = placement.compact && placement.maxWidth > 0 ? std::min(preferred.width(), placement.maxWidth)
                                                                      : preferred.width();
        // The placement counts from the window's corner, so bounds.topLeft() is added to bring it
        // into the coordinates of `bounds`.
        return placeAnchoredPopup(QSize(width, preferred.height()),
                                  QRect(bounds.topLeft() + placement.topLeft, QSize()), bounds);
    };
    return options;
}

QCoro::Task<std::optional<TaskPriority>> pickPriority(QWidget* view, ProviderContainer&, TaskPriority current,
                                                      PickerPlacement placement) {
    OverlayHost* host = view ? OverlayHost::of(view) : nullptr;
    if (!host)
        co_return std::nullopt;
    // The callback writes the answer here and the coroutine reads it once the overlay has
    // finished. Both share ownership, so the slot is there whichever of them goes last; left
    // empty, it means closed without a choice.
    auto chosen = std::make_shared<std::optional<TaskPriority>>();
    QPointer<Overlay> overlay;
    if (placement.compact) {
        // The picker has to exist before the sheet that shows it, so its callback gets a holder
        // that is filled only after showBottomSheet returns.
        auto holder = std::make_shared<QPointer<Overlay>>();
        auto* picker = new PriorityPicker(current, [chosen, holder](TaskPriority priority) {
            *chosen = priority;
            // The overlay may be gone by the time the callback runs; the QPointer is null then and
            // there is nothing to close.
            if (*holder)
                (*holder)->close();
        });
        overlay = host->showBottomSheet(picker);
        *holder = overlay;
    } else {
        overlay = showPriorityMenu(
            view, current, [chosen](std::optional<TaskPriority> priority) { *chosen = priority; }, placement.topLeft);
    }
    // Without an overlay no finished signal would ever come, so the wait must not begin.
    if (!overlay)
        co_return std::nullopt;
    // Neither the view nor the container is used after this wait, as both may be gone by the time
    // the overlay finishes.
    co_await qCoro(overlay.data(), &Overlay::finished);
    co_return *chosen;
}

QCoro::Task<std::optional<DeadlineChoice>> pickDeadline(QWidget* view, ProviderContainer& container,
                                                        std::optional<Date> current, PickerPlacement placement) {
    OverlayHost* host = view ? OverlayHost::of(view) : nullptr;
    if (!host)
        co_return std::nullopt;
    auto chosen = std::make_shared<std::optional<DeadlineChoice>>();
    auto holder = std::make_shared<QPointer<Overlay>>();
    // The card reports its choice and asks to be closed through two separate callbacks, so storing
    // the day doesn't by itself end the wait below.
    auto* card = new DeadlinePicker(
        current, [chosen](DeadlineChoice choice) { *chosen = choice; },
        [holder] {
            // A request that comes when the overlay is already closed is ignored.
            if (*holder && (*holder)->isOpen())
                (*holder)->close();
        },
        *container.read(taskClockProvider));
    QPointer<Overlay> overlay =
        host->showPopup(card, placement.topLeft, placedAt(placement, OverlayHost::popupDefaults()));
    *holder = overlay;
    if (!overlay)
        co_return std::nullopt;
    co_await qCoro(overlay.data(), &Overlay::finished);
    co_return *chosen;
}

QCoro::Task<std::optional<std::optional<QString>>> pickGoal(QWidget* view, ProviderContainer& container,
                                                            std::optional<QString> current, PickerPlacement placement) {
    if (!view)
        co_return std::nullopt;
    auto chosen = std::make_shared<std::optional<std::optional<QString>>>();
    // The callback's argument has the same nested form as the result, so "no goal" and "no choice"
    // stay apart all the way to runGoal.
    QPointer<Overlay> overlay = showGoalPicker(
        view, container, std::move(current),
        [chosen](std::optional<std::optional<QString>> choice) { *chosen = std::move(choice); }, placement.topLeft);
    if (!overlay)
        co_return std::nullopt;
    co_await qCoro(overlay.data(), &Overlay::finished);
    co_return *chosen;
}

QCoro::Task<std::optional<QStringList>> pickTags(QWidget* view, ProviderContainer& container, QStringList current,
                                                 PickerPlacement placement) {
    if (!view)
        co_return std::nullopt;
    auto chosen = std::make_shared<std::optional<QStringList>>();
    // `current` is copied into the popover, and the answer is taken as the full list of ids, which
    // sendTags later passes on unchanged.
    QPointer<Overlay> overlay = showTagSelectorPopover(
        view, container, current, [chosen](std::optional<QStringList> ids) { *chosen = std::move(ids); },
        placement.topLeft);
    if (!overlay)
        co_return std::nullopt;
    co_await qCoro(overlay.data(), &Overlay::finished);
    co_return *chosen;
}

QCoro::Task<std::optional<LocationChoice>> pickLocation(QWidget* view, ProviderContainer& container,
                                                        std::optional<QString> areaId, std::optional<QString> projectId,
                                                        PickerPlacement placement) {
    if (!view)
        co_return std::nullopt;
    // The menu takes a global position, so the placement is mapped back through the same window
    // that placementFor used.
    const QPoint global = overlayWindow(view)->mapToGlobal(placement.topLeft);
    // The menu answers through a task of its own, so no slot or overlay has to be watched here.
    auto picking = showAreaProjectMenu(container, view, global, std::move(areaId), std::move(projectId));
    co_return co_await picking;
}

} // namespace

PickerPlacement pickerPlacement(std::optional<QPoint> tapInWindow, bool compact, QSize window) {
    // In a compact window of 360 × 800 the picker goes to (16, 240) with 328 px of room, 16 px
    // free on either side. A wide view without a tap gets the same spot, but its `compact` stays
    // false, so placedAt doesn't narrow the card.
    if (compact || !tapInWindow)
        return {QPoint(16, int(std::lround(0.3 * window.height()))), std::max(0, window.width() - 32), compact};
    // The room runs from the tap to the right edge: a tap at x = 900 in a window 1000 wide leaves
    // 100. A tap beyond the edge gives 0, not a negative width.
    return {*tapInWindow, std::max(0, window.width() - tapInWindow->x()), false};
}

TaskDetailPickers defaultTaskDetailPickers() {
    // A picker left empty in this set would make its flow end at once, through the hasPicker test
    // in pickThenWrite.
    TaskDetailPickers pickers;
    pickers.priority = &pickPriority;
    pickers.deadline = &pickDeadline;
    pickers.goal = &pickGoal;
    pickers.tags = &pickTags;
    pickers.location = &pickLocation;
    return pickers;
}

namespace TaskDetailWrites {

UpdateTaskRequest priority(TaskPriority priority) {
    // Only the priority is filled in; the builders below also touch just the fields their choice
    // concerns.
    UpdateTaskRequest::Fields f;
    f.priority = priority;
    return UpdateTaskRequest(std::move(f));
}

UpdateTaskRequest deadline(const DeadlineChoice& choice) {
    UpdateTaskRequest::Fields f;
    // A missing day clears the deadline even when the kind isn't `cleared`. A chosen day, say 15
    // March, is sent as 00:00 UTC on that date.
    if (choice.kind == DeadlineChoice::Kind::cleared || !choice.day)
        f.clearDeadline = true;
    else
        f.deadline = DateTime::utcMidnight(*choice.day);
    return UpdateTaskRequest(std::move(f));
}

std::optional<UpdateTaskRequest> goal(const std::optional<std::optional<QString>>& choice) {
    // No answer gives no request at all, which is different from an answer that says "no goal".
    if (!choice)
        return std::nullopt;
    // An empty inner value is replaced by the sentinel, so that value, the sentinel itself and an
    // empty string all end in the same clear below.
    const QString goalId = choice->value_or(QString::fromLatin1(kClearGoalSentinel));
    UpdateTaskRequest::Fields f;
    if (goalId == QLatin1String(kClearGoalSentinel) || goalId.isEmpty())
        f.clearGoalId = true;
    else
        f.goalId = goalId;
    return UpdateTaskRequest(std::move(f));
}

UpdateTaskRequest location(const Task& task, const LocationChoice& choice) {
    UpdateTaskRequest::Fields f;
    f.areaId = choice.areaId;
    f.projectId = choice.projectId;
    // A clear is sent only when the choice leaves the value empty and the task has one. Moving a
    // task from a project to an area alone sets areaId and clearProjectId; if the task had no
    // project, clearProjectId stays false.
    f.clearAreaId = !choice.areaId && task.areaId().has_value();
    f.clearProjectId = !choice.projectId && task.projectId().has_value();
    return UpdateTaskRequest(std::move(f));
}

} // namespace TaskDetailWrites

TaskDetailFieldActions::TaskDetailFieldActions(ProviderContainer& container, QWidget* view)
    : m_container(&container)
    , m_view(view) {}

QCoro::Task<> TaskDetailFieldActions::openPriority(Task task, std::optional<QPoint> tap, bool compact) {
    // The flow gets copies of the members and never sees `this`, so this object may be destroyed
    // while a picker is open. For the same reason a later change of m_errorToasts doesn't affect a
    // flow that is already running.
    return runPriority(m_view, m_container, m_errorToasts, std::move(task), tap, compact);
}

QCoro::Task<> TaskDetailFieldActions::openDeadline(Task task, std::optional<QPoint> tap, bool compact) {
    return runDeadline(m_view, m_container, m_errorToasts, std::move(task), tap, compact);
}

QCoro::Task<> TaskDetailFieldActions::openGoal(Task task, std::optional<QPoint> tap, bool compact) {
    return runGoal(m_view, m_container, m_errorToasts, std::move(task), tap, compact);
}

QCoro::Task<> TaskDetailFieldActions::openTags(Task task, std::optional<QPoint> tap, bool compact) {
    return runTags(m_view, m_container, m_errorToasts, std::move(task), tap, compact);
}

QCoro::Task<> TaskDetailFieldActions::openLocation(Task task, std::optional<QPoint> tap, bool compact) {
    return runLocation(m_view, m_container, m_errorToasts, std::move(task), tap, compact);
}

QCoro::Task<> TaskDetailFieldActions::openSchedule(Task task, QRect anchorInWindow) {
    // The anchor is passed on in window coordinates, unlike the taps of the other methods, which
    // are global and get mapped in placementFor.
    return runSchedule(m_view, m_container, m_errorToasts, std::move(task), anchorInWindow);
}

QCoro::Task<> TaskDetailFieldActions::inlinePriority(Task task, TaskPriority priority) {
    // There is no picker here and so no placement: the value was already chosen in the view.
    return runInlinePriority(m_view, m_container, m_errorToasts, std::move(task), priority);
}

QCoro::Task<> TaskDetailFieldActions::inlineTag(Task task, QString id, QString name) {
    // A tag that exists is given by its id; `name` is used only when the id is empty.
    return runInlineTag(m_view, m_container, m_errorToasts, std::move(task), std::move(id), std::move(name));
}

QCoro::Task<> TaskDetailFieldActions::moveWrite(Task task, LocationChoice choice) {
    return runMoveWrite(m_view, m_container, m_errorToasts, std::move(task), std::move(choice));
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

// The five picker flows look the set up here at the start of each run, so another value for this
// provider changes the pickers they open. The schedule dialog isn't part of the set.
extern const Provider<std::shared_ptr<TaskDetailPickers>> taskDetailPickersProvider =
    Provider<std::shared_ptr<TaskDetailPickers>>(
        [](Ref&) { return std::make_shared<TaskDetailPickers>(defaultTaskDetailPickers()); },
        {.name = "taskDetailPickersProvider"});

} // namespace korvella
