/*
 * Keeps calendar accounts, their calendars and events, display preferences and one-time consent
 * states in SQL tables, and hands most of them back as JSON. Calendars and events are stored as
 * JSON bodies; an event row also carries start, end and recurring columns worked out from its body
 * on insert, which the read query uses to narrow the rows before series are expanded into
 * occurrences. Writes that check first and then change run in a Transaction that must be committed
 * before returning. Helpers take the database lock again while a caller already holds it, so that
 * lock has to be re-entrant on one thread. Bad input, unknown ids and conflicts leave as HttpError
 * 400, 404 and 409.
 */
#include "google_calendar_store.h"

#include "account_rules.h"
#include "body_reader.h"
#include "calendar.h"
#include "crypto.h"
#include "event_occurrences.h"
#include "server_context.h"
#include "time_zone.h"
#include "user_store.h"

#include <algorithm>
#include <map>

namespace korvella::server {
namespace {

constexpr std::int64_t kGcalSecondsPerDay = 86400;
constexpr const char* kGcalEventLinkBase = "https://calendar.example.com/event?eid=";
// A demo account's zone when the user's stored one is not a zone of the system's list.
constexpr const char* kGcalDemoZone = "Europe/Berlin";

// Absent and null both mean "not given" and yield the fallback. updateAccount passes the stored
// value as fallback, which is what makes its body a partial update.
bool gcalFlag(const Json& body, const char* member, bool fallback) {
    const auto it = body.find(member);
    if (it == body.end() || it->is_null())
        return fallback;
    if (!it->is_boolean())
        throw HttpError(400, std::string(member) + " must be true or false");
    return it->get<bool>();
}

// "#" and three to eight hex digits: the colours the client writes and reads.
bool gcalIsColor(const std::string& text) {
    // The length counts the "#", so "#FFF" (4) and "#3E5766" (7) pass while "#12" (3) fails. The
    // digit search starts at index 1 because the "#" itself is not in the accepted set.
    return text.size() >= 4 && text.size() <= 9 && text[0] == '#' &&
           text.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
}

// Gives JSON null for an absent or null member and the text otherwise, so callers need one
// is_string() test to tell the two cases apart. A member of another type is an error, not a
// missing value.
Json gcalOptionalMember(const Json& body, const char* member) {
    const auto it = body.find(member);
    if (it == body.end() || it->is_null())
        return nullptr;
    if (!it->is_string())
        throw HttpError(400, std::string("Member must be text: ") + member);
    checkShortText(it->get_ref<const std::string&>(), member);
    return *it;
}

// Unlike gcalFlag this keeps three states: null for not given, and a true or false that was really
// sent.
Json gcalOptionalBool(const Json& body, const char* member) {
    const auto it = body.find(member);
    if (it == body.end() || it->is_null())
        return nullptr;
    if (!it->is_boolean())
        throw HttpError(400, std::string(member) + " must be true or false");
    return *it;
}

// Reads columns by position: a query feeding this must select id, email, connected_at, read_only
// and needs_reauth in that order, and the statement must stand on a row.
Json gcalAccountWire(const Statement& st) {
    return Json{{"id", st.text(0)},
                {"email", st.text(1)},
                {"connected_at", isoTimestamp(st.integer(2))},
                {"read_only", st.integer(3) != 0},
                {"needs_reauth", st.integer(4) != 0}};
}

// Works byte by byte: letters, digits and "-_.~" stay, the rest becomes "%" and two hex digits,
// high half first. "@" is 0x40 and turns into "%40". The loop variable has to be unsigned char: a
// negative char would be undefined for isalnum and would index outside the digit table.
std::string gcalPercentEncoded(const std::string& text) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::string gcalEventLink(const std::string& id) {
    return kGcalEventLinkBase + gcalPercentEncoded(id);
}

// An event's start and end as stored: its kind, its zone (the start's own, else the calendar's, else UTC) and
// its timing on that zone's wall clock.
struct GcalEventTime {
    bool allDay = false;
    std::string zoneName;
    EventTiming timing;
    // Instants in UTC milliseconds. A timed event keeps its parsed milliseconds here, while timing
    // counts whole seconds.
    std::int64_t startMillis = 0;
    std::int64_t endMillis = 0;
};

// One end of an event as sent. allDay tells which value counts: day for a date, millis for a
// date-time. An empty zoneName means the point named no zone of its own.
struct GcalPoint {
    bool allDay = false;
    // A day number: multiplied by 86400 it gives the wall-clock second at which that day begins.
    std::int64_t day = 0;
    std::int64_t millis = 0;
    std::string zoneName;
};

// Parses one end on its own; whether the two ends agree in kind and order is checked by
// gcalEventTime, which needs both.
GcalPoint gcalReadPoint(const Json& event, const char* member) {
    const auto it = event.find(member);
    if (it == event.end() || !it->is_object())
        throw HttpError(400, std::string("event.") + member + " must be an object");
    const Json date = gcalOptionalMember(*it, "date");
    const Json dateTime = gcalOptionalMember(*it, "dateTime");
    const Json zone = gcalOptionalMember(*it, "timeZone");
    GcalPoint point;
    // An empty timeZone counts as not given, so the calendar's zone applies instead of the request
    // failing.
    if (zone.is_string() && !zone.get<std::string>().empty()) {
        if (!isZoneName(zone.get<std::string>()))
            throw HttpError(400, std::string("event.") + member + ".timeZone must be a zone name");
        point.zoneName = zone.get<std::string>();
    }
    // The two tests are equal both when neither member is given and when both are, so this one
    // comparison refuses both cases.
    if (date.is_string() == dateTime.is_string())
        throw HttpError(400, std::string("event.") + member + " must hold either date or dateTime");
    if (date.is_string()) {
        const auto day = parseEventDate(date.get<std::string>());
        if (!day)
            throw HttpError(400, std::string("event.") + member + ".date must read yyyy-MM-dd");
        point.allDay = true;
        point.day = *day;
        return point;
    }
    const auto instant = parseIsoInstant(dateTime.get<std::string>());
    if (!instant)
        throw HttpError(400, std::string("event.") + member + ".dateTime must be ISO 8601");
    point.millis = *instant;
    return point;
}

// Loads a zone on first use and reuses it, so a calendar full of events in one zone loads it once
// per request. References from get() stay valid when further zones are added, because std::map
// does not move its elements; callers hold such references across later calls. They end with the
// GcalZones object.
class GcalZones {
public:
    const TimeZone& get(const std::string& name) {
        auto it = m_zones.find(name);
        if (it == m_zones.end())
            it = m_zones.emplace(name, TimeZone::load(name)).first;
        return it->second;
    }

private:
    std::map<std::string, TimeZone> m_zones;
};

// Turns the body's start and end into both forms the store needs: wall-clock timing for expanding
// a series and instants for filtering and sorting. insertEvent and events() both go through here,
// so the stored columns and the occurrences follow the same rules. Equal start and end are allowed
// and give a length of zero.
GcalEventTime gcalEventTime(const Json& event, const std::string& calendarZone, GcalZones& zones) {
    const GcalPoint start = gcalReadPoint(event, "start");
    const GcalPoint end = gcalReadPoint(event, "end");
    if (start.allDay != end.allDay)
        throw HttpError(400, "event.start and event.end must both be dates or both date-times");
    GcalEventTime time;
    time.allDay = start.allDay;
    // The start's zone decides for the whole event; a zone given on the end is checked by
    // gcalReadPoint but not used here. With no zone on the start and a calendar in Europe/Berlin,
    // the event is placed on Berlin's clock.
    time.zoneName = !start.zoneName.empty() ? start.zoneName : !calendarZone.empty() ? calendarZone : "UTC";
    const TimeZone& zone = zones.get(time.zoneName);
    time.timing.allDay = start.allDay;
    if (start.allDay) {
        if (end.day < start.day)
            throw HttpError(400, "event.end must not come before event.start");
        // A date has no instant of its own, so the event is laid out on the wall clock first and
        // eventSpanAt then finds its instants in the zone. The end date is exclusive: start day 5
        // and end day 6 give a length of 86400, a single day.
        time.timing.wallStart = start.day * kGcalSecondsPerDay;
        time.timing.length = (end.day - start.day) * kGcalSecondsPerDay;
        const EventSpan span = eventSpanAt(time.timing, time.timing.wallStart, zone);
        time.startMillis = span.startMillis;
        time.endMillis = span.endMillis;
    } else {
        if (end.millis < start.millis)
            throw HttpError(400, "event.end must not come before event.start");
        // floorDiv rounds down also before 1970, where plain division would round towards zero.
        // Both ends are cut to seconds before subtracting: 1500 ms and 2400 ms become 1 and 2, a
        // length of 1, although they lie only 900 ms apart.
        time.timing.wallStart = zone.toLocal(floorDiv(start.millis, 1000));
        time.timing.length = floorDiv(end.millis, 1000) - floorDiv(start.millis, 1000);
        time.startMillis = start.millis;
        time.endMillis = end.millis;
    }
    return time;
}

// An empty result means the event does not repeat, whether the member is absent, null or an empty
// list. Only the shape is checked here; insertEvent has recurrenceProblem judge the rules
// themselves.
std::vector<std::string> gcalRecurrence(const Json& event) {
    std::vector<std::string> lines;
    const auto it = event.find("recurrence");
    if (it == event.end() || it->is_null())
        return lines;
    if (!it->is_array())
        throw HttpError(400, "event.recurrence must be a list of texts");
    for (const auto& line : *it) {
        if (!line.is_string())
            throw HttpError(400, "event.recurrence must be a list of texts");
        lines.push_back(line.get<std::string>());
    }
    return lines;
}

// A missing, non-text or unknown zone falls back to UTC, so callers get a name they can load
// without checking it again.
std::string gcalCalendarZone(const Json& calendar) {
    const auto it = calendar.find("time_zone");
    if (it != calendar.end() && it->is_string() && isZoneName(it->get<std::string>()))
        return it->get<std::string>();
    return "UTC";
}

// Writes one end in the form the event was stored in. An all-day point uses only wall, a timed one
// only millis, so callers pass both. The offset is looked up for this very instant: a series at
// 09:00 in Berlin carries +01:00 in winter and +02:00 in summer.
Json gcalPointJson(const GcalEventTime& time, std::int64_t millis, std::int64_t wall, GcalZones& zones) {
    if (time.allDay)
        return Json{{"date", eventDateText(floorDiv(wall, kGcalSecondsPerDay))}};
    const std::int64_t seconds = floorDiv(millis, 1000);
    return Json{{"dateTime", zonedTimestamp(seconds, zones.get(time.zoneName).offsetAt(seconds))},
                {"timeZone", time.zoneName}};
}

// A link already in the body wins. Otherwise it is built from the id the event has now, so an
// occurrence must get its own id before it comes here. Taking the event by value lets callers move
// it in.
Json gcalWithLink(Json event) {
    if (!event.contains("htmlLink"))
        event["htmlLink"] = gcalEventLink(event.value("id", std::string()));
    return event;
}

} // namespace

// The user id is part of the lookup, so an account of another user looks the same as one that does
// not exist. The other methods rely on this as their ownership check.
std::optional<Json> GoogleCalendarStore::findAccount(const std::string& userId, const std::string& accountId) {
    auto guard = m_ctx.db.lock();
    auto st = m_ctx.db.prepare("SELECT id, email, connected_at, read_only, needs_reauth FROM google_accounts "
                               "WHERE user_id = ? AND id = ?");
    st.bind(1, userId).bind(2, accountId);
    if (!st.step())
        return std::nullopt;
    return gcalAccountWire(st);
}

Json GoogleCalendarStore::accounts(const std::string& userId) {
    auto guard = m_ctx.db.lock();
    auto st = m_ctx.db.prepare("SELECT id, email, connected_at, read_only, needs_reauth FROM google_accounts "
                               "WHERE user_id = ? ORDER BY connected_at, rowid");
    st.bind(1, userId);
    Json list = Json::array();
    while (st.step())
        list.push_back(gcalAccountWire(st));
    return list;
}

// One signed-out account fails the whole listing, even when others would still work. With several,
// the lowest rowid is reported; the error carries its id so the caller knows which one to
// reconnect.
Json GoogleCalendarStore::calendars(const std::string& userId) {
    auto guard = m_ctx.db.lock();
    {
        auto st = m_ctx.db.prepare("SELECT id, email FROM google_accounts WHERE user_id = ? AND needs_reauth = 1 "
                                   "ORDER BY rowid LIMIT 1");
        st.bind(1, userId);
        if (st.step())
            throw HttpError(409,
                            "The calendar account " + st.text(1) +
                                " was signed out by the provider: reconnect it to see its calendars",
                            Json{{"account_id", st.text(0)}, {"reason", "needs_reauth"}});
    }
    auto st = m_ctx.db.prepare("SELECT c.body, a.id, a.email FROM google_calendars c JOIN google_accounts a "
                               "ON a.id = c.account_id WHERE c.user_id = ? ORDER BY a.connected_at, a.rowid, c.rowid");
    st.bind(1, userId);
    Json list = Json::array();
    while (st.step()) {
        // A body that cannot be read is left out instead of failing the list for the remaining
        // calendars.
        auto calendar = readStoredJson(st.text(0));
        if (!calendar)
            continue;
        (*calendar)["account_id"] = st.text(1);
        (*calendar)["account_email"] = st.text(2);
        list.push_back(std::move(*calendar));
    }
    return list;
}

// Lists one calendar's events in the window from fromMillis up to, but not including, toMillis.
// The account is checked before the calendar, so a signed-out account answers 409 even if the
// calendar id is unknown too.
Json GoogleCalendarStore::events(const std::string& userId, const std::string& accountId, const std::string& calendarId,
                                 std::int64_t fromMillis, std::int64_t toMillis) {
    auto guard = m_ctx.db.lock();
    const auto account = findAccount(userId, accountId);
    if (!account)
        throw HttpError(404, "No such calendar account");
    if ((*account)["needs_reauth"].get<bool>())
        throw HttpError(409,
                        "The calendar account " + (*account)["email"].get<std::string>() +
                            " was signed out by the provider: reconnect it to see its events",
                        Json{{"account_id", accountId}, {"reason", "needs_reauth"}});
    std::string calendarZone;
    {
        auto st = m_ctx.db.prepare("SELECT body FROM google_calendars WHERE user_id = ? AND account_id = ? AND id = ?");
        st.bind(1, userId).bind(2, accountId).bind(3, calendarId);
        if (!st.step())
            throw HttpError(404, "No such calendar");
        const auto calendar = readStoredJson(st.text(0));
        // An unreadable calendar body does not block its events; those without a zone of their own
        // are then read as UTC.
        calendarZone = calendar ? gcalCalendarZone(*calendar) : "UTC";
    }
    // With a window of 1000 to 2000, an event 500–1000 is out, one at 1000–1000 is in and one at
    // 2000–2500 is out. The last condition is there for events without length, which would
    // otherwise be lost when they sit exactly on the window's start. Recurring rows skip the end
    // test because end_ms describes only the first occurrence; expandSeries applies the window to
    // them later.
    auto st = m_ctx.db.prepare(
        "SELECT body, recurring FROM google_events WHERE user_id = ? AND account_id = ? AND calendar_id = ? "
        "AND start_ms < ? AND (recurring = 1 OR end_ms > ? OR (end_ms <= start_ms AND start_ms >= ?)) "
        "ORDER BY start_ms, rowid");
    // toMillis is bound before fromMillis, following the order of the placeholders, and fromMillis
    // fills two of them.
    st.bind(1, userId).bind(2, accountId).bind(3, calendarId).bind(4, toMillis).bind(5, fromMillis).bind(6, fromMillis);
    GcalZones zones;
    std::vector<std::pair<std::int64_t, Json>> found;
    while (st.step()) {
        auto event = readStoredJson(st.text(0));
        if (!event)
            continue;
        if (st.integer(1) == 0) {
            // The start is read before the body is moved away in the next statement. Joined in one
            // call, the order of the two arguments would be unspecified.
            const std::int64_t start = gcalEventTime(*event, calendarZone, zones).startMillis;
            found.emplace_back(start, gcalWithLink(std::move(*event)));
            continue;
        }
        const GcalEventTime time = gcalEventTime(*event, calendarZone, zones);
        const std::string seriesId = event->value("id", std::string());
        // The series is expanded on the wall clock of its zone, which keeps its local hour across
        // daylight-saving changes; every returned span brings both its instants and its wall
        // start.
        const auto expansion =
            expandSeries(gcalRecurrence(*event), time.timing, zones.get(time.zoneName), fromMillis, toMillis);
        for (const EventSpan& span : expansion.spans) {
            Json occurrence = *event;
            // The suffix is derived from the span, not from a counter, so an occurrence's id does
            // not depend on its place in the requested window. recurringEventId leads back to the
            // stored event.
            const std::string id = seriesId + "_" + occurrenceIdSuffix(span, time.allDay);
            occurrence["id"] = id;
            occurrence["recurringEventId"] = seriesId;
            occurrence["start"] = gcalPointJson(time, span.startMillis, span.wallStart, zones);
            // The wall end matters for all-day events only: a wall start on day 5 plus a length of
            // 86400 gives day 6, the exclusive end date. Timed events take their end from
            // endMillis.
            occurrence["end"] = gcalPointJson(time, span.endMillis, span.wallStart + time.timing.length, zones);
            found.emplace_back(span.startMillis, gcalWithLink(std::move(occurrence)));
        }
    }
    // The query orders a series by its first start, but its occurrences may fall anywhere in the
    // window, so the merged list needs sorting again. A stable sort keeps the query's order for
    // events that start together.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Json list = Json::array();
    for (auto& [start, event] : found)
        list.push_back(std::move(event));
    return list;
}

Json GoogleCalendarStore::preferences(const std::string& userId) {
    auto guard = m_ctx.db.lock();
    auto st = m_ctx.db.prepare(
        "SELECT account_id, calendar_id, visible, color FROM calendar_preferences WHERE user_id = ? ORDER BY rowid");
    st.bind(1, userId);
    Json list = Json::array();
    while (st.step())
        list.push_back(Json{{"account_id", st.text(0)},
                            {"calendar_id", st.text(1)},
                            {"visible", st.integer(2) != 0},
                            {"color", st.isNull(3) ? Json(nullptr) : Json(st.text(3))}});
    return list;
}

// Replaces the whole preference: visible must be sent each time, and leaving out color or sending
// null clears a colour stored earlier. All checks come before the lock is taken.
Json GoogleCalendarStore::putPreference(const std::string& userId, const Json& body) {
    const std::string accountId = requireText(body, "account_id");
    const std::string calendarId = requireText(body, "calendar_id");
    if (calendarId.empty())
        throw HttpError(400, "calendar_id must not be empty");
    const auto visible = body.find("visible");
    if (visible == body.end() || !visible->is_boolean())
        throw HttpError(400, "visible must be true or false");
    std::optional<std::string> color;
    if (const auto it = body.find("color"); it != body.end() && !it->is_null()) {
        if (!it->is_string() || !gcalIsColor(it->get<std::string>()))
            throw HttpError(400, "color must be null or a colour written #RRGGBB");
        color = it->get<std::string>();
    }
    auto guard = m_ctx.db.lock();
    // The conflict clause keeps one row per user, account and calendar, so repeating the same call
    // changes nothing further.
    m_ctx.db
        .prepare("INSERT INTO calendar_preferences (user_id, account_id, calendar_id, visible, color) "
                 "VALUES (?, ?, ?, ?, ?) ON CONFLICT (user_id, account_id, calendar_id) "
                 "DO UPDATE SET visible = excluded.visible, color = excluded.color")
        .bind(1, userId)
        .bind(2, accountId)
        .bind(3, calendarId)
        .bind(4, visible->get<bool>() ? 1 : 0)
        .bind(5, color)
        .run();
    return Json{{"account_id", accountId},
                {"calendar_id", calendarId},
                {"visible", visible->get<bool>()},
                {"color", color ? Json(*color) : Json(nullptr)}};
}

void GoogleCalendarStore::disconnect(const std::string& userId, const std::string& accountId) {
    // Both deletes share the transaction, so preferences cannot outlive an account that is gone or
    // vanish while it stays. The lookup comes first because deleting an unknown id would quietly
    // succeed.
    Transaction tx(m_ctx.db);
    if (!findAccount(userId, accountId))
        throw HttpError(404, "No such calendar account");
    // Calendars and events go with the account (foreign keys); the preferences name it only by id.
    m_ctx.db.prepare("DELETE FROM google_accounts WHERE user_id = ? AND id = ?")
        .bind(1, userId)
        .bind(2, accountId)
        .run();
    m_ctx.db.prepare("DELETE FROM calendar_preferences WHERE user_id = ? AND account_id = ?")
        .bind(1, userId)
        .bind(2, accountId)
        .run();
    tx.commit();
}

// Returns the raw state to the caller and stores only its SHA-256 hash. The raw value cannot be
// read back from the table later; lookups hash what they are given and compare.
std::string GoogleCalendarStore::createConsentState(const std::string& userId, bool readOnly, bool forceReauth) {
    const std::string state = randomHex(32);
    const std::int64_t now = m_ctx.clock.nowMillis();
    Transaction tx(m_ctx.db);
    // States are short-lived: those a day past their end are of no use to anyone.
    m_ctx.db.prepare("DELETE FROM google_consent_states WHERE expires_at < ?")
        .bind(1, std::int64_t{now - std::int64_t{24} * 3600 * 1000})
        .run();
    m_ctx.db
        .prepare("INSERT INTO google_consent_states (state_hash, user_id, read_only, force_reauth, expires_at) "
                 "VALUES (?, ?, ?, ?, ?)")
        .bind(1, sha256Hex(state))
        .bind(2, userId)
        .bind(3, readOnly ? 1 : 0)
        .bind(4, forceReauth ? 1 : 0)
        .bind(5, now + kConsentStateMillis)
        .run();
    tx.commit();
    return state;
}

// Looks without using up: the state stays valid and may be looked up again until
// consumeConsentState marks it. Text that is empty, longer than 128 characters or not lower-case
// hex is turned away before any hashing or query.
std::optional<GoogleCalendarStore::ConsentState> GoogleCalendarStore::findConsentState(const std::string& state) {
    if (state.empty() || state.size() > 128 || state.find_first_not_of("0123456789abcdef") != std::string::npos)
        return std::nullopt;
    auto guard = m_ctx.db.lock();
    // Unknown, used and expired states give the same empty result. The comparison is strict, so a
    // state is already expired at the very millisecond of expires_at.
    auto st = m_ctx.db.prepare("SELECT user_id, read_only, force_reauth FROM google_consent_states "
                               "WHERE state_hash = ? AND used_at IS NULL AND expires_at > ?");
    st.bind(1, sha256Hex(state)).bind(2, m_ctx.clock.nowMillis());
    if (!st.step())
        return std::nullopt;
    return ConsentState{st.text(0), st.integer(1) != 0, st.integer(2) != 0};
}

// Lets a state succeed once. It repeats the checks of findConsentState inside the transaction, so
// callers need not look it up beforehand.
std::optional<GoogleCalendarStore::ConsentState> GoogleCalendarStore::consumeConsentState(const std::string& state) {
    Transaction tx(m_ctx.db);
    auto found = findConsentState(state);
    if (!found)
        return std::nullopt;
    m_ctx.db.prepare("UPDATE google_consent_states SET used_at = ? WHERE state_hash = ? AND used_at IS NULL")
        .bind(1, m_ctx.clock.nowMillis())
        .bind(2, sha256Hex(state))
        .run();
    // The update tests used_at again, so if the state was taken after the lookup no row changes
    // and this call must not report success. The return skips the commit.
    if (m_ctx.db.changes() != 1)
        return std::nullopt;
    tx.commit();
    return found;
}

// Refuses a duplicate instead of updating it; connectAccount therefore looks for an existing
// account first. Check and insert happen under one lock, so no other holder of the lock can slip
// in between.
Json GoogleCalendarStore::insertAccount(const std::string& userId, const std::string& id, const std::string& email,
                                        std::int64_t connectedAt, bool readOnly, bool needsReauth) {
    auto guard = m_ctx.db.lock();
    {
        // The id must be unused by any user, the email only by this one: two users may connect the
        // same address, but not under the same account id.
        auto st = m_ctx.db.prepare("SELECT 1 FROM google_accounts WHERE id = ? OR (user_id = ? AND email = ?)");
        st.bind(1, id).bind(2, userId).bind(3, email);
        if (st.step())
            throw HttpError(409, "This calendar account is already connected");
    }
    m_ctx.db
        .prepare("INSERT INTO google_accounts (id, user_id, email, connected_at, read_only, needs_reauth) "
                 "VALUES (?, ?, ?, ?, ?, ?)")
        .bind(1, id)
        .bind(2, userId)
        .bind(3, email)
        .bind(4, connectedAt)
        .bind(5, readOnly ? 1 : 0)
        .bind(6, needsReauth ? 1 : 0)
        .run();
    // Dereferenced without a test because the row was just written with these two ids under the
    // same lock. Reading it back gives the same JSON form as accounts().
    return *findAccount(userId, id);
}

// Does not check that the account belongs to the user: addCalendar does so before calling, and
// connectAccount passes an account it has just created. Only the members named below are stored;
// others are dropped and absent ones are written as null, so the bodies written here have the same
// set of members.
Json GoogleCalendarStore::insertCalendar(const std::string& userId, const std::string& accountId,
                                         const Json& calendar) {
    if (!calendar.is_object())
        throw HttpError(400, "calendar must be an object");
    std::string id = optionalText(calendar, "id");
    if (id.empty())
        id = "cal-" + randomHex(6);
    Json stored = Json{{"id", id}};
    for (const char* member :
         {"summary", "description", "time_zone", "color_id", "background_color", "foreground_color"})
        stored[member] = gcalOptionalMember(calendar, member);
    // Checked here so that a zone name stored in the body is one gcalCalendarZone can use later,
    // without falling back to UTC.
    if (stored["time_zone"].is_string() && !isZoneName(stored["time_zone"].get<std::string>()))
        throw HttpError(400, "time_zone must be a zone name");
    stored["selected"] = gcalOptionalBool(calendar, "selected");
    stored["access_role"] = gcalOptionalMember(calendar, "access_role");
    stored["primary"] = gcalOptionalBool(calendar, "primary");
    auto guard = m_ctx.db.lock();
    {
        // The id needs to be unique within its account only, so the same calendar id may appear
        // under several accounts.
        auto st = m_ctx.db.prepare("SELECT 1 FROM google_calendars WHERE account_id = ? AND id = ?");
        st.bind(1, accountId).bind(2, id);
        if (st.step())
            throw HttpError(409, "The account already has a calendar with this id");
    }
    m_ctx.db.prepare("INSERT INTO google_calendars (account_id, id, user_id, body) VALUES (?, ?, ?, ?)")
        .bind(1, accountId)
        .bind(2, id)
        .bind(3, userId)
        .bind(4, stored.dump())
        .run();
    return stored;
}

// In contrast to insertCalendar, the members sent are all kept and an event with the same id is
// replaced. The event comes by value because its members are moved into the stored body.
Json GoogleCalendarStore::insertEvent(const std::string& userId, const std::string& accountId,
                                      const std::string& calendarId, Json event) {
    if (!event.is_object())
        throw HttpError(400, "event must be an object");
    std::string id = optionalText(event, "id");
    if (id.empty())
        id = "evt" + randomHex(8);
    // The id leads, as the provider writes it.
    Json stored = Json{{"id", id}};
    // The id is skipped because it was settled above; copying it could overwrite a generated id
    // with the empty one that was sent.
    for (auto& [key, value] : event.items())
        if (key != "id")
            stored[key] = std::move(value);
    auto guard = m_ctx.db.lock();
    std::string calendarZone;
    {
        // This lookup is also the ownership check: it matches user, account and calendar together,
        // which is why addEvent needs no findAccount of its own.
        auto st = m_ctx.db.prepare("SELECT body FROM google_calendars WHERE user_id = ? AND account_id = ? AND id = ?");
        st.bind(1, userId).bind(2, accountId).bind(3, calendarId);
        if (!st.step())
            throw HttpError(404, "No such calendar");
        const auto calendar = readStoredJson(st.text(0));
        calendarZone = calendar ? gcalCalendarZone(*calendar) : "UTC";
    }
    GcalZones zones;
    // Times and rules are checked before anything is written. events() parses the same body again
    // on every read, so a malformed one let in here would make the listing of its whole calendar
    // fail.
    const GcalEventTime time = gcalEventTime(stored, calendarZone, zones);
    const auto recurrence = gcalRecurrence(stored);
    if (const auto problem = recurrenceProblem(recurrence))
        throw HttpError(400, "event." + *problem);
    // The columns repeat what the body says because the query in events() filters on them. Any
    // code that changes a stored body has to recompute start_ms, end_ms and recurring with it.
    m_ctx.db
        .prepare("INSERT OR REPLACE INTO google_events (account_id, calendar_id, id, user_id, start_ms, end_ms, "
                 "recurring, body) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
        .bind(1, accountId)
        .bind(2, calendarId)
        .bind(3, id)
        .bind(4, userId)
        .bind(5, time.startMillis)
        .bind(6, time.endMillis)
        .bind(7, recurrence.empty() ? 0 : 1)
        .bind(8, stored.dump())
        .run();
    return stored;
}

// Connecting a known email again revives the account under its old id, with its calendars and
// events untouched: needs_reauth is cleared, and access and connection time are renewed. The new
// time also moves it to a later place in accounts(), which sorts by it. Only a new account gets
// demo calendars, in the same transaction, so a failure while seeding leaves no half-filled
// account.
Json GoogleCalendarStore::connectAccount(const std::string& userId, const std::string& email, bool readOnly) {
    Transaction tx(m_ctx.db);
    const std::int64_t now = m_ctx.clock.nowMillis();
    std::string id;
    {
        auto st = m_ctx.db.prepare("SELECT id FROM google_accounts WHERE user_id = ? AND email = ?");
        st.bind(1, userId).bind(2, email);
        if (st.step())
            id = st.text(0);
    }
    Json account;
    if (!id.empty()) {
        m_ctx.db
            .prepare("UPDATE google_accounts SET needs_reauth = 0, read_only = ?, connected_at = ? "
                     "WHERE user_id = ? AND id = ?")
            .bind(1, readOnly ? 1 : 0)
            .bind(2, now)
            .bind(3, userId)
            .bind(4, id)
            .run();
        account = *findAccount(userId, id);
    } else {
        id = uuidV4();
        account = insertAccount(userId, id, email, now, readOnly, false);
        seedDemoCalendars(userId, id, email, readOnly);
    }
    tx.commit();
    return account;
}

// Must run after the account row exists and inside the caller's transaction, since it makes many
// inserts and commits nothing itself. It goes through insertCalendar and insertEvent, so demo data
// passes the same checks as data that is sent in.
void GoogleCalendarStore::seedDemoCalendars(const std::string& userId, const std::string& accountId,
                                            const std::string& email, bool readOnly) {
    const auto user = m_ctx.users.findById(userId);
    const std::string zoneName = user && isZoneName(user->timezone) ? user->timezone : kGcalDemoZone;
    const TimeZone zone = TimeZone::load(zoneName);
    const std::int64_t now = m_ctx.clock.nowMillis();
    // The day is taken from the zone's clock, not from UTC: at 23:30 UTC on a winter Sunday it is
    // already 00:30 on Monday in Berlin, and the new week is used. The next step needs weekdayOf
    // to count Monday as 0; on a Wednesday it goes back two days.
    const std::int64_t today = floorDiv(zone.toLocal(floorDiv(now, 1000)), kGcalSecondsPerDay);
    const std::int64_t monday = today - weekdayOf(today);
    const std::string stamp = isoTimestamp(now);
    const std::string role = readOnly ? "reader" : "owner";

    // The primary calendar uses the account's email as its id, while the second one gets a random
    // part in its id.
    const Json work = insertCalendar(userId, accountId,
                                     Json{{"id", email},
                                          {"summary", "Work"},
                                          {"description", "Meetings and deadlines"},
                                          {"time_zone", zoneName},
                                          {"color_id", "16"},
                                          {"background_color", "#3E5766"},
                                          {"foreground_color", "#FFFFFF"},
                                          {"selected", true},
                                          {"access_role", role},
                                          {"primary", true}});
    const Json personal = insertCalendar(userId, accountId,
                                         Json{{"id", "personal-" + randomHex(4) + "@group.calendar.example.com"},
                                              {"summary", "Personal"},
                                              {"description", "Family and friends"},
                                              {"time_zone", zoneName},
                                              {"color_id", "4"},
                                              {"background_color", "#E67C73"},
                                              {"foreground_color", "#FFFFFF"},
                                              {"selected", true},
                                              {"access_role", role},
                                              {"primary", false}});

    // A wall time of a day of this week, `minutes` long.
    const auto timed = [&](std::int64_t day, int hour, int minute, int minutes) {
        // Days count from this week's Monday: timed(1, 11, 0, 60) is Tuesday 11:00 to 12:00, and
        // day -7 is last week's Monday. Only the start is converted from the wall clock; the end
        // is the start plus elapsed time, and each looks up its own offset, so an event across a
        // clock change keeps its real length.
        const std::int64_t start = zone.toUtc((monday + day) * kGcalSecondsPerDay + hour * 3600 + minute * 60);
        const std::int64_t end = start + minutes * 60;
        return std::pair{Json{{"dateTime", zonedTimestamp(start, zone.offsetAt(start))}, {"timeZone", zoneName}},
                         Json{{"dateTime", zonedTimestamp(end, zone.offsetAt(end))}, {"timeZone", zoneName}}};
    };
    const Json self = Json{{"email", email}, {"displayName", "You"}, {"self", true}};
    const auto event = [&](const std::string& summary, const std::pair<Json, Json>& when, const char* location) {
        // Every call draws a new id, which matters because insertEvent replaces an event whose id
        // it already has. A null location has to be caught here, as it cannot be turned into text.
        return Json{{"id", "evt" + randomHex(8)},
                    {"status", "confirmed"},
                    {"summary", summary},
                    {"description", nullptr},
                    {"location", location ? Json(location) : Json(nullptr)},
                    {"start", when.first},
                    {"end", when.second},
                    {"organizer", self},
                    {"created", stamp},
                    {"updated", stamp},
                    {"transparency", "opaque"},
                    {"visibility", "default"}};
    };
    // The ids come from the stored calendars because the personal one contains a random part, and
    // insertEvent finds its calendar by exactly this id.
    const std::string workId = work["id"];
    const std::string personalId = personal["id"];

    // Every Monday at 09:00 on the zone's clock, from last week on, so daylight-saving changes show.
    Json sync = event("Team sync", timed(-7, 9, 0, 30), "Room 4");
    sync["description"] = "Weekly check-in: what moved, what is stuck.";
    // The first start lies on a Monday, so it matches the rule's BYDAY=MO and is itself an
    // occurrence.
    sync["recurrence"] = Json::array({"RRULE:FREQ=WEEKLY;BYDAY=MO"});
    sync["attendees"] =
        Json::array({{{"email", email}, {"responseStatus", "accepted"}, {"organizer", true}, {"self", true}},
                     {{"email", "sam@example.com"}, {"displayName", "Sam"}, {"responseStatus", "accepted"}}});
    insertEvent(userId, accountId, workId, sync);

    Json budget = event("Budget planning", timed(1, 11, 0, 60), "Finance room");
    // Replaces the default organizer, the account's own user, who appears below as an attendee who
    // has declined.
    budget["organizer"] = Json{{"email", "finance@example.com"}, {"displayName", "Finance"}};
    budget["attendees"] =
        Json::array({{{"email", "finance@example.com"}, {"responseStatus", "accepted"}, {"organizer", true}},
                     {{"email", email}, {"responseStatus", "declined"}, {"self", true}}});
    insertEvent(userId, accountId, workId, budget);

    // This event and the next overlap on Wednesday from 14:30 to 15:00; the one after them starts
    // on Thursday at 22:00 and runs past midnight to 01:00 on Friday.
    insertEvent(userId, accountId, workId, event("Design review", timed(2, 14, 0, 60), nullptr));
    insertEvent(userId, accountId, workId, event("Customer call", timed(2, 14, 30, 60), "Video call"));
    insertEvent(userId, accountId, workId, event("Release night", timed(3, 22, 0, 180), nullptr));

    // The second date is the exclusive end, so Saturday to Sunday covers Saturday alone.
    const std::pair<Json, Json> saturday{Json{{"date", eventDateText(monday + 5)}},
                                         Json{{"date", eventDateText(monday + 6)}}};
    Json family = event("Family day", saturday, nullptr);
    family["transparency"] = "transparent";
    insertEvent(userId, accountId, personalId, family);
    insertEvent(userId, accountId, personalId, event("Dinner with Sam", timed(4, 19, 0, 120), "Trattoria"));
}

// Creates an account from given values, with no demo calendars. A known email is a conflict here,
// not a reconnection as in connectAccount.
Json GoogleCalendarStore::addAccount(const std::string& userId, const Json& body) {
    // Normalised before it is checked and stored, so the duplicate test in insertAccount compares
    // addresses in one form.
    const std::string email = UserStore::normaliseEmail(requireText(body, "account_email"));
    checkEmail(email);
    std::string id = optionalText(body, "id");
    if (id.empty())
        id = uuidV4();
    std::int64_t connectedAt = m_ctx.clock.nowMillis();
    if (const std::string text = optionalText(body, "connected_at"); !text.empty()) {
        const auto at = parseIsoInstant(text);
        if (!at)
            throw HttpError(400, "connected_at must be ISO 8601");
        connectedAt = *at;
    }
    const bool readOnly = gcalFlag(body, "read_only", false);
    const bool needsReauth = gcalFlag(body, "needs_reauth", false);
    Transaction tx(m_ctx.db);
    Json account = insertAccount(userId, id, email, connectedAt, readOnly, needsReauth);
    tx.commit();
    return account;
}

// The account must be looked up here, since insertCalendar takes the account id as given. Lookup
// and insert share the transaction, so the account cannot be removed in between.
Json GoogleCalendarStore::addCalendar(const std::string& userId, const Json& body) {
    const std::string accountId = requireText(body, "account_id");
    const auto calendar = body.find("calendar");
    if (calendar == body.end())
        throw HttpError(400, "Missing member: calendar");
    Transaction tx(m_ctx.db);
    if (!findAccount(userId, accountId))
        throw HttpError(404, "No such calendar account");
    Json stored = insertCalendar(userId, accountId, *calendar);
    tx.commit();
    return stored;
}

Json GoogleCalendarStore::addEvent(const std::string& userId, const Json& body) {
    const std::string accountId = requireText(body, "account_id");
    const std::string calendarId = requireText(body, "calendar_id");
    const auto event = body.find("event");
    if (event == body.end())
        throw HttpError(400, "Missing member: event");
    Transaction tx(m_ctx.db);
    // The event is copied out of the constant body, because insertEvent takes its argument apart
    // while building the stored one.
    Json stored = insertEvent(userId, accountId, calendarId, *event);
    tx.commit();
    return stored;
}

// Changes only the flags that were sent; reading the old values and writing the merged ones happen
// in one transaction, so a change made in between is not overwritten. Setting needs_reauth makes
// calendars() and events() answer 409 until it is cleared here or by connectAccount.
Json GoogleCalendarStore::updateAccount(const std::string& userId, const std::string& accountId, const Json& body) {
    Transaction tx(m_ctx.db);
    const auto account = findAccount(userId, accountId);
    if (!account)
        throw HttpError(404, "No such calendar account");
    const bool readOnly = gcalFlag(body, "read_only", (*account)["read_only"].get<bool>());
    const bool needsReauth = gcalFlag(body, "needs_reauth", (*account)["needs_reauth"].get<bool>());
    m_ctx.db.prepare("UPDATE google_accounts SET read_only = ?, needs_reauth = ? WHERE user_id = ? AND id = ?")
        .bind(1, readOnly ? 1 : 0)
        .bind(2, needsReauth ? 1 : 0)
        .bind(3, userId)
        .bind(4, accountId)
        .run();
    // Read back before the commit, so the answer shows the row exactly as this transaction left
    // it.
    Json updated = *findAccount(userId, accountId);
    tx.commit();
    return updated;
}

} // namespace korvella::server
