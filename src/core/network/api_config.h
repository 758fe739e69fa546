#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

namespace korvella {

class PreferencesStore;

// The message of a refused server URL.
class InvalidServerUrl : public std::invalid_argument {
public:
    InvalidServerUrl() : std::invalid_argument("Server URL must use https:// (http:// is only allowed for localhost).") {}
};

// The process-wide base URL of the server, read each time a client is built.
class ApiConfig {
public:
    static constexpr const char* preferenceKey = "server_url";

    static QString defaultBaseUrl();

    // Reads server_url from the preferences store (a checked value replaces the default).
    // A failure of the store propagates to the start-up.
    static void initialize(PreferencesStore& preferences);
    // Applies and stores a new URL; throws InvalidServerUrl and changes nothing when refused.
    static void setBaseUrl(const QString& text, PreferencesStore& preferences);
    static void resetBaseUrl(PreferencesStore& preferences);
    static QString baseUrl();

    // Applies a stored server_url: an empty or absent one leaves the default, and one
    // that setBaseUrl would refuse is ignored (logged), so a stale or edited preference
    // can never send tokens in clear to a remote host.
    static void applyStoredServerUrl(const std::optional<QString>& stored);

    // One trailing "/" removed; https, or http for localhost, 127.0.0.1 and ::1.
    // Returns the normalised URL, or nothing when it is not allowed.
    static std::optional<QString> normalizedServerUrl(const QString& text);

    // Throws InvalidServerUrl and changes nothing when the URL is not allowed.
    // Returns the text to store under server_url.
    static QString setBaseUrl(const QString& text);
    static void resetBaseUrl();
};

} // namespace korvella
