/*
 * Turns the coming week's tasks into list rows. The constructor subscribes to the task, anchor
 * day, per-day and completed providers, starts a refresh and builds once directly; after that a
 * change in a watched value schedules rebuild(). Each rebuild reads the providers afresh, updates
 * header and selection, and only when the task data can show fills a new row list and hands it
 * over through showItems(). Nothing is kept between rebuilds, so the rows depend only on what the
 * providers and view options return.
 */
#include "features/tasks/next7_days_screen.h"

#include "core/async/detached.h"
#include "features/tasks/task_bulk_action_items.h"
#include "features/tasks/task_lists.h"
#include "features/tasks/task_screen_labels.h"
#include "shared/components/hooks/list_slot_hooks.h"
#include "shared/components/page_states/empty_state.h"

namespace korvella {

Next7DaysScreen::Next7DaysScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : ListScreenFrame(container, navigator, QStringLiteral("next7days"), parent) {
    setBulkActions(bulkActionItems(container, this, QStringLiteral("next7days")));
    rebuildOn(tasksProvider);
    rebuildOn(todayAnchorProvider);
    rebuildOn(next7DaysTasksByDateProvider);
    rebuildOn(completedNext7DaysTasksProvider);
    // Not awaited: the first rebuild below shows whatever state the provider has now, and the
    // subscriptions above pick up the result.
    detach(container.read(tasksProvider.notifier()).refresh(), QStringLiteral("[Next7DaysScreen]"));
    rebuild();
}

void Next7DaysScreen::rebuild() {
    ProviderContainer& c = container();
    const Date today = c.read(todayAnchorProvider);
    const QMap<Date, QList<Task>> byDay = c.read(next7DaysTasksByDateProvider);
    const QList<Task> completed = c.read(completedNext7DaysTasksProvider);
    Header header;
    header.title = QStringLiteral("Next 7 Days");
    header.subtitle = formatWeekRange(today);
    header.completedCount = completed.size();
    setHeader(header);
    // Completed tasks stay out of "Select all", since only the per-day map feeds the ids.
    QStringList ids;
    for (const QList<Task>& tasks : byDay)
        ids += taskIdsOf(tasks);
    setSelectionIds(ids);
    // Header and selection are set before this check, so they stay current while the loading or
    // error view stands in for the list.
    if (!showDataState(c.read(tasksProvider)))
        return;

    QVector<TaskListItem> items;
    if (byDay.isEmpty()) {
        items.append(fill(QStringLiteral("empty"), [] {
            return new EmptyState(
                {.icon = std::nullopt,
                 .title = QStringLiteral("No tasks in the next 7 days"),
                 .subtitle = QStringLiteral("Tasks due tomorrow through next week will appear here")});
        }));
        showItems(std::move(items));
        return;
    }
    const TaskSortOption sort = sortOption();
    const TaskPriorityFilter filter = priorityFilter();
    const bool drag = dragAllowed();
    // Running count of the task rows so far, headings and slots left out. Days showing 3 and 2
    // tasks start at 0 and 3, and the completed group at 5.
    int position = 0;
    for (auto it = byDay.cbegin(); it != byDay.cend(); ++it) {
        const QList<Task> shown = filterByPriority(sortTasks(it.value(), sort), filter);
        // A day whose tasks are all filtered out gets no heading either.
        if (shown.isEmpty())
            continue;
        const Date day = it.key();
        TaskListItem heading;
        heading.kind = TaskListRowKind::dayHeader;
        heading.key = QStringLiteral("day:") + day.toString();
        heading.group = day.toString();
        heading.title = next7DayLabel(day, today);
        heading.subtitle = monthDayText(day);
        heading.count = int(shown.size());
        items.append(std::move(heading));
        // The slot builders run after this function has returned, so they hold a pointer to the
        // container and their own copies of hook and day.
        ProviderContainer* cp = &c;
        if (const auto& hook = slotHooks().dayWeatherChip)
            appendSlot(items, QStringLiteral("weather:") + day.toString(),
                       [cp, hook, day](QWidget* p) { return hook(*cp, day, p); });
        if (const auto& hook = slotHooks().dayEvents)
            appendSlot(items, QStringLiteral("events:") + day.toString(),
                       [cp, hook, day](QWidget* p) { return hook(*cp, day, p); });
        // A drop reorders within its own day only: each day is a group of its own.
        appendGroup(items, {.key = day.toString(),
                            .tasks = shown,
                            .draggable = drag,
                            .zones = drag,
                            .firstPosition = position,
                            .firstEntrance = position});
        position += int(shown.size());
    }
    // Completed tasks are appended in the provider's order, without the sort and priority filter
    // applied to the days.
    if (showCompleted() && !completed.isEmpty())
        appendGroup(items, {.key = QStringLiteral("completed"),
                            .tasks = completed,
                            .title = QStringLiteral("Completed"),
                            .count = int(completed.size()),
                            .completedStyle = true,
                            .firstPosition = position});
    items.append(spacer());
    showItems(std::move(items));
}

} // namespace korvella
