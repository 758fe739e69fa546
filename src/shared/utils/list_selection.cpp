#include "shared/utils/list_selection.h"

#include "core/async/failure_of.h"

#include <QPointer>
#include <QSet>

#include <algorithm>
#include <exception>

namespace korvella {

void ListSelectionsNotifier::startSelection(const QString& listKey, const QString& itemKind, const QString& id) {
    ListSelections next = state();
    next.insert(listKey, SelectionState{true, {id}, itemKind});
    setState(std::move(next));
}

void ListSelectionsNotifier::toggleSelection(const QString& listKey, const QString& id) {
    const auto it = state().constFind(listKey);
    if (it == state().constEnd())
        return;
    QStringList ids = it->selectedIds;
    if (!ids.removeOne(id))
        ids.append(id);
    if (ids.isEmpty()) {
        clearSelection(listKey);
        return;
    }
    replaceIds(listKey, std::move(ids));
}

void ListSelectionsNotifier::clearSelection(const QString& listKey) {
    if (!state().contains(listKey))
        return;
    ListSelections next = state();
    next.remove(listKey);
    setState(std::move(next));
}

void ListSelectionsNotifier::selectAll(const QString& listKey, const QStringList& allIds) {
    QStringList unique;
    for (const QString& id : allIds)
        if (!unique.contains(id))
            unique.append(id);
    replaceIds(listKey, std::move(unique));
}

void ListSelectionsNotifier::deselectAll(const QString& listKey) {
    replaceIds(listKey, {});
}

void ListSelectionsNotifier::replaceIds(const QString& listKey, QStringList ids) {
    const auto it = state().constFind(listKey);
    if (it == state().constEnd())
        return;
    ListSelections next = state();
    next.insert(listKey, SelectionState{true, std::move(ids), it->itemKind});
    setState(std::move(next));
}

QStringList shownSelection(const QStringList& selectedIds, const QStringList& shownIds) {
    const QSet<QString> shown(shownIds.cbegin(), shownIds.cend());
    QStringList out;
    for (const QString& id : selectedIds)
        if (shown.contains(id))
            out.append(id);
    return out;
}

bool allShownSelected(const QStringList& selectedIds, const QStringList& shownIds) {
    const QSet<QString> selected(selectedIds.cbegin(), selectedIds.cend());
    return std::all_of(shownIds.cbegin(), shownIds.cend(), [&](const QString& id) { return selected.contains(id); });
}

QCoro::Task<> runBulkAction(ProviderContainer& container, QString listKey, BulkAction action, QObject* bar,
                            std::function<void(bool busy)> setBusy, std::optional<QStringList> shownIds) {
    QStringList ids = container.read(selectedIdsProvider(listKey));
    if (shownIds)
        ids = shownSelection(ids, *shownIds);
    if (ids.isEmpty() || !action.onPressed)
        co_return;
    QPointer<QObject> shown(bar);
    if (setBusy)
        setBusy(true);
    auto running = failureOf([&] { return action.onPressed(ids); });
    const std::exception_ptr failure = (co_await running).failure;
    if (shown && setBusy)
        setBusy(false);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const NotifierProvider<ListSelectionsNotifier> listSelectionsProvider =
    NotifierProvider<ListSelectionsNotifier>(ProviderOptions{.name = "listSelections"});

extern const Provider<bool> anySelectionActiveProvider = Provider<bool>(
    [](Ref& ref) {
        return ref.watch(listSelectionsProvider.select([](const ListSelections& m) { return !m.isEmpty(); }));
    },
    {.name = "anySelectionActive"});

extern const ProviderFamily<Provider<QStringList>, QString> selectedIdsProvider =
    Provider<QStringList>::family<QString>(
        [](Ref& ref, const QString& listKey) {
            return ref.watch(listSelectionsProvider.select([listKey](const ListSelections& m) {
                const auto it = m.constFind(listKey);
                return it == m.constEnd() ? QStringList() : it->selectedIds;
            }));
        },
        {.autoDispose = true, .name = "selectedIds"});

extern const ProviderFamily<Provider<bool>, QString> isSelectingProvider = Provider<bool>::family<QString>(
    [](Ref& ref, const QString& listKey) {
        return ref.watch(
            listSelectionsProvider.select([listKey](const ListSelections& m) { return m.contains(listKey); }));
    },
    {.autoDispose = true, .name = "isSelecting"});

extern const ProviderFamily<Provider<bool>, std::pair<QString, QString>> isItemSelectedProvider =
    Provider<bool>::family<std::pair<QString, QString>>(
        [](Ref& ref, const std::pair<QString, QString>& key) {
            return ref.watch(selectedIdsProvider(key.first)).contains(key.second);
        },
        {.autoDispose = true, .name = "isItemSelected"});

extern const ProviderFamily<Provider<int>, QString> selectionCountProvider = Provider<int>::family<QString>(
    [](Ref& ref, const QString& listKey) { return int(ref.watch(selectedIdsProvider(listKey)).size()); },
    {.autoDispose = true, .name = "selectionCount"});

} // namespace korvella
