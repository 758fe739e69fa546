#pragma once

#include "core/state/provider.h"

#include <QColor>
#include <QMap>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

namespace korvella {

// One list's multi-select state. `selectedIds` keeps the order in which the ids were picked, each once.
struct SelectionState {
    bool active = true;
    QStringList selectedIds;
    QString itemKind;

    friend bool operator==(const SelectionState&, const SelectionState&) = default;
};

using ListSelections = QMap<QString, SelectionState>;

// The multi-select state of every list, by list key; a key is in selection mode while it has an entry.
// Every change publishes a new map.
class ListSelectionsNotifier final : public Notifier<ListSelections> {
public:
    ListSelections build(Ref&) override { return {}; }

    // The key's entry becomes {id} of `itemKind`, replacing any earlier one.
    void startSelection(const QString& listKey, const QString& itemKind, const QString& id);
    // Adds or removes `id`; the key leaves selection mode when its last id goes. Nothing without an entry.
    void toggleSelection(const QString& listKey, const QString& id);
    void clearSelection(const QString& listKey);
    // The bar's "Select all" and "Deselect all": replace the key's ids, keep its kind and stay in selection
    // mode. Nothing without an entry.
    void selectAll(const QString& listKey, const QStringList& allIds);
    void deselectAll(const QString& listKey);

private:
    void replaceIds(const QString& listKey, QStringList ids);
};

extern const NotifierProvider<ListSelectionsNotifier> listSelectionsProvider;

// True while any list is in selection mode; its watchers hear only of changes of that flag.
extern const Provider<bool> anySelectionActiveProvider;

// The selected ids of one list (empty without an entry).
extern const ProviderFamily<Provider<QStringList>, QString> selectedIdsProvider;

// Whether one list is in selection mode (has an entry).
extern const ProviderFamily<Provider<bool>, QString> isSelectingProvider;

// Whether one item of one list is selected, keyed by (list key, item id).
extern const ProviderFamily<Provider<bool>, std::pair<QString, QString>> isItemSelectedProvider;

// How many ids of one list are selected; 0 for a list not in selection mode.
extern const ProviderFamily<Provider<int>, QString> selectionCountProvider;

// One action of the multi-select bar, run on the selected ids.
struct BulkAction {
    char32_t icon = 0;
    QString label;
    std::optional<QColor> color; // nothing: the default
    std::function<QCoro::Task<>(QStringList ids)> onPressed;
};

// The selected ids that the list still shows, in selection order. Ids that left the list (filtered out,
// moved or completed elsewhere) stay in the selection but are not acted on.
QStringList shownSelection(const QStringList& selectedIds, const QStringList& shownIds);
// Whether every shown id is selected (true for a list that shows nothing): the bar then offers "Deselect all".
bool allShownSelected(const QStringList& selectedIds, const QStringList& shownIds);

// Runs `action` on the selection of `listKey` (only the ids of `shownIds` when given): nothing for an empty
// selection; otherwise `setBusy(true)`, the action on a copy of the ids, then `setBusy(false)` while `bar`
// still exists, also after a failure, which is then passed on.
QCoro::Task<> runBulkAction(ProviderContainer& container, QString listKey, BulkAction action, QObject* bar,
                            std::function<void(bool busy)> setBusy, std::optional<QStringList> shownIds = std::nullopt);

} // namespace korvella
