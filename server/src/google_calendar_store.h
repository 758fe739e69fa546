#pragma once

#include "http_util.h"

#include <cstdint>
#include <optional>
#include <string>

namespace korvella::server {

struct ServerContext;

// How long a consent page's state can be used, once.
inline constexpr std::int64_t kConsentStateMillis = 10 * 60 * 1000;

// The stand-in's calendar provider, per user: connected accounts, their calendars and events (series expanded
// per request), the display choices per calendar, and the states of the consent page. Answers are the wire
// shapes the client reads: snake_case for accounts, calendars and preferences, camelCase for events. Nothing
// reaches an outside calendar service.
class GoogleCalendarStore {
public:
    explicit GoogleCalendarStore(ServerContext& context)
        : m_ctx(context) {}

    Json accounts(const std::string& userId);
    // Every account's calendars; 409 with a message asking to reconnect while an account needs it.
    Json calendars(const std::string& userId);
    // The events of one calendar that meet [fromMillis, toMillis), series expanded into occurrences; 404 for an
    // account or calendar the user does not have.
    Json events(const std::string& userId, const std::string& accountId, const std::string& calendarId,
                std::int64_t fromMillis, std::int64_t toMillis);
    Json preferences(const std::string& userId);
    // {account_id, calendar_id, visible, color}: the stored preference.
    Json putPreference(const std::string& userId, const Json& body);
    // The account with its calendars, events and preferences; 404 when the user has no such account.
    void disconnect(const std::string& userId, const std::string& accountId);

    struct ConsentState {
        std::string userId;
        bool readOnly = false;
        bool forceReauth = false;
    };
    // A new random state for the consent page (only its hash is kept).
    std::string createConsentState(const std::string& userId, bool readOnly, bool forceReauth);
    // The state while it is known, unused and unexpired.
    std::optional<ConsentState> findConsentState(const std::string& state);
    // The same, marking it used: a state is consumed once.
    std::optional<ConsentState> consumeConsentState(const std::string& state);
    // "Allow" on the consent page: a new account with the demo calendars, or, for an address already
    // connected, that account renewed (needs_reauth cleared, read_only as asked, calendars kept).
    Json connectAccount(const std::string& userId, const std::string& email, bool readOnly);

    // Test hooks: the bodies are those of the /__test/calendar routes.
    Json addAccount(const std::string& userId, const Json& body);
    Json addCalendar(const std::string& userId, const Json& body);
    Json addEvent(const std::string& userId, const Json& body);
    Json updateAccount(const std::string& userId, const std::string& accountId, const Json& body);

private:
    std::optional<Json> findAccount(const std::string& userId, const std::string& accountId);
    Json insertAccount(const std::string& userId, const std::string& id, const std::string& email,
                       std::int64_t connectedAt, bool readOnly, bool needsReauth);
    Json insertCalendar(const std::string& userId, const std::string& accountId, const Json& calendar);
    Json insertEvent(const std::string& userId, const std::string& accountId, const std::string& calendarId,
                     Json event);
    void seedDemoCalendars(const std::string& userId, const std::string& accountId, const std::string& email,
                           bool readOnly);

    ServerContext& m_ctx;
};

} // namespace korvella::server
