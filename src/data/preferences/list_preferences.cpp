/*
 * Keeps one user's list choices, each a text or a bool under a key, in memory, in a local store
 * and on the server. build shows the local copy at once and then starts load, which merges the
 * server's answer into the state and writes the result back to the store. A change goes the other
 * way: state first, then the store, then the server, with the state undone if the server write
 * fails. Change marks tie the two paths together, so a slow load does not overwrite a newer
 * choice.
 */
#include "data/preferences/list_preferences.h"

#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/storage/preferences_store.h"
#include "core/storage/storage_providers.h"

#include <QSet>

#include <optional>
#include <stdexcept>

namespace korvella {
namespace {

const QString kSource = QStringLiteral("ListPreferences:");

// Numbers, null, arrays and objects give nullopt, and both readers skip such an entry instead of
// failing the whole map.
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

// Signed out, the local copy is the saved one. Writes go out at once, without waiting for earlier ones.
ListPreferences::ListPreferences()
    : SyncedPreference(PreferenceSyncOptions{.source = kSource, .serialWrites = false, .signedOutIsSaved = true}) {}

ListPreferenceMap ListPreferences::build(Ref& ref) {
    // The choices are one user's: another user signing in starts from that user's copies.
    followSignedInUser(ref);
    // A store given by listPreferencesStoreProvider wins; when that is null, the app's own store
    // is used. Both may be null, so every use of m_store checks it.
    m_store = ref.watch(listPreferencesStoreProvider);
    if (!m_store)
        m_store = ref.watch(appPreferencesProvider);
    // The load sets the state, so it waits until build has returned the first one. By then the
    // notifier may be gone, hence the mounted check.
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
        // The try surrounds the whole loop: an exception ends the reading, and the entries read so
        // far are still returned.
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
        // compare cuts the range at the end of the name, so a name shorter than the prefix is
        // simply unequal and skipped.
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        if (auto value = fromJson(it.value()))
            map.insert(QString::fromStdString(name.substr(prefix.size())), std::move(*value));
    }
    return map;
}

QCoro::Task<> ListPreferences::load() {
    // Holds the notifier alive while the coroutine is suspended.
    auto self = shared_from_this();
    if (!mounted())
        co_return;
    // The mark and the user are both taken before the request, so that whatever happens during the
    // wait can be told apart afterwards.
    const quint64 since = loadMark();
    const std::optional<QString> user = signedInUser();
    auto fetch = fetchServerCopy();
    const std::optional<Json> preferences = co_await fetch;
    // An answer for a user who has since signed out or been replaced must not reach the state or
    // the local store.
    if (!mounted() || signedInUser() != user)
        co_return;
    if (preferences) {
        const auto config = preferences->find("sidebar_config");
        if (config != preferences->end() && config->is_object()) {
            ListPreferenceMap loaded = fromServerConfig(*config);
            // A change made while the answer was on its way is newer than it: it stays.
            const ListPreferenceMap& current = state();
            // Keys of both sides are needed. With a key set to true during the wait and false in
            // the answer, true stays; a key changed during the wait and now absent from the state
            // is removed from the answer, as after an undone first choice.
            QSet<QString> keys(current.keyBegin(), current.keyEnd());
            keys.unite(QSet<QString>(loaded.keyBegin(), loaded.keyEnd()));
            for (const QString& key : keys) {
                if (!changedSince(since, key))
                    continue;
                if (const auto value = current.constFind(key); value != current.cend())
                    loaded.insert(key, *value);
                else
                    loaded.remove(key);
            }
            setState(loaded);
            // The state is already set, so a failed write costs only the local copy; it also ends
            // the loop, leaving the remaining keys unwritten.
            try {
                for (auto it = loaded.cbegin(); it != loaded.cend(); ++it)
                    writeLocal(it.key(), *it);
            } catch (const std::exception& error) {
                logError(kSource, QStringLiteral("cache-all write failed"), error);
            }
            co_return;
        }
    }
    // Reached when there is no answer or it has no sidebar_config object. An empty local copy
    // leaves the state as it is.
    ListPreferenceMap local = readLocal();
    if (!local.isEmpty())
        setState(std::move(local));
}

// Drops the choice from the state and the local store only. Nothing is sent, so a later load
// brings back a choice the server still holds.
void ListPreferences::forget(const QString& key) {
    if (state().contains(key)) {
        ListPreferenceMap next = state();
        next.remove(key);
        setState(std::move(next));
    }
    if (!m_store)
        return;
    const QString stored = QString::fromLatin1(kLocalPrefix) + key;
    // Asking contains first keeps an absent key from being logged as a failed removal.
    if (m_store->contains(stored) && !m_store->remove(stored))
        logLine(kSource + QStringLiteral(" forget failed: the preferences file could not be written"));
}

// Throws when the store refuses the write, so callers catch it; without a store it returns
// quietly. Bools and texts are stored as their own types, which lets readLocal restore the same
// alternative.
void ListPreferences::writeLocal(const QString& key, const ListPreferenceValue& value) {
    if (!m_store)
        return;
    const QString stored = QString::fromLatin1(kLocalPrefix) + key;
    const bool written = std::holds_alternative<bool>(value) ? m_store->setBool(stored, std::get<bool>(value))
                                                             : m_store->setString(stored, std::get<QString>(value));
    if (!written)
        throw std::runtime_error("could not write " + stored.toStdString());
}

void ListPreferences::set(const QString& key, ListPreferenceValue value) {
    detach(change(key, std::move(value)), kSource);
}

QCoro::Task<> ListPreferences::change(QString key, ListPreferenceValue value) {
    auto self = shared_from_this();
    const ListPreferenceMap& current = state();
    const auto it = current.constFind(key);
    // Only an explicit equal value is skipped: setting false on a key that has no entry is still
    // stored and sent.
    if (it != current.cend() && *it == value)
        co_return;
    // Taken before the state is replaced; nullopt records that the key was absent, so undoing
    // removes it instead of inserting a value.
    const std::optional<ListPreferenceValue> previous =
        it != current.cend() ? std::optional<ListPreferenceValue>(*it) : std::nullopt;
    ListPreferenceMap next = current;
    next.insert(key, value);
    setState(std::move(next));
    // Marked before the request goes out, so a load already waiting sees this key as changed and
    // keeps the new value.
    const PreferenceChange change = markChanged(key);
    try {
        // A failed local write is only logged; the choice still goes to the server.
        writeLocal(key, value);
    } catch (const std::exception& error) {
        logError(kSource, QStringLiteral("cache write failed"), error);
    }

    Json members = Json::object();
    // Only the changed key is sent, under the server prefix that fromServerConfig strips again.
    members[std::string(kServerPrefix) + key.toStdString()] = toJson(value);
    Json body = Json::object();
    body["sidebar_config"] = std::move(members);
    // Undone in memory only; the local copy keeps the new value for the next start.
    auto writing = write(change, std::move(body), [this, key, previous] {
        ListPreferenceMap restored = state();
        if (previous)
            restored.insert(key, *previous);
        else
            restored.remove(key);
        setState(std::move(restored));
    });
    co_await writing;
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

// Null by default, which makes build fall back to the app's store. The extern is needed because a
// namespace-level const is otherwise private to its source file.
extern const Provider<PreferencesStore*> listPreferencesStoreProvider =
    Provider<PreferencesStore*>([](Ref&) -> PreferencesStore* { return nullptr; });

extern const NotifierProvider<ListPreferences> listPreferencesProvider =
    NotifierProvider<ListPreferences>(ProviderOptions{.name = "listPreferencesProvider"});

} // namespace korvella
