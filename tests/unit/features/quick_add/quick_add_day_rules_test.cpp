// What a typed line ends as, the way a user types it: character by character into the modal's draft, from a page
// that may preset a day and a place, at a moment of the day in one of the user zones. Times named alone, day
// lists with a time, presets kept through words that pass for dates on the way, and phrases read whole.
#include "core/time/civil.h"
#include "core/time/zone_provider.h"
#include "features/quick_add/quick_add_modal_state.h"
#include "features/quick_add/quick_add_parser.h"
#include "support/user_zones.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <ostream>
#include <string>

namespace korvella {
namespace {

// Wrapping the name in std::string makes this a comparison of characters; two plain pointers would
// be compared by address. The result is a reference into the container that userZones() hands out,
// and the test goes on using it for the process zone, the provider and the clock, so that
// container has to outlive the test body.
const test::UserZone& dayRulesZone(const char* name) {
    for (const test::UserZone& zone : test::userZones())
        if (std::string(zone.name) == name)
            return zone;
    // A zone name that matches nothing is recorded as a failure but does not end the test here,
    // because gtest's fatal macros need a function that returns void. Falling back to the first
    // zone gives the caller a valid reference, and the row fails whatever its other checks say.
    // The list must hold at least one zone for front() to be defined.
    ADD_FAILURE() << name << " is not one of the user zones";
    return test::userZones().front();
}

const ZoneProvider& dayRulesProvider(const test::UserZone& zone) {
    // Rows that name the same zone share one provider, built at its first use and kept until the
    // process ends. The map owns the providers and its nodes do not move on insertion, so a
    // reference returned for one row stays valid when a later row adds another zone.
    static std::map<std::string, std::unique_ptr<ZoneProvider>> providers;
    // Indexing inserts an empty pointer for a name not seen before. The binding must be a
    // reference, so that the assignment below fills the map's own entry.
    auto& provider = providers[zone.name];
    if (!provider)
        provider = std::make_unique<ZoneProvider>(zone.zone());
    return *provider;
}

// "2026-06-17 20:30" on the zone's wall clock, as the task clock's local now.
DateTime dayRulesNow(const ZoneProvider& zone, const char* wall) {
    // Parts that the text leaves out stay zero, so a bare "2026-06-17" would be read as midnight.
    // The %d conversions read decimal, so the "08" in "08:00" is eight.
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    std::sscanf(wall, "%d-%d-%d %d:%d", &y, &mo, &d, &h, &mi);
    // These are wall-clock seconds, not yet an instant. For "2026-06-17 08:00" that is 20,621 days
    // * 86,400 + 28,800 = 1,781,683,200; in Berlin, two hours ahead of UTC in June, utcFromWall
    // takes off 7,200 and gives 1,781,676,000, which is 06:00 UTC.
    const std::int64_t seconds = civil::daysFromCivil(y, mo, d) * 86'400 + h * 3'600 + mi * 60;
    return DateTime::fromMicrosecondsSinceEpoch(zone.utcFromWall(seconds) * 1'000'000, false);
}

// The way back from dayRulesNow: an instant becomes the same kind of text that the rows hold, so a
// mismatch prints two readable times. It goes down to the minute only.
std::string dayRulesWall(const ZoneProvider& zone, const std::optional<DateTime>& value) {
    if (!value)
        return "-";
    // floorDiv rounds towards the earlier second, also for instants before 1970, where plain
    // integer division would round towards zero.
    const std::int64_t seconds = civil::floorDiv(value->microsecondsSinceEpoch(), 1'000'000);
    // Adding the zone's offset and then reading the sum as UTC yields the zone's wall time without
    // asking the process's zone. For 07:15 in St. John's in June the instant is 09:45 UTC and the
    // offset -9,000 seconds, so the sum reads 07:15. The offset is looked up for the instant
    // itself, so it is the one in force on that side of a clock change.
    const auto w = DateTime::fromMicrosecondsSinceEpoch((seconds + zone.offsetAt(seconds)) * 1'000'000, true).wall();
    // The format takes variadic arguments, which are not converted to fit, so the year is cast to
    // the long long that %04lld reads. Zero padding matters because the rows are compared as text.
    return QString::asprintf("%04lld-%02d-%02d %02d:%02d", static_cast<long long>(w.year), w.month, w.day, w.hour,
                             w.minute)
        .toStdString();
}

// "weekly/2 [1]", "monthly/1 day 1"; "-" for none.
std::string dayRulesRule(const std::optional<SetRecurrenceRequest>& rule) {
    if (!rule)
        return "-";
    std::string out(toWire(rule->frequency()));
    out += "/" + std::to_string(rule->interval());
    // An absent weekday list prints nothing, while one that is given but empty would print "[]",
    // so the two stay distinguishable. Days are numbered from Monday as 0: "every monday and
    // friday" is [0,4] and a weekend is [5,6]. They print in the order the request holds them, so
    // the same days in another order would not match a row.
    if (rule->weekdays()) {
        out += " [";
        for (qsizetype i = 0; i < rule->weekdays()->size(); ++i)
            out += (i ? "," : "") + std::to_string(rule->weekdays()->at(i));
        out += "]";
    }
    if (rule->monthDay())
        out += " day " + std::to_string(*rule->monthDay());
    return out;
}

// A project is looked at before an area, so a draft that held both would be reported by its
// project. A draft with neither prints "inbox", which is also what a row expects when its preset
// place is "-".
std::string dayRulesPlace(const QuickAddTaskDraft& draft) {
    if (draft.projectId)
        return "project:" + draft.projectId->toStdString();
    if (draft.areaId)
        return "area:" + draft.areaId->toStdString();
    return "inbox";
}

// What the page opens quick add with: its day ("today" or "-") and its place ("project:p1", "area:a1" or "-").
struct DayRulesPreset {
    // The defaults let a row give only what it needs: {} presets nothing, {"today"} only the day.
    // To preset a place alone the day has to be written out, as in {"-", "project:p1"}, because
    // the values are matched by position.
    const char* day = "-";
    const char* place = "-";
};

// Rows fill these fields by position, so the order here is part of the table. Most are plain
// strings, and swapping two neighbours such as rule and priority would still compile and show up
// only as failing rows. A new field belongs at the end, or every row needs changing.
struct DayRulesCase {
    const char* text;
    const char* now; // the zone's wall clock
    const char* zone;
    DayRulesPreset preset;
    const char* title;
    const char* date; // the zone's wall clock, "-" for none
    // Kept apart from the date because the clock reading alone does not tell: "Walk evening" is
    // due at 18:00 and still counts as having no time, while "Take pills at midnight" is due at
    // 00:00 and has one.
    bool hasTime;
    const char* rule;
    const char* priority;
    const char* place;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DayRulesCase. Without it a failing row would be shown as the raw bytes of its pointers instead
// of its text, moment and zone.
void PrintTo(const DayRulesCase& c, std::ostream* os) {
    *os << '"' << c.text << "\" at " << c.now << " in " << c.zone;
}

class QuickAddDayRules : public ::testing::TestWithParam<DayRulesCase> {};

TEST_P(QuickAddDayRules, TypedLineEndsAsTheUserMeantIt) {
    const DayRulesCase& c = GetParam();
    const test::UserZone& userZone = dayRulesZone(c.zone);
    // Local values show their wall time through the process's zone: the row's, never the machine's.
    const ScopedLocalZone local(userZone.zone());
    const ZoneProvider& zone = dayRulesProvider(userZone);
    // The moment is fixed for the whole row and handed to each parse, so the outcome does not
    // depend on when the test runs or on how long the typing takes.
    const DateTime now = dayRulesNow(zone, c.now);

    QuickAddModalInputs inputs;
    // The day is read from now through the process's zone, so the scoped zone above must already
    // be in place. At 20:30 on 06-17 in Pago Pago it is 07:30 on 06-18 in UTC; the preset has to
    // be the midnight that starts 06-17 there.
    if (std::string(c.preset.day) == "today")
        inputs.dueDate = DateTime::localMidnight(now.date());
    const std::string place = c.preset.place;
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // The numbers 8 and 5 are the lengths of "project:" and "area:", which turns "project:p1" into
    // "p1". Other text, "-" included, leaves both ids unset.
    if (place.rfind("project:", 0) == 0)
        inputs.projectId = QString::fromStdString(place.substr(8));
    else if (place.rfind("area:", 0) == 0)
        inputs.areaId = QString::fromStdString(place.substr(5));
    QuickAddModalState state(inputs);

    const QString text = QString::fromUtf8(c.text);
    // One state sees each prefix in turn, from the first character to the whole line, so whatever
    // it remembers from a half-typed word is put to the test. "Pay rent every month on the 1st"
    // passes through "Pay rent every mon" after 18 characters, and the preset day must be back by
    // the end. Parsing only the full text would miss such leftovers.
    for (qsizetype typed = 1; typed <= text.size(); ++typed)
        state.onTitleChanged(parseQuickAdd(text.left(typed), now, zone));
    const QuickAddTaskDraft draft = state.taskDraft(text, QString());

    // This check is fatal because the next line dereferences the parse. The ones after it are not,
    // so one run of a row reports each field that differs.
    ASSERT_TRUE(draft.parse);
    EXPECT_EQ(draft.parse->title().toStdString(), c.title);
    // For "Call Ann at 3" typed at 16:00 on 06-17, both 03:00 and 15:00 have gone by, so the row
    // expects 03:00 on 06-18. For 02:30 in Berlin's spring gap the row's 03:30 is 01:30 UTC: 02:30
    // counted with the one-hour offset from before the change, shown with the two-hour offset
    // after it.
    EXPECT_EQ(dayRulesWall(zone, draft.dueDate), c.date);
    EXPECT_EQ(draft.hasTime, c.hasTime);
    EXPECT_EQ(dayRulesRule(draft.recurrence), c.rule);
    EXPECT_EQ(std::string(enumValueName(draft.priority)), c.priority);
    EXPECT_EQ(dayRulesPlace(draft), c.place);
    // Only timed drafts are held to this, since a date without a time sits at midnight and may
    // well lie before now, as a preset today does at 20:30. Comparing instants adds something to
    // the text check above: in the hour that autumn repeats, two instants an hour apart print the
    // same wall time. Due exactly now is accepted.
    if (draft.dueDate && draft.hasTime)
        EXPECT_GE(draft.dueDate->microsecondsSinceEpoch(), now.microsecondsSinceEpoch()) << "due before it was typed";
}

// 2026-06-15 is a Monday, 06-17 a Wednesday, 06-19 a Friday. New York and St. John's spring forward on 03-08 and
// fall back on 11-01, Berlin on 03-29 and 10-25.
INSTANTIATE_TEST_SUITE_P(
    Lines, QuickAddDayRules,
    ::testing::Values(
        // A time alone that has passed today is tomorrow's; a bare hour is the next time a 12-hour clock shows it.
        DayRulesCase{"Call Ann at 3",
                     "2026-06-17 08:00",
                     "Europe/Berlin",
                     {},
                     "Call Ann",
                     "2026-06-17 15:00",
                     true,
                     "-",
                     "none",
                     "inbox"},
        DayRulesCase{"Call Ann at 3",
                     "2026-06-17 16:00",
                     "Europe/Berlin",
                     {},
                     "Call Ann",
                     "2026-06-18 03:00",
                     true,
                     "-",
                     "none",
                     "inbox"},
        DayRulesCase{"Call Ann at 3",
                     "2026-06-17 02:10",
                     "Asia/Kolkata",
                     {},
                     "Call Ann",
                     "2026-06-17 03:00",
                     true,
                     "-",
                     "none",
                     "inbox"},
        DayRulesCase{"Call Ann at 12",
                     "2026-06-17 13:00",
                     "UTC",
                     {},
                     "Call Ann",
                     "2026-06-18 00:00",
                     true,
                     "-",
                     "none",
                     "inbox"},
        DayRulesCase{"Call Ann at 7:15",
                     "2026-06-17 20:30",
                     "America/St_Johns",
                     {},
                     "Call Ann",
                     "2026-06-18 07:15",
                     true,
                     "-",
                     "none",
                     "inbox"},
        DayRulesCase{"Take pills at midnight",
                     "2026-06-17 20:30",
                     "America/New_York",
                     {},
                     "Take pills",
                     "2026-06-18 00:00",
                     true,
                     "-",
                     "none",
                     "inbox"},
        DayRulesCase{"Take pills 12am",
                     "2026-06-17 07:45",
                     "America/St_Johns",
                     {},
                     "Take pills",
                     "2026-06-18 00:00",
                     true,
                     "-",
                     "none",
                     "inbox"},
        DayRulesCase{"Standup 9:30am",
                     "2026-06-17 10:00",
                     "Pacific/Pago_Pago",
                     {},
                     "Standup",
                     "2026-06-18 09:30",
                     true,
                     "-",
                     "none",
                     "inbox"},
        DayRulesCase{"Standup 9:30am",
                     "2026-06-17 09:00",
                     "Pacific/Kiritimati",
                     {},
                     "Standup",
                     "2026-06-17 09:30",
                     true,
                     "-",
                     "none",
                     "inbox"},
        DayRulesCase{
            "Lunch at noon", "2026-06-17 12:30", "UTC", {}, "Lunch", "2026-06-18 12:00", true, "-", "none", "inbox"},
        DayRulesCase{"Night shift at 23:00",
                     "2026-06-17 08:00",
                     "Asia/Kolkata",
                     {},
                     "Night shift",
                     "2026-06-17 23:00",
                     true,
                     "-",
                     "none",
                     "inbox"},
        DayRulesCase{"Walk evening",
                     "2026-06-17 20:30",
                     "Europe/Berlin",
                     {},
                     "Walk",
                     "2026-06-18 18:00",
                     false,
                     "-",
                     "none",
                     "inbox"},
        // A day named with the hour keeps the hour as written.
        DayRulesCase{"Gym tomorrow at 7",
                     "2026-06-17 20:30",
                     "Europe/Berlin",
                     {},
                     "Gym",
                     "2026-06-18 07:00",
                     true,
                     "-",
                     "none",
                     "inbox"},
        // Clock changes: a time in the spring gap moves on by the gap; the autumn's repeated hour is read once.
        DayRulesCase{"Call at 2:30",
                     "2026-03-28 23:30",
                     "Europe/Berlin",
                     {},
                     "Call",
                     "2026-03-29 03:30",
                     true,
                     "-",
                     "none",
                     "inbox"},
        DayRulesCase{"Call at 2:30am",
                     "2026-03-08 00:30",
                     "America/St_Johns",
                     {},
                     "Call",
                     "2026-03-08 03:30",
                     true,
                     "-",
                     "none",
                     "inbox"},
        DayRulesCase{"Call at 3",
                     "2026-11-01 23:30",
                     "America/New_York",
                     {},
                     "Call",
                     "2026-11-02 03:00",
                     true,
                     "-",
                     "none",
                     "inbox"},
        DayRulesCase{"Call at 3",
                     "2026-10-25 12:00",
                     "Europe/Berlin",
                     {},
                     "Call",
                     "2026-10-25 15:00",
                     true,
                     "-",
                     "none",
                     "inbox"},
        // A time after a day list is the series' time; a first day already past moves on to the rule's next day.
        DayRulesCase{"Gym every mon, wed and fri at 7am",
                     "2026-06-17 06:00",
                     "Europe/Berlin",
                     {},
                     "Gym",
                     "2026-06-22 07:00",
                     true,
                     "weekly/1 [0,2,4]",
                     "none",
                     "inbox"},
        DayRulesCase{"Gym every monday and friday at 7am",
                     "2026-06-15 06:30",
                     "America/New_York",
                     {},
                     "Gym",
                     "2026-06-15 07:00",
                     true,
                     "weekly/1 [0,4]",
                     "none",
                     "inbox"},
        DayRulesCase{"Gym every monday and friday at 7am",
                     "2026-06-15 08:00",
                     "America/New_York",
                     {},
                     "Gym",
                     "2026-06-19 07:00",
                     true,
                     "weekly/1 [0,4]",
                     "none",
                     "inbox"},
        DayRulesCase{"Standup every weekday at 9am",
                     "2026-06-17 08:00",
                     "America/St_Johns",
                     {},
                     "Standup",
                     "2026-06-17 09:00",
                     true,
                     "weekly/1 [0,1,2,3,4]",
                     "none",
                     "inbox"},
        DayRulesCase{"Standup every weekday at 9am",
                     "2026-06-19 10:00",
                     "Asia/Kolkata",
                     {},
                     "Standup",
                     "2026-06-22 09:00",
                     true,
                     "weekly/1 [0,1,2,3,4]",
                     "none",
                     "inbox"},
        DayRulesCase{"Standup every weekday at 9am",
                     "2026-11-01 12:00",
                     "America/New_York",
                     {},
                     "Standup",
                     "2026-11-02 09:00",
                     true,
                     "weekly/1 [0,1,2,3,4]",
                     "none",
                     "inbox"},
        // A preset day stays unless the finished text holds a date ("mon" on the way to "month" does not count).
        DayRulesCase{"Pay rent every month on the 1st",
                     "2026-06-17 20:30",
                     "Europe/Berlin",
                     {"today"},
                     "Pay rent",
                     "2026-06-17 00:00",
                     false,
                     "monthly/1 day 1",
                     "none",
                     "inbox"},
        DayRulesCase{"Quarterly taxes every 3 months",
                     "2026-06-17 08:00",
                     "Asia/Kolkata",
                     {"today", "project:p1"},
                     "Quarterly taxes",
                     "2026-06-17 00:00",
                     false,
                     "monthly/3",
                     "none",
                     "project:p1"},
        DayRulesCase{"Invoice monthly",
                     "2026-06-17 20:30",
                     "Pacific/Pago_Pago",
                     {"today", "area:a1"},
                     "Invoice",
                     "2026-06-17 00:00",
                     false,
                     "monthly/1",
                     "none",
                     "area:a1"},
        DayRulesCase{"Invoice monthly",
                     "2026-06-17 20:30",
                     "Pacific/Pago_Pago",
                     {},
                     "Invoice",
                     "-",
                     false,
                     "monthly/1",
                     "none",
                     "inbox"},
        DayRulesCase{"Dentist tomorrow",
                     "2026-06-17 23:30",
                     "Pacific/Kiritimati",
                     {"today"},
                     "Dentist",
                     "2026-06-18 00:00",
                     false,
                     "-",
                     "none",
                     "inbox"},
        DayRulesCase{"Call Ann at 3",
                     "2026-06-17 08:00",
                     "UTC",
                     {"today", "project:p1"},
                     "Call Ann",
                     "2026-06-17 15:00",
                     true,
                     "-",
                     "none",
                     "project:p1"},
        // Phrases read whole, or left whole in the title.
        DayRulesCase{"Dentist day after tomorrow",
                     "2026-06-17 23:30",
                     "Pacific/Kiritimati",
                     {},
                     "Dentist",
                     "2026-06-19 00:00",
                     false,
                     "-",
                     "none",
                     "inbox"},
        DayRulesCase{"Dentist the day after tomorrow at 9am",
                     "2026-06-17 00:30",
                     "America/New_York",
                     {},
                     "Dentist",
                     "2026-06-19 09:00",
                     true,
                     "-",
                     "none",
                     "inbox"},
        DayRulesCase{"Trash every other tuesday",
                     "2026-06-17 08:00",
                     "Europe/Berlin",
                     {},
                     "Trash",
                     "2026-06-23 00:00",
                     false,
                     "weekly/2 [1]",
                     "none",
                     "inbox"},
        DayRulesCase{"Trash every other tuesday",
                     "2026-06-16 20:30",
                     "America/St_Johns",
                     {},
                     "Trash",
                     "2026-06-16 00:00",
                     false,
                     "weekly/2 [1]",
                     "none",
                     "inbox"},
        DayRulesCase{"Trash every 3 tuesdays and fridays",
                     "2026-06-17 08:00",
                     "UTC",
                     {},
                     "Trash",
                     "2026-06-23 00:00",
                     false,
                     "weekly/3 [1,4]",
                     "none",
                     "inbox"},
        DayRulesCase{"Hike every other weekend",
                     "2026-06-17 08:00",
                     "Pacific/Pago_Pago",
                     {},
                     "Hike",
                     "2026-06-20 00:00",
                     false,
                     "weekly/2 [5,6]",
                     "none",
                     "inbox"},
        // A priority marker at the end, with a time alone before it.
        DayRulesCase{"Buy milk at 3 !2",
                     "2026-06-17 16:00",
                     "Asia/Kolkata",
                     {"-", "project:p1"},
                     "Buy milk",
                     "2026-06-18 03:00",
                     true,
                     "-",
                     "medium",
                     "project:p1"}));

} // namespace
} // namespace korvella
