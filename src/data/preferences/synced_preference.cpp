#include "data/preferences/synced_preference.h"

#include "core/async/cancelled_error.h"
#include "core/log/log.h"
#include "data/writes/optimistic_write.h"

#include <atomic>

namespace korvella {

PreferenceChange PreferenceChanges::mark(const QString& key) {
    const quint64 number = ++m_sequence;
    m_last.insert(key, number);
    return {key, number};
}

PreferenceChange PreferenceChanges::markAll() {
    m_all = ++m_sequence;
    m_last.clear();
    return {QString(), m_all};
}

bool PreferenceChanges::isLatest(const PreferenceChange& change) const {
    if (m_all > change.number)
        return false;
    if (change.key.isEmpty())
        return m_sequence == change.number;
    return m_last.value(change.key) == change.number;
}

bool PreferenceChanges::changedSince(quint64 mark, const QString& key) const {
    return m_all > mark || m_last.value(key) > mark;
}

SharedPreferenceFetch::SharedPreferenceFetch(std::shared_ptr<UserRepository> repository, const Clock* clock)
    : m_repository(std::move(repository))
    , m_clock(clock) {}

quint64 SharedPreferenceFetch::nextAsker() {
    static std::atomic<quint64> last{0};
    return ++last;
}

QCoro::Task<Json> SharedPreferenceFetch::fetch(PreferenceEndpoint endpoint, quint64 asker) {
    Slot& entry = slot(endpoint);
    constexpr std::int64_t reuseMicroseconds = std::chrono::microseconds(reuseFor).count();
    // A store that had this copy asks again (a reload), or the copy is old: a fetch of its own. A store that asks
    // again while the fetch it joined still runs (a start loads it at its build and again at the sign-in) has had
    // no copy yet and joins that fetch once more.
    if (entry.answer &&
        (entry.askers.contains(asker) || m_clock->nowMicroseconds() - entry.answeredAt >= reuseMicroseconds))
        changed(endpoint);
    entry.askers.insert(asker);
    if (entry.answer)
        return ready(*entry.answer);
    std::weak_ptr<SharedPreferenceFetch> weak = weak_from_this();
    return entry.flight->run(
        [repository = m_repository, endpoint, weak, generation = entry.generation]() -> QCoro::Task<Json> {
            Json answer;
            if (endpoint == PreferenceEndpoint::privacySettings) {
                auto fetchSettings = repository->getPrivacySettings();
                answer = co_await fetchSettings;
            } else {
                auto fetchMap = repository->getPreferences();
                answer = co_await fetchMap;
            }
            // Kept for the loads that come next, unless a change was sent meanwhile.
            if (const auto self = weak.lock(); self && self->slot(endpoint).generation == generation) {
                Slot& done = self->slot(endpoint);
                done.answer = answer;
                done.answeredAt = self->m_clock->nowMicroseconds();
            }
            co_return answer;
        });
}

void SharedPreferenceFetch::changed(PreferenceEndpoint endpoint) {
    Slot& entry = slot(endpoint);
    ++entry.generation;
    entry.answer.reset();
    entry.askers.clear();
    // Whoever joined the running fetch keeps it; the next load starts its own.
    entry.flight = std::make_shared<SingleFlight<Json>>();
}

namespace detail {

QCoro::Task<std::optional<Json>> fetchPreferences(std::shared_ptr<SharedPreferenceFetch> shared, quint64 asker,
                                                  PreferenceSyncOptions options) {
    try {
        // Named locals: GCC 12 may destroy a temporary awaited in place twice.
        auto fetch = shared->fetch(options.endpoint, asker);
        co_return co_await fetch;
    } catch (const CancelledError&) {
        // Its owner went away: nobody is left to fall back.
    } catch (const std::exception& error) {
        if (!options.source.isEmpty())
            logError(options.source, options.fetchFailed, error);
    }
    co_return std::nullopt;
}

QCoro::Task<PreferenceWriteOutcome> sendPreferences(std::shared_ptr<UserRepository> repository, Json body,
                                                    PreferenceSyncOptions options, std::function<void()> rollback,
                                                    std::function<bool()> alive) {
    try {
        auto run = runOptimisticWrite<Json>({
            .commit =
                [repository, body = std::move(body), endpoint = options.endpoint] {
                    if (endpoint == PreferenceEndpoint::privacySettings)
                        return repository->updatePrivacySettings(body);
                    return repository->updatePreferences(body);
                },
            .rollback = std::move(rollback),
            .alive = std::move(alive),
        });
        co_await run;
    } catch (const CancelledError&) {
        co_return PreferenceWriteOutcome::gone;
    } catch (...) {
        if (!options.source.isEmpty())
            logError(options.source, options.writeFailed, std::current_exception());
        co_return PreferenceWriteOutcome::refused;
    }
    co_return PreferenceWriteOutcome::saved;
}

} // namespace detail
} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<SharedPreferenceFetch>> sharedPreferenceFetchProvider =
    Provider<std::shared_ptr<SharedPreferenceFetch>>([](Ref& ref) {
        ref.watch(signedInUserIdProvider);
        return std::make_shared<SharedPreferenceFetch>(ref.watch(userRepositoryProvider));
    });

} // namespace korvella
