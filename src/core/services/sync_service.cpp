#include "core/services/sync_service.h"

#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/network/api_error.h"
#include "core/network/network_providers.h"
#include "core/network/transport_failure.h"
#include "core/services/service_providers.h"
#include "core/state/provider_container.h"
#include "core/storage/offline_queue_service.h"
#include "core/storage/preferences_store.h"
#include "core/storage/queue_replay_decision.h"
#include "core/storage/storage_providers.h"
#include "core/time/device_timezone.h"

namespace korvella {

namespace {

const QString kSync = QStringLiteral("[Sync]");

bool isKnownMethod(const QString& method) {
    return method == QLatin1String("POST") || method == QLatin1String("PUT") || method == QLatin1String("DELETE") ||
           method == QLatin1String("PATCH");
}

// The ids of a feed list's entries ({"id": …}); false when an entry names none, or once they are more than a
// targeted refresh takes (the kind is then read whole, so the rest need no look).
bool collectIds(const Json& entry, const char* key, QStringList& out) {
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_array()) {
        return true;
    }
    for (const Json& item : *it) {
        const auto id = item.is_object() ? item.find("id") : item.end();
        if (!item.is_object() || id == item.end() || !id->is_string()) {
            return false;
        }
        const QString text = QString::fromStdString(id->get<std::string>());
        if (!out.contains(text)) {
            out.append(text);
            if (out.size() > ChangeDispatch::kMaxTargetedIds) {
                return false;
            }
        }
    }
    return true;
}

bool nonEmptyList(const Json& entry, const char* key) {
    const auto it = entry.find(key);
    if (it == entry.end() || it->is_null()) {
        return false;
    }
    if (!it->is_array()) {
        throw ApiError::unreadableResponse(QStringLiteral("sync feed: \"%1\" is not a list").arg(QLatin1String(key)));
    }
    return !it->empty();
}

} // namespace

SyncService::SyncService(SyncServiceParts parts, QObject* parent)
    : QObject(parent)
    , m_parts(std::move(parts))
    , m_timers(m_parts.timers ? *m_parts.timers : systemTimers())
    , m_clock(m_parts.clock ? *m_parts.clock : Clock::system())
    , m_throttle([this] { return runCycle(); }, m_timers, m_clock) {}

SyncService::~SyncService() {
    *m_alive = false;
}

PreferencesStore* SyncService::preferences() const {
    if (m_parts.preferences) {
        return m_parts.preferences();
    }
    return m_container ? m_container->read(appPreferencesProvider) : nullptr;
}

std::optional<QString> SyncService::signedInUser() const {
    if (!m_container || !m_parts.signedInUser) {
        return std::nullopt;
    }
    return m_parts.signedInUser(*m_container);
}

void SyncService::setSyncing(bool syncing) {
    if (m_isSyncing == syncing) {
        return;
    }
    m_isSyncing = syncing;
    emit isSyncingChanged(syncing);
}

void SyncService::start(std::shared_ptr<ApiClient> client, ProviderContainer& container) {
    m_client = std::move(client);
    m_container = &container;
    if (!m_reminders && m_parts.createReminderRescheduler) {
        QPointer<SyncService> self(this);
        m_reminders = m_parts.createReminderRescheduler(
            [self]() -> ProviderContainer* { return self ? self->m_container.data() : nullptr; });
    }
    try {
        m_offlineQueue = container.read(offlineQueueServiceProvider);
    } catch (const std::exception& error) {
        m_offlineQueue.reset();
        logLine(QStringLiteral("[SyncService] OfflineQueueService unavailable: ") + errorText(error));
    }
    m_userBound = true;
    if (m_started) {
        return;
    }
    m_started = true;
    m_paused = false;
    startPolling();
    m_connectivityContext = std::make_unique<QObject>();
    try {
        const auto connectivity = container.read(connectivityServiceProvider);
        connect(connectivity.get(), &ConnectivityService::statusChanged, m_connectivityContext.get(),
                [this](ConnectivityStatus status) {
                    if (status == ConnectivityStatus::online && m_started && !m_paused) {
                        detach(syncNow(), QStringLiteral("[SyncService]"));
                    }
                });
    } catch (const std::exception& error) {
        logError(QStringLiteral("[SyncService]"), QStringLiteral("Connectivity unavailable"), error);
    }
}

void SyncService::stop(StopReason reason) {
    ++m_generation;
    if (m_pollTimer) {
        m_pollTimer->stop();
    }
    m_throttle.reset();
    m_connectivityContext.reset();
    m_started = false;
    m_paused = false;
    m_running = false;
    m_pendingTypes.clear();
    setSyncing(false);
    // The alerted-overdue memory belongs to the user: a start-up or a quit must not
    // wipe it, or every overdue task is alerted again after each launch.
    if (reason == StopReason::signedOut && std::exchange(m_userBound, false) && m_reminders) {
        m_reminders->resetOverdueAlerts();
    }
    if (PreferencesStore* store = preferences()) {
        if (!store->remove(QString::fromLatin1(cursorKey))) {
            logLine(QStringLiteral("[Sync] Failed to clear sync cursor: the preferences could not be written"));
        }
    }
    m_client.reset();
    m_container.clear();
    m_offlineQueue.reset();
}

void SyncService::pause() {
    m_paused = true;
    if (m_pollTimer) {
        m_pollTimer->stop();
    }
    m_throttle.cancel();
}

void SyncService::resume() {
    if (!m_started) {
        return;
    }
    m_paused = false;
    startPolling();
    detach(resumeChain(), QStringLiteral("[SyncService]"));
}

void SyncService::startPolling() {
    if (!m_pollTimer) {
        m_pollTimer = m_timers.createTimer([this] { detach(m_throttle.run(), QStringLiteral("[SyncService]")); },
                                           TimerMode::Repeating);
    }
    m_pollTimer->start(pollInterval);
}

QCoro::Task<> SyncService::syncNow() {
    if (!m_started || m_paused) {
        co_return;
    }
    auto run = m_throttle.run();
    co_await run;
}

bool SyncService::canRun() const {
    if (m_running || !m_started || m_paused || !m_container) {
        return false;
    }
    try {
        const auto connectivity = m_container->read(connectivityServiceProvider);
        if (connectivity && connectivity->status() == ConnectivityStatus::offline) {
            return false;
        }
    } catch (const std::exception& error) {
        logError(QStringLiteral("[SyncService]"), QStringLiteral("Connectivity unavailable"), error);
    }
    return signedInUser().has_value();
}

void SyncService::restorePending(const QStringList& taken) {
    for (const auto& kind : taken) {
        if (!m_pendingTypes.contains(kind)) {
            m_pendingTypes.append(kind);
        }
    }
}

QCoro::Task<> SyncService::runCycle() {
    if (!canRun()) {
        co_return;
    }
    std::weak_ptr<bool> alive = m_alive;
    const quint64 generation = m_generation;
    const std::optional<QString> user = signedInUser();
    const auto client = m_client;
    const auto queue = m_offlineQueue;
    // The cycle belongs to one sign-in: after a stop, or with another user signed in,
    // it must neither dispatch nor store a cursor fetched with the earlier token.
    const auto current = [this, alive, generation, user] {
        return alive.lock() && m_generation == generation && m_started && signedInUser() == user;
    };
    m_running = true;
    setSyncing(true);
    const QStringList taken = std::exchange(m_pendingTypes, {});
    try {
        auto replay = replayQueue(client, queue, generation);
        co_await replay;
        QString cursor = QStringLiteral("0");
        if (!alive.lock()) {
            co_return;
        }
        if (PreferencesStore* store = preferences()) {
            cursor = store->getString(QString::fromLatin1(cursorKey)).value_or(QStringLiteral("0"));
        }
        auto fetch = fetchChanges(client, cursor);
        const Feed feed = co_await fetch;
        if (current()) {
            QStringList kinds = feed.kinds;
            for (const auto& kind : taken) {
                if (!kinds.contains(kind)) {
                    kinds.append(kind);
                }
            }
            auto dispatching = dispatchChanges(kinds, feed.ids);
            const bool ok = co_await dispatching;
            if (current()) {
                if (ok) {
                    // An unchanged cursor is not stored again: each store rewrites and syncs the whole preferences
                    // file on this thread, and a quiet account polls every 30 s.
                    PreferencesStore* store = preferences();
                    if (store && feed.cursor != cursor) {
                        store->setString(QString::fromLatin1(cursorKey), feed.cursor);
                    }
                } else {
                    restorePending(taken);
                    logLine(QStringLiteral("[Sync] A refresh failed for a changed type; holding cursor at ") + cursor +
                            QStringLiteral(" for the next cycle"));
                }
                if (m_reminders) {
                    auto events = m_reminders->rescheduleEventReminders(false);
                    co_await events;
                }
            }
        }
    } catch (const TransportFailure& failure) {
        if (alive.lock() && m_generation == generation) {
            restorePending(taken);
        }
        logLine(QStringLiteral("[SyncService] Network error during sync: ") + errorText(failure));
    } catch (const CancelledError&) {
        if (alive.lock() && m_generation == generation) {
            restorePending(taken);
        }
    } catch (const std::exception& error) {
        if (alive.lock() && m_generation == generation) {
            restorePending(taken);
        }
        logLine(QStringLiteral("SyncService: unexpected poll error: ") + errorText(error));
    }
    if (alive.lock() && m_generation == generation) {
        m_running = false;
        setSyncing(false);
    }
}

QCoro::Task<> SyncService::replayQueue(std::shared_ptr<ApiClient> client, std::shared_ptr<OfflineQueueService> queue,
                                       quint64 generation) {
    if (queue) {
        queue->reload(); // a secondary window may have queued writes since: only this window replays them
    }
    if (!queue || !client || queue->operations().isEmpty()) {
        co_return;
    }
    std::weak_ptr<bool> alive = m_alive;
    if (m_replayHoldUntil) {
        if (m_clock.nowMicroseconds() < *m_replayHoldUntil) {
            logLine(QStringLiteral("[Sync] Queue replay on hold until ") +
                    DateTime::fromMicrosecondsSinceEpoch(*m_replayHoldUntil, true).toIso8601() +
                    QStringLiteral(" (429)"));
            co_return;
        }
        m_replayHoldUntil.reset();
    }
    logLine(QStringLiteral("[Sync] Processing %1 queued operations").arg(queue->operations().size()));
    while (!queue->operations().isEmpty()) {
        if (!alive.lock() || m_generation != generation) {
            co_return;
        }
        const QueuedOperation op = queue->operations().first();
        const QString method = op.method.toUpper();
        if (!isKnownMethod(method)) {
            logLine(QStringLiteral("[Sync] Unknown method ") + method + QStringLiteral(" for queued op ") + op.id);
            auto failing = queue->markFailed(op.id, QStringLiteral("unsupported method ") + method);
            co_await failing;
            continue;
        }
        RequestOptions options;
        options.headers.set(QStringLiteral("Idempotency-Key"), op.id);
        options.extra.isQueueReplay = true;
        HttpRequest request = client->buildRequest(method, op.endpoint, {}, op.data, std::move(options));
        std::optional<QueueReplayDecision> decision;
        QString unexpected;
        try {
            auto sending = client->fetch(std::move(request));
            co_await sending;
        } catch (const TransportFailure& failure) {
            decision = decideQueueReplay(failure);
        } catch (const CancelledError&) {
            throw;
        } catch (const std::exception& error) {
            unexpected = errorText(error);
        }
        if (!alive.lock()) {
            co_return;
        }
        if (!decision && unexpected.isEmpty()) {
            auto removing = queue->remove(op.id);
            co_await removing;
            logLine(QStringLiteral("[Sync] Replayed ") + method + QLatin1Char(' ') + op.endpoint +
                    QStringLiteral(" successfully"));
            continue;
        }
        if (!decision) {
            auto recording = queue->recordFailure(op.id, QStringLiteral("unexpected error: ") + unexpected);
            if (co_await recording) {
                co_return;
            }
            continue;
        }
        using Action = QueueReplayDecision::Action;
        switch (decision->action) {
        case Action::stop:
            if (decision->statusCode == 401) {
                logLine(QStringLiteral("[Sync] 401 on ") + op.endpoint +
                        QStringLiteral(", pausing queue replay (will retry next cycle)"));
            } else {
                logLine(QStringLiteral("[Sync] Network error replaying queue, stopping"));
            }
            co_return;
        case Action::hold: {
            QString wait = QStringLiteral("next cycle");
            if (decision->holdFor) {
                wait = QString::number(decision->holdFor->count()) + QLatin1Char('s');
                m_replayHoldUntil = m_clock.nowMicroseconds() +
                                    std::chrono::duration_cast<std::chrono::microseconds>(*decision->holdFor).count();
            }
            logLine(QStringLiteral("[Sync] 429 on ") + op.endpoint +
                    QStringLiteral(", pausing queue replay (retry after ") + wait + QLatin1Char(')'));
            co_return;
        }
        case Action::markFailed: {
            logLine(QStringLiteral("[Sync] ") + method + QLatin1Char(' ') + op.endpoint + QStringLiteral(" → ") +
                    QString::number(decision->statusCode.value_or(0)) + QStringLiteral(": ") + decision->reason);
            auto failing = queue->markFailed(op.id, decision->reason, decision->statusCode);
            co_await failing;
            continue;
        }
        case Action::recordFailure: {
            auto recording = queue->recordFailure(op.id, decision->reason, decision->statusCode);
            const bool kept = co_await recording;
            if (kept) {
                co_return;
            }
            logLine(QStringLiteral("[Sync] Max retries exceeded for ") + op.endpoint);
            continue;
        }
        }
    }
}

QCoro::Task<SyncService::Feed> SyncService::fetchChanges(std::shared_ptr<ApiClient> client, QString cursor) {
    Feed feed;
    if (!client) {
        throw ApiError(QStringLiteral("No client"));
    }
    for (int request = 0; request < maxRequestsPerCycle; ++request) {
        RequestOptions options;
        options.extra.skipRetry = true;
        auto getting =
            client->get(QStringLiteral("/sync/changes"),
                        {{QStringLiteral("since"), cursor}, {QStringLiteral("limit"), QString::number(pageLimit)}},
                        std::move(options));
        const HttpResponse response = co_await getting;
        const Json& page = response.data;
        if (!page.is_object()) {
            throw ApiError::unreadableResponse(QStringLiteral("sync feed: the answer is not an object"));
        }
        const auto resync = page.find("resync");
        if (resync != page.end() && resync->is_boolean() && resync->get<bool>() && cursor != QLatin1String("0")) {
            logLine(QStringLiteral("[Sync] Server requested resync; re-bootstrapping from 0"));
            feed.kinds = ChangeDispatch::allKinds();
            feed.ids.clear();
            cursor = QStringLiteral("0");
            continue;
        }
        if (const auto changes = page.find("changes"); changes != page.end() && !changes->is_null()) {
            if (!changes->is_object()) {
                throw ApiError::unreadableResponse(QStringLiteral("sync feed: \"changes\" is not an object"));
            }
            for (const auto& [kind, entry] : changes->items()) {
                if (!entry.is_object()) {
                    throw ApiError::unreadableResponse(QStringLiteral("sync feed: a change entry is not an object"));
                }
                const QString name = QString::fromStdString(kind);
                if (!nonEmptyList(entry, "upserts") && !nonEmptyList(entry, "deletes")) {
                    continue;
                }
                const bool first = !feed.kinds.contains(name);
                if (first) {
                    feed.kinds.append(name);
                }
                // The ids, while every entry of the kind so far named one and they stay few.
                const QString plural = ChangeDispatch::pluralKind(name);
                if (!first && !feed.ids.contains(plural)) {
                    continue;
                }
                ChangedIds& ids = feed.ids[plural];
                if (!collectIds(entry, "upserts", ids.upserts) || !collectIds(entry, "deletes", ids.deletes) ||
                    ids.upserts.size() + ids.deletes.size() > ChangeDispatch::kMaxTargetedIds) {
                    feed.ids.remove(plural);
                }
            }
        }
        if (const auto next = page.find("next_cursor"); next != page.end() && next->is_string()) {
            cursor = QString::fromStdString(next->get<std::string>());
        }
        const auto hasMore = page.find("has_more");
        if (hasMore == page.end() || !hasMore->is_boolean() || !hasMore->get<bool>()) {
            break;
        }
    }
    feed.cursor = cursor;
    co_return feed;
}

QCoro::Task<bool> SyncService::dispatchChanges(QStringList kinds, ChangedIdsByKind ids) {
    kinds = ChangeDispatch::normaliseKinds(kinds);
    if (!m_container || kinds.isEmpty()) {
        co_return true;
    }
    std::weak_ptr<bool> alive = m_alive;
    // The container's dispatch stays alive while it runs, whatever happens to the container.
    std::shared_ptr<ChangeDispatch> dispatch =
        m_parts.dispatch ? std::shared_ptr<ChangeDispatch>(std::shared_ptr<void>(), m_parts.dispatch)
                         : m_container->read(changeDispatchProvider);
    auto dispatching = dispatch->dispatch(*m_container, kinds, std::move(ids));
    const bool ok = co_await dispatching;
    if (!alive.lock()) {
        co_return ok;
    }
    if (kinds.contains(QStringLiteral("tasks"))) {
        auto tasks = rescheduleTaskReminders();
        co_await tasks;
        auto overdue = runOverdueAlerts();
        co_await overdue;
    }
    if (kinds.contains(QStringLiteral("habits"))) {
        auto habits = rescheduleHabitReminders();
        co_await habits;
    }
    co_return ok;
}

QCoro::Task<> SyncService::rescheduleTaskReminders() {
    if (m_reminders) {
        auto task = m_reminders->rescheduleTaskReminders();
        co_await task;
    }
}

QCoro::Task<> SyncService::rescheduleHabitReminders() {
    if (m_reminders) {
        auto task = m_reminders->rescheduleHabitReminders();
        co_await task;
    }
}

QCoro::Task<> SyncService::runOverdueAlerts() {
    if (m_reminders) {
        auto task = m_reminders->runOverdueAlerts();
        co_await task;
    }
}

QCoro::Task<> SyncService::rescheduleEventReminders() {
    if (m_reminders) {
        auto task = m_reminders->rescheduleEventReminders(true);
        co_await task;
    }
}

QCoro::Task<> refreshDeviceTimezoneOf(ProviderContainer* container) {
    // The zone service belongs to a container: without one there is nothing to refresh.
    if (container) {
        auto zone = container->read(deviceTimezoneProvider.notifier()).refresh();
        co_await zone;
    }
}

QCoro::Task<> SyncService::refreshDeviceTimezone() {
    auto zone = m_parts.refreshDeviceTimezone ? m_parts.refreshDeviceTimezone(m_container.data())
                                              : refreshDeviceTimezoneOf(m_container.data());
    co_await zone;
}

QCoro::Task<> SyncService::resumeChain() {
    std::weak_ptr<bool> alive = m_alive;
    auto zone = refreshDeviceTimezone();
    co_await zone;
    if (!alive.lock()) {
        co_return;
    }
    if (m_reminders) {
        m_reminders->clearLastEventReschedule();
    }
    auto sync = syncNow();
    co_await sync;
    if (!alive.lock()) {
        co_return;
    }
    auto tasks = rescheduleTaskReminders();
    co_await tasks;
    auto habits = rescheduleHabitReminders();
    co_await habits;
    auto overdue = runOverdueAlerts();
    co_await overdue;
}

QCoro::Task<> SyncService::applyInvalidation(QStringList kinds) {
    if (!m_started) {
        co_return;
    }
    if (kinds.isEmpty()) {
        auto chain = resumeChain();
        co_await chain;
        co_return;
    }
    restorePending(ChangeDispatch::normaliseKinds(kinds));
    auto sync = syncNow();
    co_await sync;
}

} // namespace korvella
