#include "data/preferences/synced_preference.h"

#include "core/async/cancelled_error.h"
#include "core/log/log.h"
#include "data/writes/optimistic_write.h"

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

namespace detail {

QCoro::Task<std::optional<Json>> fetchPreferences(std::shared_ptr<UserRepository> repository,
                                                  PreferenceSyncOptions options) {
    try {
        // Named locals: GCC 12 may destroy a temporary awaited in place twice.
        if (options.endpoint == PreferenceEndpoint::privacySettings) {
            auto fetchSettings = repository->getPrivacySettings();
            co_return co_await fetchSettings;
        }
        auto fetch = repository->getPreferences();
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
