/*
 * Builds what a project's board shows and carries out the drops that change both a task's section
 * and its place. The provider watches the project's sections, tasks, sort and filter and hands the
 * arranged lists to arrangeBoard, which fixes the column order. BoardTaskMoves turns a drop from
 * another column into two writes in sequence, the section first and the order second, and reverses
 * the first when the second fails.
 */
#include "features/projects/board_state.h"

#include "core/async/cancelled_error.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "features/projects/board_layout.h"
#include "features/projects/project_providers.h"
#include "features/projects/section_providers.h"
#include "features/tasks/task_lists.h"
#include "features/tasks/task_organization.h"
#include "features/tasks/task_view_options.h"
#include "features/tasks/tasks_notifier.h"

#include <algorithm>

namespace korvella {

namespace {
Task boardTaskInSection(const Task& task, const std::optional<QString>& sectionId) {
    return sectionId ? task.copyWith({.sectionId = *sectionId}) : task.copyWith({.sectionId = cleared});
}
} // namespace

int ProjectBoardState::sectionCount() const {
    return int(std::count_if(columns.begin(), columns.end(), [](const BoardColumnData& c) { return c.section; }));
}

QStringList ProjectBoardState::sectionIds() const {
    QStringList ids;
    for (const BoardColumnData& column : columns)
        if (column.section)
            ids << column.section->id();
    return ids;
}

QList<Task> ProjectBoardState::drawnTasks() const {
    QList<Task> out;
    for (const BoardColumnData& column : columns)
        if (!column.collapsed())
            out.append(column.tasks);
    return out;
}

ProjectBoardState arrangeBoard(const QList<Section>& sections, const QList<QList<Task>>& sectionTasks,
                               const QList<Task>& unsectioned, bool manualOrder) {
    ProjectBoardState state;
    state.manualOrder = manualOrder;
    const BoardColumnData loose{std::nullopt, unsectioned};
    const bool first = board::unsectionedColumnFirst(int(unsectioned.size()), int(sections.size()));
    if (first)
        state.columns.append(loose);
    // value(i) gives an empty list when sectionTasks is shorter than sections, so a section still
    // gets its column.
    for (qsizetype i = 0; i < sections.size(); ++i)
        state.columns.append(BoardColumnData{sections[i], sectionTasks.value(i)});
    if (!first)
        state.columns.append(loose);
    return state;
}

std::shared_ptr<BoardTaskMoves> BoardTaskMoves::keepAlive() {
    return std::static_pointer_cast<BoardTaskMoves>(shared_from_this());
}

// Removing first makes `slot` count in the list without the task: A B C with B at 2 becomes A C,
// then A C B; slot 9 clamps to the end.
QList<Task> BoardTaskMoves::placedAt(QList<Task> columnTasks, const Task& placed, qsizetype slot) {
    columnTasks.removeIf([&](const Task& t) { return t.id() == placed.id(); });
    columnTasks.insert(std::clamp<qsizetype>(slot, 0, columnTasks.size()), placed);
    return columnTasks;
}

QCoro::Task<> BoardTaskMoves::moveTaskToBoardSlot(Task task, std::optional<QString> sectionId, qsizetype slot,
                                                  QList<Task> columnTasks) {
    // The shared pointer keeps the notifier alive across the awaits below; the parameters are
    // taken by value for the same reason.
    auto self = keepAlive();
    auto organization = std::static_pointer_cast<TaskOrganizationNotifier>(
        ref().container().read(taskOrganizationProvider.notifier()).shared_from_this());
    const std::optional<QString> from = task.sectionId();
    // The move first: a failure there has restored the task and ends the drop.
    auto moving = organization->moveTaskToSection(task, sectionId);
    const std::optional<Task> moved = co_await moving;
    if (!mounted())
        throw CancelledError("board moves disposed while a drop waited");
    // Without a task from the move, the order is built from a copy that carries the target
    // section.
    const Task placed = moved.value_or(boardTaskInSection(task, sectionId));
    // A catch block cannot contain co_await, so the failure is kept here and the undo runs after
    // the handler.
    std::exception_ptr failure;
    try {
        auto reordering = organization->reorderTasks(placedAt(columnTasks, placed, slot), std::nullopt);
        co_await reordering;
    } catch (const CancelledError&) {
        // A cancelled reorder leaves without the undo below.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // Once disposed, the notifier no longer reads the task list for the undo; the reorder's
    // failure goes out as it is.
    if (!mounted())
        std::rethrow_exception(failure);
    // The reorder put the places back; the section goes back too, so the drop is undone as a whole.
    const QList<Task> current = ref().container().read(tasksProvider.notifier()).currentList();
    const auto it = std::find_if(current.begin(), current.end(), [&](const Task& t) { return t.id() == task.id(); });
    // Nothing is undone for a task that has since gone from the list or is already back in its old
    // section.
    if (it != current.end() && it->sectionId() != from) {
        try {
            auto back = organization->moveTaskToSection(*it, from);
            co_await back;
        } catch (const CancelledError&) {
            throw;
        } catch (const std::exception& e) {
            // A failed undo is logged here, so the caller still receives the reorder's failure.
            logError(QStringLiteral("[BoardTaskMoves]"), QStringLiteral("Moving the task back failed"), e);
        }
    }
    std::rethrow_exception(failure);
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const ProviderFamily<Provider<ProjectBoardState>, QString> projectBoardStateProvider =
    Provider<ProjectBoardState>::family<QString>(
        [](Ref& ref, const QString& projectId) {
            const QString key = projectListKey(projectId);
            const TaskSortOption sort = ref.watch(taskSortProvider(key));
            const TaskPriorityFilter filter = ref.watch(taskPriorityFilterProvider(key));
            const auto arrange = [&](const QList<Task>& tasks) {
                return sortTasks(filterByPriority(tasks, filter), sort);
            };
            const QList<Section> sections = ref.watch(sortedProjectSectionsProvider(projectId));
            QList<QList<Task>> sectionTasks;
            for (const Section& section : sections)
                sectionTasks.append(arrange(ref.watch(sectionTasksProvider({projectId, section.id()}))));
            // A slot drop saves the order of the drawn cards, so slots are offered only when the
            // cards are in manual order and none is filtered out.
            return arrangeBoard(sections, sectionTasks, arrange(ref.watch(unsectionedProjectTasksProvider(projectId))),
                                sort == TaskSortOption::manual && filter == TaskPriorityFilter::all);
        },
        ProviderOptions{.autoDispose = true, .name = "projectBoardState"});

extern const NotifierProvider<BoardTaskMoves> boardTaskMovesProvider =
    NotifierProvider<BoardTaskMoves>(ProviderOptions{.name = "boardTaskMoves"});

} // namespace korvella
