/*
 * Turns repository reads and local edits into the list state that watchers see. Both refreshes
 * await a fetch, check again that the notifier is still mounted, pass the result through listedIn
 * and then set the state. listedIn takes out records with a pending delete and hands the rest to
 * the queue watch, which can start another silent refresh later. The local edits work on a copy
 * from currentList and hand it to setList.
 */
#pragma once

// The members of CachedListNotifier, for the .cpp files that instantiate it for their record types.

#include "core/async/cancelled_error.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "features/projects/cached_list_notifier.h"
#include "shared/utils/pending_delete.h"

#include <algorithm>

namespace korvella {

template <class T> QCoro::Task<bool> CachedListNotifier<T>::silentRefresh() {
    // Holds the notifier alive while the coroutine is suspended, when its other owners may let go
    // of it.
    auto self = this->shared_from_this();
    if (!this->mounted())
        co_return false;
    CachedListRead<T> read;
    try {
        auto fetching = silentFetch(this->requestToken());
        read = co_await fetching;
    } catch (const CancelledError&) {
        co_return false;
    } catch (const std::exception& error) {
        logError(logTag(), QStringLiteral("Silent refresh failed"), error);
        co_return false;
    }
    // The notifier can be unmounted during the await, so this is asked again before ref() and the
    // state are used.
    if (!this->mounted())
        co_return false;
    read.items = listedIn(this->ref().container(), std::move(read.items));
    // Read after the await, so the comparison sees local edits made while the fetch ran.
    const AsyncValue<QList<T>>& now = this->state();
    const QList<T>* current = now.valuePtr();
    // A state that is loading or failed is not settled, even if it carries a value. The list read
    // then replaces it although it is equal or came from the cache, which ends the loading or
    // error state.
    const bool settled = current && !now.isLoading() && !now.hasError();
    // Offline or out of reach: what the cache holds is no newer than the list shown, and may be empty.
    if (!read.fromServer && settled)
        co_return true;
    if (settled && *current == read.items)
        co_return true;
    this->setState(AsyncValue<QList<T>>::data(std::move(read.items)));
    co_return true;
}

template <class T> QCoro::Task<> CachedListNotifier<T>::refresh() {
    auto self = this->shared_from_this();
    if (!this->mounted())
        co_return;
    // What the list held before: the loading state below drops it, and a queued create in it must stay.
    std::optional<QList<T>> held;
    // A copy, since the pointer leads into the state that the next setState replaces. With no list
    // before, listedIn gets a null pointer.
    if (const QList<T>* shown = this->state().valuePtr())
        held = *shown;
    this->setState(AsyncValue<QList<T>>::loading());
    std::exception_ptr failure;
    CachedListRead<T> read;
    try {
        auto fetching = fetch(this->requestToken());
        read = co_await fetching;
    } catch (const CancelledError&) {
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!this->mounted())
        co_return;
    if (failure) {
        logError(logTag(), QStringLiteral("Refresh failed"), failure);
        this->setState(AsyncValue<QList<T>>::error(failure));
        co_return;
    }
    this->setState(
        AsyncValue<QList<T>>::data(listedIn(this->ref().container(), std::move(read.items), held ? &*held : nullptr)));
}

template <class T>
QList<T> CachedListNotifier<T>::listedIn(ProviderContainer& container, QList<T> items, const QList<T>* held) {
    items = withoutTakenIn(container, std::move(items));
    const QString path = createPath();
    if (path.isEmpty())
        return items;
    // The callback holds a weak pointer because the watch is a member of this notifier: a strong
    // one would keep its own owner alive. Nobody awaits the refresh, so it is detached.
    return m_queuedCreates.listed(container, path, std::move(items), held, [weak = this->weak_from_this()] {
        if (auto self = std::static_pointer_cast<CachedListNotifier<T>>(weak.lock()))
            detach(self->silentRefresh(), self->logTag());
    });
}

template <class T> QList<T> CachedListNotifier<T>::withoutTakenIn(ProviderContainer& container, QList<T> items) const {
    const QSet<QString>& taken = container.read(pendingDeleteIdsProvider);
    if (taken.isEmpty())
        return items;
    return withoutTaken(std::move(items), taken);
}

template <class T> QList<T> CachedListNotifier<T>::currentList() const {
    if (!reachable())
        return {};
    const QList<T>* list = this->state().valuePtr();
    return list ? *list : QList<T>{};
}

template <class T> std::optional<qsizetype> CachedListNotifier<T>::indexOf(const QString& id) const {
    const QList<T> list = currentList();
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].id() == id)
            return i;
    return std::nullopt;
}

template <class T> void CachedListNotifier<T>::appendLocal(const T& item) {
    QList<T> next = currentList();
    next.append(item);
    setList(std::move(next));
}

template <class T> void CachedListNotifier<T>::insertLocalAt(qsizetype index, const T& item) {
    QList<T> next = currentList();
    next.removeIf([&item](const T& entry) { return entry.id() == item.id(); });
    // Clamped to the size after the removal. With a, b, c held, inserting a at 3 first leaves b,
    // c, so the index becomes 2 and the result is b, c, a.
    next.insert(std::clamp<qsizetype>(index, 0, next.size()), item);
    setList(std::move(next));
}

template <class T> void CachedListNotifier<T>::removeLocal(const QString& id) {
    QList<T> next = currentList();
    next.removeIf([&id](const T& item) { return item.id() == id; });
    setList(std::move(next));
}

// An unknown id changes no entry, but the state is still set.
template <class T> void CachedListNotifier<T>::replaceLocal(const T& item) {
    QList<T> next = currentList();
    for (T& entry : next)
        if (entry.id() == item.id())
            entry = item;
    setList(std::move(next));
}

template <class T> void CachedListNotifier<T>::setList(QList<T> items) {
    this->setState(AsyncValue<QList<T>>::data(std::move(items)));
}

} // namespace korvella
