/*
 * Keeps one event stream to the server open while the service is started, and acts on what
 * arrives. runLoop() is the single driver: it waits until canConnect() allows a connection, lets
 * connectOnce() read until the stream ends or fails, then sleeps for a growing time and tries
 * again. The public methods only change flags, cancel the current token and wake the sleep; the
 * loop notices at its next check. Both coroutines hold a weak pointer to m_alive across
 * suspensions and return once it has expired.
 */
#include "core/services/realtime_service.h"

#include "core/async/detached.h"
#include "core/async/wait_list.h"
#include "core/json/read_error.h"
#include "core/log/log.h"
#include "core/network/api_error.h"
#include "core/network/network_providers.h"
#include "core/network/response_stream.h"
#include "core/network/transport_failure.h"
#include "core/services/service_providers.h"
#include "core/state/provider_container.h"

#include <QRandomGenerator>
#include <QStringDecoder>

namespace korvella {

namespace {

const QString kRealtime = QStringLiteral("[Realtime]");

// Resumes the reading coroutine when the stream has data or has ended.
class StreamWaiter {
public:
    // m_context ties both connections to this object's life: when connectOnce() leaves its scope
    // they are removed, so a later signal of the stream cannot reach a destroyed wait list.
    explicit StreamWaiter(ResponseStream* stream) {
        QObject::connect(stream, &ResponseStream::readyRead, &m_context, [this] { resumeIfWaiting(); });
        QObject::connect(stream, &ResponseStream::ended, &m_context, [this] { resumeIfWaiting(); });
    }

    WaitList::Wait next() { return m_waiting.wait(); }

private:
    void resumeIfWaiting() { m_waiting.wake(); }

    QObject m_context;
    WaitList m_waiting;
};

} // namespace

// Entries older than the lifetime are removed first, so an expired key counts as new again. A
// repeat returns false and keeps the first time stamp, so repeats do not extend the lifetime.
bool SeenReminderCache::markSeen(const QString& key, std::int64_t nowMicroseconds) {
    for (auto it = m_seen.begin(); it != m_seen.end();) {
        if (nowMicroseconds - it.value() > lifetimeSeconds * 1'000'000) {
            it = m_seen.erase(it);
        } else {
            ++it;
        }
    }
    if (m_seen.contains(key)) {
        return false;
    }
    m_seen.insert(key, nowMicroseconds);
    return true;
}

void PendingInvalidations::add(const QStringList& kinds) {
    // An empty list means every kind and outweighs whatever was or will be added before the next
    // drain().
    if (kinds.isEmpty()) {
        m_everything = true;
        return;
    }
    for (const auto& kind : kinds) {
        if (!m_kinds.contains(kind)) {
            m_kinds.append(kind);
        }
    }
}

// The result is also empty when nothing was pending, which a receiver would read as every kind.
// Deliver it only after an add().
QStringList PendingInvalidations::drain() {
    QStringList out = m_everything ? QStringList() : m_kinds;
    m_everything = false;
    m_kinds.clear();
    return out;
}

// m_timers and m_clock are chosen from m_parts because parts has been moved from by then; m_parts
// must therefore be declared before them.
RealtimeService::RealtimeService(RealtimeServiceParts parts, QObject* parent)
    : QObject(parent)
    , m_parts(std::move(parts))
    , m_timers(m_parts.timers ? *m_parts.timers : systemTimers())
    , m_clock(m_parts.clock ? *m_parts.clock : Clock::system()) {
    if (!m_parts.random) {
        // generateDouble() yields values in [0, 1), the range reconnectBackoff() expects.
        m_parts.random = [] { return QRandomGenerator::global()->generateDouble(); };
    }
}

RealtimeService::~RealtimeService() {
    *m_alive = false;
    m_connectivityContext.reset();
    abortConnection();
    wake();
}

void RealtimeService::start(std::shared_ptr<ApiClient> client, ProviderContainer& container) {
    // Set before the check below, so a repeated start() hands the next connection a new client and
    // container without starting a second loop.
    m_client = std::move(client);
    m_container = &container;
    if (m_started) {
        return;
    }
    m_started = true;
    m_paused = false;
    m_connectivityContext = std::make_unique<QObject>();
    try {
        const auto connectivity = container.read(connectivityServiceProvider);
        // The context object owns this subscription: resetting it in stop() ends the callbacks.
        // Going online cuts the current sleep short, whether it is a poll or a backoff.
        connect(connectivity.get(), &ConnectivityService::statusChanged, m_connectivityContext.get(),
                [this](ConnectivityStatus status) {
                    if (status == ConnectivityStatus::online) {
                        wake();
                    }
                });
    } catch (const std::exception& error) {
        // Not fatal: without the service canConnect() does not hold the loop back, and only the
        // early wake is lost.
        logError(kRealtime, QStringLiteral("Connectivity unavailable"), error);
    }
    detach(runLoop(), kRealtime);
}

void RealtimeService::stop() {
    // Cleared before the abort and the wake below, which may let the loop run on: it has to find
    // the flag false to finish.
    m_started = false;
    m_paused = false;
    // The first connection after a new start() then counts as a first one and does not invalidate
    // the link providers.
    m_hasConnectedBefore = false;
    m_connectivityContext.reset();
    abortConnection();
    if (m_invalidationTimer) {
        m_invalidationTimer->stop();
    }
    m_pendingInvalidations.drain();
    wake();
    m_client.reset();
    m_container.clear();
}

// m_started stays true, so the loop lives on and polls until resume(). m_hasConnectedBefore is
// kept as well, which lets the next connection make up for what was missed meanwhile.
void RealtimeService::pause() {
    m_paused = true;
    abortConnection();
    // The timer stops before the drain; if it fired afterwards, the empty list would be delivered
    // as every kind.
    if (m_invalidationTimer) {
        m_invalidationTimer->stop();
    }
    m_pendingInvalidations.drain();
    wake();
}

void RealtimeService::resume() {
    if (!m_started) {
        return;
    }
    m_paused = false;
    wake();
}

// Affects only a sleep in progress; a call made while a connection is open is not remembered.
void RealtimeService::wake() {
    if (m_sleepWaiter && !m_sleepWaiter->isCompleted()) {
        m_sleepWaiter->complete();
    }
}

void RealtimeService::abortConnection() {
    if (m_cancelToken) {
        m_cancelToken->cancel(QStringLiteral("aborted"));
    }
}

// Without an isSignedIn callback the answer is no. For connectivity only a definite offline
// blocks: a missing service, or one that cannot be read, lets the attempt go ahead.
bool RealtimeService::canConnect() const {
    if (!m_client || !m_container) {
        return false;
    }
    if (!m_parts.isSignedIn || !m_parts.isSignedIn(*m_container)) {
        return false;
    }
    try {
        const auto connectivity = m_container->read(connectivityServiceProvider);
        return !connectivity || connectivity->status() != ConnectivityStatus::offline;
    } catch (const std::exception&) {
        return true;
    }
}

QCoro::Task<> RealtimeService::sleep(std::chrono::milliseconds duration) {
    auto waiter = SharedCompletion::create();
    m_sleepWaiter = waiter;
    // The raw pointer stays valid because waiter is declared before timer in this frame and so
    // outlives it.
    auto timer = m_timers.createTimer([raw = waiter.get()] { raw->complete(); });
    timer->start(duration);
    std::weak_ptr<bool> alive = m_alive;
    auto waiting = SharedCompletion::wait(waiter);
    co_await waiting;
    timer->stop();
    // Clears the member only if it still holds this call's waiter, so that a newer sleep can still
    // be woken.
    if (alive.lock() && m_sleepWaiter == waiter) {
        m_sleepWaiter.reset();
    }
}

QCoro::Task<> RealtimeService::runLoop() {
    // If start() follows stop() before the old loop has finished, that loop sees m_started true
    // again and carries on; the new call returns here.
    if (m_loopRunning) {
        co_return;
    }
    m_loopRunning = true;
    m_attempt = 0;
    std::weak_ptr<bool> alive = m_alive;
    while (m_started) {
        if (m_paused || !canConnect()) {
            // The sign-in state is asked for again after each poll, while resume() and going
            // online end the wait early. The attempt count is left alone.
            auto waiting = sleep(pollInterval);
            co_await waiting;
            if (!alive.lock()) {
                co_return;
            }
            continue;
        }
        const std::int64_t startedAt = m_clock.nowMicroseconds();
        try {
            auto connecting = connectOnce();
            co_await connecting;
        } catch (const std::exception& error) {
            logLine(QStringLiteral("[Realtime] stream ended: ") + errorText(error));
        }
        if (!alive.lock()) {
            co_return;
        }
        // Both timers cancel whatever token is current, so left running they could cut off the
        // next connection.
        cancelConnectionTimer(m_idleTimer);
        cancelConnectionTimer(m_recycleTimer);
        m_cancelToken.reset();
        // A request that failed before its stream opened leaves m_connected false, so
        // connectionEnded is not emitted for it.
        if (std::exchange(m_connected, false)) {
            emit connectionEnded();
        }
        if (!m_started) {
            break;
        }
        // A run longer than resetAfter starts the backoff afresh: the next wait is about 1 s, and
        // a quick failure after it waits about 2 s. The time spent on the request counts too.
        if (m_clock.nowMicroseconds() - startedAt > std::chrono::microseconds(resetAfter).count()) {
            m_attempt = 0;
        }
        auto waiting = sleep(reconnectBackoff(m_attempt, m_parts.random()));
        co_await waiting;
        if (!alive.lock()) {
            co_return;
        }
        // Raised after the sleep, so the first retry uses attempt 0. It needs no upper limit here,
        // as reconnectBackoff() clamps it.
        ++m_attempt;
    }
    m_loopRunning = false;
}

// The timer object is kept, so the next connection starts the same one again.
void RealtimeService::cancelConnectionTimer(std::unique_ptr<Timer>& timer) {
    if (timer) {
        timer->stop();
    }
}

// Called when the stream opens and after each read that brought bytes, so a stream that falls
// silent for idleTimeout is cancelled and the loop reconnects.
void RealtimeService::armIdleTimer() {
    if (!m_idleTimer) {
        m_idleTimer = m_timers.createTimer([this] {
            if (m_cancelToken) {
                m_cancelToken->cancel(QStringLiteral("idle"));
            }
        });
    }
    m_idleTimer->start(idleTimeout);
}

QCoro::Task<> RealtimeService::connectOnce() {
    std::weak_ptr<bool> alive = m_alive;
    auto token = CancelToken::create();
    m_cancelToken = token;
    RequestOptions options;
    options.headers.set(QStringLiteral("Accept"), QStringLiteral("text/event-stream"));
    options.headers.set(QStringLiteral("Cache-Control"), QStringLiteral("no-cache"));
    options.responseKind = ResponseKind::stream;
    options.receiveTimeout = std::chrono::milliseconds(0);
    options.cancelToken = token;
    // The local copy keeps the client alive while the request is suspended, even if stop() resets
    // m_client.
    const auto client = m_client;
    auto getting = client->get(QStringLiteral("/realtime/events"), {}, std::move(options));
    const HttpResponse response = co_await getting;
    if (!alive.lock()) {
        co_return;
    }
    const std::shared_ptr<ResponseStream> stream = response.stream;
    if (!stream) {
        throw ApiError::unreadableResponse(QStringLiteral("the event stream has no body"));
    }
    armIdleTimer();
    if (!m_recycleTimer) {
        m_recycleTimer = m_timers.createTimer([this] {
            // Marks the coming reconnect as planned, which spares it the invalidation below.
            m_recycling = true;
            if (m_cancelToken) {
                m_cancelToken->cancel(QStringLiteral("recycle"));
            }
        });
    }
    m_recycleTimer->start(recycleInterval);
    // Changes made between two connections may have gone unnoticed, so a reconnect invalidates the
    // link providers. The first connection and a planned recycle skip this.
    if (m_hasConnectedBefore && !m_recycling && m_container) {
        ChangeDispatch& dispatch = m_parts.dispatch ? *m_parts.dispatch : *m_container->read(changeDispatchProvider);
        dispatch.invalidateLinkProviders(*m_container);
    }
    m_recycling = false;
    m_hasConnectedBefore = true;
    m_connected = true;
    emit connectionOpened();
    // A slot of connectionOpened may have destroyed the service.
    if (!alive.lock()) {
        co_return;
    }

    // The decoder lives as long as the connection because a read may end inside a character: of
    // the two bytes of "é" the first is held back until the second arrives.
    QStringDecoder decoder(QStringConverter::Utf8);
    QString buffer;
    StreamWaiter waiter(stream.get());
    for (;;) {
        // The end of the stream is looked at only after an empty read, so bytes that arrived
        // together with the end are still handled.
        const QByteArray bytes = stream->readAll();
        if (!bytes.isEmpty()) {
            armIdleTimer();
            const QString text = decoder.decode(bytes);
            if (decoder.hasError()) {
                throw ReadError("the event stream is not valid UTF-8");
            }
            SseSplit split = splitSseFrames(buffer, text);
            if (split.overflow) {
                throw ReadError("an event of the stream exceeds " + std::to_string(maxSseBufferChars) + " characters");
            }
            buffer = std::move(split.rest);
            for (const auto& event : split.events) {
                handleEvent(event);
                // Handling an event runs callbacks that may destroy the service, so this is
                // checked before the next event.
                if (!alive.lock()) {
                    co_return;
                }
            }
            continue;
        }
        if (stream->isEnded()) {
            break;
        }
        co_await waiter.next();
        if (!alive.lock()) {
            co_return;
        }
    }
    // A stream that ended without a failure returns normally. runLoop() reconnects in both cases,
    // and unfinished text in buffer is dropped.
    if (const TransportFailure* failure = stream->failure()) {
        throw *failure;
    }
}

void RealtimeService::handleEvent(const RealtimeEvent& event) {
    if (const auto* reminder = std::get_if<ReminderEvent>(&event)) {
        handleReminder(*reminder);
    } else if (const auto* invalidate = std::get_if<SyncInvalidateEvent>(&event)) {
        queueInvalidation(invalidate->entities);
    } else if (std::holds_alternative<UpdateAvailableEvent>(event)) {
        if (m_container && m_parts.checkForUpdate) {
            // Caught here because an exception leaving handleEvent() would end the stream.
            try {
                m_parts.checkForUpdate(*m_container);
            } catch (const std::exception& error) {
                logError(kRealtime, QStringLiteral("Update check failed"), error);
            }
        }
    }
}

void RealtimeService::handleReminder(const ReminderEvent& event) {
    if (event.entityType != QLatin1String("task")) {
        return;
    }
    const QString key = reminderDedupKey(event.entityType, event.entityId, event.fireAt);
    ReminderNotifier* notifier = m_parts.notifier ? m_parts.notifier() : nullptr;
    // Reminders the notifier already has scheduled are left to it. This comes before markSeen(),
    // so they are not recorded as seen.
    if (notifier && notifier->scheduledTaskReminderKeys().contains(key)) {
        return;
    }
    // Recorded before the reminder is shown: if show() throws, a repeat within the lifetime is not
    // shown either.
    if (!m_seenReminders.markSeen(key, m_clock.nowMicroseconds())) {
        return;
    }
    if (!notifier) {
        return;
    }
    try {
        notifier->show(event.body.isEmpty() ? std::nullopt : std::optional<QString>(event.body), key, event.entityId,
                       event.title);
    } catch (const std::exception& error) {
        logError(kRealtime, QStringLiteral("Could not show a reminder"), error);
    }
}

// Merges bursts: if "task" and then "note", "task" arrive before the timer fires,
// applyInvalidation runs once with task, note. An empty list among them turns the whole batch into
// every kind.
void RealtimeService::queueInvalidation(const QStringList& kinds) {
    m_pendingInvalidations.add(kinds);
    if (!m_invalidationTimer) {
        m_invalidationTimer = m_timers.createTimer([this] { deliverInvalidations(); });
    }
    m_invalidationTimer->start(mergeWindow);
}

void RealtimeService::deliverInvalidations() {
    // Drained before the callback, so kinds queued while it runs belong to the next batch and a
    // failed batch is not delivered again.
    const QStringList kinds = m_pendingInvalidations.drain();
    if (m_parts.applyInvalidation) {
        try {
            m_parts.applyInvalidation(kinds);
        } catch (const std::exception& error) {
            logError(kRealtime, QStringLiteral("Invalidation failed"), error);
        }
    }
}

} // namespace korvella
