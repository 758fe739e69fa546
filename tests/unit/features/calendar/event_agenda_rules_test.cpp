/*
 * Checks the rules that turn calendar events and dated entities into what the agenda, the event
 * tile and the date page show: order, colours, times, menus, headings and routes. Small builders
 * make events and entities from literals, the rule functions are called directly, and lists are
 * reduced to ids or labels for comparison. Time texts depend on a zone. Some rules read the
 * machine's zone, so those tests hold a ScopedLocalZone while they run; the tile's time range
 * takes its zone as an argument.
 */
#include "core/time/timezone_service.h"
#include "core/time/zone_provider.h"
#include "features/calendar/date_page.h"
#include "features/calendar/event_agenda.h"
#include "features/calendar/event_tile.h"
#include "support/machine_zone.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

// The id doubles as the summary, so a result can be recognised by id alone. Passing nullopt as
// start makes an event without a start.
GoogleCalendarEvent agendaEvent(const char* id, std::optional<GoogleEventDateTime> start,
                                std::optional<GoogleEventDateTime> end = std::nullopt) {
    return GoogleCalendarEvent(GoogleCalendarEvent::Fields{
        .id = QString::fromLatin1(id), .summary = QString::fromLatin1(id), .start = start, .end = end});
}

// Sets dateTime and no date, which makes a timed start or end; on() sets the date alone, for an
// all-day one.
GoogleEventDateTime at(const char* dateTime) {
    return GoogleEventDateTime(GoogleEventDateTime::Fields{.dateTime = QString::fromLatin1(dateTime)});
}

GoogleEventDateTime on(const char* date) {
    return GoogleEventDateTime(GoogleEventDateTime::Fields{.date = QString::fromLatin1(date)});
}

QStringList agendaIds(const QList<GoogleCalendarEvent>& events) {
    QStringList ids;
    for (const GoogleCalendarEvent& event : events)
        ids << event.id();
    return ids;
}

QStringList menuLabels(const QList<ContextMenuEntry>& entries) {
    QStringList labels;
    for (const ContextMenuEntry& entry : entries)
        labels << entry.label;
    return labels;
}

// The all-day events keep their input order, allA before allB. The timed ones are sorted by
// instant, 08:00, 09:00, 10:00, although ten comes first in the input.
TEST(EventAgendaRules, AllDayEventsFirstInTheirOrderThenTimedByStartWithoutStartLast) {
    // copyWith adds a date and leaves the dateTime of 08:00 in place, so this start carries both.
    GoogleEventDateTime both = at("2026-03-02T08:00:00Z");
    both = both.copyWith({.date = QStringLiteral("2026-03-02")});
    const QList<GoogleCalendarEvent> events{
        agendaEvent("ten", at("2026-03-02T10:00:00Z")), agendaEvent("none", std::nullopt),
        agendaEvent("allA", on("2026-03-02")),          agendaEvent("nine", at("2026-03-02T09:00:00Z")),
        agendaEvent("allB", on("2026-03-02")),          agendaEvent("both", both),
    };
    EXPECT_EQ(agendaIds(orderAgendaEvents(events)), (QStringList{"allA", "allB", "both", "nine", "ten", "none"}))
        << "a start with a date and a dateTime counts as timed";
}

// The third row has a valid colour but no override and so gives none. The others fail on form: no
// hash, five digits, a letter beyond F, a second hash, empty text. Digits may be in either case.
TEST(EventAgendaRules, AColourOnlyWhenOverriddenAndHashWithSixHexDigits) {
    const struct {
        const char* color;
        bool overridden;
        std::optional<QColor> expected;
    } cases[] = {
        {"#4285F4", true, QColor(0x42, 0x85, 0xF4)},
        {"#4285f4", true, QColor(0x42, 0x85, 0xF4)},
        {"#4285F4", false, std::nullopt},
        {"4285F4", true, std::nullopt},
        {"#4285F", true, std::nullopt},
        {"#4285FG", true, std::nullopt},
        {"##4285F4", true, std::nullopt},
        {"", true, std::nullopt},
    };
    for (const auto& c : cases) {
        const GoogleCalendarEvent event =
            agendaEvent("e", on("2026-03-02"))
                .copyWith({.calendarColor = QString::fromLatin1(c.color), .colorOverridden = c.overridden});
        EXPECT_EQ(agendaEventColor(event), c.expected) << c.color << " " << c.overridden;
    }
}

// 23:30 UTC is 01:30 on the next date in Cairo; the column shows the time without a date. Noon
// reads 12:00 PM, not 0:00. A missing start gives a placeholder of dashes, which differs from the
// all-day text.
TEST(EventAgendaRules, TimeColumnReadsTheMachineClock) {
    ScopedLocalZone machine(QByteArrayLiteral("Africa/Cairo")); // UTC+2 in winter
    EXPECT_EQ(agendaTimeText(agendaEvent("late", at("2026-01-15T23:30:00Z"))), QStringLiteral("1:30 AM"));
    EXPECT_EQ(agendaTimeText(agendaEvent("noon", at("2026-01-15T10:00:00Z"))), QStringLiteral("12:00 PM"));
    EXPECT_EQ(agendaTimeText(agendaEvent("all", on("2026-01-15"))), QStringLiteral("ALL DAY"));
    EXPECT_EQ(agendaTimeText(agendaEvent("none", std::nullopt)), QStringLiteral("--:--"));
}

// The opacity takes dismissed first, then declined. In the agenda menu the first flag picks the
// note entry and the second switches between Dismiss and Restore.
TEST(EventAgendaRules, OpacityAndMenusFollowDismissedAndDeclined) {
    EXPECT_DOUBLE_EQ(agendaRowOpacity(true, true), 0.3) << "dismissed wins over declined";
    EXPECT_DOUBLE_EQ(agendaRowOpacity(false, true), 0.55);
    EXPECT_DOUBLE_EQ(agendaRowOpacity(false, false), 1.0);
    EXPECT_EQ(menuLabels(eventAgendaMenuEntries(true, true)),
              (QStringList{"Open meeting note", "Open in Google Calendar", "Restore"}));
    EXPECT_EQ(menuLabels(eventAgendaMenuEntries(false, false)),
              (QStringList{"Create meeting note", "Open in Google Calendar", "Dismiss for today"}));
    // An explicit false as third argument gives the same labels as leaving it out.
    EXPECT_EQ(menuLabels(eventAgendaMenuEntries(false, false, false)),
              (QStringList{"Create meeting note", "Open in Google Calendar", "Dismiss for today"}));
    // The first entry's glyph changes together with its label.
    EXPECT_EQ(eventAgendaMenuEntries(true, false)[0].glyph, char32_t(0xEFAE));
    EXPECT_EQ(eventAgendaMenuEntries(false, false)[0].glyph, char32_t(0xF00D));
}

// The same event reads 9 AM in New York and 11 PM in Tokyo, which shows that the zone argument
// decides and not the machine. Its end, 15:30 UTC, is 00:30 on the next date in Tokyo. Minutes are
// left out on a full hour, and an event without an end shows its start alone.
TEST(EventTileRules, TimeRangeInTheGivenZoneAndMenuByRecurrence) {
    ScopedLocalZone machine(QByteArrayLiteral("Asia/Tokyo"));
    TimezoneService user([] { return QStringLiteral("America/New_York"); });
    runSync(user.init());
    const GoogleCalendarEvent timed = agendaEvent("t", at("2026-01-15T14:00:00Z"), at("2026-01-15T15:30:00Z"));
    EXPECT_EQ(eventTimeRange(timed, user), QStringLiteral("9 AM - 10:30 AM"));
    EXPECT_EQ(eventTimeRange(timed, test::machineZone()), QStringLiteral("11 PM - 12:30 AM"));
    EXPECT_EQ(eventTimeRange(agendaEvent("s", at("2026-01-15T14:00:00Z")), user), QStringLiteral("9 AM"));
    EXPECT_EQ(eventTimeRange(agendaEvent("a", on("2026-01-15")), user), QStringLiteral("All day"));
    EXPECT_EQ(eventTimeRange(agendaEvent("n", std::nullopt), user), QString());

    // A series id or a non-empty rule list is enough to count as recurring. Both fields may be
    // present yet empty, as in the last check, and then the event is a single one.
    EXPECT_FALSE(isRecurringEvent(timed));
    EXPECT_TRUE(isRecurringEvent(timed.copyWith({.recurringEventId = QStringLiteral("series")})));
    EXPECT_TRUE(isRecurringEvent(timed.copyWith({.recurrence = QList<QString>{QStringLiteral("RRULE:FREQ=DAILY")}})));
    EXPECT_FALSE(isRecurringEvent(timed.copyWith({.recurrence = QList<QString>{}, .recurringEventId = QString()})));
    EXPECT_EQ(eventTileMenuEntries(false, false).size(), 2);
    EXPECT_EQ(menuLabels(eventTileMenuEntries(true, true)),
              (QStringList{"Open meeting note", "See next occurrences", "Open in Google Calendar"}));
}

// The heading carries no year. The singular is for exactly 1, so 0 takes the plural.
TEST(EventAgendaRules, DayHeadingTexts) {
    EXPECT_EQ(dayListHeadingText(Date::fromYmd(2025, 3, 5)), QStringLiteral("Wednesday, March 5"));
    EXPECT_EQ(dayListCountText(0), QStringLiteral("0 items"));
    EXPECT_EQ(dayListCountText(1), QStringLiteral("1 item"));
    EXPECT_EQ(dayListCountText(3), QStringLiteral("3 items"));
}

// Every entity gets the same creation time, so time can't decide the order within a group.
DateEntity dateEntity(const char* type, const char* id) {
    return DateEntity(DateEntity::Fields{.entityType = QString::fromLatin1(type),
                                         .entityId = QString::fromLatin1(id),
                                         .title = QString::fromLatin1(id),
                                         .createdAt = DateTime::utc(2025, 3, 1, 9, 5)});
}

// The input starts with a note, yet the task groups lead: the rank is by kind, not by first
// appearance. An unranked kind such as gadget goes last, under its raw type as label. Within
// Notes, n1 stays ahead of n2 as in the input.
TEST(DatePageRules, GroupsByFixedRankKeepingAnswerOrderAndOtherKindsLast) {
    const QList<DateEntityGroup> groups =
        dateEntityGroups({dateEntity("note", "n1"), dateEntity("gadget", "g1"), dateEntity("area", "a1"),
                          dateEntity("task", "t1"), dateEntity("note", "n2"), dateEntity("task_completed", "c1")});
    QStringList labels;
    for (const DateEntityGroup& group : groups)
        labels << group.label + QLatin1Char(':') + QString::number(group.entities.size());
    EXPECT_EQ(labels, (QStringList{"Tasks Created:1", "Tasks Completed:1", "Notes:2", "Areas:1", "gadget:1"}));
    EXPECT_EQ(groups[2].entities[0].entityId(), QStringLiteral("n1"));
    EXPECT_EQ(groups[2].entities[1].entityId(), QStringLiteral("n2"));
    EXPECT_EQ(groups.last().icon, char32_t(0xE380));
    EXPECT_EQ(groups[1].color, QColor(0x7A, 0x85, 0x60));
    EXPECT_TRUE(groups[2].mirrored);
}

// Text that is no date passes through as its own title. 2025-02-30 has the right shape but isn't a
// real day, so it has no weekday.
TEST(DatePageRules, TitlesTimesAndRoutes) {
    EXPECT_EQ(datePageTitle(QStringLiteral("2025-03-01")), QStringLiteral("March 1, 2025"));
    EXPECT_EQ(datePageWeekday(QStringLiteral("2025-03-01")), std::optional<QString>(QStringLiteral("Saturday")));
    EXPECT_EQ(datePageTitle(QStringLiteral("someday")), QStringLiteral("someday"));
    EXPECT_EQ(datePageWeekday(QStringLiteral("2025-02-30")), std::nullopt);
    {
        // The inner block limits the Chicago zone to these two checks. In winter Chicago is six
        // hours behind UTC, so 15:05 becomes 9:05 AM.
        ScopedLocalZone machine(QByteArrayLiteral("America/Chicago"));
        EXPECT_EQ(dateEntityTimeText(DateTime::utc(2025, 3, 1, 15, 5)), QStringLiteral("9:05 AM"));
        EXPECT_EQ(dateEntityTimeText(DateTime::utc(2025, 3, 1, 18, 0)), QStringLiteral("12:00 PM"));
    }
    // A completed task opens the same route as the task itself, while a kind without a page gives
    // no route.
    EXPECT_EQ(dateEntityRoute(QStringLiteral("task_completed"), QStringLiteral("t1")),
              std::optional<QString>(QStringLiteral("/tasks/t1")));
    EXPECT_EQ(dateEntityRoute(QStringLiteral("note"), QStringLiteral("n1")),
              std::optional<QString>(QStringLiteral("/notes/n1")));
    EXPECT_EQ(dateEntityRoute(QStringLiteral("gadget"), QStringLiteral("g1")), std::nullopt);
}

} // namespace
} // namespace korvella
