#pragma once

#include "core/async/await_all.h"
#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/async/timer.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/utils/pending_delete.h"
#include "shared/utils/quit_saves.h"

#include <QHash>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace korvella {

// Deletes the user can still take back. The record has left its list already; each entry waits out the Undo
// window on its own timer and is then handed to `send`, which makes the request and, once it settled, releases
// the id from pendingDeleteIdsProvider (a refused delete puts the record back there too). An Undo inside the window
// cancels the entry: nothing is sent and the same record goes back. While any entry waits, a quit sends them all
// at once instead of dropping them. Held by a container-owned notifier; its timers and its quit registration end
// with it, so `send` (which holds the notifier weakly) is never called for a notifier that is gone.
template <class Record> class DeferredDeletes {
public:
    struct Taken {
        Record record;
        qsizetype index = 0; // where the record was in its list
    };
    using Send = std::function<QCoro::Task<>(Taken)>;

    DeferredDeletes(Send send, QString logSource)
        : m_send(std::move(send))
        , m_logSource(std::move(logSource)) {}
    DeferredDeletes(const DeferredDeletes&) = delete;
    DeferredDeletes& operator=(const DeferredDeletes&) = delete;

    bool isWaiting(const QString& id) const { return m_waiting.contains(id); }

    // Starts the window for `taken` and holds its id as pending; false when a delete of the id already waits.
    bool start(ProviderContainer& container, TimerFactory& timers, const QString& id, Taken taken,
               std::chrono::milliseconds window) {
        if (m_waiting.contains(id))
            return false;
        Waiting waiting{std::move(taken), nullptr};
        waiting.timer = std::shared_ptr<Timer>(timers.createTimer([this, id] { sendOne(id); }));
        waiting.timer->start(window);
        m_waiting.insert(id, std::move(waiting));
        container.read(pendingDeleteIdsProvider.notifier()).add(id);
        if (!m_quitFlush)
            m_quitFlush = container.read(quitSavesProvider)->add([this] { return sendAllNow(); });
        return true;
    }

    // The record with `id` taken out of `list` (a list notifier with indexOf, currentList, removeLocal), with its
    // place; none when the list lacks it.
    template <class List> static std::optional<Taken> takeOut(List& list, const QString& id) {
        const std::optional<qsizetype> index = list.indexOf(id);
        if (!index)
            return std::nullopt;
        Taken taken{list.currentList().at(*index), *index};
        list.removeLocal(id);
        return taken;
    }

    // Takes the record out of `list` and starts its window; false, with nothing changed, when the list lacks it or
    // a delete of it already waits.
    template <class List>
    bool takeAndStart(ProviderContainer& container, TimerFactory& timers, List& list, const QString& id,
                      std::chrono::milliseconds window) {
        if (m_waiting.contains(id))
            return false;
        std::optional<Taken> taken = takeOut(list, id);
        return taken && start(container, timers, id, std::move(*taken), window);
    }

    // The Undo: the same record back where it was in `list` (insertLocalAt); false when no delete of it waits.
    template <class List> bool undoInto(ProviderContainer& container, List& list, const QString& id) {
        std::optional<Taken> taken = cancel(container, id);
        if (!taken)
            return false;
        list.insertLocalAt(taken->index, taken->record);
        return true;
    }

    // Ends the window without sending: the record to put back, or none when no delete of the id waits.
    std::optional<Taken> cancel(ProviderContainer& container, const QString& id) {
        auto it = m_waiting.find(id);
        if (it == m_waiting.end())
            return std::nullopt;
        Waiting waiting = *it;
        m_waiting.erase(it);
        waiting.timer->stop();
        releaseQuitFlushWhenIdle();
        container.read(pendingDeleteIdsProvider.notifier()).remove(id);
        return waiting.taken;
    }

    // Sends every waiting delete now and completes when all of them settled.
    QCoro::Task<> sendAllNow() {
        std::vector<QCoro::Task<>> sends;
        for (const Waiting& waiting : std::as_const(m_waiting)) {
            waiting.timer->stop();
            sends.push_back(m_send(waiting.taken));
        }
        m_waiting.clear();
        releaseQuitFlushWhenIdle();
        // Nothing of this object is touched after the sends started: it may go while they run.
        co_await awaitAll(std::move(sends));
    }

private:
    struct Waiting {
        Taken taken;
        std::shared_ptr<Timer> timer;
    };

    void sendOne(const QString& id) {
        auto it = m_waiting.find(id);
        if (it == m_waiting.end())
            return;
        Taken due = it->taken;
        m_waiting.erase(it);
        releaseQuitFlushWhenIdle();
        detach(m_send(std::move(due)), m_logSource);
    }

    void releaseQuitFlushWhenIdle() {
        if (m_waiting.isEmpty())
            m_quitFlush.reset();
    }

    Send m_send;
    QString m_logSource;
    QHash<QString, Waiting> m_waiting;
    QuitSaves::Registration m_quitFlush;
};

// The send of a delete whose window ended, for the DeferredDeletes of a container-held notifier `M` with
// `QCoro::Task<> sendDelete(QString id, qsizetype index, Record before)` (the write, whose rollback puts the record
// back): the id is released once the delete settled, and a refusal tells the user "Couldn't delete <name>".
template <class M, class Record>
QCoro::Task<> sendDeferredDelete(std::weak_ptr<M> weak, typename DeferredDeletes<Record>::Taken taken, QString name,
                                 QString logSource) {
    auto self = weak.lock();
    // A delete whose container went before its window ended is never sent.
    if (!self || !self->mounted())
        co_return;
    const QString id = taken.record.id();
    std::exception_ptr failure;
    try {
        auto sending = self->sendDelete(id, taken.index, taken.record);
        co_await sending;
    } catch (const CancelledError&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self->mounted())
        co_return;
    ProviderContainer& container = self->ref().container();
    container.read(pendingDeleteIdsProvider.notifier()).remove(id);
    if (!failure)
        co_return;
    // The toast said it was deleted; it is back, so the user is told.
    logError(logSource, QStringLiteral("Delete failed for ") + id, failure);
    showErrorToast(ToastTarget(container), QStringLiteral("Couldn't delete ") + name);
}

// Starts `mutations.deleteWithUndo(id)` and shows the destructive toast `message` whose Undo runs
// `mutations.undoDelete(id)`. The toast can outlive the container, so it holds the notifier weakly. False (and no
// toast) when the delete did not start.
template <class M>
bool startDeleteShowingUndo(ProviderContainer& container, M& mutations, const QString& id, QString message) {
    if (!mutations.deleteWithUndo(id))
        return false;
    std::weak_ptr<M> weak = std::static_pointer_cast<M>(mutations.shared_from_this());
    showDestructiveToast(container, std::move(message), [weak, id] {
        if (auto me = weak.lock(); me && me->mounted())
            me->undoDelete(id);
    });
    return true;
}

} // namespace korvella
