/*
 * Loads the data the graph screen draws: either one item's neighbourhood from a single edge
 * request, or the whole workspace from eight watched lists and an edge request. The provider first
 * resolves which of the two is wanted and then hands over to the matching coroutine. The workspace
 * route starts its lists, may pause to gather further changes, awaits the lists, fetches the edges
 * and assembles the graph, on a worker thread when it is large. A history flag held per container
 * links the two routes: the neighbourhood route clears it and a workspace load sets it near its
 * end.
 */
#include "core/async/cancelled_error.h"
#include "core/state/provider_container.h"
#include "features/connections/link_providers.h"
#include "features/goals/goals_notifier.h"
#include "features/graph/graph_data_provider.h"
#include "features/graph/graph_view_state.h"
#include "features/habits/habit_providers.h"
#include "features/notes/notes_notifier.h"
#include "features/people/organization_providers.h"
#include "features/people/people_providers.h"
#include "features/projects/project_providers.h"
#include "features/tasks/task_list_sources.h"
#include "features/tasks/tasks_notifier.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <memory>

namespace korvella {

namespace {

// Whether the last graph this container built was the workspace: only then does a workspace load wait for more
// changes, so the first one (rebuilt as each list arrives) and a return from a neighbourhood are not held back.
struct GraphLoadHistory {
    // Set after the edges have arrived, so a workspace load that throws earlier leaves the flag as
    // it was.
    bool lastWasWorkspace = false;
};

} // namespace

// One per container; a plain holder the loader marks.
extern const Provider<std::shared_ptr<GraphLoadHistory>> graphLoadHistoryProvider;
extern const Provider<std::shared_ptr<GraphLoadHistory>> graphLoadHistoryProvider =
    Provider<std::shared_ptr<GraphLoadHistory>>([](Ref&) { return std::make_shared<GraphLoadHistory>(); });

// A value of zero switches the waiting off, because the loader sleeps only for a positive count.
extern const Provider<std::chrono::milliseconds> graphReloadPauseProvider =
    Provider<std::chrono::milliseconds>([](Ref&) { return std::chrono::milliseconds(300); });
extern const Provider<TimerFactory*> graphTimersProvider =
    Provider<TimerFactory*>([](Ref&) { return &systemTimers(); });

std::optional<QString> graphEdgeScopeFor(GraphDensity density) {
    if (density == GraphDensity::nearby)
        return QStringLiteral("nearby");
    return std::nullopt;
}

GraphContext resolveGraphContext(Ref& ref) {
    const std::optional<QString> focus = ref.watch(graphFocusEntityProvider);
    GraphDensity density = ref.watch(graphDensityProvider);
    std::optional<QString> entity;
    // The context item is watched only in the second branch, so while a focus is set or the
    // density is all, a change of that item does not rebuild the graph.
    if (focus)
        entity = focus;
    else if (density != GraphDensity::all)
        entity = ref.watch(graphContextEntityProvider);
    // This must come before the test for all below, or a focus set while the density is all would
    // be ignored.
    if (focus)
        density = GraphDensity::nearby;
    GraphContext context;
    context.density = density;
    if (density == GraphDensity::all || !entity)
        return context;
    // "task:42" gives the type "task" and the id "42"; "a:b:c" has three parts and returns a
    // context that holds the density alone.
    const QStringList parts = entity->split(QLatin1Char(':'));
    if (parts.size() != 2)
        return context;
    context.contextType = parts[0];
    context.contextId = parts[1];
    return context;
}

// The input is taken by value, so removing archived records leaves the caller's lists alone and
// the function can run on a worker with its own data.
GraphData assembleWorkspaceGraph(WorkspaceGraphInput input) {
    input.people.removeIf([](const PersonWithOrg& person) { return person.archivedAt().has_value(); });
    input.organizations.removeIf([](const Organization& org) { return org.archivedAt().has_value(); });
    return buildWorkspaceGraph(input);
}

namespace {

// The parameters are values because the coroutine outlives the call that starts it; references to
// the caller's locals would dangle after the first wait.
QCoro::Task<GraphData> loadContextGraph(std::shared_ptr<LinkRepository> repository, GraphContext context,
                                        std::shared_ptr<CancelToken> token) {
    auto fetching = repository->fetchGraphEdges(context.contextType, context.contextId,
                                                graphEdgeScopeFor(context.density), std::move(token));
    const GraphEdgesResponse answer = co_await fetching;
    co_return buildContextGraph(answer);
}

// Items and edges count alike: 1500 items with 600 edges make 2100 and go to the worker, though
// neither number reaches 2000 alone.
qsizetype workspaceSize(const WorkspaceGraphInput& input) {
    return input.tasks.size() + input.notes.size() + input.people.size() + input.organizations.size() +
           input.projects.size() + input.areas.size() + input.goals.size() + input.habits.size() + input.edges.size();
}

QCoro::Task<GraphData> loadWorkspaceGraph(Ref& ref) {
    // Every list is under way before the first is awaited, and each change of one reloads the graph.
    auto tasks = ref.watchFuture(tasksProvider);
    auto notes = ref.watchFuture(notesProvider);
    auto people = ref.watchFuture(peopleProvider);
    auto organizations = ref.watchFuture(organizationsProvider);
    auto projects = ref.watchFuture(projectsProvider);
    auto areas = ref.watchFuture(allAreasProvider);
    auto goals = ref.watchFuture(goalsProvider);
    auto habits = ref.watchFuture(habitsProvider);
    WorkspaceGraphInput input;
    input.archivedProjectIds = ref.watch(archivedProjectIdsProvider);
    const std::shared_ptr<LinkRepository> repository = ref.watch(linkRepositoryProvider);
    // The build's token: a newer build aborts this one's edge request.
    const std::shared_ptr<CancelToken> token = ref.cancelToken();

    // Read rather than watched, so a change of the history holder or the pause does not itself
    // reload the graph.
    const std::shared_ptr<GraphLoadHistory> history = ref.read(graphLoadHistoryProvider);
    const std::chrono::milliseconds pause = ref.read(graphReloadPauseProvider);
    // A change during the sleep starts a newer build, and this one then wakes unmounted and throws
    // before its edge request. A burst of changes therefore costs one request.
    if (history->lastWasWorkspace && pause.count() > 0) {
        TimerFactory* timers = ref.read(graphTimersProvider);
        co_await sleepFor(*timers, &ref.container(), pause);
        if (!ref.mounted())
            throw CancelledError("a newer graph load took over");
    }

    // The lists are already running, so awaiting them in turn takes as long as the slowest, not
    // the sum. An exception from one ends the load before the edges are asked for.
    input.tasks = co_await tasks;
    input.notes = co_await notes;
    input.people = co_await people;
    input.organizations = co_await organizations;
    input.projects = co_await projects;
    input.areas = co_await areas;
    input.goals = co_await goals;
    input.habits = co_await habits;
    auto fetching = repository->fetchGraphEdges(std::nullopt, std::nullopt, std::nullopt, token);
    const GraphEdgesResponse answer = co_await fetching;
    input.edges = answer.edges();
    input.total = answer.total();
    input.truncated = answer.truncated();
    input.scopeLimited = answer.scopeLimited();
    if (workspaceSize(input) < kGraphWorkerAssemblyThreshold) {
        history->lastWasWorkspace = true;
        co_return assembleWorkspaceGraph(std::move(input));
    }
    // The worker gets its own copy of the records and hands back the graph; its errors cross as exceptions.
    auto assembling = QtConcurrent::run(assembleWorkspaceGraph, std::move(input));
    GraphData graph = co_await assembling;
    // A newer load does not stop the worker, so a graph finished too late is dropped here, before
    // it can mark the history.
    if (!ref.mounted())
        throw CancelledError("a newer graph load took over");
    history->lastWasWorkspace = true;
    co_return graph;
}

} // namespace

extern const FutureProvider<GraphData> graphDataProvider = FutureProvider<GraphData>(
    [](Ref& ref) -> QCoro::Task<GraphData> {
        const GraphContext context = resolveGraphContext(ref);
        if (context.isWorkspace())
            return loadWorkspaceGraph(ref);
        // Cleared before the request starts, so even a neighbourhood load that fails lets the next
        // workspace load begin without the pause.
        ref.read(graphLoadHistoryProvider)->lastWasWorkspace = false;
        return loadContextGraph(ref.watch(linkRepositoryProvider), context, ref.cancelToken());
    },
    {.name = "graphDataProvider"});

} // namespace korvella
