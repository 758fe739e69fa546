#pragma once

#include "core/async/cancel_token.h"
#include "core/async/shared_completion.h"
#include "core/async/timer.h"
#include "core/network/api_client.h"
#include "core/services/change_dispatch.h"
#include "core/services/realtime_event.h"
#include "core/state/provider_container.h"
#include "core/time/clock.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace korvella {

// Shows reminders that arrive over the realtime stream (the notification service).
class ReminderNotifier {
public:
    virtual ~ReminderNotifier() = default;
    virtual void show(std::optional<QString> body, QString key, QString taskId, QString title) = 0;
    // The task-reminder keys the local schedule shows by itself.
    virtual QSet<QString> scheduledTaskReminderKeys() const = 0;
};

// The reminder keys already shown, each remembered for one hour.
class SeenReminderCache {
public:
    static constexpr std::int64_t lifetimeSeconds = 3600;
    // Forgets entries older than an hour; true (and remembers it) when `key` was not seen since.
    bool markSeen(const QString& key, std::int64_t nowMicroseconds);
    qsizetype size() const { return m_seen.size(); }

private:
    QHash<QString, std::int64_t> m_seen;
};

// Entity kinds waiting to be handed to the sync service; an empty add means every kind.
class PendingInvalidations {
public:
    void add(const QStringList& kinds);
    // Empty when everything is pending; clears what it returns.
    QStringList drain();
    bool isEmpty() const { return !m_everything && m_kinds.isEmpty(); }

private:
    QStringList m_kinds;
    bool m_everything = false;
};

// What the realtime service is built from; tests replace time, randomness and the hooks.
struct RealtimeServiceParts {
    TimerFactory* timers = nullptr;     // the system timers when null
    const Clock* clock = nullptr;       // the system clock when null
    ChangeDispatch* dispatch = nullptr; // the bound container's changeDispatchProvider when null
    std::function<double()> random;     // uniform in [0, 1); the global generator when empty
    // True when the container's session is signed in.
    std::function<bool(ProviderContainer&)> isSignedIn;
    // The sync service's entry, called without waiting.
    std::function<void(QStringList kinds)> applyInvalidation;
    // Forced update check.
    std::function<void(ProviderContainer&)> checkForUpdate;
    std::function<ReminderNotifier*()> notifier;
};

// Holds one server-sent-event connection to /realtime/events open while a user is signed
// in, not paused and not offline: reminders are shown at once (each once an hour),
// invalidations merged for 300 ms and handed to the sync service, update notices passed on.
class RealtimeService : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds idleTimeout{45000};
    static constexpr std::chrono::milliseconds recycleInterval{600000};
    static constexpr std::chrono::milliseconds mergeWindow{300};
    static constexpr std::chrono::milliseconds pollInterval{2000};
    static constexpr std::chrono::milliseconds resetAfter{30000};

    explicit RealtimeService(RealtimeServiceParts parts = {}, QObject* parent = nullptr);
    ~RealtimeService() override;

    void start(std::shared_ptr<ApiClient> client, ProviderContainer& container);
    void stop();
    void pause();
    void resume();

    bool isStarted() const { return m_started; }
    // The container it is bound to while started.
    ProviderContainer* container() const { return m_container.data(); }
    bool isPaused() const { return m_paused; }
    bool isLoopRunning() const { return m_loopRunning; }
    bool isConnected() const { return m_connected; }
    bool isWaiting() const { return m_sleepWaiter != nullptr; }
    int attempt() const { return m_attempt; }

signals:
    void connectionOpened();
    void connectionEnded();

private:
    QCoro::Task<> runLoop();
    QCoro::Task<> connectOnce();
    QCoro::Task<> sleep(std::chrono::milliseconds duration);
    bool canConnect() const;
    void wake();
    void abortConnection();
    void armIdleTimer();
    void cancelConnectionTimer(std::unique_ptr<Timer>& timer);
    void handleEvent(const RealtimeEvent& event);
    void handleReminder(const ReminderEvent& event);
    void queueInvalidation(const QStringList& kinds);
    void deliverInvalidations();

    RealtimeServiceParts m_parts;
    TimerFactory& m_timers;
    const Clock& m_clock;
    std::shared_ptr<ApiClient> m_client;
    QPointer<ProviderContainer> m_container;
    SeenReminderCache m_seenReminders;
    PendingInvalidations m_pendingInvalidations;
    bool m_started = false;
    bool m_paused = false;
    bool m_loopRunning = false;
    bool m_connected = false;
    bool m_hasConnectedBefore = false;
    bool m_recycling = false;
    int m_attempt = 0;
    std::shared_ptr<CancelToken> m_cancelToken;
    std::unique_ptr<Timer> m_idleTimer;
    std::unique_ptr<Timer> m_recycleTimer;
    std::unique_ptr<Timer> m_invalidationTimer;
    std::shared_ptr<SharedCompletion> m_sleepWaiter;
    std::unique_ptr<QObject> m_connectivityContext;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace korvella
