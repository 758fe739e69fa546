#pragma once

#include "data/models/area.h"
#include "data/models/goal.h"
#include "data/models/graph_edges.h"
#include "data/models/habit.h"
#include "data/models/note.h"
#include "data/models/organization.h"
#include "data/models/person.h"
#include "data/models/project.h"
#include "data/models/task.h"
#include "features/graph/graph_records.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace korvella {

// What the workspace graph is built from: the lists as loaded (people and organizations already without archived
// ones; projects with the archived ones, named again in `archivedProjectIds`) and the workspace answer's edges.
struct WorkspaceGraphInput {
    QList<Task> tasks;
    QList<Note> notes;
    QList<PersonWithOrg> people;
    QList<Organization> organizations;
    QList<Project> projects;
    QList<Area> areas;
    QList<Goal> goals;
    QList<Habit> habits;
    QList<RankedEdge> edges;
    QSet<QString> archivedProjectIds;
    qint64 total = 0;
    bool truncated = false;
    bool scopeLimited = false;
};

// The whole workspace as one graph: the tasks of a recurring series folded into one node led by its
// representative, tasks and notes of archived projects left out, and archived projects, goals and habits too.
GraphData buildWorkspaceGraph(const WorkspaceGraphInput& input);

// One item's neighbourhood from the server's nodes and edges.
GraphData buildContextGraph(const GraphEdgesResponse& response);

// The edges among `validKeys` only, task ends moved to their stack's representative (`taskRepresentative`:
// task id to representative id), one per unordered pair (an established edge takes an inferred one's place), no
// edge within one node; each node's connectionCount its established edges; nodes least connected first, edges
// most relevant first (both stable). A bad source kind, state or verdict throws, failing the whole graph.
GraphData assembleGraphData(const QList<GraphNode>& nodes, const QSet<QString>& validKeys,
                            const QHash<QString, QString>& taskRepresentative, const QList<RankedEdge>& edges,
                            qint64 total, bool truncated, bool scopeLimited);

} // namespace korvella
