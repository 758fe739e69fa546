#pragma once

#include "core/json/json.h"
#include "core/state/provider.h"
#include "data/preferences/synced_preference.h"

#include <QCoroTask>
#include <QHash>
#include <QMap>
#include <QString>

#include <variant>

namespace korvella {

class PreferencesStore;

using ListPreferenceValue = std::variant<QString, bool>;
using ListPreferenceMap = QMap<QString, ListPreferenceValue>;

// The local store the list choices are kept in; the process-wide one once it is open.
extern const Provider<PreferencesStore*> listPreferencesStoreProvider;

// Small per-list choices (sorts, filters, flags) by key: kept in the server's `sidebar_config`
// as "list_" + key and in the local preferences store as "list_pref_" + key.
// It shows the local copy at once and then loads the server's; it lives as long as the container
// and starts again from the local copy and the server's whenever the signed-in user changes.
class ListPreferences : public SyncedPreference<ListPreferenceMap> {
public:
    ListPreferences();

    static constexpr const char* kLocalPrefix = "list_pref_";
    static constexpr const char* kServerPrefix = "list_";

    ListPreferenceMap build(Ref& ref) override;
    // Changes one key at once, stores it locally and sends it to the server; an equal value does
    // nothing. Callers need not wait.
    void set(const QString& key, ListPreferenceValue value);
    // The same, finishing when the server write has ended.
    QCoro::Task<> change(QString key, ListPreferenceValue value);
    // The server's copy when signed in, else (or when that fails) the local one.
    QCoro::Task<> load();
    // Drops one key here and from the local store, leaving the server's copy (one user's private choice at
    // sign-out, which the next user of this container must not see). Failures are logged.
    void forget(const QString& key);

    // The "list_" members of a server `sidebar_config` that hold a text or a bool, without the prefix.
    static ListPreferenceMap fromServerConfig(const Json& config);

private:
    ListPreferenceMap readLocal() const;
    // Stores "list_pref_" + key as text or bool; throws when the file could not be written.
    void writeLocal(const QString& key, const ListPreferenceValue& value);

    PreferencesStore* m_store = nullptr;
};

extern const NotifierProvider<ListPreferences> listPreferencesProvider;

} // namespace korvella
