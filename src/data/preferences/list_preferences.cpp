#include "data/preferences/list_preferences.h"


#include <optional>
#include <stdexcept>

#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/storage/preferences_store.h"
#include "data/session/session_providers.h"
#include "data/writes/optimistic_write.h"

namespace korvella {
namespace {

const QString kSource = QStringLiteral("ListPreferences:");

std::optional<ListPreferenceValue> fromJson(const Json& value) {
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_boolean())
        return value.get<bool>();
    return std::nullopt;
}

Json toJson(const ListPreferenceValue& value) {
    if (const bool* flag = std::get_if<bool>(&value))
        return *flag;
    return std::get<QString>(value).toStdString();
}

} // namespace

ListPreferenceMap ListPreferences::build(Ref& ref) {
    m_store = ref.watch(listPreferencesStoreProvider);
    if (!m_store)
        m_store = PreferencesStore::instance();
    afterBuild<ListPreferences>(ref, [](ListPreferences& self) {
        if (self.mounted())
            detach(self.load(), kSource);
    });
    // The local copy at once, so a list does not flash its defaults before the load.
    return readLocal();
}

ListPreferenceMap ListPreferences::readLocal() const {
    ListPreferenceMap map;
    if (!m_store)
        return map;
    const QString prefix = QString::fromLatin1(kLocalPrefix);
    try {
        for (const QString& key : m_store->keys()) {
            if (!key.startsWith(prefix))
                continue;
            if (const auto stored = m_store->value(key))
                if (auto value = fromJson(*stored))
                    map.insert(key.mid(prefix.size()), std::move(*value));
        }
    } catch (const std::exception& error) {
        logError(kSource, QStringLiteral("local cache parse failed"), error);
    }
    return map;
}

ListPreferenceMap ListPreferences::fromServerConfig(const Json& config) {
    ListPreferenceMap map;
    if (!config.is_object())
        return map;
    const std::string prefix = kServerPrefix;
    for (auto it = config.begin(); it != config.end(); ++it) {
        const std::string& name = it.key();
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        if (auto value = fromJson(it.value()))
            map.insert(QString::fromStdString(name.substr(prefix.size())), std::move(*value));
    }
    return map;
}

bool ListPreferences::signedIn() const {
    return mounted() && ref().container().read(authStateProvider).isSignedIn();
}

QCoro::Task<> ListPreferences::load() {
    auto self = shared_from_this();
    if (!mounted())
        co_return;
    if (signedIn()) {
        const quint64 since = m_sequence;
        try {
            const auto repository = ref().container().read(userRepositoryProvider);
            auto fetch = repository->getPreferences();
            const Json preferences = co_await fetch;
            if (!mounted())
                co_return;
            const auto config = preferences.find("sidebar_config");
            if (config != preferences.end() && config->is_object()) {
                ListPreferenceMap loaded = fromServerConfig(*config);
                // A change made while the answer was on its way is newer than it: it stays.
                const ListPreferenceMap& current = state();
                for (auto it = m_changedAt.cbegin(); it != m_changedAt.cend(); ++it) {
                    if (it.value() <= since)
                        continue;
                    if (const auto value = current.constFind(it.key()); value != current.cend())
                        loaded.insert(it.key(), *value);
                    else
                        loaded.remove(it.key());
                }
                setState(loaded);
                try {
                    for (auto it = loaded.cbegin(); it != loaded.cend(); ++it)
                        writeLocal(it.key(), *it);
                } catch (const std::exception& error) {
                    logError(kSource, QStringLiteral("cache-all write failed"), error);
                }
                co_return;
            }
        } catch (const std::exception& error) {
            logError(kSource, QStringLiteral("server fetch failed"), error);
        }
        if (!mounted())
            co_return;
    }
    ListPreferenceMap local = readLocal();
    if (!local.isEmpty())
        setState(std::move(local));
}

void ListPreferences::writeLocal(const QString& key, const ListPreferenceValue& value) {
    if (!m_store)
        return;
    const QString stored = QString::fromLatin1(kLocalPrefix) + key;
    const bool written = std::holds_alternative<bool>(value) ? m_store->setBool(stored, std::get<bool>(value))
                                                             : m_store->setString(stored, std::get<QString>(value));
    if (!written)
        throw std::runtime_error("could not write " + stored.toStdString());
}

void ListPreferences::set(const QString& key, ListPreferenceValue value) { detach(change(key, std::move(value)), kSource); }

QCoro::Task<> ListPreferences::change(QString key, ListPreferenceValue value) {
    auto self = std::static_pointer_cast<ListPreferences>(shared_from_this());
    const ListPreferenceMap& current = state();
    const auto it = current.constFind(key);
    if (it != current.cend() && *it == value)
        co_return;
    const std::optional<ListPreferenceValue> previous =
        it != current.cend() ? std::optional<ListPreferenceValue>(*it) : std::nullopt;
    ListPreferenceMap next = current;
    next.insert(key, value);
    setState(std::move(next));
    const quint64 generation = ++m_sequence;
    m_changedAt.insert(key, generation);
    try {
        writeLocal(key, value);
    } catch (const std::exception& error) {
        logError(kSource, QStringLiteral("cache write failed"), error);
    }

    // Not signed in: the local copy is the saved one.
    if (!signedIn())
        co_return;
    Json members = Json::object();
    members[std::string(kServerPrefix) + key.toStdString()] = toJson(value);
    Json body = Json::object();
    body["sidebar_config"] = std::move(members);
    // Queued offline, the replay delivers it: the change stands.
    const auto repository = ref().read(userRepositoryProvider);
    auto run = runOptimisticWrite<Json>({
        .commit = [repository, body = std::move(body)] { return repository->updatePreferences(body); },
        // Undone in memory only, and only this key, when no later change of it came meanwhile; the local
        // copy keeps the new value for the next start.
        .rollback =
            [self, key, generation, previous] {
                if (self->m_changedAt.value(key) != generation)
                    return;
                ListPreferenceMap restored = self->state();
                if (previous)
                    restored.insert(key, *previous);
                else
                    restored.remove(key);
                self->setState(std::move(restored));
            },
        .alive = [self] { return self->mounted(); },
    });
    try {
        co_await run;
    } catch (const CancelledError&) {
    } catch (...) {
        logError(kSource, QStringLiteral("server sync failed"), std::current_exception());
    }
}

} // namespace korvella
