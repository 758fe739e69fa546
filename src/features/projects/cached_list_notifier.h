#pragma once

#include "core/state/future_provider.h"
#include "data/repositories/repository_calls.h"
#include "shared/utils/queued_create_lists.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace korvella {

class ProviderContainer;

// A list loaded through the entity cache that the writes edit in place. Every local edit starts from the
// current list (empty while nothing is loaded) and sets the state to data; none touches the server or the cache.
template <class T> class CachedListNotifier : public AsyncNotifier<QList<T>> {
public:
    // Fetches again without a loading state; an equal list notifies nobody. A list that did not come from the
    // server (offline, or the server out of reach) never replaces one already held. False when the fetch
    // failed (logged, state untouched); never throws.
    QCoro::Task<bool> silentRefresh();
    // Loading, then the fresh list or the fetch's error.
    QCoro::Task<> refresh();

    void appendLocal(const T& item);
    // Puts `item` at `index` (clamped), for an item that comes back where it was; a copy the list already holds
    // (a refresh brought it) goes first, so it is there once.
    void insertLocalAt(qsizetype index, const T& item);
    void removeLocal(const QString& id);
    void replaceLocal(const T& item);
    void setList(QList<T> items);

    // The data held, or an empty list while there is none. A list invalidated and not yet rebuilt is rebuilt
    // and its last data is read, so a local edit then is not lost.
    QList<T> currentList() const;
    // Where the item with `id` is in the list, or none.
    std::optional<qsizetype> indexOf(const QString& id) const;

protected:
    // The list as the repository reads it now (read, not watched).
    virtual QCoro::Task<CachedListRead<T>> fetch(std::shared_ptr<CancelToken> cancel) = 0;
    // The list a silent refresh reads: the same as fetch unless the refresh must see a failed read (the sync
    // counts a false refresh and fetches its changes again).
    virtual QCoro::Task<CachedListRead<T>> silentFetch(std::shared_ptr<CancelToken> cancel) {
        return fetch(std::move(cancel));
    }
    virtual QString logTag() const = 0;
    // A fetched list without the records whose delete can still be undone or is on the wire
    // (`pendingDeleteIdsProvider`): the server still has them, and they must not show again meanwhile.
    virtual QList<T> withoutTaken(QList<T> items, const QSet<QString>& taken) const = 0;
    QList<T> withoutTakenIn(ProviderContainer& container, QList<T> items) const;
    // The path a record of the list is created at ("/notes"); empty for a list without queued creates.
    virtual QString createPath() const { return {}; }
    // A fetched list as the list takes it: without the records taken (withoutTaken), with the held records whose
    // create still waits in the offline queue (neither the cache nor the server has them yet). Follows the queue
    // from the first call, so a create that leaves it brings a silent refresh.
    QList<T> listedIn(ProviderContainer& container, QList<T> items) {
        return listedIn(container, std::move(items), this->state().valuePtr());
    }
    // The same, with the records held before the read (`held`, or none).
    QList<T> listedIn(ProviderContainer& container, QList<T> items, const QList<T>* held);
    // Not disposed: also while an invalidated list waits for its next build (mounted() is false then), which
    // reading its state starts, so a local edit then (an Undo) is not dropped. A disposed notifier is detached,
    // and its version reads 0.
    bool reachable() const { return this->mounted() || this->stateVersion() > 0; }
    // Whether the local edits may change the state: reachable, with a list loaded.
    bool editable() const { return reachable() && this->state().valuePtr(); }

private:
    QueuedCreateWatch m_queuedCreates;
};

} // namespace korvella
