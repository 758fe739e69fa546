#pragma once
// The actions behind a task detail view's fields: each opens a small picker next to the tap, waits for the choice
// and turns it into one task write. Shared by the full-screen task and the detail panel.

#include "core/state/provider.h"
#include "core/time/date_time.h"
#include "data/models/enumerations.h"
#include "data/models/location_choice.h"
#include "data/models/task.h"
#include "features/scheduling/deadline_picker.h"

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace korvella {

class ProviderContainer;

// Where a picker opens, in window coordinates: its top-left corner and the room it may take to the right.
struct PickerPlacement {
    QPoint topLeft;
    int maxWidth = 0;
    bool compact = false;
    friend bool operator==(const PickerPlacement&, const PickerPlacement&) = default;
};

// In the wide layout with a tap: at the tap (converted into the window). In the compact layout, or without a
// tap: 16 from the left and right edges, at 30 % of the window's height.
PickerPlacement pickerPlacement(std::optional<QPoint> tapInWindow, bool compact, QSize window);

// The pickers the actions open. The composition uses the real ones; tests put scripted answers in. Each
// completes with the choice, or nothing when the picker closed without one.
struct TaskDetailPickers {
    std::function<QCoro::Task<std::optional<TaskPriority>>(QWidget* view, ProviderContainer& container,
                                                           TaskPriority current, PickerPlacement placement)>
        priority;
    std::function<QCoro::Task<std::optional<DeadlineChoice>>(QWidget* view, ProviderContainer& container,
                                                             std::optional<Date> current, PickerPlacement placement)>
        deadline;
    // Inner nothing: "No goal".
    std::function<QCoro::Task<std::optional<std::optional<QString>>>(
        QWidget* view, ProviderContainer& container, std::optional<QString> currentGoalId, PickerPlacement placement)>
        goal;
    std::function<QCoro::Task<std::optional<QStringList>>(QWidget* view, ProviderContainer& container,
                                                          QStringList currentIds, PickerPlacement placement)>
        tags;
    std::function<QCoro::Task<std::optional<LocationChoice>>(
        QWidget* view, ProviderContainer& container, std::optional<QString> areaId, std::optional<QString> projectId,
        PickerPlacement placement)>
        location;
};

TaskDetailPickers defaultTaskDetailPickers();

extern const Provider<std::shared_ptr<TaskDetailPickers>> taskDetailPickersProvider;

// The goal picker's answer as the write reads it: "No goal" becomes this text, so that it stays apart from a
// picker closed without a choice.
inline constexpr const char* kClearGoalSentinel = "__clear__";

// The writes each choice makes; every field not named stays out of the request.
namespace TaskDetailWrites {
UpdateTaskRequest priority(TaskPriority priority);
UpdateTaskRequest deadline(const DeadlineChoice& choice);
// The goal picker's answer turned into its write: none for a picker closed without a choice.
std::optional<UpdateTaskRequest> goal(const std::optional<std::optional<QString>>& choice);
// Inbox clears both, an area keeps no project, a project clears the task's own area; a clear only for a value
// the task has.
UpdateTaskRequest location(const Task& task, const LocationChoice& choice);
} // namespace TaskDetailWrites

// One per detail view. The view is held weakly: a choice made after it closed writes nothing. Every write's
// failure shows the error toast while the view is shown (the writes roll their change back themselves).
class TaskDetailFieldActions {
public:
    TaskDetailFieldActions(ProviderContainer& container, QWidget* view);

    // Off: the writes' failures reach the caller's await instead of a toast.
    void setErrorToasts(bool on) { m_errorToasts = on; }
    bool errorToasts() const { return m_errorToasts; }

    // `tap`: the global position of the tap, or none. `compact`: the compact layout.
    QCoro::Task<> openPriority(Task task, std::optional<QPoint> tap, bool compact);
    QCoro::Task<> openDeadline(Task task, std::optional<QPoint> tap, bool compact);
    QCoro::Task<> openGoal(Task task, std::optional<QPoint> tap, bool compact);
    // The task's tag ids are loaded first, so the selector never starts from a set the client has not read.
    QCoro::Task<> openTags(Task task, std::optional<QPoint> tap, bool compact);
    QCoro::Task<> openLocation(Task task, std::optional<QPoint> tap, bool compact);
    // The schedule popover against `anchorInWindow`; each result is applied to the task as it is at that moment.
    QCoro::Task<> openSchedule(Task task, QRect anchorInWindow);

    // From the title's suggestions.
    QCoro::Task<> inlinePriority(Task task, TaskPriority priority);
    // An empty id creates the tag by name first; a tag the task already has changes nothing.
    QCoro::Task<> inlineTag(Task task, QString id, QString name);
    // The location write on its own (the panel's location menu).
    QCoro::Task<> moveWrite(Task task, LocationChoice choice);

private:
    ProviderContainer* m_container;
    QPointer<QWidget> m_view;
    bool m_errorToasts = true;
};

} // namespace korvella
