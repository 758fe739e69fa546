/*
 * Shows the tasks without a due date as one list, with an optional completed group below. The
 * constructor registers four providers through rebuildOn, and rebuild() reads them afresh on each
 * run and keeps no copy of its own. It sets the header and the selection ids first, then builds
 * the rows and hands them over in a single showItems call.
 */
#include "features/tasks/someday_screen.h"

#include "core/async/detached.h"
#include "features/tasks/task_bulk_action_items.h"
#include "features/tasks/task_lists.h"
#include "features/tasks/task_screen_labels.h"
#include "shared/components/page_states/empty_state.h"

namespace korvella {

// Subtasks and tasks of archived projects are left out too, so a finished task counts only if it
// has neither a parent nor a due date.
QList<Task> selectSomedayCompleted(const QList<Task>& completed, const QSet<QString>& archived) {
    return detail::selectCompleted(completed, [&](const Task& t) {
        return t.completedAt() && !t.dueDate() && !t.parentId() && !isInArchivedProject(t.projectId(), archived);
    });
}

SomedayScreen::SomedayScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : ListScreenFrame(container, navigator, QStringLiteral("someday"), parent) {
    setBulkActions(bulkActionItems(container, this, QStringLiteral("someday")));
    rebuildOn(tasksProvider);
    rebuildOn(somedayTasksProvider);
    rebuildOn(completedTasksProvider);
    rebuildOn(archivedProjectIdsProvider);
    // Not awaited: the rebuild() below shows what the providers hold at this moment.
    detach(container.read(tasksProvider.notifier()).refresh(), QStringLiteral("[SomedayScreen]"));
    rebuild();
}

void SomedayScreen::rebuild() {
    ProviderContainer& c = container();
    const QList<Task> someday = c.read(somedayTasksProvider);
    // Null when the completed list holds no value; the group then counts as empty and the header
    // gets 0.
    const QList<Task>* done = c.read(completedTasksProvider).valuePtr();
    const QList<Task> completed =
        done ? selectSomedayCompleted(*done, c.read(archivedProjectIdsProvider)) : QList<Task>();
    Header header;
    header.title = QStringLiteral("Someday");
    header.subtitle = someday.isEmpty() ? QStringLiteral("Nothing parked")
                                        : countLabel(someday.size(), QStringLiteral("idea"), QStringLiteral("ideas"));
    header.completedCount = completed.size();
    // Header and selection ids are set ahead of the data-state check, so they follow the providers
    // even when no rows are built.
    setHeader(header);
    setSelectionIds(taskIdsOf(someday));
    if (!showDataState(c.read(tasksProvider)))
        return;

    QVector<TaskListItem> items;
    if (someday.isEmpty()) {
        items.append(fill(QStringLiteral("empty"), [] {
            return new EmptyState({.icon = std::nullopt,
                                   .title = QStringLiteral("No someday tasks"),
                                   .subtitle = QStringLiteral("Tasks without a due date will appear here")});
        }));
        showItems(std::move(items));
        return;
    }
    const TaskPriorityFilter filter = priorityFilter();
    const QList<Task> shown = filterByPriority(sortTasks(someday, sortOption()), filter);
    if (shown.isEmpty() && filter != TaskPriorityFilter::all)
        items.append(priorityFilterMessage(QStringLiteral(" priority tasks in someday.")));
    const bool drag = dragAllowed();
    appendGroup(items, {.key = QStringLiteral("someday"), .tasks = shown, .draggable = drag, .zones = drag});
    // Positions run on from the group above: with 4 open tasks shown, the completed ones start at
    // 4. The priority filter does not narrow this group.
    if (showCompleted() && !completed.isEmpty())
        appendGroup(items, {.key = QStringLiteral("completed"),
                            .tasks = completed,
                            .title = QStringLiteral("Completed"),
                            .count = int(completed.size()),
                            .completedStyle = true,
                            .firstPosition = int(shown.size())});
    items.append(spacer());
    showItems(std::move(items));
}

} // namespace korvella
