#pragma once

#include "core/state/provider.h"
#include "core/state/provider_family.h"
#include "features/graph/graph_records.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

namespace korvella {

class ProviderContainer;

// The selected node's key. Its generation goes up with every build and with every graph screen that starts, so a
// closing screen can tell whether a newer one has taken over the view state.
class GraphSelectionNotifier : public Notifier<std::optional<QString>> {
public:
    std::optional<QString> build(Ref& ref) override;

    void select(std::optional<QString> key) { setState(std::move(key)); }
    std::uint64_t generation() const { return m_generation; }
    // Raises the generation and answers it, the starting screen's token.
    std::uint64_t startScreen() { return ++m_generation; }

private:
    std::uint64_t m_generation = 0;
};

// The graph's view state; every one lives until the app ends once read, none is stored on disk.
// The kinds shown (all eight at first).
extern const StateProvider<QSet<QString>> graphFiltersProvider;
// Weak-tier edges everywhere.
extern const StateProvider<bool> graphShowWeakProvider;
// No node without a visible edge.
extern const StateProvider<bool> graphShowOnlyConnectedProvider;
extern const StateProvider<GraphDensity> graphDensityProvider;
extern const NotifierProvider<GraphSelectionNotifier> graphSelectedNodeProvider;
// A one-shot request to centre the graph on an item (type ":" id); set through setGraphFocus.
extern const StateProvider<std::optional<QString>> graphFocusEntityProvider;
// The item whose neighbourhood is loaded.
extern const StateProvider<std::optional<QString>> graphContextEntityProvider;
extern const StateProvider<QString> graphSearchQueryProvider;
// The pair keys on the highlighted path.
extern const StateProvider<QSet<QString>> graphHighlightedPathProvider;

// The graph laid out and drawn: graphDataProvider's last graph (the empty one before any) through
// filterGraphData, at nearby around the focus when one is set, else at the chosen density around the selection.
extern const Provider<GraphData> filteredGraphDataProvider;
// The keys of the unfiltered graph's nodes whose title holds the search text.
extern const Provider<QStringList> graphSearchResultsProvider;
extern const Provider<QSet<QString>> graphSearchMatchesProvider;
// A node's key and its direct neighbours' in the filtered graph; released when unwatched.
extern const ProviderFamily<Provider<QSet<QString>>, QString> graphConnectedKeysProvider;

// The view-state writers; each stores a new value.
void toggleGraphKind(ProviderContainer& container, const QString& kind);
void showAllGraphKinds(ProviderContainer& container);
void hideAllGraphKinds(ProviderContainer& container);
// Kinds all eight, only connected and show weak off; density, selection, search and path stay.
void resetGraphFilters(ProviderContainer& container);
// A key first makes the density nearby, then is stored; none only clears the focus.
void setGraphFocus(ProviderContainer& container, std::optional<QString> key);

// What a graph screen takes when it starts: the selection notifier and the generation it started with.
struct GraphViewStateHandles {
    std::weak_ptr<GraphSelectionNotifier> selection;
    std::uint64_t token = 0;
};
GraphViewStateHandles startGraphViewState(ProviderContainer& container);
// When a graph screen closes: in a task queued right after, and only while its handles are still the newest,
// selection, context, focus, density, path and search go back to their first values (the kinds and both
// switches stay).
void resetGraphViewStateAfterClose(ProviderContainer& container, const GraphViewStateHandles& handles);

} // namespace korvella
