#pragma once

#include <QMap>
#include <QString>

#include <variant>

#include "core/state/notifier.h"
#include "core/state/provider.h"

namespace korvella {

class PreferencesStore;

using ListPreferenceValue = std::variant<QString, bool>;
using ListPreferenceMap = QMap<QString, ListPreferenceValue>;

// The local store the list choices are kept in; the process-wide one once it is open.
inline const auto listPreferencesStoreProvider =
    Provider<PreferencesStore*>([](Ref&) -> PreferencesStore* { return nullptr; });

// Small per-list choices (sorts, filters, flags) by key, kept in the local preferences store
// under "list_pref_" + key.
class ListPreferences : public Notifier<ListPreferenceMap> {
public:
    static constexpr const char* kLocalPrefix = "list_pref_";

    ListPreferenceMap build(Ref& ref) override;
    // Changes one key at once and stores it locally; an equal value does nothing.
    void set(const QString& key, ListPreferenceValue value);

private:
    PreferencesStore* m_store = nullptr;
};

inline const auto listPreferencesProvider = NotifierProvider<ListPreferences>();

} // namespace korvella
