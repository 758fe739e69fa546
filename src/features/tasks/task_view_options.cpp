#include "features/tasks/task_view_options.h"

#include "core/state/provider_container.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace korvella {
namespace {

const char* const kSortNames[] = {"manual",       "dueDate",          "dueDateDesc", "priority",      "priorityAsc",
                                  "alphabetical", "alphabeticalDesc", "dateCreated", "dateCreatedAsc"};
const char* const kFilterNames[] = {"all", "high", "medium", "low"};

int rank(TaskPriority p) {
    return static_cast<int>(p);
}
int ascendingRank(TaskPriority p) {
    return p == TaskPriority::none ? 999 : static_cast<int>(p);
}

// Negative when a goes first; ties go to the manual order.
int compareTasks(const Task& a, const Task& b, TaskSortOption option) {
    const auto bySort = [&] { return a.sortOrder() < b.sortOrder() ? -1 : (a.sortOrder() > b.sortOrder() ? 1 : 0); };
    const auto byDue = [&](bool descending) {
        if (a.dueDate() && b.dueDate()) {
            const int c = a.dueDate()->compareInstant(*b.dueDate());
            return descending ? -c : c;
        }
        if (a.dueDate() != b.dueDate() && (a.dueDate() || b.dueDate()))
            return a.dueDate() ? -1 : 1; // undated last in both directions
        return bySort();
    };
    const auto thenSort = [&](int c) { return c != 0 ? c : bySort(); };
    switch (option) {
    case TaskSortOption::manual:
        return bySort();
    case TaskSortOption::dueDate:
        return byDue(false);
    case TaskSortOption::dueDateDesc:
        return byDue(true);
    case TaskSortOption::priority:
        return thenSort(rank(b.priority()) - rank(a.priority()));
    case TaskSortOption::priorityAsc:
        return thenSort(ascendingRank(a.priority()) - ascendingRank(b.priority()));
    case TaskSortOption::alphabetical:
        return thenSort(a.title().toLower().compare(b.title().toLower()));
    case TaskSortOption::alphabeticalDesc:
        return thenSort(b.title().toLower().compare(a.title().toLower()));
    case TaskSortOption::dateCreated:
        return thenSort(b.createdAt().compareInstant(a.createdAt()));
    case TaskSortOption::dateCreatedAsc:
        return thenSort(a.createdAt().compareInstant(b.createdAt()));
    }
    return 0;
}

} // namespace

QString taskSortOptionName(TaskSortOption option) {
    return QLatin1String(kSortNames[static_cast<int>(option)]);
}

std::optional<TaskSortOption> taskSortOptionFromName(const QString& name) {
    for (int i = 0; i < 9; ++i)
        if (name == QLatin1String(kSortNames[i]))
            return static_cast<TaskSortOption>(i);
    return std::nullopt;
}

QString taskPriorityFilterName(TaskPriorityFilter filter) {
    return QLatin1String(kFilterNames[static_cast<int>(filter)]);
}

std::optional<TaskPriorityFilter> taskPriorityFilterFromName(const QString& name) {
    for (int i = 0; i < 4; ++i)
        if (name == QLatin1String(kFilterNames[i]))
            return static_cast<TaskPriorityFilter>(i);
    return std::nullopt;
}

QList<Task> sortTasks(const QList<Task>& tasks, TaskSortOption option) {
    const auto before = [option](const Task& a, const Task& b) { return compareTasks(a, b, option) < 0; };
    // A list already in order (the usual case: lists are picked in order) is shared as it is, not copied.
    if (std::is_sorted(tasks.cbegin(), tasks.cend(), before))
        return tasks;
    // Places are sorted, not the tasks: each task is copied once, into its place. Stable, so rows do not swap
    // places between rebuilds.
    std::vector<qsizetype> order(static_cast<std::size_t>(tasks.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return compareTasks(tasks[a], tasks[b], option) < 0; });
    QList<Task> out;
    out.reserve(tasks.size());
    for (const qsizetype place : order)
        out.append(tasks[place]);
    return out;
}

QList<Task> filterByPriority(const QList<Task>& tasks, TaskPriorityFilter filter) {
    if (filter == TaskPriorityFilter::all)
        return tasks;
    const TaskPriority wanted = filter == TaskPriorityFilter::high     ? TaskPriority::high
                                : filter == TaskPriorityFilter::medium ? TaskPriority::medium
                                                                       : TaskPriority::low;
    QList<Task> out;
    for (const Task& t : tasks)
        if (t.priority() == wanted)
            out.append(t);
    return out;
}

bool hasNonDefaultViewOptions(TaskSortOption sort, TaskPriorityFilter filter, bool showCompleted) {
    return !(filter == TaskPriorityFilter::all && sort == TaskSortOption::manual && !showCompleted);
}

QString showCompletedLabel(std::optional<qint64> completedCount) {
    if (!completedCount || *completedCount < 1)
        return QStringLiteral("Show Completed");
    return QStringLiteral("Show Completed (%1)").arg(*completedCount);
}

void setTaskSort(ProviderContainer& container, const QString& listKey, TaskSortOption option) {
    container.read(listPreferencesProvider.notifier())
        .set(QStringLiteral("task_sort_") + listKey, taskSortOptionName(option));
}

void setTaskPriorityFilter(ProviderContainer& container, const QString& listKey, TaskPriorityFilter filter) {
    container.read(listPreferencesProvider.notifier())
        .set(QStringLiteral("task_priority_filter_") + listKey, taskPriorityFilterName(filter));
}

void toggleShowCompleted(ProviderContainer& container, const QString& listKey) {
    const bool shown = container.read(showCompletedProvider).value(listKey, false);
    container.read(listPreferencesProvider.notifier()).set(QStringLiteral("show_completed_") + listKey, !shown);
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<QMap<QString, TaskSortOption>> taskSortPreferencesProvider =
    Provider<QMap<QString, TaskSortOption>>([](Ref& ref) {
        QMap<QString, TaskSortOption> out;
        const QString prefix = QStringLiteral("task_sort_");
        const auto& prefs = ref.watch(listPreferencesProvider);
        for (auto it = prefs.cbegin(); it != prefs.cend(); ++it)
            if (it.key().startsWith(prefix) && std::holds_alternative<QString>(*it))
                if (auto option = taskSortOptionFromName(std::get<QString>(*it)))
                    out.insert(it.key().mid(prefix.size()), *option);
        return out;
    });

extern const Provider<QMap<QString, TaskPriorityFilter>> taskPriorityFilterPreferencesProvider =
    Provider<QMap<QString, TaskPriorityFilter>>([](Ref& ref) {
        QMap<QString, TaskPriorityFilter> out;
        const QString prefix = QStringLiteral("task_priority_filter_");
        const auto& prefs = ref.watch(listPreferencesProvider);
        for (auto it = prefs.cbegin(); it != prefs.cend(); ++it)
            if (it.key().startsWith(prefix) && std::holds_alternative<QString>(*it))
                if (auto filter = taskPriorityFilterFromName(std::get<QString>(*it)))
                    out.insert(it.key().mid(prefix.size()), *filter);
        return out;
    });

extern const Provider<QMap<QString, bool>> showCompletedProvider = Provider<QMap<QString, bool>>([](Ref& ref) {
    QMap<QString, bool> out;
    const QString prefix = QStringLiteral("show_completed_");
    const auto& prefs = ref.watch(listPreferencesProvider);
    for (auto it = prefs.cbegin(); it != prefs.cend(); ++it)
        if (it.key().startsWith(prefix) && std::holds_alternative<bool>(*it))
            out.insert(it.key().mid(prefix.size()), std::get<bool>(*it));
    return out;
});

extern const ProviderFamily<Provider<TaskSortOption>, QString> taskSortProvider =
    Provider<TaskSortOption>::family<QString>(
        [](Ref& ref, const QString& listKey) {
            return ref.watch(taskSortPreferencesProvider).value(listKey, TaskSortOption::priority);
        },
        {.autoDispose = true});

extern const ProviderFamily<Provider<TaskPriorityFilter>, QString> taskPriorityFilterProvider =
    Provider<TaskPriorityFilter>::family<QString>(
        [](Ref& ref, const QString& listKey) {
            return ref.watch(taskPriorityFilterPreferencesProvider).value(listKey, TaskPriorityFilter::all);
        },
        {.autoDispose = true});

} // namespace korvella
