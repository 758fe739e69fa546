/*
 * Holds the graph screen's view state as providers and derives from it the graph that is shown and
 * the search results. filteredGraphDataProvider combines the held graph with the filters, density,
 * selection and focus, and graphConnectedKeysProvider builds on its result; the search reads the
 * unfiltered graph instead. The free functions change the state through the providers' notifiers.
 * A screen calls startGraphViewState when it opens and gives the handles back to
 * resetGraphViewStateAfterClose when it closes; the generation in the selection notifier decides
 * whether that reset still applies.
 */
#include "features/graph/graph_view_state.h"

#include "core/state/provider_container.h"
#include "features/graph/graph_data_provider.h"
#include "features/graph/graph_filtering.h"

#include <QTimer>

namespace korvella {

namespace {

// Both the filter's first value and what showAllGraphKinds stores, so the two stay the same set.
QSet<QString> allGraphKinds() {
    const QStringList& kinds = graphNodeKinds();
    return QSet<QString>(kinds.begin(), kinds.end());
}

// The last graph held, also while it reloads or after a failed reload; the empty graph before the first.
GraphData heldGraph(Ref& ref) {
    // Watched through the caller's ref, so the provider that calls this depends on the graph data.
    const AsyncValue<GraphData>& held = ref.watch(graphDataProvider);
    const GraphData* graph = held.valuePtr();
    return graph ? *graph : GraphData();
}

} // namespace

std::optional<QString> GraphSelectionNotifier::build(Ref&) {
    // Raised, not set back to zero, so a token taken before a rebuild stops matching: a screen
    // holding 2 finds 3 and its reset does nothing.
    ++m_generation;
    return std::nullopt;
}

extern const StateProvider<QSet<QString>> graphFiltersProvider =
    StateProvider<QSet<QString>>([](Ref&) { return allGraphKinds(); }, {.name = "graphFiltersProvider"});
extern const StateProvider<bool> graphShowWeakProvider =
    StateProvider<bool>([](Ref&) { return false; }, {.name = "graphShowWeakProvider"});
extern const StateProvider<bool> graphShowOnlyConnectedProvider =
    StateProvider<bool>([](Ref&) { return false; }, {.name = "graphShowOnlyConnectedProvider"});
extern const StateProvider<GraphDensity> graphDensityProvider =
    StateProvider<GraphDensity>([](Ref&) { return GraphDensity::all; }, {.name = "graphDensityProvider"});
extern const NotifierProvider<GraphSelectionNotifier> graphSelectedNodeProvider =
    NotifierProvider<GraphSelectionNotifier>(ProviderOptions{.name = "graphSelectedNodeProvider"});
extern const StateProvider<std::optional<QString>> graphFocusEntityProvider = StateProvider<std::optional<QString>>(
    [](Ref&) { return std::optional<QString>(); }, {.name = "graphFocusEntityProvider"});
extern const StateProvider<std::optional<QString>> graphContextEntityProvider = StateProvider<std::optional<QString>>(
    [](Ref&) { return std::optional<QString>(); }, {.name = "graphContextEntityProvider"});
extern const StateProvider<QString> graphSearchQueryProvider =
    StateProvider<QString>([](Ref&) { return QString(); }, {.name = "graphSearchQueryProvider"});
extern const StateProvider<QSet<QString>> graphHighlightedPathProvider =
    StateProvider<QSet<QString>>([](Ref&) { return QSet<QString>(); }, {.name = "graphHighlightedPathProvider"});

extern const Provider<GraphData> filteredGraphDataProvider = Provider<GraphData>(
    [](Ref& ref) {
        const GraphData graph = heldGraph(ref);
        const QSet<QString> kinds = ref.watch(graphFiltersProvider);
        const bool onlyConnected = ref.watch(graphShowOnlyConnectedProvider);
        const bool showWeak = ref.watch(graphShowWeakProvider);
        const GraphDensity chosen = ref.watch(graphDensityProvider);
        // Watched even while a focus overrides it, as the chosen density is, so the dependencies
        // are the same on every run.
        const std::optional<QString> selected = ref.watch(graphSelectedNodeProvider);
        const std::optional<QString> focus = ref.watch(graphFocusEntityProvider);
        // A focus replaces both the density and the centre: with density all, selection A and
        // focus B, the filter gets nearby around B.
        const GraphDensity density = focus ? GraphDensity::nearby : chosen;
        return filterGraphData(graph, density, kinds, focus ? focus : selected, onlyConnected, showWeak);
    },
    {.name = "filteredGraphDataProvider"});

extern const Provider<QStringList> graphSearchResultsProvider = Provider<QStringList>(
    [](Ref& ref) {
        const QString query = ref.watch(graphSearchQueryProvider);
        return graphSearchKeys(heldGraph(ref), query);
    },
    {.name = "graphSearchResultsProvider"});

extern const Provider<QSet<QString>> graphSearchMatchesProvider = Provider<QSet<QString>>(
    [](Ref& ref) {
        const QStringList keys = ref.watch(graphSearchResultsProvider);
        return QSet<QString>(keys.begin(), keys.end());
    },
    {.name = "graphSearchMatchesProvider"});

// One provider per key, all reading the filtered graph, so a neighbour that the filters removed is
// not among the keys.
extern const ProviderFamily<Provider<QSet<QString>>, QString> graphConnectedKeysProvider =
    Provider<QSet<QString>>::family<QString>(
        [](Ref& ref, const QString& key) { return graphConnectedKeys(ref.watch(filteredGraphDataProvider), key); },
        {.autoDispose = true, .name = "graphConnectedKeysProvider"});

void toggleGraphKind(ProviderContainer& container, const QString& kind) {
    auto& kinds = container.read(graphFiltersProvider.notifier());
    // The next set is computed from the stored one and goes back through setState; changing the
    // set in place would bypass the notifier.
    kinds.setState(toggledGraphKinds(kinds.state(), kind));
}

void showAllGraphKinds(ProviderContainer& container) {
    container.read(graphFiltersProvider.notifier()).setState(allGraphKinds());
}

void hideAllGraphKinds(ProviderContainer& container) {
    container.read(graphFiltersProvider.notifier()).setState(QSet<QString>());
}

void resetGraphFilters(ProviderContainer& container) {
    showAllGraphKinds(container);
    container.read(graphShowOnlyConnectedProvider.notifier()).setState(false);
    container.read(graphShowWeakProvider.notifier()).setState(false);
}

void setGraphFocus(ProviderContainer& container, std::optional<QString> key) {
    // Stored although a focus forces nearby anyway: once the focus is cleared, the density is
    // still nearby, then around the selection.
    if (key)
        container.read(graphDensityProvider.notifier()).setState(GraphDensity::nearby);
    container.read(graphFocusEntityProvider.notifier()).setState(std::move(key));
}

GraphViewStateHandles startGraphViewState(ProviderContainer& container) {
    auto& selection = container.read(graphSelectedNodeProvider.notifier());
    (void)selection.state(); // built first, so the screen's raise comes after the build's
    GraphViewStateHandles handles;
    // On a new notifier the build gives generation 1 and this gives 2. A build after this call
    // would raise the generation past the token, and the closing screen would wrongly find itself
    // replaced.
    handles.token = selection.startScreen();
    // The handle is weak, so a screen's handles do not keep the notifier alive.
    handles.selection = std::static_pointer_cast<GraphSelectionNotifier>(selection.shared_from_this());
    return handles;
}

void resetGraphViewStateAfterClose(ProviderContainer& container, const GraphViewStateHandles& handles) {
    // The container is the timer's context object, so the task is dropped if the container is
    // destroyed first and the captured reference is not used after that. The handles are copied
    // because the caller's may be gone by then.
    QTimer::singleShot(0, &container, [&container, handles] {
        const auto selection = handles.selection.lock();
        // A screen opened between the close and this task has raised the generation, and its state
        // must not be wiped.
        if (!selection || !selection->mounted() || selection->generation() != handles.token)
            return;
        // Uses up the token: a second task queued with the same handles no longer matches and
        // returns above.
        selection->startScreen();
        selection->select(std::nullopt);
        container.read(graphContextEntityProvider.notifier()).setState(std::nullopt);
        container.read(graphFocusEntityProvider.notifier()).setState(std::nullopt);
        container.read(graphDensityProvider.notifier()).setState(GraphDensity::all);
        container.read(graphHighlightedPathProvider.notifier()).setState(QSet<QString>());
        container.read(graphSearchQueryProvider.notifier()).setState(QString());
    });
}

} // namespace korvella
