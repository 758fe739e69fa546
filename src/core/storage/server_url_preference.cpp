// The stored half of ApiConfig: network names the preferences store only by a forward
// declaration, so it never includes storage.
#include "core/network/api_config.h"
#include "core/storage/preferences_store.h"

namespace korvella {

void ApiConfig::initialize(PreferencesStore& preferences) {
    applyStoredServerUrl(preferences.getString(QString::fromLatin1(preferenceKey)));
}

void ApiConfig::setBaseUrl(const QString& text, PreferencesStore& preferences) {
    preferences.setString(QString::fromLatin1(preferenceKey), setBaseUrl(text));
}

void ApiConfig::resetBaseUrl(PreferencesStore& preferences) {
    resetBaseUrl();
    preferences.remove(QString::fromLatin1(preferenceKey));
}

} // namespace korvella
