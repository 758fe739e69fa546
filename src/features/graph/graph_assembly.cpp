/*
 * Turns loaded workspace lists, or a server response about one item, into a GraphData of nodes and
 * edges. Both builders first gather three things: the nodes, the set of "type:id" keys an edge may
 * end on, and a map from each stacked task id to the task that stands for its stack. They then
 * hand these to one shared assembly step, which filters and redirects the edges, merges
 * duplicates, counts connections and sorts. Nodes and keys must be registered together, because an
 * edge whose end has no key is dropped silently.
 */
#include "features/graph/graph_assembly.h"

#include "core/log/log.h"
#include "features/notes/note_display.h"

#include <algorithm>

namespace korvella {

namespace {

const QString kSeriesPrefix = QStringLiteral("series:");

// Has the same "type:id" shape that assembleGraphData builds from an edge's ends; if the two
// differ, every task edge is lost.
QString graphTaskKey(const QString& id) {
    return QStringLiteral("task:") + id;
}

// A task or note without a project is never held back.
bool inArchivedProject(const std::optional<QString>& projectId, const QSet<QString>& archived) {
    return projectId && archived.contains(*projectId);
}

// The first task of the group that matches, or none.
template <typename Match> const Task* firstTaskWhere(const QList<const Task*>& group, Match&& match) {
    for (const Task* task : group)
        if (match(*task))
            return task;
    return nullptr;
}

// Stack, completion and connection fields keep their defaults here; the callers and
// assembleGraphData fill them in.
GraphNode plainNode(const QString& id, const QString& type, const QString& title,
                    std::optional<QString> subtitle = std::nullopt) {
    GraphNode node;
    node.id = id;
    node.type = type;
    node.title = title;
    node.subtitle = std::move(subtitle);
    return node;
}

// Works in two passes: a parent may come after its children in the list, so all parent ids are
// collected before any task is grouped.
void appendSeriesNodes(const QList<Task>& tasks, const QSet<QString>& archived, QList<GraphNode>& nodes,
                       QSet<QString>& validKeys, QHash<QString, QString>& representative) {
    // These pointers point into `tasks`, which must stay unchanged while they are in use.
    QList<const Task*> kept;
    QSet<QString> seriesParents;
    for (const Task& task : tasks) {
        if (inArchivedProject(task.projectId(), archived))
            continue;
        kept.append(&task);
        if (task.recurringParentId())
            seriesParents.insert(*task.recurringParentId());
    }
    // Groups in the order they first appear, tasks in list order within a group.
    QList<QString> order;
    QHash<QString, QList<const Task*>> groups;
    for (const Task* task : kept) {
        // With parent A and child B, both get "series:A", A even when it isn't marked recurring
        // itself, while an unrelated task C gets "task:C" and stays alone.
        QString stackKey;
        if (task->recurringParentId())
            stackKey = kSeriesPrefix + *task->recurringParentId();
        else if (task->isRecurring() || seriesParents.contains(task->id()))
            stackKey = kSeriesPrefix + task->id();
        else
            stackKey = graphTaskKey(task->id());
        // An empty group means the key is new, so it enters `order` once; the hash alone would not
        // keep list order.
        auto& group = groups[stackKey];
        if (group.isEmpty())
            order.append(stackKey);
        group.append(task);
    }
    for (const QString& stackKey : order) {
        const QList<const Task*>& group = groups[stackKey];
        std::optional<QString> seriesId;
        if (stackKey.startsWith(kSeriesPrefix))
            seriesId = stackKey.mid(kSeriesPrefix.size());
        const auto isSeries = [&seriesId](const Task& t) { return seriesId && t.id() == *seriesId; };
        const auto isOpen = [](const Task& t) { return !t.completedAt(); };
        // The lead is the series task if open, else the first open task, else the series task
        // though completed, else the first of the group. With A and B completed and C open, C
        // leads series A.
        const Task* lead = firstTaskWhere(group, [&](const Task& t) { return isSeries(t) && isOpen(t); });
        if (!lead)
            lead = firstTaskWhere(group, isOpen);
        if (!lead)
            lead = firstTaskWhere(group, isSeries);
        if (!lead)
            lead = group.first();
        QStringList stacked;
        for (const Task* task : group)
            if (!stacked.contains(task->id()))
                stacked.append(task->id());
        // The parent may be absent from the list or in an archived project. Its id is still added,
        // so edges that name it land on the lead; for children B and C of an absent A, stackCount
        // is 2 but stackedIds holds B, C and A.
        if (seriesId && !stacked.contains(*seriesId))
            stacked.append(*seriesId);
        for (const QString& id : stacked) {
            validKeys.insert(graphTaskKey(id));
            representative.insert(id, lead->id());
        }
        GraphNode node = plainNode(lead->id(), QStringLiteral("task"), lead->title());
        node.stackCount = group.size();
        node.stackedIds = std::move(stacked);
        node.isCompleted = lead->completedAt().has_value();
        nodes.append(std::move(node));
    }
}

} // namespace

GraphData buildWorkspaceGraph(const WorkspaceGraphInput& input) {
    QList<GraphNode> nodes;
    QSet<QString> validKeys;
    QHash<QString, QString> representative;
    appendSeriesNodes(input.tasks, input.archivedProjectIds, nodes, validKeys, representative);

    // Adds key and node in one step, so items skipped below also lose their edges.
    const auto add = [&nodes, &validKeys](const QString& type, const QString& id, const QString& title,
                                          std::optional<QString> subtitle = std::nullopt) {
        validKeys.insert(type + QLatin1Char(':') + id);
        nodes.append(plainNode(id, type, title, std::move(subtitle)));
    };
    for (const Note& note : input.notes)
        if (!note.archivedAt() && !inArchivedProject(note.projectId(), input.archivedProjectIds))
            add(QStringLiteral("note"), note.id(), noteDisplayTitle(note));
    for (const PersonWithOrg& person : input.people)
        add(QStringLiteral("person"), person.id(), person.name(), person.organizationName());
    for (const Organization& organization : input.organizations)
        add(QStringLiteral("organization"), organization.id(), organization.name(), organization.domain());
    for (const Project& project : input.projects)
        if (!project.archivedAt())
            add(QStringLiteral("project"), project.id(), project.name());
    for (const Area& area : input.areas)
        add(QStringLiteral("area"), area.id(), area.name());
    for (const Goal& goal : input.goals)
        if (!goal.archivedAt())
            add(QStringLiteral("goal"), goal.id(), goal.title());
    for (const Habit& habit : input.habits)
        if (!habit.archivedAt())
            add(QStringLiteral("habit"), habit.id(), habit.title());

    return assembleGraphData(nodes, validKeys, representative, input.edges, input.total, input.truncated,
                             input.scopeLimited);
}

GraphData buildContextGraph(const GraphEdgesResponse& response) {
    QList<GraphNode> nodes;
    nodes.reserve(response.nodes().size());
    QSet<QString> validKeys;
    QHash<QString, QString> representative;
    // The response arrives already stacked. Only ids listed in stackedIds become valid edge ends,
    // so a node's own id has to be among them for edges naming it to survive.
    for (const ScopedGraphNode& scoped : response.nodes()) {
        const bool isTask = scoped.type() == QLatin1String("task");
        for (const QString& id : scoped.stackedIds()) {
            validKeys.insert(scoped.type() + QLatin1Char(':') + id);
            if (isTask)
                representative.insert(id, scoped.id());
        }
        GraphNode node = plainNode(scoped.id(), scoped.type(), scoped.title(), scoped.subtitle());
        node.stackCount = scoped.stackCount();
        node.stackedIds = scoped.stackedIds();
        node.isCompleted = scoped.isCompleted();
        nodes.append(std::move(node));
    }
    return assembleGraphData(nodes, validKeys, representative, response.edges(), response.total(), response.truncated(),
                             response.scopeLimited());
}

GraphData assembleGraphData(const QList<GraphNode>& nodes, const QSet<QString>& validKeys,
                            const QHash<QString, QString>& taskRepresentative, const QList<RankedEdge>& edges,
                            qint64 total, bool truncated, bool scopeLimited) {
    // Tasks outside the map, and all other types, keep their own id.
    const auto redirected = [&taskRepresentative](const QString& type, const QString& id) {
        if (type == QLatin1String("task"))
            return taskRepresentative.value(id, id);
        return id;
    };
    GraphData graph;
    graph.total = total;
    graph.truncated = truncated;
    graph.scopeLimited = scopeLimited;
    // Maps a pair to its index in graph.edges. Edges are only appended or replaced in place during
    // the loop, so the indices hold until the sort at the end.
    QHash<QString, qsizetype> pairAt;
    QHash<QString, qint64> degree;
    for (const RankedEdge& ranked : edges) {
        // Checked with the ids as received, before redirection, which is why every stacked id
        // needs a key and not just the lead's.
        if (!validKeys.contains(ranked.sourceType() + QLatin1Char(':') + ranked.sourceId()) ||
            !validKeys.contains(ranked.targetType() + QLatin1Char(':') + ranked.targetId()))
            continue;
        GraphEdge edge = toGraphEdge(ranked);
        edge.sourceId = redirected(edge.sourceType, edge.sourceId);
        edge.targetId = redirected(edge.targetType, edge.targetId);
        const QString sourceKey = edge.sourceKey();
        const QString targetKey = edge.targetKey();
        // Two tasks of one stack now share a key, so a link between them would be a loop.
        if (sourceKey == targetKey)
            continue;
        const QString pair = graphPairKey(sourceKey, targetKey);
        const bool established = !edge.isInferred();
        const auto seen = pairAt.constFind(pair);
        if (seen == pairAt.constEnd()) {
            pairAt.insert(pair, graph.edges.size());
            graph.edges.append(std::move(edge));
        } else if (established && graph.edges[*seen].isInferred()) {
            // Takes over the inferred edge's slot. For an inferred A–B, then an established B–A,
            // then another established A–B, the second replaces the first and the third is
            // skipped, leaving one edge.
            graph.edges[*seen] = std::move(edge);
        } else {
            continue;
        }
        // Reached at most once per pair with an established edge, so degree counts distinct
        // neighbours: 1 each for A and B above.
        if (established) {
            ++degree[sourceKey];
            ++degree[targetKey];
        }
    }
    graph.nodes = nodes;
    // Nodes without established edges get 0, even if inferred edges reach them.
    for (GraphNode& node : graph.nodes) {
        const qint64 count = degree.value(node.key(), 0);
        if (node.connectionCount != count)
            node.connectionCount = count;
    }
    logLine(
        QStringLiteral("[graph] assembleGraphData: nodes=%1 edges=%2").arg(graph.nodes.size()).arg(graph.edges.size()));
    // Needs the counts set just above; counts 3, 0, 1 come out as 0, 1, 3.
    std::stable_sort(graph.nodes.begin(), graph.nodes.end(),
                     [](const GraphNode& a, const GraphNode& b) { return a.connectionCount < b.connectionCount; });
    std::stable_sort(graph.edges.begin(), graph.edges.end(),
                     [](const GraphEdge& a, const GraphEdge& b) { return a.relevance > b.relevance; });
    return graph;
}

} // namespace korvella
