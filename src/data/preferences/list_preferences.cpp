#include "data/preferences/list_preferences.h"

#include "core/log/log.h"
#include "core/storage/preferences_store.h"

namespace korvella {

ListPreferenceMap ListPreferences::build(Ref& ref) {
    m_store = ref.watch(listPreferencesStoreProvider);
    if (!m_store)
        m_store = PreferencesStore::instance();
    ListPreferenceMap map;
    if (!m_store)
        return map;
    const QString prefix = QString::fromLatin1(kLocalPrefix);
    try {
        for (const QString& key : m_store->keys()) {
            if (!key.startsWith(prefix))
                continue;
            const auto value = m_store->value(key);
            if (!value)
                continue;
            if (value->is_string())
                map.insert(key.mid(prefix.size()), QString::fromStdString(value->get<std::string>()));
            else if (value->is_boolean())
                map.insert(key.mid(prefix.size()), value->get<bool>());
        }
    } catch (const std::exception& error) {
        logError(QStringLiteral("ListPreferences:"), QStringLiteral("local cache parse failed"), error);
    }
    return map;
}

void ListPreferences::set(const QString& key, ListPreferenceValue value) {
    const ListPreferenceMap& current = state();
    if (const auto it = current.constFind(key); it != current.cend() && *it == value)
        return;
    ListPreferenceMap next = current;
    next.insert(key, value);
    setState(std::move(next));
    if (!m_store)
        return;
    const QString stored = QString::fromLatin1(kLocalPrefix) + key;
    const bool written = std::holds_alternative<bool>(value) ? m_store->setBool(stored, std::get<bool>(value))
                                                             : m_store->setString(stored, std::get<QString>(value));
    if (!written)
        logLine(QStringLiteral("ListPreferences: cache write failed: ") + stored);
}

} // namespace korvella
