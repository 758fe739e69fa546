#include "data/preferences/user_local_preferences.h"

#include "core/log/log.h"
#include "core/storage/preferences_store.h"

#include <QStringList>

#include <exception>
#include <optional>

namespace korvella::userLocalPreferences {

namespace {

// The owners of these keys: the sidebar configuration, the list preferences, the calendar's dismissed events.
constexpr const char* userPrefixes[] = {"sidebar_item_", "sidebar_section_", "list_pref_", "dismissed_events_"};
// The bottom bar's order.
constexpr const char* userKeys[] = {"bottom_bar_enabled_order"};

std::optional<QString> storedOwner(const PreferencesStore& store) {
    try {
        return store.getString(QString::fromLatin1(ownerKey));
    } catch (const std::exception& error) {
        // Unreadable: nobody's, so the copies are not handed on.
        logError(QStringLiteral("[UserPreferences]"), QStringLiteral("owner unreadable"), error);
        return QString();
    }
}

bool removeUserKeys(PreferencesStore& store) {
    bool ok = true;
    for (const QString& key : store.keys()) {
        if (isUserKey(key) && !store.remove(key))
            ok = false;
    }
    return ok;
}

} // namespace

bool isUserKey(const QString& key) {
    for (const char* exact : userKeys)
        if (key == QLatin1String(exact))
            return true;
    for (const char* prefix : userPrefixes)
        if (key.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

bool claim(PreferencesStore& store, const QString& userId, bool restoredSession) {
    const std::optional<QString> owner = storedOwner(store);
    if (owner == userId)
        return true;
    // A write that fails is gone from the store's memory all the same, and written with its next successful write.
    bool ok = true;
    if (owner || !restoredSession)
        ok = removeUserKeys(store);
    ok = store.setString(QString::fromLatin1(ownerKey), userId) && ok;
    if (!ok)
        logLine(QStringLiteral("[UserPreferences] The preferences file could not be written when the user changed"));
    return ok;
}

bool release(PreferencesStore& store, const QString& userId) {
    if (storedOwner(store) != userId)
        return true;
    const bool removed = removeUserKeys(store);
    return removed && store.remove(QString::fromLatin1(ownerKey));
}

} // namespace korvella::userLocalPreferences
