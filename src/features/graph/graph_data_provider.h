#pragma once

#include "core/async/timers.h"
#include "core/state/future_provider.h"
#include "core/state/provider.h"
#include "features/graph/graph_assembly.h"
#include "features/graph/graph_records.h"

#include <QCoroTask>

#include <chrono>

namespace korvella {

class Ref;

// The graph to draw: the workspace (the local lists and GET /graph/edges) or one item's neighbourhood (GET
// /graph/edges alone), as resolveGraphContext says. Lives until the app ends once read; keeps its last graph while
// it reloads. Every change of a watched list reloads it; reloads within graphReloadPauseProvider of each other
// make one, and a newer one aborts the older's request. Large workspaces are assembled off the UI thread.
extern const FutureProvider<GraphData> graphDataProvider;

// How long a workspace reload waits for further changes (300 ms; none for the first load), on these timers.
extern const Provider<std::chrono::milliseconds> graphReloadPauseProvider;
extern const Provider<TimerFactory*> graphTimersProvider;

// From this many items and edges together the workspace is assembled on a worker thread.
inline constexpr qsizetype kGraphWorkerAssemblyThreshold = 2000;

// Which graph is wanted, watching the focus, the density and (only when it matters) the context item: a focus
// wins and makes the density nearby; at all there is no context; a key that does not split at ":" into exactly two
// parts gives none either.
GraphContext resolveGraphContext(Ref& ref);

// The "nearby" scope at nearby, else none.
std::optional<QString> graphEdgeScopeFor(GraphDensity density);

// The workspace graph over these lists: people and organizations with an archived time are dropped here.
GraphData assembleWorkspaceGraph(WorkspaceGraphInput input);

} // namespace korvella
