#pragma once

#include "core/state/notifier.h"
#include "core/state/provider.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace korvella {

class PreferencesStore;

// The message of a refused server URL.
class InvalidServerUrl : public std::invalid_argument {
public:
    InvalidServerUrl()
        : std::invalid_argument("Server URL must use https:// (http:// is only allowed for localhost).") {}
};

// The rules of the server's base URL; the URL itself is the state of apiBaseUrlProvider.
class ApiConfig {
public:
    static constexpr const char* preferenceKey = "server_url";

    static QString defaultBaseUrl();

    // One trailing "/" removed; https, or http for localhost, 127.0.0.1 and ::1.
    // Returns the normalised URL, or nothing when it is not allowed.
    static std::optional<QString> normalizedServerUrl(const QString& text);

    // The URL a stored server_url gives: the default for an empty or absent one, and for
    // one that a change would refuse (logged), so a stale or edited preference can never
    // send tokens in clear to a remote host.
    static QString baseUrlFromStored(const std::optional<QString>& stored);
    // The same from the preferences store; a failure of the store propagates to the start-up.
    static QString storedBaseUrl(PreferencesStore& preferences);
};

// The base URL every client of the container is built with; the clients watch it, so a
// change rebuilds them.
class ApiBaseUrlNotifier : public Notifier<QString> {
public:
    explicit ApiBaseUrlNotifier(QString initial = ApiConfig::defaultBaseUrl())
        : m_initial(std::move(initial)) {}
    QString build(Ref&) override { return m_initial; }

    // Applies a new URL and stores it when a store is given; throws InvalidServerUrl and
    // changes nothing when refused.
    void change(const QString& text, PreferencesStore* preferences);
    // Back to the default; the stored server_url goes.
    void reset(PreferencesStore* preferences);

private:
    QString m_initial;
};

extern const NotifierProvider<ApiBaseUrlNotifier> apiBaseUrlProvider;

} // namespace korvella
