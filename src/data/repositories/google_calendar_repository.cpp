/*
 * Reads calendar accounts, calendars, preferences and events from the server, merges the events of
 * the visible calendars for a time range, and keeps recent ranges in the preferences store.
 * fetchRangeEvents drives the merge: accounts and preferences together, then the calendars, then
 * one events request per calendar in turn. Each merged event has its calendar's key at the same
 * index in `sources`, and sorting, writing and reading preserve that pairing or drop the keys. The
 * cache stores one JSON text holding the ranges by key, and each write rebuilds that text in a
 * single store update.
 */
#include "data/repositories/google_calendar_repository.h"

#include "core/async/await_all.h"
#include "core/json/json_reader.h"
#include "core/json/json_writer.h"
#include "core/storage/preferences_store.h"
#include "data/repositories/repository_calls.h"

#include <QHash>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace korvella {
namespace {

const QString kCalendarRepositorySource = QStringLiteral("[GoogleCalendarRepository]");
const QString kEventCacheSource = QStringLiteral("[CalendarEventCache]");

// The wire form of the events route's range: UTC with milliseconds and "Z".
QString calendarQueryInstant(DateTime value) {
    // Whole milliseconds: the route reads exactly three fraction digits.
    const std::int64_t us = value.microsecondsSinceEpoch();
    // Rounds down for instants before 1970 too, where integer division alone would round towards
    // zero. For -1500 us the quotient is -1 and the remainder -500, giving -2 ms; for 1234567 us
    // it is 1234 ms, sent as a fraction of .234.
    const std::int64_t ms = us / 1000 - (us % 1000 < 0 ? 1 : 0);
    return DateTime::fromMicrosecondsSinceEpoch(ms * 1000, true).toIso8601();
}

// An undated event sorts after every dated one.
qint64 calendarEventSortMicros(const GoogleCalendarEvent& event) {
    static const qint64 undated = DateTime::local(2099, 1, 1).microsecondsSinceEpoch();
    const std::optional<DateTime> start = eventStartInstant(event);
    return start ? start->microsecondsSinceEpoch() : undated;
}

// Turns a task with a result into one without, so that calls of different result types fit in one
// vector for awaitAll. `out` must stay alive until the task ends; when the call throws, it is left
// unset.
template <class T> QCoro::Task<> settleCalendarCall(QCoro::Task<T> task, std::optional<T>* out) {
    *out = co_await task;
}

// Shared by the list routes, which differ in path, query and element reader. The client, path and
// reader are parameters by value, so the running coroutine holds its own copies and does not reach
// back into the repository.
template <class T, class Reader>
QCoro::Task<QList<T>> getCalendarList(std::shared_ptr<ApiClient> client, QString path, RequestQuery query, Reader read,
                                      QString label, std::shared_ptr<CancelToken> cancel) {
    auto get = sendApiRequest(std::move(client), QStringLiteral("GET"), std::move(path), std::move(query), std::nullopt,
                              std::move(cancel));
    HttpResponse response = co_await get;
    co_return readResponseList(response.data, read, label);
}

QCoro::Task<QList<GoogleAccount>> requestGoogleAccounts(std::shared_ptr<ApiClient> client, QString label,
                                                        std::shared_ptr<CancelToken> cancel) {
    auto get = getCalendarList<GoogleAccount>(
        std::move(client), QStringLiteral("/calendar/google/accounts"), {},
        [](const Json& json) { return GoogleAccount::fromJson(json); }, std::move(label), std::move(cancel));
    co_return co_await get;
}

// One stored entry, kept as its minified text so a write re-encodes only the entry it adds.
struct StoredCalendarRange {
    std::string key;
    // Stays 0 for an entry without a numeric "ts", which then counts as the oldest and is the
    // first to go when the cache is over its limit.
    qint64 ts = 0;
    std::string text;
};

// An entry of a stored value as it stands in that value's text.
struct StoredCalendarSlice {
    // The text is located by offset and length instead of by a view, so slices stay correct when
    // the string they describe is moved into Held; a view into a short string could dangle after
    // such a move.
    std::string key;
    qint64 ts = 0;
    std::size_t at = 0;
    std::size_t size = 0;
};

// Throws when the stored text is not a JSON object, and the caller then starts over. Keys and
// texts are copied out because the parsed document ends with this function.
std::vector<StoredCalendarRange> decodeStoredCalendarRanges(std::string_view stored) {
    std::vector<StoredCalendarRange> ranges;
    JsonDocument document = JsonDocument::parse(stored);
    const JsonValue root = document.root();
    if (!root.isObject())
        throw std::runtime_error(std::string("the stored value is a JSON ") + JsonValue::kindName(root.kind()) +
                                 ", not an object");
    const JsonObject object = root.asObject();
    ranges.reserve(object.size() + 1);
    object.forEachMember([&ranges](std::string_view key, JsonValue value) {
        StoredCalendarRange range;
        range.key = std::string(key);
        // An entry that is not an object is kept as well, with its text unchanged and a time of 0;
        // judging its content is left to readEntry.
        if (value.isObject()) {
            const JsonValue ts = value.asObject()["ts"];
            if (ts.isNumber())
                range.ts = ts.asInteger();
        }
        range.text = simdjson::to_string(value.element());
        ranges.push_back(std::move(range));
    });
    return ranges;
}

// An entry about to be stored: its text lies in the value read or is the one written now.
struct CalendarRangePiece {
    // Owns nothing: `key` and `text` point into the held value, the freshly decoded entries or the
    // locals of write(). Those must neither change nor end before encodeStoredCalendarRanges has
    // copied them.
    const std::string* key = nullptr;
    qint64 ts = 0;
    std::string_view text;
};

// The stored value's text, and in `slices` where each entry of it lies.
std::string encodeStoredCalendarRanges(const std::vector<CalendarRangePiece>& ranges,
                                       std::vector<StoredCalendarSlice>& slices) {
    // Two bytes for the braces, then four per entry for two quotes, a colon and a comma. Key 1_2
    // with a text of 10 bytes reserves 2 + 3 + 10 + 4 = 19, of which 18 are used, as a single
    // entry has no comma. It is a reservation only, so a key that needs escapes just makes the
    // string grow.
    std::size_t size = 2;
    for (const CalendarRangePiece& range : ranges)
        size += range.key->size() + range.text.size() + 4;
    std::string out;
    out.reserve(size);
    slices.clear();
    slices.reserve(ranges.size() + 1);
    out += '{';
    bool first = true;
    for (const CalendarRangePiece& range : ranges) {
        if (!first)
            out += ',';
        first = false;
        // The key passes through the writer for its quotes and escapes, whereas the entry's text
        // is already JSON and is appended as it is.
        JsonWriter key;
        key.string(std::string_view(*range.key));
        out += key.text();
        out += ':';
        // Recorded before the text is appended, while out.size() is still its first byte. For a
        // first entry with key 1_2 that is 7: one brace, five bytes of quoted key and a colon.
        slices.push_back(StoredCalendarSlice{*range.key, range.ts, out.size(), range.text.size()});
        out += range.text;
    }
    out += '}';
    return out;
}

} // namespace

void sortCalendarRangeEvents(CalendarRangeEvents& range) {
    // The sources take part only when there is one for each event; otherwise they cannot be
    // matched and the range ends up with an empty list of them.
    const bool withSources = range.sources.size() == range.events.size();
    std::vector<qsizetype> order(static_cast<std::size_t>(range.events.size()));
    for (qsizetype i = 0; i < range.events.size(); ++i)
        order[static_cast<std::size_t>(i)] = i;
    // Sorts indexes so that one order can be applied to both lists. Starts of 30, 10, 20 give the
    // order 1, 2, 0, and sources A, B, C become B, C, A. Being stable, the sort leaves events with
    // equal starts in the order they were merged.
    std::stable_sort(order.begin(), order.end(), [&range](qsizetype a, qsizetype b) {
        return calendarEventSortMicros(range.events[a]) < calendarEventSortMicros(range.events[b]);
    });
    QList<GoogleCalendarEvent> events;
    QStringList sources;
    events.reserve(range.events.size());
    for (const qsizetype i : order) {
        events.append(range.events[i]);
        if (withSources)
            sources.append(range.sources[i]);
    }
    range.events = std::move(events);
    range.sources = std::move(sources);
}

QString CalendarRange::toString() const {
    return calendarRangeText(*this);
}

// The leading :: selects Qt's overload from the global namespace. The hash uses microseconds while
// keyFor uses milliseconds, so two ranges that differ by less than a millisecond can share a text
// and still hash differently.
size_t qHash(const CalendarRange& range, size_t seed) {
    return ::qHash(std::make_pair(range.start.microsecondsSinceEpoch(), range.end.microsecondsSinceEpoch()), seed);
}

QString calendarRangeText(const CalendarRange& range) {
    return CalendarEventCache::keyFor(range.start, range.end);
}

QCoro::Task<QList<GoogleAccount>> GoogleCalendarRepository::getAccounts(std::shared_ptr<CancelToken> cancel) {
    auto get =
        requestGoogleAccounts(m_client, QStringLiteral("GoogleCalendarRepository.getAccounts"), std::move(cancel));
    co_return co_await get;
}

QCoro::Task<QList<GoogleCalendar>> GoogleCalendarRepository::getCalendars(std::shared_ptr<CancelToken> cancel) {
    auto get = getCalendarList<GoogleCalendar>(
        m_client, QStringLiteral("/calendar/google/calendars"), {},
        [](const Json& json) { return GoogleCalendar::fromJson(json); },
        QStringLiteral("GoogleCalendarRepository.getCalendars"), std::move(cancel));
    co_return co_await get;
}

QCoro::Task<QList<GoogleCalendarEvent>>
GoogleCalendarRepository::getCalendarEvents(QString accountId, QString calendarId, DateTime start, DateTime end,
                                            std::shared_ptr<CancelToken> cancel) {
    // Both bounds are cut down to whole milliseconds, so an end of 10:00:00.000999 is sent as
    // 10:00:00.000.
    const RequestQuery query{{QStringLiteral("account_id"), accountId},
                             {QStringLiteral("calendar_id"), calendarId},
                             {QStringLiteral("time_min"), calendarQueryInstant(start)},
                             {QStringLiteral("time_max"), calendarQueryInstant(end)}};
    auto get = getCalendarList<GoogleCalendarEvent>(
        m_client, QStringLiteral("/calendar/google/events"), query,
        [](const Json& json) { return GoogleCalendarEvent::fromJson(json); },
        QStringLiteral("GoogleCalendarRepository.getCalendarEvents"), std::move(cancel));
    co_return co_await get;
}

QCoro::Task<QList<CalendarPreference>> GoogleCalendarRepository::getPreferences(std::shared_ptr<CancelToken> cancel) {
    auto get = getCalendarList<CalendarPreference>(
        m_client, QStringLiteral("/calendar/preferences"), {},
        [](const Json& json) { return CalendarPreference::fromJson(json); },
        QStringLiteral("GoogleCalendarRepository.getPreferences"), std::move(cancel));
    co_return co_await get;
}

QCoro::Task<> GoogleCalendarRepository::updatePreference(QString accountId, QString calendarId,
                                                         std::optional<QString> color, bool visible,
                                                         std::shared_ptr<CancelToken> cancel) {
    Json body = Json::object();
    body["account_id"] = accountId.toStdString();
    body["calendar_id"] = calendarId.toStdString();
    body["visible"] = visible;
    // A missing colour is sent as an explicit null; the key is not left out.
    body["color"] = color ? Json(color->toStdString()) : Json(nullptr);
    auto put = sendApiRequest(m_client, QStringLiteral("PUT"), QStringLiteral("/calendar/preferences"), {},
                              std::move(body), std::move(cancel));
    co_await put;
}

// Identifies a calendar across accounts: account a1 and calendar work give a1|work. These keys are
// what `sources` holds and what the cache stores beside the events, so a new format would no
// longer match entries already stored.
QString calendarSourceKey(const QString& accountId, const QString& calendarId) {
    return accountId + QLatin1Char('|') + calendarId;
}

// Keeps the events alone, so the caller cannot see that some calendars failed; fetchRangeEvents
// reports that in `failed`.
QCoro::Task<QList<GoogleCalendarEvent>> GoogleCalendarRepository::fetchEvents(DateTime start, DateTime end,
                                                                              std::shared_ptr<CancelToken> cancel) {
    auto fetching = fetchRangeEvents(start, end, std::move(cancel));
    co_return (co_await fetching).events;
}

QCoro::Task<CalendarRangeEvents> GoogleCalendarRepository::fetchRangeEvents(DateTime start, DateTime end,
                                                                            std::shared_ptr<CancelToken> cancel) {
    std::optional<QList<GoogleAccount>> accounts;
    std::optional<QList<CalendarPreference>> preferences;
    {
        // A QCoro task starts running when it is created, so the second request is sent without
        // waiting for the first one's answer. The code below dereferences both optionals unchecked
        // and thus relies on awaitAll returning normally only after both calls have filled them.
        std::vector<QCoro::Task<>> both;
        both.push_back(settleCalendarCall(getAccounts(cancel), &accounts));
        both.push_back(settleCalendarCall(getPreferences(cancel), &preferences));
        auto waiting = awaitAll(std::move(both));
        co_await waiting;
    }
    // Without an account the calendars are not asked for, and the result names no calendar as
    // refreshed or failed.
    if (accounts->isEmpty())
        co_return CalendarRangeEvents{};

    QSet<QString> readOnlyAccounts;
    for (const GoogleAccount& account : *accounts)
        if (account.readOnly())
            readOnlyAccounts.insert(account.id());

    auto listing = getCalendars(cancel);
    const QList<GoogleCalendar> calendars = co_await listing;

    // The later preference of a pair wins the colour; the first one decides visibility.
    QHash<QString, QString> colorOverrides;
    // A preference without a colour does not erase an earlier one. If a pair has first red and
    // hidden, then blue and visible, its colour is blue but the calendar stays hidden, because the
    // loop below stops at the first match.
    for (const CalendarPreference& preference : *preferences)
        if (preference.color())
            colorOverrides.insert(preference.accountId() + QLatin1Char('|') + preference.calendarId(),
                                  *preference.color());

    CalendarRangeEvents result;
    QList<GoogleCalendarEvent>& merged = result.events;
    int asked = 0;
    std::exception_ptr lastFailure;
    int failed = 0;
    for (const GoogleCalendar& calendar : calendars) {
        // The events route needs an account id, so a calendar without one is passed over and
        // appears in neither `refreshed` nor `failed`.
        if (!calendar.accountId())
            continue;
        const QString accountId = *calendar.accountId();
        // A calendar that no preference mentions is shown.
        bool visible = true;
        for (const CalendarPreference& preference : *preferences) {
            if (preference.accountId() == accountId && preference.calendarId() == calendar.id()) {
                visible = preference.visible();
                break;
            }
        }
        if (!visible)
            continue;
        QList<GoogleCalendarEvent> events;
        // Counted before the request, so hidden calendars stay out of the comparison with `failed`
        // after the loop.
        ++asked;
        try {
            auto getting = getCalendarEvents(accountId, calendar.id(), start, end, cancel);
            events = co_await getting;
        } catch (const CancelledError&) {
            // Has to be caught ahead of std::exception: a cancellation ends the whole fetch
            // instead of being logged as one calendar's failure while the loop goes on to the
            // next.
            throw;
        } catch (const std::exception& error) {
            logLine(kCalendarRepositorySource + QStringLiteral(" Failed to fetch events for calendar ") +
                    calendar.id() + QStringLiteral(": ") + errorText(error));
            ++failed;
            // Kept for the case that no calendar answers; the failure rethrown after the loop is
            // the last one, the earlier ones are only logged.
            lastFailure = std::current_exception();
            result.failed.append(calendar);
            continue;
        }
        // Added even when the answer holds no events, which lets the caller tell an empty calendar
        // from one that failed and whose old events may still be worth showing.
        result.refreshed.append(calendar);
        const QString source = calendarSourceKey(accountId, calendar.id());
        const auto override = colorOverrides.constFind(accountId + QLatin1Char('|') + calendar.id());
        const bool overridden = override != colorOverrides.cend();
        // Without an override the calendar's own background colour is used, which may itself be
        // missing.
        const std::optional<QString> color =
            overridden ? std::optional<QString>(*override) : calendar.backgroundColor();
        const bool readOnly = readOnlyAccounts.contains(accountId);
        merged.reserve(merged.size() + events.size());
        for (const GoogleCalendarEvent& event : events) {
            GoogleCalendarEvent::Patch patch;
            patch.calendarColor = color;
            patch.colorOverridden = overridden;
            patch.readOnly = readOnly;
            merged.append(event.copyWith(std::move(patch)));
            // Appended together with the event, so both lists keep the same length and
            // sortCalendarRangeEvents can move them as pairs.
            result.sources.append(source);
        }
    }
    // Not one calendar answered: an empty list would replace what the caller shows as if the range were free.
    if (asked > 0 && failed == asked)
        std::rethrow_exception(lastFailure);
    sortCalendarRangeEvents(result);
    co_return result;
}

QCoro::Task<QList<GoogleAccount>> GoogleCalendarConnectionRepository::getAccounts(std::shared_ptr<CancelToken> cancel) {
    auto get = requestGoogleAccounts(m_client, QStringLiteral("GoogleCalendarConnectionRepository.getAccounts"),
                                     std::move(cancel));
    co_return co_await get;
}

QCoro::Task<GoogleConnectResponse>
GoogleCalendarConnectionRepository::getConnectUrl(bool forceReauth, bool readOnly,
                                                  std::shared_ptr<CancelToken> cancel) {
    RequestQuery query;
    // A flag is sent only when set; false leaves its parameter out of the query.
    if (readOnly)
        query.append({QStringLiteral("read_only"), QStringLiteral("true")});
    if (forceReauth)
        query.append({QStringLiteral("force_reauth"), QStringLiteral("true")});
    auto get = sendApiRequest(m_client, QStringLiteral("GET"), QStringLiteral("/calendar/google/connect"), query,
                              std::nullopt, std::move(cancel));
    HttpResponse response = co_await get;
    co_return readResponseObject(
        response.data, [](const Json& json) { return GoogleConnectResponse::fromJson(json); },
        QStringLiteral("GoogleCalendarConnectionRepository.getConnectUrl"));
}

// Escaping keeps the id in one parameter: a&b becomes a%26b, where a bare & would begin another
// one. The escaped form is plain ASCII, so fromLatin1 loses nothing.
QCoro::Task<> GoogleCalendarConnectionRepository::disconnect(QString accountId, std::shared_ptr<CancelToken> cancel) {
    // Only a GET takes a separate query: the id goes into the path, escaped.
    const QString path = QStringLiteral("/calendar/google/disconnect?account_id=") +
                         QString::fromLatin1(QUrl::toPercentEncoding(accountId));
    auto send = sendApiRequest(m_client, QStringLiteral("DELETE"), path, {}, std::nullopt, std::move(cancel));
    co_await send;
}

// The text this cache stored last and where each entry lies in it, which spares the next write a
// parse. The slices are offsets into exactly this text, so the two must be replaced together.
struct CalendarEventCache::Held {
    std::string text;
    std::vector<StoredCalendarSlice> slices;
};

CalendarEventCache::CalendarEventCache(PreferencesStore* store, const Clock* clock)
    : m_store(store)
    , m_clock(clock) {}

// Defined here because Held is complete only in this file, and destroying m_held needs the
// complete type.
CalendarEventCache::~CalendarEventCache() = default;

// Bounds of 1000 ms and 2000 ms give 1000_2000. A lookup hits only on the same two bounds; a range
// lying inside a stored one is a miss.
QString CalendarEventCache::keyFor(DateTime start, DateTime end) {
    return QString::number(start.millisecondsSinceEpoch()) + QLatin1Char('_') +
           QString::number(end.millisecondsSinceEpoch());
}

std::optional<QList<GoogleCalendarEvent>> CalendarEventCache::read(DateTime start, DateTime end) const {
    std::optional<CalendarRangeEvents> entry = readEntry(start, end);
    if (!entry)
        return std::nullopt;
    return std::move(entry->events);
}

// Returns nothing both for a range that is not stored and for a value that cannot be read; the
// latter is logged, not thrown. The entry's "ts" is not looked at, so its age does not matter
// here, and close() does not stop reads.
std::optional<CalendarRangeEvents> CalendarEventCache::readEntry(DateTime start, DateTime end) const {
    if (!m_store)
        return std::nullopt;
    try {
        const std::optional<QString> stored = m_store->getString(QString::fromLatin1(kCalendarEventCacheKey));
        if (!stored)
            return std::nullopt;
        const std::string text = stored->toStdString();
        JsonDocument document = JsonDocument::parse(text);
        const JsonValue root = document.root();
        if (!root.isObject())
            throw std::runtime_error(std::string("the stored value is a JSON ") + JsonValue::kindName(root.kind()) +
                                     ", not an object");
        const JsonValue entry = root.asObject()[keyFor(start, end).toStdString()];
        if (entry.isNull())
            return std::nullopt;
        CalendarRangeEvents read;
        const JsonArray list = entry.asObject()["events"].asArray();
        read.events.reserve(static_cast<qsizetype>(list.size()));
        list.forEachElement(
            [&read](std::size_t, JsonValue value) { read.events.append(GoogleCalendarEvent::fromJson(value)); });
        // The calendars beside the events are a help, never required: an entry without them, or with a list
        // that does not match, reads as one that names no calendar.
        const JsonValue sources = entry.asObject()["sources"];
        if (sources.isArray()) {
            // One element that is not a string shifts the ones after it against their events, so
            // the whole list is dropped and not just that element. Two sources beside three events
            // are dropped for the same reason.
            bool readable = true;
            sources.asArray().forEachElement([&read, &readable](std::size_t, JsonValue value) {
                if (value.isString())
                    read.sources.append(value.asString());
                else
                    readable = false;
            });
            if (!readable || read.sources.size() != read.events.size())
                read.sources.clear();
        }
        return read;
    } catch (const std::exception& error) {
        logError(kEventCacheSource, QStringLiteral("read failed"), error);
    }
    return std::nullopt;
}

void CalendarEventCache::write(DateTime start, DateTime end, const QList<GoogleCalendarEvent>& events,
                               const QStringList& sources) {
    if (!m_store || m_closed)
        return;
    try {
        // One reading of the clock serves both the entry's "ts" and the age comparison below, so
        // the stored text and its slice agree.
        const qint64 now = m_clock->nowUtc().millisecondsSinceEpoch();
        JsonWriter entry(static_cast<std::size_t>(events.size()) * 512 + 64);
        entry.beginObject();
        entry.key("ts");
        entry.integer(now);
        entry.key("events");
        entry.beginArray();
        for (const GoogleCalendarEvent& event : events)
            event.writeJson(entry);
        entry.endArray();
        // The same condition that readEntry applies: sources that do not match the events are left
        // out, and the events are stored without them.
        if (!sources.isEmpty() && sources.size() == events.size()) {
            entry.key("sources");
            entry.beginArray();
            for (const QString& source : sources)
                entry.string(source);
            entry.endArray();
        }
        entry.endObject();
        // Key and text are locals of write() because the pieces built inside the update point at
        // them until the new value is encoded.
        const std::string writtenKey = keyFor(start, end).toStdString();
        const std::string writtenText = entry.take();
        std::string storedText;
        std::vector<StoredCalendarSlice> storedSlices;

        // One read-change-store of the value as the file holds it now, with nothing awaited in between, so
        // neither two writes here nor a second window's write lose each other's entries.
        const Held* held = m_held.get();
        // The callback returns the new value to the store and leaves its text and slices in
        // storedText and storedSlices, from which m_held is refreshed afterwards.
        const bool stored =
            m_store->update(QString::fromLatin1(kCalendarEventCacheKey), [&](const std::optional<Json>& current) {
                // Declared outside the try block because `ranges` points into its strings until
                // the encoding at the end of the callback.
                std::vector<StoredCalendarRange> decoded;
                std::vector<CalendarRangePiece> ranges;
                if (current) {
                    try {
                        if (!current->is_string())
                            throw std::runtime_error(std::string("the stored value is a ") + current->type_name() +
                                                     ", not a text");
                        const std::string& text = current->get_ref<const std::string&>();
                        // Comparing the texts shows whether something else has changed the value
                        // since; if so, the offsets do not apply and the text is decoded afresh.
                        if (held && text == held->text) {
                            // The value this cache stored last: its entries are where they were written.
                            ranges.reserve(held->slices.size() + 1);
                            for (const StoredCalendarSlice& slice : held->slices)
                                ranges.push_back(CalendarRangePiece{
                                    &slice.key, slice.ts, std::string_view(held->text).substr(slice.at, slice.size)});
                        } else {
                            decoded = decodeStoredCalendarRanges(text);
                            ranges.reserve(decoded.size() + 1);
                            for (const StoredCalendarRange& range : decoded)
                                ranges.push_back(CalendarRangePiece{&range.key, range.ts, range.text});
                        }
                    } catch (const std::exception& error) {
                        // A value that does not decode would fail every later write: it starts over.
                        logError(kEventCacheSource, QStringLiteral("stored value reset"), error);
                        // Leaves the list empty, so the value stored next holds just the entry
                        // being written.
                        ranges.clear();
                    }
                }
                // Storing a range again replaces its entry. Removing the old one before the limit
                // is checked also keeps a rewrite in a full cache from pushing out another range.
                std::erase_if(ranges,
                              [&writtenKey](const CalendarRangePiece& range) { return *range.key == writtenKey; });
                ranges.push_back(CalendarRangePiece{&writtenKey, now, writtenText});
                if (ranges.size() > static_cast<std::size_t>(kCalendarEventCacheRanges)) {
                    // Oldest first, so the erase below drops the surplus from the front: with a
                    // limit of 3, times 10, 20, 30 and 40 lose the 10. The new entry was added
                    // last and the sort is stable, so it outlasts older entries with the same
                    // time. Below the limit the stored order is left alone.
                    std::stable_sort(
                        ranges.begin(), ranges.end(),
                        [](const CalendarRangePiece& a, const CalendarRangePiece& b) { return a.ts < b.ts; });
                    ranges.erase(ranges.begin(), ranges.end() - kCalendarEventCacheRanges);
                }
                storedText = encodeStoredCalendarRanges(ranges, storedSlices);
                return std::optional<Json>(Json(storedText));
            });
        if (!stored) {
            m_held.reset();
            // Caught at the end of this method, so a failed store is logged and the caller sees no
            // exception.
            throw std::runtime_error("the preferences file could not be written");
        }
        if (!m_held)
            m_held = std::make_unique<Held>();
        // Replaced only now, after the update: the pieces may have been views into the old held
        // text, which had to stay unchanged until the new text was built.
        m_held->text = std::move(storedText);
        m_held->slices = std::move(storedSlices);
    } catch (const std::exception& error) {
        // After a failure it is uncertain what the store holds, so the next write decodes the
        // value found there.
        m_held.reset();
        logError(kEventCacheSource, QStringLiteral("write failed"), error);
    }
}

// m_held may stay, since write() uses it only when the store still holds the very same text.
void CalendarEventCache::clear() {
    clearStored(m_store);
}

// From here on write() returns at once, so a fetch that ends late cannot put entries back through
// this object after a clear.
void CalendarEventCache::close() {
    m_closed = true;
}

void CalendarEventCache::clearStored(PreferencesStore* store) {
    if (!store)
        return;
    const QString key = QString::fromLatin1(kCalendarEventCacheKey);
    // The key is checked first, so having nothing to remove is not reported as a failure.
    if (store->contains(key) && !store->remove(key))
        logLine(kEventCacheSource + QStringLiteral(" clear failed: the preferences file could not be written"));
}

} // namespace korvella
