#pragma once

#include "core/async/timer.h"
#include "core/network/api_client.h"
#include "core/services/change_dispatch.h"
#include "core/services/reminder_rescheduler.h"
#include "core/services/sync_throttle.h"
#include "core/state/provider_container.h"
#include "core/time/clock.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace korvella {

class OfflineQueueService;
class PreferencesStore;

// What the sync service is built from; tests replace time, storage and the session probe.
struct SyncServiceParts {
    TimerFactory* timers = nullptr;     // the system timers when null
    const Clock* clock = nullptr;       // the system clock when null
    ChangeDispatch* dispatch = nullptr; // the bound container's changeDispatchProvider when null
    // Where the cursor lives; the bound container's appPreferencesProvider when empty.
    std::function<PreferencesStore*()> preferences;
    // The id of the user signed in through the container (authenticated, with a user and
    // an access token), nothing otherwise.
    std::function<std::optional<QString>(ProviderContainer&)> signedInUser;
    // Made at the first start and kept for the process; may give none.
    std::function<std::unique_ptr<ReminderRescheduler>(std::function<ProviderContainer*()> container)>
        createReminderRescheduler;
    // Refreshes the device time zone; by default through deviceTimezoneProvider when a
    // container is set.
    std::function<QCoro::Task<>(ProviderContainer* container)> refreshDeviceTimezone;
};

// The device time zone read again through deviceTimezoneProvider of `container` (which adopts
// a changed name); nothing without a container.
QCoro::Task<> refreshDeviceTimezoneOf(ProviderContainer* container);

// Keeps the signed-in user's lists in step with the server: replays the offline queue,
// reads the change feed from the stored cursor, refreshes the changed kinds and stores
// the new cursor only when every refresh succeeded.
class SyncService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* cursorKey = "sync_cursor";
    static constexpr std::chrono::milliseconds pollInterval{30000};
    static constexpr int pageLimit = 500;
    static constexpr int maxRequestsPerCycle = 50;

    // Why the service stops: only a sign-out forgets what belongs to the user.
    enum class StopReason { signedOut, disposed };

    explicit SyncService(SyncServiceParts parts = {}, QObject* parent = nullptr);
    ~SyncService() override;

    void start(std::shared_ptr<ApiClient> client, ProviderContainer& container);
    void stop(StopReason reason = StopReason::signedOut);
    void pause();
    void resume();

    // Completes when the cycle it started or joined has ended; nothing unless started and not paused.
    QCoro::Task<> syncNow();
    // The realtime stream's entry: no kinds runs the resume chain, else the kinds join the next cycle.
    QCoro::Task<> applyInvalidation(QStringList kinds);
    // True when every counted refresh succeeded. `ids`: what the feed named of each kind.
    QCoro::Task<bool> dispatchChanges(QStringList kinds, ChangedIdsByKind ids = {});

    QCoro::Task<> rescheduleTaskReminders();
    QCoro::Task<> rescheduleHabitReminders();
    QCoro::Task<> runOverdueAlerts();
    QCoro::Task<> rescheduleEventReminders();

    bool isSyncing() const { return m_isSyncing; }
    bool isStarted() const { return m_started; }
    bool isPaused() const { return m_paused; }
    bool isPolling() const { return m_pollTimer && m_pollTimer->isActive(); }
    const QStringList& pendingTypes() const { return m_pendingTypes; }
    SyncThrottle& throttle() { return m_throttle; }
    ReminderRescheduler* reminderRescheduler() const { return m_reminders.get(); }
    ProviderContainer* container() const { return m_container.data(); }

signals:
    void isSyncingChanged(bool syncing);

private:
    struct Feed {
        QStringList kinds;
        QString cursor;
        ChangedIdsByKind ids; // the kinds whose every entry named its id
    };
    QCoro::Task<> runCycle();
    QCoro::Task<> replayQueue(std::shared_ptr<ApiClient> client, std::shared_ptr<OfflineQueueService> queue,
                              quint64 generation);
    QCoro::Task<Feed> fetchChanges(std::shared_ptr<ApiClient> client, QString cursor);
    QCoro::Task<> resumeChain();
    QCoro::Task<> refreshDeviceTimezone();
    void startPolling();
    void setSyncing(bool syncing);
    bool canRun() const;
    std::optional<QString> signedInUser() const;
    PreferencesStore* preferences() const;
    void restorePending(const QStringList& taken);

    SyncServiceParts m_parts;
    TimerFactory& m_timers;
    const Clock& m_clock;
    std::shared_ptr<ApiClient> m_client;
    QPointer<ProviderContainer> m_container;
    std::shared_ptr<OfflineQueueService> m_offlineQueue;
    std::optional<std::int64_t> m_replayHoldUntil; // microseconds since the epoch
    std::unique_ptr<ReminderRescheduler> m_reminders;
    std::unique_ptr<Timer> m_pollTimer;
    std::unique_ptr<QObject> m_connectivityContext;
    bool m_started = false;
    bool m_paused = false;
    bool m_running = false;
    bool m_isSyncing = false;
    // Set by start, cleared only by a sign-out: a stop at start-up or at quit keeps
    // what belongs to the user.
    bool m_userBound = false;
    // Bumped by every stop: a cycle of an earlier generation stores nothing.
    quint64 m_generation = 0;
    QStringList m_pendingTypes;
    SyncThrottle m_throttle;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace korvella
