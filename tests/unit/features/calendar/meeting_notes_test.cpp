/*
 * Covers the path from a calendar event to its meeting note, along with the colour parsers, the
 * list of next occurrences and the opening of event links. Events are parsed from JSON text, so
 * missing fields reach the code as they would in a real answer. The OpenMeetingNote tests run
 * against a rig whose server can hold or fail the note list and records writes, while a fake
 * navigator records routes. Together these show whether a note was created, how often, and what
 * was opened afterwards.
 */
#include "core/time/timezone_service.h"
#include "core/time/zone_provider.h"
#include "features/calendar/meeting_notes.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/utils/url_launcher.h"
#include "support/note_state_rig.h"
#include "support/run_sync.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace korvella {
namespace {

GoogleCalendarEvent meetingEvent(const std::string& json) {
    return GoogleCalendarEvent::fromJsonText(json);
}

// The user is in Berlin, the machine in Los Angeles: note texts read the user's zone.
class MeetingNoteContentTable : public ::testing::Test {
protected:
    // init() completes here, so the user's zone is ready before a test builds note text.
    MeetingNoteContentTable()
        : machine(QByteArrayLiteral("America/Los_Angeles"))
        , user([] { return QStringLiteral("Europe/Berlin"); }) {
        runSync(user.init());
    }
    ScopedLocalZone machine;
    TimezoneService user;
};

// The 2 June date passed to the builder is used only by events without a start; the others are
// dated by their start in Berlin. 13:00 UTC on 10 March reads 2:00 PM there. An attendee is listed
// by display name, or else by email, and one with neither is skipped. When nobody is left, or the
// location is empty, the whole line disappears, so the content can be an empty string.
TEST_F(MeetingNoteContentTable, TitleAndLinesFollowTheEvent) {
    struct Case {
        const char* name;
        std::string json;
        const char* title;
        const char* content;
    };
    const Case cases[] = {
        {"timed with place and attendees",
         R"({"id":"e","summary":"Design review","start":{"dateTime":"2025-03-10T13:00:00Z"},)"
         R"("end":{"dateTime":"2025-03-10T14:00:00Z"},"location":"Room 4",)"
         R"("attendees":[{"displayName":"Ana","email":"ana@x.org"},{"email":"Bo"}]})",
         "Design review — Mar 10", "Monday, March 10 · 2:00 PM - 3:00 PM\nLocation: Room 4\nAttendees: Ana, Bo"},
        {"all day", R"({"id":"e","summary":"Offsite","start":{"date":"2025-03-10"},"end":{"date":"2025-03-11"}})",
         "Offsite — Mar 10", "Monday, March 10 · All day"},
        {"timed without an end", R"({"id":"e","summary":"Call","start":{"dateTime":"2025-03-10T13:00:00Z"}})",
         "Call — Mar 10", "Monday, March 10 · 2:00 PM"},
        // 23:30 UTC is already the next day in Berlin, and still the same day on the machine.
        {"the user's day", R"({"id":"e","summary":"Late","start":{"dateTime":"2025-03-10T23:30:00Z"}})",
         "Late — Mar 11", "Tuesday, March 11 · 12:30 AM"},
        {"attendees without name or address",
         R"({"id":"e","summary":"Sync","location":"","attendees":[{"responseStatus":"accepted"},{}]})", "Sync — Jun 2",
         ""},
        {"no title, no start", R"({"id":"e","location":"Hall"})", "(No title) — Jun 2", "Location: Hall"},
    };
    for (const Case& c : cases) {
        const MeetingNoteContent built = buildMeetingNoteContent(meetingEvent(c.json), user, Date::fromYmd(2025, 6, 2));
        // The titles hold a long dash and the contents a middle dot, so the literals must be
        // decoded as UTF-8; Latin-1 would garble them.
        EXPECT_EQ(built.title, QString::fromUtf8(c.title)) << c.name;
        EXPECT_EQ(built.content, QString::fromUtf8(c.content)) << c.name;
    }
}

TEST(CalendarColourParsers, ReadTheirTextsOrFallBack) {
    // Neither parser is handed this colour: it has to match the default that both return by
    // themselves.
    const QColor fallback(0x3E, 0x57, 0x66);
    struct Case {
        std::optional<QString> text;
        QColor event;
        QColor calendar;
    };
    // event and calendar are the expected results of the two parsers for the same text. They
    // differ in the rows where the first character isn't a hash or the text is longer than six
    // digits.
    const Case cases[] = {
        {std::nullopt, fallback, fallback},
        {QString(), fallback, fallback},
        {QStringLiteral("#D99C3B"), QColor(0xD9, 0x9C, 0x3B), QColor(0xD9, 0x9C, 0x3B)},
        {QStringLiteral("#d99c3b"), QColor(0xD9, 0x9C, 0x3B), QColor(0xD9, 0x9C, 0x3B)},
        // The event parser skips the first character whatever it is; the settings one drops a "#" only.
        {QStringLiteral("x7A8560"), QColor(0x7A, 0x85, 0x60), fallback},
        // Six characters: too short for an event colour, a colour without "#" in the settings.
        {QStringLiteral("8E6B8E"), fallback, QColor(0x8E, 0x6B, 0x8E)},
        {QStringLiteral("#GGGGGG"), fallback, fallback},
        // A longer text: events keep the lowest three bytes opaque, the settings read alpha from it.
        {QStringLiteral("#80C79472"), QColor(0xC7, 0x94, 0x72), QColor(0xC7, 0x94, 0x72, 0x80)},
    };
    for (const Case& c : cases) {
        const QString name = c.text.value_or(QStringLiteral("<none>"));
        // rgba() includes alpha, which is what separates the two parsers in the last row: C79472
        // opaque for events, the same colour with alpha 80 in the settings.
        EXPECT_EQ(eventColorFromHex(c.text).rgba(), c.event.rgba()) << name.toStdString();
        EXPECT_EQ(calendarColorFromHex(c.text).rgba(), c.calendar.rgba()) << name.toStdString();
    }
}

// Los Angeles is eight hours behind UTC on this date, so 17:00 UTC reads 9 AM. The all-day event
// keeps its date as written; treating it as a UTC midnight would show March 4.
TEST(CalendarOccurrences, TextReadsTheMachineClock) {
    ScopedLocalZone machine(QByteArrayLiteral("America/Los_Angeles"));
    EXPECT_EQ(occurrenceText(meetingEvent(R"({"id":"e","start":{"dateTime":"2025-03-05T17:00:00Z"}})")),
              QStringLiteral("Mar 5, 2025 · 9 AM"));
    EXPECT_EQ(occurrenceText(meetingEvent(R"({"id":"e","start":{"dateTime":"2025-03-05T17:30:00Z"}})")),
              QStringLiteral("Mar 5, 2025 · 9:30 AM"));
    EXPECT_EQ(occurrenceText(meetingEvent(R"({"id":"e","start":{"date":"2025-03-05"}})")),
              QStringLiteral("Mar 5, 2025"));
    EXPECT_EQ(occurrenceText(meetingEvent(R"({"id":"e"})")), QStringLiteral("(unknown time)"));
}

// The two-argument arg fills %1 and %2 in one pass, and the second call fills %3. The day is
// padded to two digits, since the timestamp needs 09 and not 9.
GoogleCalendarEvent occurrence(const QString& id, const QString& series, int day) {
    return meetingEvent(
        QStringLiteral(R"({"id":"%1","recurringEventId":"%2","start":{"dateTime":"2026-03-%3T10:00:00Z"}})")
            .arg(id, series)
            .arg(day, 2, 10, QLatin1Char('0'))
            .toStdString());
}

QStringList occurrenceIds(const QList<GoogleCalendarEvent>& events) {
    QStringList ids;
    for (const GoogleCalendarEvent& e : events)
        ids << e.id();
    return ids;
}

// The event passed in only names the series; the list starts from now, not from that event. With
// now one second past 10:00 on the 10th, the 9th and 10th have started and drop out, and the six
// places go to the 11th through the 16th. other_12 belongs to another series, and the undated one
// sorts behind the dated ones, beyond the sixth place.
TEST(CalendarOccurrences, NextSixOfTheSeriesInOrderWithoutStartedOnes) {
    QList<GoogleCalendarEvent> year;
    for (int day = 20; day >= 9; --day) // out of order on purpose
        year.append(occurrence(QStringLiteral("s_%1").arg(day), QStringLiteral("s"), day));
    year.append(occurrence(QStringLiteral("other_12"), QStringLiteral("other"), 12));
    year.append(meetingEvent(R"({"id":"s_undated","recurringEventId":"s"})"));
    const DateTime now = DateTime::utc(2026, 3, 10, 10, 0, 1); // the 10th has just begun
    EXPECT_EQ(occurrenceIds(nextOccurrences(year, occurrence(QStringLiteral("s_15"), QStringLiteral("s"), 15), now)),
              QStringList({"s_11", "s_12", "s_13", "s_14", "s_15", "s_16"}));

    // A single event lists itself until it starts; undated occurrences sort last and stay.
    const GoogleCalendarEvent single = meetingEvent(R"({"id":"one","start":{"dateTime":"2026-03-12T10:00:00Z"}})");
    EXPECT_EQ(occurrenceIds(nextOccurrences({single}, single, now)), QStringList({"one"}));
    // An hour after its start the single event is gone too, so the list may be empty.
    EXPECT_TRUE(nextOccurrences({single}, single, DateTime::utc(2026, 3, 12, 11)).isEmpty());
    // By 11:00 on the 20th each dated occurrence has started. The undated one has no start to
    // compare with now, so it remains.
    EXPECT_EQ(occurrenceIds(nextOccurrences(year, year.first(), DateTime::utc(2026, 3, 20, 11))),
              QStringList({"s_undated"}));
}

// Records each route in order. go and replace add a prefix and push doesn't, so a test that
// expects a bare route also fails when the wrong kind of navigation is used.
struct MeetingNoteNavigator : RouteNavigator {
    QStringList pushed;
    void go(const QString& location) override { pushed << QStringLiteral("go ") + location; }
    void push(const QString& location) override { pushed << location; }
    void replace(const QString& location) override { pushed << QStringLiteral("replace ") + location; }
    bool canPop() const override { return false; }
    void pop() override {}
    QString location() const override { return {}; }
};

// The rig starts with one note that belongs to no event, so opening ev1 has to create one unless a
// test supplies its own rig.
class OpenMeetingNote : public ::testing::Test {
protected:
    static Note eventNote(const char* id, const char* eventId) {
        return test::makeNote(QString::fromLatin1(id)).copyWith({.googleEventId = QString::fromLatin1(eventId)});
    }
    // Keeps only the creating requests, so other writes don't disturb the count.
    QStringList posts() const {
        QStringList out;
        for (const QString& line : rig.server.writeLines())
            if (line.startsWith(QLatin1String("POST")))
                out << line;
        return out;
    }

    GoogleCalendarEvent event = meetingEvent(
        R"({"id":"ev1","summary":"Design review","start":{"dateTime":"2025-03-10T13:00:00Z"},"location":"Room 4"})");
    test::NoteStateRig rig{{test::makeNote(QStringLiteral("plain"))}};
    MeetingNoteNavigator navigator;
    QWidget view;
};

TEST_F(OpenMeetingNote, WaitsForTheListAndCreatesOneNoteForTwoOpens) {
    // Has to be set before listen, which starts the load; otherwise the list could arrive before
    // the opening has to wait.
    rig.server.holdLists = true;
    auto keep = rig.container.listen(notesProvider, [](const auto&) {});
    auto first = openMeetingNote(&view, rig.container, &navigator, event);
    // Runs the opening up to its wait on the held list. Without this step the check that nothing
    // was written would prove little.
    rig.settle();
    EXPECT_TRUE(rig.server.writes.isEmpty()) << "nothing is created before the list is known";
    rig.server.listsHeld.resolve();
    runSync(std::move(first));
    // An assertion that stops the test, because the next line takes the first write.
    ASSERT_EQ(posts(), QStringList({"POST /notes"}));
    const Json& body = *rig.server.writes.first().data;
    EXPECT_EQ(body.value("google_event_id", std::string()), "ev1");
    EXPECT_EQ(body.value("title", std::string()), "Design review — Mar 10");
    // The fallback is true, the opposite of the expected value, so a body without is_pinned fails
    // as well.
    EXPECT_EQ(body.value("is_pinned", true), false);
    ASSERT_EQ(navigator.pushed.size(), 1);
    EXPECT_TRUE(navigator.pushed.first().startsWith(QLatin1String("/notes/")));

    // The second opening finds the note just created: the POST count stays at 1 and the same route
    // is pushed again.
    runSync(openMeetingNote(&view, rig.container, &navigator, event));
    EXPECT_EQ(posts().size(), 1);
    ASSERT_EQ(navigator.pushed.size(), 2);
    EXPECT_EQ(navigator.pushed[1], navigator.pushed[0]);
}

// Both openings start while the list is held, so neither can find a note from the other when it
// begins. They must still share one creation: one POST, and two pushes of the same route.
TEST_F(OpenMeetingNote, TwoOpensWaitingTogetherCreateOneNote) {
    rig.server.holdLists = true;
    auto keep = rig.container.listen(notesProvider, [](const auto&) {});
    auto first = openMeetingNote(&view, rig.container, &navigator, event);
    auto second = openMeetingNote(&view, rig.container, &navigator, event);
    rig.settle();
    rig.server.listsHeld.resolve();
    runSync(std::move(first));
    runSync(std::move(second));
    EXPECT_EQ(posts().size(), 1);
    ASSERT_EQ(navigator.pushed.size(), 2);
    EXPECT_EQ(navigator.pushed[0], navigator.pushed[1]);
}

// A failed load must not be taken for an empty list, or an event that already has a note would get
// a second one. The error reaches the caller instead.
TEST_F(OpenMeetingNote, AListThatFailsToLoadCreatesNothing) {
    rig.server.failLists = true;
    EXPECT_ANY_THROW(runSync(openMeetingNote(&view, rig.container, &navigator, event)));
    EXPECT_TRUE(rig.server.writes.isEmpty());
    EXPECT_TRUE(navigator.pushed.isEmpty());
}

// Two notes carry the same event id. In the map the later entry replaces the earlier, so it names
// second, while opening takes the first match in the list. The rig is loaded beforehand because
// the map is read straight away.
TEST_F(OpenMeetingNote, OpensTheFirstListedNoteWhileTheMapNamesTheLast) {
    test::NoteStateRig twice{{eventNote("first", "ev1"), eventNote("second", "ev1")}};
    twice.load();
    EXPECT_EQ(twice.container.read(eventNoteMapProvider).value(QStringLiteral("ev1")), QStringLiteral("second"));
    runSync(openMeetingNote(&view, twice.container, &navigator, event));
    EXPECT_EQ(navigator.pushed, QStringList({"/notes/first"}));
    EXPECT_TRUE(twice.server.writes.isEmpty());
}

// The view is destroyed while the opening waits, so the function can't use the pointer it was
// given once the list arrives. It must notice that the view is gone before it creates a note or
// navigates.
TEST_F(OpenMeetingNote, AViewGoneDuringTheWaitOpensNothing) {
    rig.server.holdLists = true;
    auto keep = rig.container.listen(notesProvider, [](const auto&) {});
    auto gone = std::make_unique<QWidget>();
    auto opening = openMeetingNote(gone.get(), rig.container, &navigator, event);
    rig.settle();
    gone.reset();
    rig.server.listsHeld.resolve();
    runSync(std::move(opening));
    EXPECT_TRUE(rig.server.writes.isEmpty());
    EXPECT_TRUE(navigator.pushed.isEmpty());
}

// An https link opens, and plain http opens only for the loopback address. Another http host, a
// script link, an empty link and a missing one are passed over without a call to the launcher.
TEST(OpenEventLink, OpensOnlySecureWebPages) {
    // The launcher writes to this list by reference, so it is declared before the container that
    // holds the launcher.
    QStringList opened;
    ProviderContainer container{urlLauncherProvider.overrideWithValue(UrlLauncher([&opened](const QUrl& url) {
        opened << url.toString();
        return true;
    }))};
    // The script link needs the x delimiter: its text contains a closing parenthesis followed by a
    // quote, which would end a plain raw string early.
    const char* links[] = {
        R"({"id":"e","htmlLink":"https://calendar.example.com/event?eid=1"})",
        R"({"id":"e","htmlLink":"http://calendar.example.com/event"})",
        R"x({"id":"e","htmlLink":"javascript:alert(1)"})x",
        R"({"id":"e","htmlLink":""})",
        R"({"id":"e"})",
        R"({"id":"e","htmlLink":"http://127.0.0.1:8080/event"})",
    };
    for (const char* json : links)
        openEventLink(container, meetingEvent(json));
    EXPECT_EQ(opened, QStringList({"https://calendar.example.com/event?eid=1", "http://127.0.0.1:8080/event"}));
}

} // namespace
} // namespace korvella
