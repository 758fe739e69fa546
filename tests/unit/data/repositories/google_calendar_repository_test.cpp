/*
 * Checks the calendar repositories through a real ApiClient over a fake transport, and the range
 * cache over a preferences store in a temporary directory. GcalServerRig looks its answers up when
 * a request arrives, so a test fills routes and events first, runs a call to its end with runSync,
 * then compares the result and the requests kept in transport->sent. The cache tests use
 * GcalEventCacheRig instead, where a clock moved by hand supplies the stamps that decide which
 * range is dropped. Some of them also write raw values under the cache's key to see how damaged
 * data is read.
 */
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/storage/preferences_store.h"
#include "core/time/clock.h"
#include "data/repositories/google_calendar_repository.h"
#include "support/fake_transport.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <QHash>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace korvella {
namespace {

using test::FakeTransport;

// Wraps a ready answer in the task type the transport handler returns. The response is taken by
// value, so the coroutine owns its copy whatever later happens to the table it came from.
QCoro::Task<HttpResponse> gcalRouteReply(HttpResponse response) {
    co_return response;
}

// Answers each path from a table; a path it does not know answers 404.
struct GcalServerRig {
    GcalServerRig() {
        client = std::make_shared<ApiClient>(ClientOptions{QStringLiteral("http://127.0.0.1:1")}, transport);
        repository = std::make_shared<GoogleCalendarRepository>(client);
        connections = std::make_shared<GoogleCalendarConnectionRepository>(client);
        // The handler captures this, so the rig has to stay at one address while requests run. The
        // tables are read at request time, which lets a test add or replace an answer after
        // construction.
        transport->setHandler([this](const HttpRequest& request) {
            // Event requests share one path and differ by calendar_id, so they are looked up by
            // that id. A calendar missing from events answers 500, not 404: leaving c2 out of the
            // table is how a test makes c2 fail.
            if (request.pathPart() == QStringLiteral("/calendar/google/events")) {
                const QString calendar = queryValue(request, QStringLiteral("calendar_id"));
                return gcalRouteReply(events.contains(calendar) ? events.value(calendar)
                                                                : FakeTransport::answer(500, Json{{"error", "x"}}));
            }
            // Only the path is looked at, not the method, so one entry for /calendar/preferences
            // serves both the list read by fetchEvents and the PUT of updatePreference.
            const auto it = routes.constFind(request.pathPart());
            return gcalRouteReply(it != routes.cend() ? *it : FakeTransport::answer(404, Json::object()));
        });
    }

    // Undoes the percent escapes, so a test can compare with the plain id: "a 1" and "c/1" come
    // back as written, however the URL carried them.
    static QString queryValue(const HttpRequest& request, const QString& name) {
        return QUrlQuery(request.url()).queryItemValue(name, QUrl::FullyDecoded);
    }
    // Returns copies in sending order, matched on the path without its query. Being copies, they
    // stay valid after transport->sent is cleared.
    QList<HttpRequest> sentTo(const QString& path) const {
        QList<HttpRequest> found;
        for (const HttpRequest& request : transport->sent)
            if (request.pathPart() == path)
                found.append(request);
        return found;
    }

    // Shared with the client, so the test reads sent on the same object the client sends through.
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::shared_ptr<ApiClient> client;
    std::shared_ptr<GoogleCalendarRepository> repository;
    std::shared_ptr<GoogleCalendarConnectionRepository> connections;
    QHash<QString, HttpResponse> routes;
    QHash<QString, HttpResponse> events; // by calendar id
};

Json gcalAccountJson(const char* id, bool readOnly = false) {
    return Json{{"id", id},
                {"email", std::string(id) + "@example.org"},
                {"connected_at", "2025-01-01T00:00:00Z"},
                {"read_only", readOnly}};
}

// The default background goes out as an explicit JSON null, which makes a calendar with no colour
// of its own.
Json gcalCalendarJson(const char* id, const char* account, Json background = nullptr) {
    return Json{{"id", id}, {"account_id", account}, {"background_color", std::move(background)}};
}

// The id doubles as the summary and the start as the end, so events differ by id and start alone,
// plus the colour if one is given. That colour is the event's own calendarColor, which the merge
// test expects to be ignored.
Json gcalTimedEventJson(const char* id, const char* start, Json color = nullptr) {
    return Json{{"id", id},
                {"summary", id},
                {"start", Json{{"dateTime", start}}},
                {"end", Json{{"dateTime", start}}},
                {"calendarColor", std::move(color)}};
}

Json gcalPreferenceJson(const char* account, const char* calendar, bool visible, Json color = nullptr) {
    return Json{{"account_id", account}, {"calendar_id", calendar}, {"visible", visible}, {"color", std::move(color)}};
}

// Exactly seven days apart. The fake server does not filter by the range, so the dates of the
// events below matter for sorting only.
const DateTime kGcalRangeStart = DateTime::utc(2025, 3, 10, 7);
const DateTime kGcalRangeEnd = DateTime::utc(2025, 3, 17, 7);

// Keeps the order of the list, so comparing the ids also checks how the events were sorted.
QStringList gcalEventIds(const QList<GoogleCalendarEvent>& events) {
    QStringList ids;
    for (const GoogleCalendarEvent& event : events)
        ids.append(event.id());
    return ids;
}

TEST(GoogleCalendarFetch, WithoutAccountsNothingButAccountsAndPreferencesIsAsked) {
    GcalServerRig rig;
    rig.routes.insert(QStringLiteral("/calendar/google/accounts"), FakeTransport::answer(200, Json::array()));
    rig.routes.insert(QStringLiteral("/calendar/preferences"), FakeTransport::answer(200, Json::array()));
    EXPECT_TRUE(runSync(rig.repository->fetchEvents(kGcalRangeStart, kGcalRangeEnd)).isEmpty());
    // The count covers every path, so a request for events would show up here as well.
    ASSERT_EQ(rig.transport->sent.size(), 2);
    EXPECT_EQ(rig.sentTo(QStringLiteral("/calendar/google/calendars")).size(), 0);
}

// The merge: hidden calendars never asked, colours from the preferences or the calendar, read-only by account,
// undated events last, calendars without account skipped.
TEST(GoogleCalendarFetch, MergesTheVisibleCalendarsWithTheirColoursAndAccess) {
    GcalServerRig rig;
    // The second account is read-only and owns just "shared", so s1 is the one event expected to
    // be read-only.
    rig.routes.insert(QStringLiteral("/calendar/google/accounts"),
                      FakeTransport::answer(200, Json::array({gcalAccountJson("a1"), gcalAccountJson("a2", true)})));
    // "work" has two rows for the same account: the later one wins, giving #D99C3B and not
    // #000000. The a9 row matches no calendar in the list and must have no effect.
    rig.routes.insert(QStringLiteral("/calendar/preferences"),
                      FakeTransport::answer(200, Json::array({gcalPreferenceJson("a1", "hidden", false),
                                                              gcalPreferenceJson("a1", "work", true, "#000000"),
                                                              gcalPreferenceJson("a1", "work", true, "#D99C3B"),
                                                              gcalPreferenceJson("a9", "nowhere", false, "#111111")})));
    // "plain" has a null background and "orphan" a null account_id. The order of this list is also
    // the order in which the events are asked for.
    rig.routes.insert(
        QStringLiteral("/calendar/google/calendars"),
        FakeTransport::answer(
            200, Json::array({gcalCalendarJson("work", "a1", "#123456"), gcalCalendarJson("hidden", "a1", "#654321"),
                              gcalCalendarJson("home", "a1", "#0B8043"), gcalCalendarJson("plain", "a1"),
                              gcalCalendarJson("shared", "a2", "#3F51B5"),
                              Json{{"id", "orphan"}, {"account_id", nullptr}}})));
    // w2 comes before w1 here, with an event without a start between them, so the expected order
    // cannot come from arrival.
    rig.events.insert(
        QStringLiteral("work"),
        FakeTransport::answer(
            200, Json::array({gcalTimedEventJson("w2", "2025-03-12T09:00:00Z", "#ffffff"), Json{{"id", "undated"}},
                              gcalTimedEventJson("w1", "2025-03-10T09:00:00Z")})));
    rig.events.insert(QStringLiteral("home"),
                      FakeTransport::answer(200, Json::array({gcalTimedEventJson("h1", "2025-03-11T09:00:00Z")})));
    rig.events.insert(
        QStringLiteral("plain"),
        FakeTransport::answer(200, Json::array({gcalTimedEventJson("p1", "2025-03-13T09:00:00Z", "#abcdef")})));
    rig.events.insert(QStringLiteral("shared"),
                      FakeTransport::answer(200, Json::array({gcalTimedEventJson("s1", "2025-03-10T08:00:00Z")})));

    const QList<GoogleCalendarEvent> merged = runSync(rig.repository->fetchEvents(kGcalRangeStart, kGcalRangeEnd));
    // Sorted by start across calendars: s1 at 08:00 on the 10th precedes w1 at 09:00, although
    // "shared" was asked last. h1, w2 and p1 follow on the 11th, 12th and 13th, and the undated
    // event has no start to compare.
    EXPECT_EQ(gcalEventIds(merged), QStringList({"s1", "w1", "h1", "w2", "p1", "undated"}));

    // The merged list cannot show whether "hidden" or "orphan" was asked: neither has an events
    // entry, so each would answer 500 and simply be skipped. The requests themselves have to be
    // checked.
    QStringList asked;
    for (const HttpRequest& request : rig.sentTo(QStringLiteral("/calendar/google/events")))
        asked.append(GcalServerRig::queryValue(request, QStringLiteral("calendar_id")));
    EXPECT_EQ(asked, QStringList({"work", "home", "plain", "shared"})) << "one at a time, in order, hidden skipped";

    struct Expected {
        const char* id;
        // nullopt expects the event to have no colour at all.
        std::optional<QString> color;
        bool overridden;
        bool readOnly;
    };
    // A preference's colour beats both the calendar's #123456 and w2's own #ffffff, and overridden
    // is true for those events only. Without a preference the calendar's background is used, as
    // for h1 and s1. p1 has neither, so its own #abcdef is dropped and no colour is left.
    const Expected expected[] = {
        {"w1", QStringLiteral("#D99C3B"), true, false},
        {"w2", QStringLiteral("#D99C3B"), true, false},
        {"undated", QStringLiteral("#D99C3B"), true, false},
        {"h1", QStringLiteral("#0B8043"), false, false},
        {"p1", std::nullopt, false, false},
        {"s1", QStringLiteral("#3F51B5"), false, true},
    };
    for (const Expected& e : expected) {
        const auto it = std::find_if(merged.begin(), merged.end(),
                                     [&e](const GoogleCalendarEvent& event) { return event.id() == e.id; });
        // ASSERT leaves the test here, before the end iterator could be dereferenced below.
        ASSERT_NE(it, merged.end()) << e.id;
        EXPECT_EQ(it->calendarColor(), e.color) << e.id;
        EXPECT_EQ(it->colorOverridden(), e.overridden) << e.id;
        EXPECT_EQ(it->readOnly(), e.readOnly) << e.id;
    }
}

TEST(GoogleCalendarFetch, SendsTheRangeAsUtcWithMilliseconds) {
    GcalServerRig rig;
    rig.routes.insert(QStringLiteral("/calendar/google/accounts"),
                      FakeTransport::answer(200, Json::array({gcalAccountJson("a1")})));
    rig.routes.insert(QStringLiteral("/calendar/preferences"), FakeTransport::answer(200, Json::array()));
    // The slash in the id checks that it travels whole as a query value.
    rig.routes.insert(QStringLiteral("/calendar/google/calendars"),
                      FakeTransport::answer(200, Json::array({gcalCalendarJson("c/1", "a1")})));
    // An empty list still counts as an answer. Without this entry the only calendar would answer
    // 500, and the call would throw because all of them failed.
    rig.events.insert(QStringLiteral("c/1"), FakeTransport::answer(200, Json::array()));
    // The same instant in the machine's zone. Sending the local wall time would give something
    // other than 07:00 wherever that zone is not on UTC.
    const DateTime localStart = DateTime::utc(2025, 3, 10, 7).toLocal();
    // A range end with microseconds (a range from "now") still goes out in whole milliseconds.
    (void)runSync(rig.repository->fetchEvents(localStart, kGcalRangeEnd.addMicroseconds(999)));
    const auto sent = rig.sentTo(QStringLiteral("/calendar/google/events"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(GcalServerRig::queryValue(sent[0], QStringLiteral("account_id")), QStringLiteral("a1"));
    EXPECT_EQ(GcalServerRig::queryValue(sent[0], QStringLiteral("calendar_id")), QStringLiteral("c/1"));
    EXPECT_EQ(GcalServerRig::queryValue(sent[0], QStringLiteral("time_min")),
              QStringLiteral("2025-03-10T07:00:00.000Z"));
    // The 999 microseconds are cut off, not rounded: rounding up would give 07:00:00.001Z.
    EXPECT_EQ(GcalServerRig::queryValue(sent[0], QStringLiteral("time_max")),
              QStringLiteral("2025-03-17T07:00:00.000Z"));
}

// One failing calendar is logged and skipped; when every calendar asked fails the refresh fails, so the caller
// keeps the list it shows.
TEST(GoogleCalendarFetch, FailedCalendarsAreSkippedUnlessAllFail) {
    struct Case {
        const char* name;
        // The calendars that get an events entry; those of c1 to c3 left out answer 500.
        QStringList answering;
        QStringList expected; // empty: the call fails
        int failedLines;
    };
    const Case cases[] = {
        {"one of three fails", {"c1", "c3"}, {"e1", "e3"}, 1},
        {"all three fail", {}, {}, 3},
    };
    for (const Case& c : cases) {
        GcalServerRig rig;
        rig.routes.insert(QStringLiteral("/calendar/google/accounts"),
                          FakeTransport::answer(200, Json::array({gcalAccountJson("a1")})));
        rig.routes.insert(QStringLiteral("/calendar/preferences"), FakeTransport::answer(200, Json::array()));
        rig.routes.insert(
            QStringLiteral("/calendar/google/calendars"),
            FakeTransport::answer(200, Json::array({gcalCalendarJson("c1", "a1"), gcalCalendarJson("c2", "a1"),
                                                    gcalCalendarJson("c3", "a1")})));
        // Indexed by the calendar's number less one: "c3" gives n = 3, the event id "e3" and
        // starts[2], the 12th. A name in answering must therefore stay within c1 to c3.
        const char* starts[] = {"2025-03-10T09:00:00Z", "2025-03-11T09:00:00Z", "2025-03-12T09:00:00Z"};
        for (const QString& calendar : c.answering) {
            const int n = calendar.mid(1).toInt();
            const std::string id = "e" + std::to_string(n);
            rig.events.insert(calendar,
                              FakeTransport::answer(200, Json::array({gcalTimedEventJson(id.c_str(), starts[n - 1])})));
        }
        // Lives for one round of the loop, so the lines of one case are not counted in the next.
        test::ScopedLogCapture log;
        if (c.expected.isEmpty()) {
            // Returning an empty list here would look the same as a week without events, so the
            // call has to throw.
            EXPECT_THROW(runSync(rig.repository->fetchEvents(kGcalRangeStart, kGcalRangeEnd)), ApiError) << c.name;
        } else {
            EXPECT_EQ(gcalEventIds(runSync(rig.repository->fetchEvents(kGcalRangeStart, kGcalRangeEnd))), c.expected)
                << c.name;
            EXPECT_TRUE(
                log.containsPart(QStringLiteral("[GoogleCalendarRepository] Failed to fetch events for calendar c2: ")))
                << c.name;
        }
        // Counted in both cases: three failures must leave three lines even though the call then
        // throws.
        int lines = 0;
        for (const QString& line : log.lines())
            lines += line.startsWith(QStringLiteral("[GoogleCalendarRepository] Failed to fetch events")) ? 1 : 0;
        EXPECT_EQ(lines, c.failedLines) << c.name;
    }
}

TEST(GoogleCalendarFetch, AFailedOrUnreadableListFailsTheWholeCall) {
    struct Case {
        const char* name;
        const char* path;
        HttpResponse answer;
    };
    // The first three fail by status. The last two answer 200 with a body that does not fit: an
    // object where a list is due, and a calendar row without id, which fails the whole list
    // instead of being skipped as a calendar with failing events is.
    const Case cases[] = {
        {"accounts refused", "/calendar/google/accounts", FakeTransport::answer(500, Json::object())},
        {"preferences refused", "/calendar/preferences", FakeTransport::answer(503, Json::object())},
        {"calendars refused", "/calendar/google/calendars", FakeTransport::answer(502, Json::object())},
        {"accounts not a list", "/calendar/google/accounts", FakeTransport::answer(200, Json::object())},
        {"a calendar without id", "/calendar/google/calendars",
         FakeTransport::answer(200, Json::array({Json{{"account_id", "a1"}}}))},
    };
    for (const Case& c : cases) {
        GcalServerRig rig;
        // Starts from answers with which the call succeeds, the events of c1 included, so the one
        // replaced below is the only reason for the ApiError.
        rig.routes.insert(QStringLiteral("/calendar/google/accounts"),
                          FakeTransport::answer(200, Json::array({gcalAccountJson("a1")})));
        rig.routes.insert(QStringLiteral("/calendar/preferences"), FakeTransport::answer(200, Json::array()));
        rig.routes.insert(QStringLiteral("/calendar/google/calendars"),
                          FakeTransport::answer(200, Json::array({gcalCalendarJson("c1", "a1")})));
        rig.events.insert(QStringLiteral("c1"), FakeTransport::answer(200, Json::array()));
        // Overwrites the entry of the same path, so it has to come after the good answers.
        rig.routes.insert(QString::fromLatin1(c.path), c.answer);
        EXPECT_THROW(runSync(rig.repository->fetchEvents(kGcalRangeStart, kGcalRangeEnd)), ApiError) << c.name;
    }
}

TEST(GoogleCalendarCalls, PreferenceBodyAndConnectionRequests) {
    GcalServerRig rig;
    // The body is null, so updatePreference has to succeed without finding anything in it.
    rig.routes.insert(QStringLiteral("/calendar/preferences"), FakeTransport::answer(200, nullptr));
    runSync(rig.repository->updatePreference(QStringLiteral("a1"), QStringLiteral("c1"), std::nullopt, false));
    runSync(
        rig.repository->updatePreference(QStringLiteral("a1"), QStringLiteral("c1"), QStringLiteral("#D99C3B"), true));
    const auto puts = rig.sentTo(QStringLiteral("/calendar/preferences"));
    ASSERT_EQ(puts.size(), 2);
    EXPECT_EQ(puts[0].method, QStringLiteral("PUT"));
    // Compared as text, so the order of the keys counts too. A missing colour goes out as null
    // instead of being left out.
    EXPECT_EQ(puts[0].data->dump(), R"({"account_id":"a1","calendar_id":"c1","visible":false,"color":null})");
    EXPECT_EQ(puts[1].data->dump(), R"({"account_id":"a1","calendar_id":"c1","visible":true,"color":"#D99C3B"})");

    rig.routes.insert(QStringLiteral("/calendar/google/connect"),
                      FakeTransport::answer(200, Json{{"url", "https://consent.example/x"}}));
    struct Flags {
        bool forceReauth;
        bool readOnly;
        const char* query;
    };
    // A flag that is false is left out of the query. With both set read_only comes first, though
    // it is the second argument.
    const Flags flags[] = {{false, false, ""},
                           {true, false, "?force_reauth=true"},
                           {false, true, "?read_only=true"},
                           {true, true, "?read_only=true&force_reauth=true"}};
    for (const Flags& f : flags) {
        // Drops the PUTs above and the request of the round before, so sent[0] is the request of
        // this round.
        rig.transport->sent.clear();
        EXPECT_EQ(runSync(rig.connections->getConnectUrl(f.forceReauth, f.readOnly)).url(),
                  QStringLiteral("https://consent.example/x"));
        ASSERT_EQ(rig.transport->sent.size(), 1);
        EXPECT_EQ(rig.transport->sent[0].pathWithQuery(),
                  QStringLiteral("/calendar/google/connect") + QString::fromLatin1(f.query));
    }
    // Replaces the good answer: a 200 without url has to throw, not give back an empty address.
    rig.routes.insert(QStringLiteral("/calendar/google/connect"), FakeTransport::answer(200, Json::object()));
    EXPECT_THROW(runSync(rig.connections->getConnectUrl(false, false)), ApiError) << "an answer without url";

    rig.transport->sent.clear();
    rig.routes.insert(QStringLiteral("/calendar/google/disconnect"), FakeTransport::answer(200, Json::object()));
    // The space in the id has to survive the trip through the query of the DELETE.
    runSync(rig.connections->disconnect(QStringLiteral("a 1")));
    ASSERT_EQ(rig.transport->sent.size(), 1);
    EXPECT_EQ(rig.transport->sent[0].method, QStringLiteral("DELETE"));
    EXPECT_EQ(GcalServerRig::queryValue(rig.transport->sent[0], QStringLiteral("account_id")), QStringLiteral("a 1"));
}

// ---- the range cache ----

GoogleCalendarEvent gcalCachedEvent(const QString& id) {
    // Sets a colour and the overridden flag besides the id, so comparing an event read back with
    // this one checks that they survive storage too.
    return GoogleCalendarEvent(GoogleCalendarEvent::Fields{
        .id = id,
        .summary = id,
        .start = GoogleEventDateTime(GoogleEventDateTime::Fields{.dateTime = "2025-03-10T09:00:00Z"}),
        .calendarColor = "#D99C3B",
        .colorOverridden = true});
}

// The order of the members matters: the store needs the directory, and the cache is given the
// addresses of the store and the clock. They are built in this order and destroyed in reverse, so
// the cache goes first.
struct GcalEventCacheRig {
    QTemporaryDir dir;
    PreferencesStore store{dir.path()};
    ManualClock clock{DateTime::utc(2025, 3, 1)};
    CalendarEventCache cache{&store, &clock};

    // Midnight UTC n days after 1 January 2025, so day(40) is 10 February. In UTC no daylight
    // saving shifts the steps of 86400 seconds.
    DateTime day(int n) const { return DateTime::utc(2025, 1, 1).addSeconds(qint64(n) * 86400); }
    // Moves the clock before writing, so each range written here gets a later stamp than the one
    // before. The tests on eviction rely on that order.
    void writeRange(int n, const QString& id) {
        clock.advanceSeconds(1);
        cache.write(day(n), day(n + 1), {gcalCachedEvent(id)});
    }
    // Reads the raw stored text past the cache. The optional is dereferenced unchecked, so a value
    // must be stored under the key first.
    Json stored() const { return Json::parse(store.getString(kCalendarEventCacheKey)->toStdString()); }
};

TEST(CalendarEventCacheKeys, MillisecondsOfBothInstantsWhateverTheZone) {
    const DateTime start = DateTime::utc(2025, 3, 10);
    const DateTime end = DateTime::utc(2025, 3, 17);
    // 10 March 2025 at midnight UTC is 1741564800000 ms after the epoch; seven days add 604800000,
    // which gives 1742169600000.
    EXPECT_EQ(CalendarEventCache::keyFor(start, end), QStringLiteral("1741564800000_1742169600000"));
    EXPECT_EQ(CalendarEventCache::keyFor(start.toLocal(), end.toLocal()), CalendarEventCache::keyFor(start, end));
    EXPECT_EQ(calendarRangeText({start, end}), QStringLiteral("1741564800000_1742169600000"));
    EXPECT_EQ((CalendarRange{start.toLocal(), end}), (CalendarRange{start, end}));
    // Ranges that compare equal have to hash alike, or a QHash lookup with local times would miss
    // the entry stored under UTC ones.
    EXPECT_EQ(qHash(CalendarRange{start.toLocal(), end}), qHash(CalendarRange{start, end}));
}

TEST(CalendarEventCacheStore, ReadsBackEachRangeOnItsOwnKey) {
    GcalEventCacheRig rig;
    EXPECT_FALSE(rig.cache.read(rig.day(0), rig.day(1))) << "nothing stored";
    rig.cache.write(rig.day(0), rig.day(1), {gcalCachedEvent("a"), gcalCachedEvent("b")});
    // Shares its start with the first range and differs in the end, so a key made of the start
    // alone would overwrite the first list.
    rig.cache.write(rig.day(0), rig.day(2), {});
    const auto first = rig.cache.read(rig.day(0), rig.day(1));
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (QList<GoogleCalendarEvent>{gcalCachedEvent("a"), gcalCachedEvent("b")}));
    const auto second = rig.cache.read(rig.day(0), rig.day(2));
    ASSERT_TRUE(second) << "an empty list is a cached list";
    EXPECT_TRUE(second->isEmpty());
    EXPECT_FALSE(rig.cache.read(rig.day(0), rig.day(3))) << "never written";
    // The stored form is one object keyed by range, where each entry has its time of writing as ts
    // in milliseconds. The clock has not moved since, so ts equals now.
    const Json stored = rig.stored();
    EXPECT_EQ(stored[CalendarEventCache::keyFor(rig.day(0), rig.day(1)).toStdString()]["ts"],
              rig.clock.nowUtc().millisecondsSinceEpoch());
}

TEST(CalendarEventCacheStore, KeepsTheThirtyTwoRangesWrittenLast) {
    GcalEventCacheRig rig;
    // The stamps run from 1 second (e0) to 32 seconds (e31) after the clock's start.
    for (int n = 0; n < 32; ++n)
        rig.writeRange(n, QStringLiteral("e%1").arg(n));
    EXPECT_EQ(rig.stored().size(), 32u);
    // Rewriting the oldest renews it, so the 33rd range pushes out the second oldest instead.
    rig.writeRange(0, QStringLiteral("again"));
    EXPECT_EQ(rig.stored().size(), 32u);
    // "again" was stamped at 33 seconds and this one gets 34. The smallest stamp of the 33 is now
    // that of range 1, at 2 seconds, so range 1 has to go.
    rig.writeRange(40, QStringLiteral("new"));
    EXPECT_EQ(rig.stored().size(), 32u);
    EXPECT_FALSE(rig.cache.read(rig.day(1), rig.day(2)));
    ASSERT_TRUE(rig.cache.read(rig.day(0), rig.day(1)));
    EXPECT_EQ(rig.cache.read(rig.day(0), rig.day(1))->at(0).id(), QStringLiteral("again"));
    EXPECT_TRUE(rig.cache.read(rig.day(40), rig.day(41)));
    EXPECT_TRUE(rig.cache.read(rig.day(2), rig.day(3)));
}

// A second window's cache writes the same file: a write after it keeps its range, though this cache stored last
// before it.
TEST(CalendarEventCacheStore, TwoWindowsKeepEachOthersRanges) {
    GcalEventCacheRig rig;
    PreferencesStore otherStore(rig.dir.path());
    CalendarEventCache other(&otherStore, &rig.clock);
    rig.writeRange(0, QStringLiteral("first"));
    rig.writeRange(1, QStringLiteral("again"));
    // Calls write directly, so the clock stands still and the stamp equals that of range 1. That
    // does not matter here: six ranges stay well below the limit of 32, so none is dropped.
    other.write(rig.day(2), rig.day(3), {gcalCachedEvent("theirs")});
    rig.writeRange(3, QStringLiteral("after"));
    other.write(rig.day(4), rig.day(5), {gcalCachedEvent("theirs too")});
    rig.writeRange(5, QStringLiteral("last"));
    // A third store, opened only now, so what it finds comes from the file and not from the memory
    // of either writer.
    PreferencesStore reader(rig.dir.path());
    const CalendarEventCache fresh(&reader, &rig.clock);
    const char* expected[] = {"first", "again", "theirs", "after", "theirs too", "last"};
    for (int n = 0; n < 6; ++n) {
        const auto read = fresh.read(rig.day(n), rig.day(n + 1));
        ASSERT_TRUE(read && read->size() == 1) << n;
        EXPECT_EQ(read->at(0).id(), QString::fromLatin1(expected[n]));
    }
}

TEST(CalendarEventCacheStore, AnEntryWithoutTsGoesFirst) {
    GcalEventCacheRig rig;
    for (int n = 0; n < 32; ++n)
        rig.writeRange(n, QStringLiteral("e%1").arg(n));
    Json stored = rig.stored();
    // Range 20 is neither the oldest nor the newest by time of writing. If a missing ts did not
    // count as the oldest, range 0 would be dropped instead, which the last check rules out.
    stored[CalendarEventCache::keyFor(rig.day(20), rig.day(21)).toStdString()].erase("ts");
    // Written past the cache, so the next write has to take the changed value from the store to
    // notice that the ts is gone.
    rig.store.setString(kCalendarEventCacheKey, QString::fromStdString(stored.dump()));
    rig.writeRange(50, QStringLiteral("new"));
    EXPECT_FALSE(rig.cache.read(rig.day(20), rig.day(21)));
    EXPECT_TRUE(rig.cache.read(rig.day(0), rig.day(1)));
}

// A value that does not read is no cache (logged) and the next write starts over, instead of failing forever.
TEST(CalendarEventCacheStore, ACorruptValueReadsAsNothingAndTheNextWriteResetsIt) {
    struct Corrupt {
        const char* name;
        std::function<void(PreferencesStore&)> write;
        const char* readLogged;
    };
    const char* readFailed = "[CalendarEventCache] read failed: ";
    // The first two reach the cache as text and fail there: one is cut off and does not parse, the
    // other is valid JSON but a list instead of an object keyed by range.
    const Corrupt cases[] = {
        {"not JSON", [](PreferencesStore& s) { s.setString(kCalendarEventCacheKey, QStringLiteral("{\"17")); },
         readFailed},
        {"a list", [](PreferencesStore& s) { s.setString(kCalendarEventCacheKey, QStringLiteral("[1,2]")); },
         readFailed},
        // Of another type: the preferences store reads it as absent and names the key.
        {"not a text", [](PreferencesStore& s) { s.setInt(kCalendarEventCacheKey, 7); },
         "Preference \"gcal_event_cache_v1\" is of type int, not string"},
    };
    for (const Corrupt& c : cases) {
        GcalEventCacheRig rig;
        c.write(rig.store);
        test::ScopedLogCapture log;
        EXPECT_FALSE(rig.cache.read(rig.day(0), rig.day(1))) << c.name;
        EXPECT_TRUE(log.containsPart(QString::fromUtf8(c.readLogged))) << c.name;
        // The capture is still running, so this write has to log the reset itself. The damaged
        // value is dropped whole, which leaves one entry.
        rig.cache.write(rig.day(0), rig.day(1), {gcalCachedEvent("a")});
        EXPECT_TRUE(log.containsPart(QStringLiteral("[CalendarEventCache] stored value reset: "))) << c.name;
        ASSERT_TRUE(rig.cache.read(rig.day(0), rig.day(1))) << c.name;
        EXPECT_EQ(rig.stored().size(), 1u) << c.name;
    }

    // An entry whose events do not read is no cache either; the other entries stay readable.
    GcalEventCacheRig rig;
    rig.cache.write(rig.day(0), rig.day(1), {gcalCachedEvent("a")});
    Json stored = rig.stored();
    // "1_2" is the key of the range from 1 ms to 2 ms after the epoch, asked for below as 1000 and
    // 2000 microseconds.
    stored["1_2"] = Json{{"ts", 1}, {"events", Json::array({Json{{"summary", "no id"}}})}};
    rig.store.setString(kCalendarEventCacheKey, QString::fromStdString(stored.dump()));
    test::ScopedLogCapture log;
    EXPECT_FALSE(rig.cache.read(DateTime::fromMicrosecondsSinceEpoch(1000, true),
                                DateTime::fromMicrosecondsSinceEpoch(2000, true)));
    EXPECT_TRUE(log.containsPart(QStringLiteral("[CalendarEventCache] read failed: ")));
    EXPECT_TRUE(rig.cache.read(rig.day(0), rig.day(1)));
}

TEST(CalendarEventCacheStore, ClearAndCloseEndTheStoredEvents) {
    GcalEventCacheRig rig;
    rig.cache.write(rig.day(0), rig.day(1), {gcalCachedEvent("a")});
    // Needs the store alone, so the key can be removed without a cache object.
    CalendarEventCache::clearStored(&rig.store);
    EXPECT_FALSE(rig.store.contains(QString::fromLatin1(kCalendarEventCacheKey)));
    rig.cache.close();
    // The key was removed above, so it would be back if this write got through.
    rig.cache.write(rig.day(0), rig.day(1), {gcalCachedEvent("late")});
    EXPECT_FALSE(rig.store.contains(QString::fromLatin1(kCalendarEventCacheKey))) << "a closed cache stores nothing";
}

} // namespace
} // namespace korvella
