// The stored half of ApiConfig: network names the preferences store only by a forward
// declaration, so it never includes storage.
#include "core/network/api_config.h"
#include "core/storage/preferences_store.h"

namespace korvella {

QString ApiConfig::storedBaseUrl(PreferencesStore& preferences) {
    return baseUrlFromStored(preferences.getString(QString::fromLatin1(preferenceKey)));
}

void ApiBaseUrlNotifier::change(const QString& text, PreferencesStore* preferences) {
    const auto allowed = ApiConfig::normalizedServerUrl(text);
    if (!allowed) {
        throw InvalidServerUrl();
    }
    setState(*allowed);
    if (preferences) {
        preferences->setString(QString::fromLatin1(ApiConfig::preferenceKey), *allowed);
    }
}

void ApiBaseUrlNotifier::reset(PreferencesStore* preferences) {
    setState(ApiConfig::defaultBaseUrl());
    if (preferences) {
        preferences->remove(QString::fromLatin1(ApiConfig::preferenceKey));
    }
}

} // namespace korvella
