#pragma once

#include "core/async/serial_gate.h"
#include "core/async/single_flight.h"
#include "core/json/json.h"
#include "core/state/notifier.h"
#include "core/time/clock.h"
#include "data/session/session_providers.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace korvella {

// Where a preference's server copy lives: a key of the user's preference map, or one of the assistant's
// data-access switches.
enum class PreferenceEndpoint { preferenceMap, privacySettings };

// How one server-synced preference writes and logs.
struct PreferenceSyncOptions {
    // Log prefix ("ListPreferences:"); empty keeps failures silent.
    QString source;
    QString fetchFailed = QStringLiteral("server fetch failed");
    QString writeFailed = QStringLiteral("server sync failed");
    // Serial writes reach the server in the order they were made, so a refusal can restore what the server holds.
    bool serialWrites = true;
    // Whether a change made while signed out counts as saved (the local copy is the saved one) or as refused.
    bool signedOutIsSaved = true;
    PreferenceEndpoint endpoint = PreferenceEndpoint::preferenceMap;
};

// One change of a preference: its key (empty for a change of every key) and its number.
struct PreferenceChange {
    QString key;
    quint64 number = 0;
};

// Numbers every change and remembers, per key, the last one, so a refused write can tell whether a later change
// replaced it and a load can tell which keys changed while it ran.
class PreferenceChanges {
public:
    PreferenceChange mark(const QString& key);
    // A change of every key at once (a reset, a whole replacement).
    PreferenceChange markAll();
    // True while no later change of the same key, and no later change of every key, came.
    bool isLatest(const PreferenceChange& change) const;
    // The number a load started at.
    quint64 current() const { return m_sequence; }
    bool changedSince(quint64 mark) const { return m_sequence > mark; }
    bool changedSince(quint64 mark, const QString& key) const;

private:
    quint64 m_sequence = 0;
    quint64 m_all = 0;
    QHash<QString, quint64> m_last;
};

enum class PreferenceWriteOutcome {
    saved,   // sent, queued offline (the replay delivers it), or kept locally while signed out
    refused, // the server refused it or it could not be sent; the change was undone when still the latest
    gone,    // the preference was disposed, or the write cancelled, while it ran
};

// One server copy of the user's preferences (and one of the privacy settings) for the synced preferences that load at
// about the same time (the stores of a sign-in build over several frames): a fetch in flight is joined, and its
// answer serves the loads that start within `reuseFor` after it came. Each store takes a copy once: its next load
// (a reload) fetches again, as does every load after a change sent by any preference; a load of a store whose
// earlier load still waits for the fetch joins that fetch. A failure is never kept. One
// per signed-in user and client (its provider follows both).
class SharedPreferenceFetch : public std::enable_shared_from_this<SharedPreferenceFetch> {
public:
    static constexpr std::chrono::seconds reuseFor{5};

    explicit SharedPreferenceFetch(std::shared_ptr<UserRepository> repository, const Clock* clock = &Clock::system());

    // The endpoint's object for the store `asker` (a number of its own); throws what the fetch threw.
    QCoro::Task<Json> fetch(PreferenceEndpoint endpoint, quint64 asker);
    // A number for a store that asks.
    static quint64 nextAsker();
    // A change is being sent, or was: later loads fetch again, and a fetch in flight serves only who joined it.
    void changed(PreferenceEndpoint endpoint);

private:
    struct Slot {
        std::shared_ptr<SingleFlight<Json>> flight = std::make_shared<SingleFlight<Json>>();
        std::optional<Json> answer;
        std::int64_t answeredAt = 0;
        quint64 generation = 0;
        // The stores the running fetch or the kept answer served.
        QSet<quint64> askers;
    };
    Slot& slot(PreferenceEndpoint endpoint) {
        return endpoint == PreferenceEndpoint::privacySettings ? m_privacy : m_preferences;
    }
    static QCoro::Task<Json> ready(Json value) { co_return value; }

    std::shared_ptr<UserRepository> m_repository;
    const Clock* m_clock;
    Slot m_preferences;
    Slot m_privacy;
};

// The signed-in user's shared fetch.
extern const Provider<std::shared_ptr<SharedPreferenceFetch>> sharedPreferenceFetchProvider;

namespace detail {
// Fetches the user's preferences (or privacy settings, by the options' endpoint); a failure is logged with the options'
// source and gives nothing.
QCoro::Task<std::optional<Json>> fetchPreferences(std::shared_ptr<SharedPreferenceFetch> shared, quint64 asker,
                                                  PreferenceSyncOptions options);
// Sends a partial update to the options' endpoint as an optimistic write: queued offline it counts as saved; any other
// failure runs `rollback`, is logged and is refused; once `alive` is false the write is gone and touches nothing more.
QCoro::Task<PreferenceWriteOutcome> sendPreferences(std::shared_ptr<UserRepository> repository, Json body,
                                                    PreferenceSyncOptions options, std::function<void()> rollback,
                                                    std::function<bool()> alive);
} // namespace detail

// A notifier whose state is a server-synced preference: it shows each change at once, sends it to the user's
// preferences, undoes only its own change on a refusal (and only while nothing later replaced it), keeps a change
// queued offline, runs its writes one after another when serial, and tells a load which keys changed while it ran.
// Each preference keeps its own state, local copy and undo; this base owns the bookkeeping and the server calls.
template <class S> class SyncedPreference : public Notifier<S> {
protected:
    explicit SyncedPreference(PreferenceSyncOptions options)
        : m_options(std::move(options)) {}

    bool signedIn() const { return this->mounted() && this->ref().container().read(authStateProvider).isSignedIn(); }

    // The signed-in user now; a load compares it after its fetch, so one user's copy never lands in the next's state.
    std::optional<QString> signedInUser() const {
        return this->mounted() ? this->ref().container().read(signedInUserIdProvider) : std::nullopt;
    }

    // For a build whose state is one user's: watches the signed-in user, so another user (or none) rebuilds it, and
    // counts the change of user as a change of every key, so no write or load started for the user before touches
    // the new state.
    std::optional<QString> followSignedInUser(Ref& ref) {
        std::optional<QString> user = ref.watch(signedInUserIdProvider);
        if (m_followsUser && user != m_followedUser)
            m_changes.markAll();
        m_followsUser = true;
        m_followedUser = user;
        return user;
    }

    PreferenceChange markChanged(const QString& key) { return m_changes.mark(key); }
    PreferenceChange markAllChanged() { return m_changes.markAll(); }
    quint64 loadMark() const { return m_changes.current(); }
    bool changedSince(quint64 mark) const { return m_changes.changedSince(mark); }
    bool changedSince(quint64 mark, const QString& key) const { return m_changes.changedSince(mark, key); }

    // The user's preferences from the server when signed in; nothing when signed out or when the fetch fails.
    // The caller checks `mounted()` after awaiting it.
    QCoro::Task<std::optional<Json>> fetchServerCopy() {
        if (!signedIn())
            return emptyFetch();
        return detail::fetchPreferences(this->ref().read(sharedPreferenceFetchProvider), m_fetchAsker, m_options);
    }

    // Sends `body` for `change` after the earlier writes (when serial). On a refusal that is still the latest
    // change of its key, runs `undo` and then, when `retry` is given, offers it through `showSaveFailed`.
    QCoro::Task<PreferenceWriteOutcome> write(PreferenceChange change, Json body, std::function<void()> undo,
                                              std::function<void()> retry = {}) {
        auto self = this->shared_from_this();
        const std::optional<QString> madeFor = signedInUser();
        SerialGate::Turn turn;
        if (m_options.serialWrites) {
            auto acquiring = m_writes.acquire();
            turn = co_await acquiring;
            if (!this->mounted())
                co_return PreferenceWriteOutcome::gone;
        }
        // A change of one user is never sent for the next.
        if (m_followsUser && signedInUser() != madeFor)
            co_return PreferenceWriteOutcome::gone;
        // Undo only while this is still the latest change of its key.
        bool undone = false;
        auto rollback = [this, change, &undone, undo = std::move(undo)] {
            if (!m_changes.isLatest(change))
                return;
            undone = true;
            if (undo)
                undo();
        };
        PreferenceWriteOutcome outcome = PreferenceWriteOutcome::saved;
        if (signedIn()) {
            // Loads from now on fetch the copy this change makes.
            const std::shared_ptr<SharedPreferenceFetch> shared = this->ref().read(sharedPreferenceFetchProvider);
            shared->changed(m_options.endpoint);
            std::weak_ptr<detail::NotifierBase<S>> weak = self;
            auto sending = detail::sendPreferences(this->ref().read(userRepositoryProvider), std::move(body), m_options,
                                                   std::move(rollback), [weak] {
                                                       const auto owner = weak.lock();
                                                       return owner && owner->mounted();
                                                   });
            outcome = co_await sending;
            shared->changed(m_options.endpoint);
            if (!this->mounted())
                co_return PreferenceWriteOutcome::gone;
        } else if (!m_options.signedOutIsSaved) {
            outcome = PreferenceWriteOutcome::refused;
            rollback();
        }
        if (undone && retry)
            showSaveFailed(std::move(retry));
        co_return outcome;
    }

    // Shows the user that a change could not be saved, with a "Retry" running `retry`. The layers that draw
    // toasts override it; a preference without a toast keeps silent.
    virtual void showSaveFailed(std::function<void()> retry) { (void)retry; }

private:
    static QCoro::Task<std::optional<Json>> emptyFetch() { co_return std::nullopt; }

    PreferenceSyncOptions m_options;
    const quint64 m_fetchAsker = SharedPreferenceFetch::nextAsker();
    PreferenceChanges m_changes;
    SerialGate m_writes;
    bool m_followsUser = false;
    std::optional<QString> m_followedUser;
};

} // namespace korvella
