#pragma once

#include "activity_facts.h"
#include "auth_service.h"
#include "change_log.h"
#include "database.h"
#include "deadline_reminders.h"
#include "entity_store.h"
#include "fault_injector.h"
#include "idempotency_store.h"
#include "link_engine.h"
#include "login_throttle.h"
#include "outbox.h"
#include "realtime_hub.h"
#include "server_clock.h"
#include "server_options.h"
#include "user_store.h"
#include "weather_service.h"

#include <atomic>
#include <string>

namespace korvella::server {

// Everything the routes share, built once per server in dependency order.
struct ServerContext {
    ServerContext(ServerOptions opts, const std::string& signingKey)
        : options(std::move(opts))
        , db(options.dataDir + "/korvella.db")
        , users(db)
        , auth(db, clock, signingKey)
        , hub(options.maxStreams, options.maxStreamsPerUser)
        , changes(db, hub)
        , entities(db, changes, clock)
        , idempotency(db)
        , outbox(options.dataDir + "/outbox", options.quiet) {
        // A stream lives no longer than the session whose token opened it.
        auth.setSessionsEndedListener(
            [this](const std::vector<std::string>& sessionIds) { hub.closeSessions(sessionIds); });
    }

    ServerOptions options;
    ServerClock clock;
    Database db;
    UserStore users;
    AuthService auth;
    RealtimeHub hub;
    ChangeLog changes;
    EntityStore entities;
    IdempotencyStore idempotency;
    FaultInjector faults;
    Outbox outbox;
    LoginThrottle loginThrottle;
    std::string baseUrl;
    // The HTTPS listener's address ("https://127.0.0.1:<port>"), empty without one.
    std::string packagesBaseUrl;
    // The most changes one feed page holds, whatever the client asks (lowered by a test hook).
    std::atomic<int> feedPageLimit{1000};
    // A forecast a test hook pinned, served in place of the generated one.
    PinnedForecast pinnedForecast;
    // Links between the user's items, and the index of names and words they are found by.
    LinkEngine links{db, changes, clock};
    // The user's records as the statistics and Orvane read them, kept until the user's change log moves.
    ActivityFactsCache activity{db, users};
    // Task deadline reminders for the users with an open event stream.
    DeadlineReminderScanner deadlines{*this};

    // Forgets what is kept only for a while, by age on this server's clock: keyed answers past their keeping
    // time and change-log entries past --change-log-days. The housekeeping runs it every ten minutes.
    void pruneExpired() {
        const auto now = clock.nowMillis();
        idempotency.pruneOlderThan(now - IdempotencyStore::kRetentionMillis);
        changes.pruneOlderThan(now - std::int64_t(options.changeLogDays) * 24 * 3600 * 1000);
    }
};

} // namespace korvella::server
