/*
 * Keeps a user's habits, check-ins and reminders, and works out the streaks and daily figures sent
 * with them. Records live in the entity store; the figures are computed by habitFigures from the
 * habit's rules and its sorted check-ins when wire builds an answer. Check-ins come from a
 * per-user cache that checkinsOf brings up to date from the change log. Methods that change
 * check-ins read the cache before opening their transaction and hand the new list to
 * keepAfterCommit, so a rollback leaves the cache as it was. Days are day numbers in the user's
 * time zone.
 */
#include "habit_service.h"

#include "body_reader.h"
#include "calendar.h"
#include "entity_kinds.h"
#include "entity_store.h"
#include "flat_json_scan.h"
#include "server_context.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>
#include <utility>

namespace korvella::server {
namespace {

// These lists serve both the check and the wording of its error, so a value added here is accepted
// and named at once. HabitRules must learn to act on it separately.
const char* const kHabitKinds[] = {"boolean", "measurable"};
const char* const kHabitSchedules[] = {"daily", "weekdays", "times_per_period", "interval_fixed",
                                       "interval_after_completion"};
const char* const kHabitPeriods[] = {"day", "week", "month"};
const char* const kHabitDirections[] = {"at_least", "at_most"};
const char* const kHabitWeekStarts[] = {"monday", "sunday"};
// Members an empty text clears: null leaves a habit's member alone, so "" is the client's way to say "remove".
const char* const kHabitClearedByEmpty[] = {"description", "unit", "color", "icon"};
// The longest span a records or history read covers; the client asks for at most half a year.
constexpr std::int64_t kMostHabitSpanDays = 800;

template <std::size_t N> bool habitsOneOf(const std::string& text, const char* const (&allowed)[N]) {
    return std::any_of(std::begin(allowed), std::end(allowed), [&](const char* one) { return text == one; });
}

// Joins the choices for an error message: the periods give "day, week, month".
template <std::size_t N> std::string habitsChoices(const char* const (&allowed)[N]) {
    std::string text;
    for (std::size_t i = 0; i < N; ++i)
        text += std::string(i == 0 ? "" : ", ") + allowed[i];
    return text;
}

// A member of another type reads as null, the same as none, so a strange stored value falls back
// to a default instead of throwing.
Json habitsTextOrNull(const Json& record, const char* member) {
    const auto it = record.find(member);
    return it != record.end() && it->is_string() ? *it : Json();
}

std::string habitsText(const Json& record, const char* member, const char* fallback) {
    const Json text = habitsTextOrNull(record, member);
    return text.is_string() ? text.get<std::string>() : fallback;
}

Json habitsNumberOrNull(const Json& record, const char* member) {
    const auto it = record.find(member);
    return it != record.end() && it->is_number() ? *it : Json();
}

// The member's name goes into the message and also into the error's details, where it can be read
// without parsing the text.
HttpError habitMemberError(const std::string& member, const std::string& what) {
    return HttpError(400, member + " must be " + what, Json{{"member", member}});
}

// The rules of one habit as its stored members give them, defaults filled in.
struct HabitRules {
    enum class Period { Day, Week, Month };
    bool atMost = false;
    // True when a day counts as done or not done, whatever number its check-ins hold. Streaks and
    // period values then add 1 per ticked day.
    bool yesNo = true;
    std::string schedule = "daily";
    // Days between two asked-for days; kept at 1 or more because scheduledDays divides by it.
    std::int64_t interval = 1;
    std::array<bool, 7> weekdays{}; // 0 = Monday ... 6 = Sunday, as weekdayOf numbers them
    Period period = Period::Day;
    // What one period's value is compared with, as a minimum or, with atMost, as a maximum.
    double target = 1;
    // The weekday a week begins on, in the numbering of weekdays: 0 for Monday, 6 for Sunday.
    int weekStart = 0;
    // The creation date as a day number in the user's zone: day 0 of an interval_fixed schedule,
    // and the latest day a streak's history can start when check-ins lie in the past.
    std::int64_t createdDay = 0;

    static HabitRules of(const Json& habit, std::int64_t createdDay) {
        HabitRules rules;
        rules.atMost = habitsText(habit, "goal_direction", "at_least") == "at_most";
        const bool severalADay = habit.value("allow_multiple_per_day", Json(false)) == Json(true);
        // A limit and a habit with several check-ins a day both need the real sums, so neither is
        // a yes/no habit even when its kind is "boolean".
        rules.yesNo = !rules.atMost && habitsText(habit, "habit_kind", "boolean") == "boolean" && !severalADay;
        rules.schedule = habitsText(habit, "schedule_type", "daily");
        if (const Json n = habitsNumberOrNull(habit, "schedule_interval"); n.is_number_integer())
            rules.interval = std::max<std::int64_t>(1, n.get<std::int64_t>());
        // Stored weekdays run from 1 to 7 and the array from 0 to 6, hence the minus one. Entries
        // outside that range are passed over, which keeps the index within the array.
        if (const auto days = habit.find("scheduled_weekdays"); days != habit.end() && days->is_array())
            for (const auto& day : *days)
                if (day.is_number_integer() && day.get<std::int64_t>() >= 1 && day.get<std::int64_t>() <= 7)
                    rules.weekdays[static_cast<std::size_t>(day.get<std::int64_t>() - 1)] = true;
        const std::string period = habitsText(habit, "period", "day");
        // An unknown period reads as a day.
        rules.period = period == "week" ? Period::Week : period == "month" ? Period::Month : Period::Day;
        if (const Json target = habitsNumberOrNull(habit, "period_target"); target.is_number())
            rules.target = target.get<double>();
        rules.weekStart = habitsText(habit, "week_start", "monday") == "sunday" ? 6 : 0;
        rules.createdDay = createdDay;
        return rules;
    }

    // Reaching the target exactly meets it in both directions. With no check-ins the value is 0,
    // which meets a limit but misses a minimum above 0.
    bool meets(double value) const { return atMost ? value <= target : value >= target; }

    // The days of [from, to] the schedule asks for, `lastTick` being the last checked-in day before `from`.
    std::int64_t scheduledDays(std::int64_t from, std::int64_t to, std::optional<std::int64_t> lastTick) const {
        // Callers pass an empty span for "no days in between", for example from 12 to 11, and rely
        // on getting 0.
        if (from > to)
            return 0;
        const std::int64_t days = to - from + 1;
        if (schedule == "weekdays") {
            // Whole weeks are counted by multiplying and only the rest day by day. Monday,
            // Wednesday and Friday over the 10 days from a Monday: one week gives 3, the remaining
            // Monday to Wednesday gives 2, together 5.
            const auto perWeek = std::count(weekdays.begin(), weekdays.end(), true);
            std::int64_t count = days / 7 * perWeek;
            for (std::int64_t d = from + days / 7 * 7; d <= to; ++d)
                count += weekdays[static_cast<std::size_t>(weekdayOf(d))] ? 1 : 0;
            return count;
        }
        if (schedule == "interval_fixed") {
            // Calendar days from the creation date, none before it.
            const std::int64_t first = std::max(from, createdDay) - createdDay;
            const std::int64_t last = to - createdDay;
            // Counts multiples of the interval between the two offsets. Created on day 100 with
            // interval 3, days 101 to 107 are offsets 1 to 7: 2 - 0 = 2, days 103 and 106. From
            // offset 0 the second term is floorDiv(-1, 3) = -1, which includes the creation day;
            // division towards zero would lose it.
            return first > last ? 0 : floorDiv(last, interval) - floorDiv(first - 1, interval);
        }
        if (schedule == "interval_after_completion") {
            // Before the first check-in the habit is due on every day.
            if (!lastTick)
                return days;
            // Due from lastTick + interval on, and on each day after that until it is ticked. Last
            // tick 10, interval 3, days 11 to 15: due on 13, 14 and 15, so 3.
            return std::max<std::int64_t>(0, to - std::max(from, *lastTick + interval) + 1);
        }
        return days;
    }

    // A period's index, consecutive periods having consecutive indexes.
    std::int64_t periodOf(std::int64_t day) const {
        // Shifts the day so that a multiple of 7 falls on the start of a week. For Monday weeks,
        // day 0 gives floorDiv(3, 7) = 0 and Monday 5 January 1970, day 4, gives 1. Floor division
        // keeps days before 1970 in the right week.
        if (period == Period::Week)
            return floorDiv(day - (weekStart - 3), 7); // 1970-01-01 was a Thursday (3)
        if (period == Period::Month) {
            const CivilDate date = civilFromDays(day);
            // Running months: December 2023 is 24287 and January 2024 is 24288, so a year's end
            // leaves no gap.
            return std::int64_t{date.year} * 12 + date.month - 1;
        }
        return day;
    }
    // The first and last day, both included, of the period that holds `day`.
    std::pair<std::int64_t, std::int64_t> periodSpan(std::int64_t day) const {
        if (period == Period::Week) {
            // The inverse of the shift in periodOf: Monday week 1 starts on day 1 * 7 + 0 - 3 = 4.
            // The two formulas must change together.
            const std::int64_t first = periodOf(day) * 7 + weekStart - 3;
            return {first, first + 6};
        }
        if (period == Period::Month) {
            const CivilDate date = civilFromDays(day);
            const std::int64_t first = daysFromCivil({date.year, date.month, 1});
            return {first, first + daysInMonth(date.year, date.month) - 1};
        }
        return {day, day};
    }
};

// One local day's check-ins summed.
struct HabitDay {
    std::int64_t day = 0;
    double total = 0;
    // Whether the day has a check-in that is not a skip; kept apart from total, since a check-in
    // may carry the value 0.
    bool ticked = false;
    // A day can be both ticked and skipped when it holds check-ins of both sorts.
    bool skipped = false;
};

// Groups neighbouring check-ins only, so the input must be sorted by day as factBefore does; a day
// that came up twice would otherwise give two entries.
std::vector<HabitDay> habitDays(const std::vector<HabitCheckinFact>& checkins) {
    std::vector<HabitDay> days;
    for (const auto& checkin : checkins) {
        if (days.empty() || days.back().day != checkin.day)
            days.push_back(HabitDay{checkin.day});
        HabitDay& day = days.back();
        if (checkin.skipped) {
            day.skipped = true;
        } else {
            day.total += checkin.value;
            day.ticked = true;
        }
    }
    return days;
}

// A run of complete periods: `run` is the streak as of the last period seen, `longest` the best run so far.
struct HabitStreak {
    std::int64_t run = 0;
    std::int64_t longest = 0;
    // The best run is updated with every step, so breakRun can drop the current one without a
    // comparison. A whole span of empty days can be added in one call.
    void count(std::int64_t periods) {
        run += periods;
        longest = std::max(longest, run);
    }
    void breakRun() { run = 0; }
};

// Streaks count periods. A complete period adds one and an incomplete one breaks the run; the current period,
// while not complete, does neither. History starts at the creation day or the first check-in, whichever is
// earlier. For day periods a skipped day and a day the schedule does not ask for (weekdays, intervals) neither
// break nor count; a day without check-ins counts only where zero meets the target (an "at most" limit). For week
// and month periods the schedule and skips do not matter.
HabitStreak habitStreak(const HabitRules& rules, const std::vector<HabitDay>& days, std::int64_t today) {
    HabitStreak streak;
    // A check-in may be dated before the habit was created, and the history then begins there.
    // With no check-ins, today stands in and the creation day decides.
    const std::int64_t start = std::min(rules.createdDay, days.empty() ? today : days.front().day);
    const bool emptyMeets = rules.meets(0);
    if (rules.period == HabitRules::Period::Day) {
        // The last ticked day handled so far, which scheduledDays needs for intervals counted from
        // completion.
        std::optional<std::int64_t> lastTick;
        // The days of [from, to] without check-ins, all before today.
        const auto emptyDays = [&](std::int64_t from, std::int64_t to) {
            // Works on the whole gap at once instead of day by day. A gap in which the schedule
            // asks for nothing leaves the run as it is.
            const std::int64_t asked = rules.scheduledDays(from, to, lastTick);
            if (asked > 0) {
                if (emptyMeets)
                    streak.count(asked);
                else
                    streak.breakRun();
            }
        };
        const auto oneDay = [&](std::int64_t day, double value, bool skipped) {
            const bool complete = rules.meets(value);
            // Today is still open, so an unmet target today is passed over, while a met one falls
            // through and counts.
            if (skipped || rules.scheduledDays(day, day, lastTick) == 0 || (day == today && !complete))
                return;
            if (complete)
                streak.count(1);
            else
                streak.breakRun();
        };
        std::int64_t next = start;
        bool todaySeen = false;
        // Example for a daily yes/no habit created on day 100, ticked on 100, 101 and 103, with
        // today 104: the run goes to 2, day 102 breaks it, day 103 makes it 1, and the open day
        // 104 changes nothing. The result is run 1, longest 2.
        for (const auto& day : days) {
            // Days are sorted, so the first one after today ends the loop; check-ins dated ahead
            // do not touch the streak.
            if (day.day > today)
                break;
            emptyDays(next, day.day - 1);
            // Judged before lastTick moves on, so the day's own tick does not make the day look
            // unscheduled. A tick on a day that was not asked for adds nothing, yet restarts an
            // interval counted from completion.
            oneDay(day.day, rules.yesNo ? (day.ticked ? 1.0 : 0.0) : day.total, day.skipped);
            todaySeen = day.day == today;
            if (day.ticked)
                lastTick = day.day;
            next = day.day + 1;
        }
        // Closes the gap up to yesterday and then judges today as a day with the value 0, which
        // counts for a limit and is passed over otherwise.
        if (!todaySeen) {
            emptyDays(next, today - 1);
            oneDay(today, 0, false);
        }
        return streak;
    }
    // Week and month periods: the days' values summed per period (a yes/no habit counts ticked days).
    const std::int64_t current = rules.periodOf(today);
    // The first period not yet judged. It only moves forward, and the difference to the next
    // period with check-ins is the number of empty periods.
    std::int64_t next = rules.periodOf(start);
    std::size_t i = 0;
    while (i < days.size() && rules.periodOf(days[i].day) <= current) {
        const std::int64_t period = rules.periodOf(days[i].day);
        double value = 0;
        // Takes all days of one period and moves i past them, so the outer loop sees each period
        // once.
        for (; i < days.size() && rules.periodOf(days[i].day) == period; ++i)
            value += rules.yesNo ? (days[i].ticked ? 1.0 : 0.0) : days[i].total;
        // Empty periods before this one. Weekly target 3 with 3, 3, 0 and 3 ticks and 1 so far
        // this week: the run reaches 2, the empty week breaks it, the next makes it 1, and the
        // current week leaves it. The result is run 1, longest 2.
        if (period > next) {
            if (emptyMeets)
                streak.count(period - next);
            else
                streak.breakRun();
        }
        if (rules.meets(value))
            streak.count(1);
        else if (period != current)
            streak.breakRun();
        next = period + 1;
    }
    // Reached when the current period has no check-ins at all; had it any, the loop would have
    // left next at current + 1.
    if (next <= current) {
        // Periods up to the current one without check-ins; the current one counts only when complete.
        if (next < current) {
            if (emptyMeets)
                streak.count(current - next);
            else
                streak.breakRun();
        }
        if (emptyMeets)
            streak.count(1);
    }
    return streak;
}

// The day goes out as a date text and not as a number, so the client needs no knowledge of day
// numbers.
Json checkinWire(const std::string& habitId, const HabitCheckinFact& fact) {
    return Json{{"id", fact.id},
                {"habit_id", habitId},
                {"value", fact.value},
                {"note", fact.note ? Json(*fact.note) : Json()},
                {"skipped", fact.skipped},
                {"local_date", habitDateKey(fact.day)},
                {"checked_at", fact.checkedAt}};
}

// The order the cached lists are kept in. Times of one day are compared as text, which follows
// time as long as they share the form isoTimestamp writes.
bool factBefore(const HabitCheckinFact& a, const HabitCheckinFact& b) {
    return a.day != b.day ? a.day < b.day : a.checkedAt < b.checkedAt;
}

// A stored check-in as the figures read it; null when it names no habit or no readable day.
std::optional<std::pair<std::string, HabitCheckinFact>> checkinFactOf(const std::string& id, const Json& body) {
    // The slower reader, for bodies scanCheckinBody declines. Both must read a body the same way,
    // since which one runs depends only on how the text is written.
    const Json habit = habitsTextOrNull(body, "habit_id");
    const Json date = habitsTextOrNull(body, "local_date");
    const auto day = date.is_string() ? parseHabitDateKey(date.get<std::string>()) : std::nullopt;
    if (!habit.is_string() || !day)
        return std::nullopt;
    HabitCheckinFact fact;
    fact.id = id;
    fact.day = *day;
    if (const Json value = habitsNumberOrNull(body, "value"); value.is_number())
        fact.value = value.get<double>();
    // Only a real true marks a skip; any other value reads as an ordinary check-in.
    fact.skipped = body.value("skipped", Json(false)) == Json(true);
    if (const Json note = habitsTextOrNull(body, "note"); note.is_string())
        fact.note = note.get<std::string>();
    fact.checkedAt = habitsText(body, "checked_at", "");
    return std::pair{habit.get<std::string>(), std::move(fact)};
}

// A stored check-in read without building a JSON document, since a list reads every check-in of the user: the
// flat object of texts, numbers, booleans and nulls the store writes. False for anything else (an escape in a
// text, a nested value), which the full parser then reads.
bool scanCheckinBody(std::string_view text, std::string& habitId, HabitCheckinFact& fact) {
    // Stays empty until a readable local_date is seen, which is checked at the end, because
    // members can come in any order.
    std::optional<std::int64_t> day;
    habitId.clear();
    const bool read = scanFlatJsonObject(text, [&](const ScannedMember& member) {
        const std::string_view key = member.key;
        switch (member.kind) {
        // Returning false here makes scanFlatJsonObject report the body as not read, and the
        // caller turns to the full parser.
        case ScannedMember::Kind::nested:
            return false;
        case ScannedMember::Kind::text:
            // An escaped text is still in its written form here, so it is left to the parser that
            // can decode it.
            if (member.escaped)
                return false;
            if (key == "habit_id")
                habitId = member.value;
            else if (key == "local_date")
                day = parseHabitDateKey(member.value);
            else if (key == "checked_at")
                fact.checkedAt = member.value;
            else if (key == "note")
                fact.note = std::string(member.value);
            else if (key == "value")
                fact.value = 1;
            else if (key == "skipped")
                fact.skipped = false;
            return true;
        case ScannedMember::Kind::literal:
            // A literal is true, false or null. In each branch a member of the wrong type is set
            // back to its default, so when a key is repeated the last one decides.
            if (key == "skipped")
                fact.skipped = member.value == "true";
            else if (key == "value")
                fact.value = 1;
            else if (key == "note")
                fact.note.reset();
            else if (key == "local_date")
                day.reset();
            else if (key == "habit_id")
                habitId.clear();
            else if (key == "checked_at")
                fact.checkedAt.clear();
            return true;
        case ScannedMember::Kind::number: {
            double number = 0;
            const char* last = member.value.data() + member.value.size();
            const auto [end, error] = std::from_chars(member.value.data(), last, number);
            // The whole text must be one number that fits a double; a leftover character or a
            // range error sends the body to the full parser.
            if (error != std::errc() || end != last)
                return false;
            if (key == "value")
                fact.value = number;
            else if (key == "note")
                fact.note.reset();
            else if (key == "local_date")
                day.reset();
            else if (key == "habit_id")
                habitId.clear();
            else if (key == "checked_at")
                fact.checkedAt.clear();
            else if (key == "skipped")
                fact.skipped = false;
            return true;
        }
        }
        return false;
    });
    if (!read || habitId.empty() || !day)
        return false;
    fact.day = *day;
    return true;
}

// A stored check-in's habit and fact, the quick reader first; nothing when it names no habit or no readable day.
std::optional<std::pair<std::string, HabitCheckinFact>> readCheckinRow(std::string id, const std::string& body) {
    std::pair<std::string, HabitCheckinFact> read;
    // Set before the scan, which does not write the id. After a failed scan the other members may
    // be half filled, so only the id is used from here on.
    read.second.id = std::move(id);
    if (scanCheckinBody(body, read.first, read.second))
        return read;
    const auto parsed = readStoredJson(body);
    // A body that cannot be parsed, or is no object, is passed over by the callers instead of
    // failing the whole read.
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return checkinFactOf(read.second.id, *parsed);
}

// The members the generic check leaves open, checked so every stored habit reads back in its wire form.
void checkHabitValues(Json& body) {
    // Expects a body that has been through checkClientMembers: the texts are taken with get, which
    // throws a JSON type error and no HttpError for another type. A null passes here, since it
    // stands for the default or for no change.
    for (auto& [member, value] : body.items()) {
        if (value.is_null())
            continue;
        if (member == "title") {
            if (value.get<std::string>().find_first_not_of(" \t\r\n") == std::string::npos)
                throw habitMemberError(member, "a text that is not blank");
        } else if (member == "habit_kind") {
            if (!habitsOneOf(value.get<std::string>(), kHabitKinds))
                throw habitMemberError(member, habitsChoices(kHabitKinds) + " or null");
        } else if (member == "schedule_type") {
            if (!habitsOneOf(value.get<std::string>(), kHabitSchedules))
                throw habitMemberError(member, habitsChoices(kHabitSchedules) + " or null");
        } else if (member == "period") {
            if (!habitsOneOf(value.get<std::string>(), kHabitPeriods))
                throw habitMemberError(member, habitsChoices(kHabitPeriods) + " or null");
        } else if (member == "goal_direction") {
            if (!habitsOneOf(value.get<std::string>(), kHabitDirections))
                throw habitMemberError(member, habitsChoices(kHabitDirections) + " or null");
        } else if (member == "week_start") {
            if (!habitsOneOf(value.get<std::string>(), kHabitWeekStarts))
                throw habitMemberError(member, habitsChoices(kHabitWeekStarts) + " or null");
        } else if (member == "schedule_interval" || member == "sort_order") {
            if (!value.is_number_integer())
                throw habitMemberError(member, "a whole number or null");
        } else if (member == "period_target") {
            // 0 is allowed: for a limit it means "not at all". Infinity and NaN are refused, as
            // comparing with them would make no sense of a target.
            if (!value.is_number() || value.get<double>() < 0 || !std::isfinite(value.get<double>()))
                throw habitMemberError(member, "a number from 0 on, or null");
        } else if (member == "allow_multiple_per_day") {
            if (!value.is_boolean())
                throw habitMemberError(member, "true, false or null");
        } else if (member == "scheduled_weekdays") {
            const bool ok =
                value.is_array() && std::all_of(value.begin(), value.end(), [](const Json& day) {
                    // The whole-number test comes first, so get is not reached for a text or a
                    // fraction. An empty list passes.
                    return day.is_number_integer() && day.get<std::int64_t>() >= 1 && day.get<std::int64_t>() <= 7;
                });
            if (!ok)
                throw habitMemberError(member, "a list of weekdays 1 (Monday) to 7 (Sunday), or null");
        } else if (member == "archived_at") {
            const auto at = value.is_string() ? parseIsoInstant(value.get<std::string>()) : std::nullopt;
            if (!at)
                throw habitMemberError(member, "an ISO 8601 time or null");
            // Stored in the server's own form whatever ISO form came in. The loop holds a
            // reference, so this changes the body itself.
            value = isoTimestamp(*at);
        }
    }
}

// Turns each clearing "" into null and names it, so the store clears the member.
std::set<std::string> takeHabitClears(Json& body) {
    // Needed because after the change a cleared member looks like any other null; the set tells
    // the store's update which nulls mean "remove".
    std::set<std::string> clears;
    for (const char* member : kHabitClearedByEmpty)
        if (const auto it = body.find(member); it != body.end() && it->is_string() && it->get<std::string>().empty()) {
            *it = nullptr;
            clears.insert(member);
        }
    return clears;
}

bool isRemindAt(const std::string& text) {
    // Reads two digits and compares them with the highest value allowed, so "23" passes for the
    // hour and "24" does not.
    const auto two = [&](std::size_t at, int most) {
        return std::isdigit(static_cast<unsigned char>(text[at])) &&
               std::isdigit(static_cast<unsigned char>(text[at + 1])) &&
               (text[at] - '0') * 10 + (text[at + 1] - '0') <= most;
    };
    // The length is tested first, which keeps the indexes below inside the text. "07:30:00"
    // passes; "7:30:00" and "23:59:60" do not.
    return text.size() == 8 && text[2] == ':' && text[5] == ':' && two(0, 23) && two(3, 59) && two(6, 59);
}

} // namespace

// Turns a yyyy-MM-dd text into a day number, or nothing if it is no real date. It serves both
// request parameters and stored check-ins.
std::optional<std::int64_t> parseHabitDateKey(std::string_view text) {
    // With the length and both dashes checked, the ten positions read below are known to exist.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    int parts[3] = {0, 0, 0};
    const std::size_t starts[3] = {0, 5, 8};
    const std::size_t lengths[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p)
        for (std::size_t i = starts[p]; i < starts[p] + lengths[p]; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return std::nullopt;
            parts[p] = parts[p] * 10 + (text[i] - '0');
        }
    // The month is checked before daysInMonth is asked about it. "2024-02-29" passes, "2023-02-29"
    // does not.
    if (parts[1] < 1 || parts[1] > 12 || parts[2] < 1 || parts[2] > daysInMonth(parts[0], parts[1]))
        return std::nullopt;
    return daysFromCivil({parts[0], parts[1], parts[2]});
}

// Writes the form parseHabitDateKey reads, with leading zeros, so date texts of four-digit years
// also sort by date.
std::string habitDateKey(std::int64_t day) {
    const CivilDate date = civilFromDays(day);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

// A pure calculation with no database access. The check-ins must be those of this one habit, in
// the order of factBefore.
HabitFigures habitFigures(const Json& habit, std::int64_t createdDay, const std::vector<HabitCheckinFact>& checkins,
                          std::int64_t today) {
    const HabitRules rules = HabitRules::of(habit, createdDay);
    const std::vector<HabitDay> days = habitDays(checkins);
    HabitFigures figures;
    const auto [periodFirst, periodLast] = rules.periodSpan(today);
    std::optional<std::int64_t> lastTickBeforeToday;
    bool tickedToday = false;
    for (const auto& day : days) {
        if (day.day == today) {
            figures.todayValue = day.total;
            figures.todaySkipped = day.skipped;
            tickedToday = day.ticked;
        }
        // The span runs to the end of the period, so a check-in dated later this week already
        // counts towards the week.
        if (day.day >= periodFirst && day.day <= periodLast)
            figures.periodValue += rules.yesNo ? (day.ticked ? 1.0 : 0.0) : day.total;
        // Today's tick is left out: were it used, a habit with an interval counted from completion
        // would seem not to have been due today at all.
        if (day.ticked && day.day < today)
            lastTickBeforeToday = day.day;
    }
    figures.periodComplete = rules.meets(figures.periodValue);
    // An "at most" habit stays expected on each scheduled day that is not skipped. A measurable
    // one with target 8 is expected at 5 and no longer at 8. A yes/no habit wanted 3 times a week
    // rests for the day after its tick and is asked for again tomorrow.
    const bool scheduled = rules.scheduledDays(today, today, lastTickBeforeToday) > 0;
    // A yes/no habit ticked today asks nothing more of the day, whatever its period still lacks.
    figures.isExpectedToday = scheduled && !figures.todaySkipped &&
                              (rules.atMost || (!figures.periodComplete && !(rules.yesNo && tickedToday)));
    const HabitStreak streak = habitStreak(rules, days, today);
    figures.currentStreak = streak.run;
    figures.longestStreak = streak.longest;
    // From the end, as the list is sorted by day: this finds the latest day's check-in that is no
    // skip, even when an older day was entered afterwards.
    for (auto it = checkins.rbegin(); it != checkins.rend(); ++it)
        if (!it->skipped) {
            figures.lastCheckinAt = it->checkedAt;
            break;
        }
    return figures;
}

// The three kinds are looked up once and dereferenced at once, so their names must exist among the
// entity kinds.
HabitService::HabitService(ServerContext& context)
    : m_ctx(context)
    , m_habits(*findEntityKind("habits"))
    , m_checkins(*findEntityKind("habit_checkins"))
    , m_reminders(*findEntityKind("habit_reminders")) {}

// The log position of the user's newest check-in change, or 0 without one. The cache compares it
// with the position it was filled at.
std::int64_t HabitService::checkinHead(const std::string& userId) {
    auto st =
        m_ctx.db.prepare("SELECT cursor FROM change_log WHERE user_id = ? AND kind = ? ORDER BY cursor DESC LIMIT 1");
    st.bind(1, userId).bind(2, m_checkins.name);
    return st.step() ? st.integer(0) : 0;
}

// Callers hold the database lock, and keep it as long as they use the returned reference. They
// also call this before opening a transaction, since what is read here goes into the cache at
// once.
HabitService::UserCheckins& HabitService::checkinsOf(const std::string& userId) {
    UserCheckins& cache = m_cache[userId];
    auto last = m_ctx.db.prepare("SELECT COALESCE(MAX(cursor), 0) FROM change_log WHERE user_id = ?");
    last.bind(1, userId);
    const std::int64_t logHead = last.step() ? last.integer(0) : 0;
    // The cheap way out: nothing of the user's was logged since the last call. Otherwise
    // checkinHead tells whether any of it concerned check-ins, so editing a task does not cause a
    // new read.
    if (cache.logHead == logHead)
        return cache;
    const std::int64_t head = checkinHead(userId);
    cache.logHead = logHead;
    if (cache.head == head)
        return cache;
    // The log after the cache's head is whole unless pruned past it: then only the check-ins it names are read.
    if (cache.head >= 0 && head > cache.head && m_ctx.changes.floor() <= cache.head &&
        readChangedCheckins(userId, cache, head))
        return cache;
    // The full read starts from nothing, so deleted check-ins disappear with the old lists.
    cache.byHabit.clear();
    auto st = m_ctx.db.prepare("SELECT id, body FROM entities WHERE user_id = ? AND kind = ? AND deleted = 0");
    st.bind(1, userId).bind(2, m_checkins.name);
    // Rows mostly come in runs of one habit (as they were written), so the last list is tried first.
    std::string lastHabit;
    std::vector<HabitCheckinFact>* run = nullptr;
    while (st.step()) {
        auto read = readCheckinRow(st.text(0), st.text(1));
        if (!read)
            continue;
        // When the habit changes, the list is looked up once and its pointer reused for the
        // following rows.
        if (!run || read->first != lastHabit) {
            run = &cache.byHabit[read->first];
            lastHabit = read->first;
        }
        run->push_back(std::move(read->second));
    }
    // The query has no order of its own, and habitDays, upper_bound and lower_bound all depend on
    // this one.
    for (auto& [habit, facts] : cache.byHabit)
        std::sort(facts.begin(), facts.end(), factBefore);
    cache.head = head;
    return cache;
}

// Brings the cache from cache.head to `head` by reading just the check-ins logged in between.
// False means the cache is untouched and the caller has to read everything.
bool HabitService::readChangedCheckins(const std::string& userId, UserCheckins& cache, std::int64_t head) {
    auto log = m_ctx.db.prepare(
        "SELECT DISTINCT entity_id FROM change_log WHERE user_id = ? AND kind = ? AND cursor > ? AND cursor <= ?");
    // The cache's own position is excluded and the new one included, so no entry is taken twice or
    // left out. DISTINCT makes a check-in changed several times one read.
    log.bind(1, userId).bind(2, m_checkins.name).bind(3, cache.head).bind(4, head);
    std::vector<std::string> ids;
    while (log.step())
        ids.push_back(log.text(0));
    // Weighs the cost: 10 changed ids among 100 held check-ins give 80 and are read one by one,
    // while 13 give 104 and lead to the full read. An empty cache takes the full read for any
    // change.
    std::size_t held = 0;
    for (const auto& [habit, facts] : cache.byHabit)
        held += facts.size();
    // A row read by id costs several of a full read's rows: past an eighth of them the full read is cheaper.
    if (ids.size() * 8 > held)
        return false;
    // Sorted for the binary search below.
    std::sort(ids.begin(), ids.end());
    // A changed check-in leaves wherever it was (its habit or day may have changed) and comes back as it is now.
    for (auto it = cache.byHabit.begin(); it != cache.byHabit.end();) {
        std::erase_if(it->second, [&ids](const HabitCheckinFact& fact) {
            return std::binary_search(ids.begin(), ids.end(), fact.id);
        });
        // A habit left without check-ins loses its list. Erasing returns the next position, so the
        // loop has no step of its own.
        it = it->second.empty() ? cache.byHabit.erase(it) : std::next(it);
    }
    auto row = m_ctx.db.prepare("SELECT body FROM entities WHERE kind = ? AND id = ? AND user_id = ? AND deleted = 0");
    for (const std::string& id : ids) {
        row.reset().bind(1, m_checkins.name).bind(2, id).bind(3, userId);
        // A deleted check-in gives no row. It has already left its list above and simply does not
        // come back.
        if (!row.step())
            continue;
        auto read = readCheckinRow(id, row.text(0));
        if (!read)
            continue;
        std::vector<HabitCheckinFact>& facts = cache.byHabit[read->first];
        // Inserted at its sorted place, after any equal one, so the list needs no new sort.
        facts.insert(std::upper_bound(facts.begin(), facts.end(), read->second, factBefore), std::move(read->second));
    }
    cache.head = head;
    return true;
}

// A copy stays usable after the cache changes, and looking with find leaves no empty list behind
// for a habit without check-ins.
std::vector<HabitCheckinFact> HabitService::checkinsCopy(const std::string& userId, const std::string& habitId) {
    const UserCheckins& cache = checkinsOf(userId);
    const auto found = cache.byHabit.find(habitId);
    return found == cache.byHabit.end() ? std::vector<HabitCheckinFact>() : found->second;
}

// Called inside the transaction, after its writes. The new list is put into the cache only once
// the commit has gone through, which spares the next read a trip to the database.
void HabitService::keepAfterCommit(const std::string& userId, const std::string& habitId, std::int64_t headBefore,
                                   std::vector<HabitCheckinFact> checkins) {
    // Read now, so that it covers the check-in changes this transaction has just logged.
    const std::int64_t headAfter = checkinHead(userId);
    m_ctx.db.afterCommit([this, userId, habitId, headBefore, headAfter, checkins = std::move(checkins)]() mutable {
        auto guard = m_ctx.db.lock();
        const auto it = m_cache.find(userId);
        // If the cache was refreshed in the meantime, it no longer stands where this list started
        // from. It is left alone, as overwriting it could undo what the refresh brought in.
        if (it == m_cache.end() || it->second.head != headBefore)
            return;
        if (checkins.empty())
            it->second.byHabit.erase(habitId);
        else
            it->second.byHabit[habitId] = std::move(checkins);
        // Moves the cache's position past this write, so checkinsOf finds it current and does not
        // read the same check-ins again.
        it->second.head = headAfter;
    });
}

HabitService::Today HabitService::todayOf(const std::string& userId) {
    const auto user = m_ctx.users.findById(userId);
    // An unknown or unreadable zone reads as UTC.
    const std::string name = user ? user->timezone : "UTC";
    // Each zone is loaded once and kept by name.
    auto it = m_zones.find(name);
    if (it == m_zones.end())
        it = m_zones.emplace(name, TimeZone::load(name)).first;
    // The date where the user is, not in UTC. At 90000 seconds, 01:00 on 2 January 1970 in UTC, a
    // zone five hours behind has 72000 and therefore still day 0.
    return Today{&it->second, floorDiv(it->second.toLocal(m_ctx.clock.nowSeconds()), 86400)};
}

// An empty key means today. `member` is the name the error reports, so one method serves "date",
// "from" and "to".
std::int64_t HabitService::dayOfRequest(const std::string& key, const Today& today, const char* member) {
    if (key.empty())
        return today.day;
    const auto day = parseHabitDateKey(key);
    if (!day)
        throw habitMemberError(member, "a date written yyyy-MM-dd");
    return *day;
}

Json HabitService::load(const std::string& userId, const std::string& id) {
    // Another user's habit answers the same as none at all.
    if (!EntityStore::isValidId(id))
        throw HttpError(404, "Habit not found");
    // Calls that only need to know that the habit exists ignore the returned record and rely on
    // the 404.
    auto record = m_ctx.entities.find(userId, m_habits, id);
    if (!record)
        throw HttpError(404, "Habit not found");
    return std::move(*record);
}

// Groups the user's reminders by habit, those of one habit in order of time. With a habit id just
// that habit's are kept; null takes them all, so a list of habits needs a single read.
std::map<std::string, Json> HabitService::remindersByHabit(const std::string& userId, const std::string* habitId) {
    std::vector<Json> all = m_ctx.entities.list(userId, m_reminders);
    // HH:MM:SS with leading zeros sorts as text in the order of the day. The stable sort keeps
    // reminders for the same time in the order the store gave them.
    std::stable_sort(all.begin(), all.end(), [](const Json& a, const Json& b) {
        return habitsText(a, "remind_at", "") < habitsText(b, "remind_at", "");
    });
    std::map<std::string, Json> lists;
    for (const auto& reminder : all) {
        const std::string habit = habitsText(reminder, "habit_id", "");
        if (habitId && habit != *habitId)
            continue;
        // Indexing a new habit creates a null, which is turned into a list before the first
        // reminder goes in.
        Json& list = lists[habit];
        if (list.is_null())
            list = Json::array();
        list.push_back(
            Json{{"id", reminder.at("id")}, {"habit_id", habit}, {"remind_at", habitsText(reminder, "remind_at", "")}});
    }
    return lists;
}

// Builds the habit as the client receives it: stored members with their defaults, then the
// computed figures. Check-ins and reminders are handed in, so the caller decides which state the
// answer shows.
Json HabitService::wire(const std::string& userId, const Json& stored, const Today& today,
                        const std::vector<HabitCheckinFact>& checkins, Json reminders) {
    // The stored instant is in milliseconds and toLocal takes seconds. The creation day is worked
    // out in the user's present zone; without a readable time, today is used.
    const auto created = parseIsoInstant(habitsText(stored, "created_at", ""));
    const std::int64_t createdDay =
        created ? floorDiv(today.zone->toLocal(floorDiv(*created, 1000)), 86400) : today.day;
    const HabitFigures figures = habitFigures(stored, createdDay, checkins, today.day);
    const Json allowMultiple = stored.value("allow_multiple_per_day", Json(false));
    const Json target = habitsNumberOrNull(stored, "period_target");
    const auto weekdays = stored.find("scheduled_weekdays");
    return Json{{"id", stored.at("id")},
                {"user_id", userId},
                {"title", habitsText(stored, "title", "")},
                {"description", habitsTextOrNull(stored, "description")},
                {"habit_kind", habitsText(stored, "habit_kind", "boolean")},
                {"schedule_type", habitsText(stored, "schedule_type", "daily")},
                {"schedule_interval", habitsNumberOrNull(stored, "schedule_interval")},
                {"scheduled_weekdays", weekdays != stored.end() && weekdays->is_array() ? *weekdays : Json()},
                {"period", habitsText(stored, "period", "day")},
                {"period_target", target.is_number() ? target : Json(1.0)},
                {"goal_direction", habitsText(stored, "goal_direction", "at_least")},
                {"allow_multiple_per_day", allowMultiple.is_boolean() ? allowMultiple : Json(false)},
                {"unit", habitsTextOrNull(stored, "unit")},
                {"week_start", habitsText(stored, "week_start", "monday")},
                {"color", habitsTextOrNull(stored, "color")},
                {"icon", habitsTextOrNull(stored, "icon")},
                {"sort_order", EntityStore::sortOrderOf(stored)},
                {"archived_at", habitsTextOrNull(stored, "archived_at")},
                {"version", stored.at("version")},
                {"created_at", stored.at("created_at")},
                {"updated_at", stored.at("updated_at")},
                {"today_value", figures.todayValue},
                {"today_skipped", figures.todaySkipped},
                {"period_value", figures.periodValue},
                {"period_complete", figures.periodComplete},
                {"is_expected_today", figures.isExpectedToday},
                {"last_checkin_at", figures.lastCheckinAt},
                {"current_streak", figures.currentStreak},
                {"longest_streak", figures.longestStreak},
                {"reminders", reminders.is_array() ? std::move(reminders) : Json::array()}};
}

// Takes the check-ins as a parameter rather than from the cache, so it can be called inside an
// open transaction with a list that is not committed yet.
Json HabitService::wireOne(const std::string& userId, const Json& stored,
                           const std::vector<HabitCheckinFact>& checkins) {
    const std::string id = stored.at("id").get<std::string>();
    auto reminders = remindersByHabit(userId, &id);
    // A habit without reminders gives null here, which wire writes as an empty list.
    return wire(userId, stored, todayOf(userId), checkins, std::move(reminders[id]));
}

// Logs the habit as changed without touching its record. Needed when a check-in or reminder
// changes, because the habit's answer contains figures and reminders made from them.
void HabitService::logHabit(const std::string& userId, const std::string& id) {
    m_ctx.changes.append(userId, m_habits.name, id, ChangeLog::Op::Upsert, m_ctx.clock.nowMillis());
}

// Cache, reminders and today are each read once for the whole list, so all habits in one answer
// are judged by the same day.
Json HabitService::listHabits(const std::string& userId, const ListQuery& query) {
    auto guard = m_ctx.db.lock();
    auto habits = m_ctx.entities.list(userId, m_habits);
    // The store lists by creation; the list goes by position, creation breaking ties.
    std::stable_sort(habits.begin(), habits.end(), [](const Json& a, const Json& b) {
        return EntityStore::sortOrderOf(a) < EntityStore::sortOrderOf(b);
    });
    const UserCheckins& checkins = checkinsOf(userId);
    auto reminders = remindersByHabit(userId, nullptr);
    const Today today = todayOf(userId);
    // Gives a habit without check-ins something to refer to, so the lists need not be copied.
    static const std::vector<HabitCheckinFact> none;
    Json list = Json::array();
    for (const auto& habit : habits) {
        // The limit counts habits put into the answer; archived ones that are passed over do not
        // use it up.
        if (static_cast<std::int64_t>(list.size()) >= query.limit)
            break;
        if (!query.includeArchived && habitsTextOrNull(habit, "archived_at").is_string())
            continue;
        const std::string id = habit.at("id").get<std::string>();
        const auto found = checkins.byHabit.find(id);
        list.push_back(wire(userId, habit, today, found == checkins.byHabit.end() ? none : found->second,
                            std::move(reminders[id])));
    }
    return Json{{"habits", std::move(list)}};
}

// The lock spans both reads, so the habit and its check-ins belong together.
Json HabitService::getHabit(const std::string& userId, const std::string& id) {
    auto guard = m_ctx.db.lock();
    const Json stored = load(userId, id);
    return wireOne(userId, stored, checkinsCopy(userId, id));
}

Json HabitService::createHabit(const std::string& userId, Json body) {
    if (!body.is_object())
        throw HttpError(400, "Request body must be a JSON object");
    // Asked for here because checkHabitValues only looks at members that are present.
    const auto title = body.find("title");
    if (title == body.end() || !title->is_string())
        throw habitMemberError("title", "a text that is not blank");
    body.erase("reminders"); // figures the server keeps, not a client's to write
    // This check comes first, since checkHabitValues relies on the member types it has settled.
    EntityStore::checkClientMembers(m_habits, body);
    // The returned names are not needed: a new record has nothing to clear, and the null is
    // enough.
    takeHabitClears(body);
    checkHabitValues(body);
    // A null is the member's default, stored so every later read agrees.
    const std::pair<const char*, Json> defaults[] = {
        {"habit_kind", "boolean"}, {"schedule_type", "daily"},     {"period", "day"},
        {"period_target", 1.0},    {"goal_direction", "at_least"}, {"allow_multiple_per_day", false},
        {"week_start", "monday"}};
    for (const auto& [member, fallback] : defaults)
        if (!body.contains(member) || body[member].is_null())
            body[member] = fallback;
    Transaction tx(m_ctx.db);
    if (!body.contains("sort_order") || body["sort_order"].is_null()) {
        // A new habit goes to the end, archived ones included in the count: with positions 0 and 4
        // it gets 5, and the first habit gets 0. Reading and creating share the transaction.
        std::int64_t last = -1;
        for (const auto& habit : m_ctx.entities.list(userId, m_habits))
            last = std::max(last, EntityStore::sortOrderOf(habit));
        body["sort_order"] = last + 1;
    }
    Json created = m_ctx.entities.create(userId, m_habits, std::move(body));
    tx.commit();
    auto guard = m_ctx.db.lock();
    // A habit just created has no check-ins, so the cache is not asked.
    return wireOne(userId, created, {});
}

Json HabitService::updateHabit(const std::string& userId, const std::string& id, Json body) {
    if (!body.is_object())
        throw HttpError(400, "Request body must be a JSON object");
    // The expected version is a condition on the request and no habit member, so it is dealt with
    // before the member check.
    const auto expected = EntityStore::takeExpectedVersion(body);
    body.erase("reminders");
    auto guard = m_ctx.db.lock();
    const std::vector<HabitCheckinFact> checkins = checkinsCopy(userId, id);
    Transaction tx(m_ctx.db);
    const Json current = load(userId, id);
    // Without an expected version the update goes ahead unconditionally. On a mismatch the answer
    // carries the current habit in full, so the client can show or merge it without another
    // request.
    if (expected && *expected != current.at("version").get<std::int64_t>())
        throw HttpError(409, "This record has changed since it was read",
                        Json{{"current", wireOne(userId, current, checkins)}});
    EntityStore::checkClientMembers(m_habits, body);
    // Both steps change the body, and the store must receive the result: the nulls together with
    // the names that say which of them clear a member.
    const std::set<std::string> clears = takeHabitClears(body);
    checkHabitValues(body);
    Json updated = m_ctx.entities.update(userId, m_habits, id, std::move(body), clears);
    tx.commit();
    return wireOne(userId, updated, checkins);
}

// Removes the check-ins and reminders along with the habit in one transaction, so none is left
// that names a habit which is gone.
void HabitService::removeHabit(const std::string& userId, const std::string& id,
                               std::optional<std::int64_t> expectedVersion) {
    auto guard = m_ctx.db.lock();
    UserCheckins& cache = checkinsOf(userId);
    const std::int64_t headBefore = cache.head;
    Transaction tx(m_ctx.db);
    const Json current = load(userId, id);
    if (expectedVersion && *expectedVersion != current.at("version").get<std::int64_t>())
        throw HttpError(409, "This record has changed since it was read",
                        Json{{"current", wireOne(userId, current, cache.byHabit[id])}});
    // The cached list is walked while the store removes the records. That is possible because the
    // cache itself is changed only after the commit.
    for (const auto& checkin : cache.byHabit[id])
        m_ctx.entities.remove(userId, m_checkins, checkin.id, std::nullopt);
    for (const auto& reminder : m_ctx.entities.list(userId, m_reminders))
        if (habitsTextOrNull(reminder, "habit_id") == id)
            m_ctx.entities.remove(userId, m_reminders, reminder.at("id").get<std::string>(), std::nullopt);
    m_ctx.entities.remove(userId, m_habits, id, std::nullopt);
    // An empty list makes keepAfterCommit drop the habit's entry from the cache.
    keepAfterCommit(userId, id, headBefore, {});
    tx.commit();
}

Json HabitService::archiveHabit(const std::string& userId, const std::string& id) {
    auto guard = m_ctx.db.lock();
    // Read before the write: the cache never learns of a change that a rollback could still take back.
    const std::vector<HabitCheckinFact> checkins = checkinsCopy(userId, id);
    Transaction tx(m_ctx.db);
    const Json current = load(userId, id);
    // The answer for a habit that is already archived is its record unchanged, and nothing is
    // written.
    Json updated = current;
    // Archiving an archived habit keeps the day it was put away.
    if (!habitsTextOrNull(current, "archived_at").is_string())
        updated =
            m_ctx.entities.update(userId, m_habits, id, Json{{"archived_at", isoTimestamp(m_ctx.clock.nowMillis())}});
    tx.commit();
    return wireOne(userId, updated, checkins);
}

// Gives the habits the positions 0, 1, 2 and so on in the order liveIdsToReorder returns them, in
// one transaction, so no half-sorted list can be committed.
Json HabitService::reorderHabits(const std::string& userId, const Json& body) {
    Transaction tx(m_ctx.db);
    const std::vector<std::string> placed =
        m_ctx.entities.liveIdsToReorder(userId, m_habits, body, "habit_ids", "habits");
    Json applied = Json::array();
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const auto position = static_cast<std::int64_t>(i);
        // Habits already at their place are not written. One without a stored position is, even if
        // the default it reads as happens to match.
        const Json current = load(userId, placed[i]);
        // The answer carries no habits to adopt, so the client's held versions stay the server's.
        if (EntityStore::sortOrderOf(current) != position || !current.contains("sort_order"))
            m_ctx.entities.update(userId, m_habits, placed[i], Json{{"sort_order", position}}, {},
                                  EntityStore::Version::kept);
        applied.push_back(placed[i]);
    }
    tx.commit();
    return Json{{"habit_ids", std::move(applied)}};
}

// The common path of a check-in and a skip. The request's types are checked before the lock is
// taken; the rest runs under one lock and one transaction.
Json HabitService::addCheckin(const std::string& userId, const std::string& id, const Json& body, bool skipping) {
    const Json value = body.value("value", Json());
    // A skip pays no attention to the value sent with it, so it is not checked either.
    if (!skipping && !value.is_null() && !value.is_number())
        throw habitMemberError("value", "a number or null");
    if (!skipping && value.is_number() && !std::isfinite(value.get<double>()))
        throw habitMemberError("value", "a number or null");
    const Json note = body.value("note", Json());
    if (!note.is_null() && !note.is_string())
        throw habitMemberError("note", "text or null");
    const Json date = body.value("date", Json());
    if (!date.is_null() && !date.is_string())
        throw habitMemberError("date", "a date written yyyy-MM-dd");
    auto guard = m_ctx.db.lock();
    const Today today = todayOf(userId);
    const std::int64_t day = dayOfRequest(date.is_string() ? date.get<std::string>() : "", today, "date");
    UserCheckins& cache = checkinsOf(userId);
    const std::int64_t headBefore = cache.head;
    Transaction tx(m_ctx.db);
    const Json habit = load(userId, id);
    // A copy, made after load so that an unknown habit adds no empty list to the cache. The cache
    // sees the new check-in only after the commit.
    std::vector<HabitCheckinFact> checkins = cache.byHabit[id];
    // A yes/no habit is done by one tick a day, and a day is skipped once: a repeat answers the first.
    const bool yesNo = HabitRules::of(habit, 0).yesNo;
    // For other habits a further check-in is a new one, since the values add up. A tick does not
    // match a skip of the same day, so a day may hold one of each. On a repeat the new note is not
    // stored.
    const auto same = std::find_if(checkins.begin(), checkins.end(), [&](const HabitCheckinFact& fact) {
        return fact.day == day && fact.skipped == skipping && (skipping || yesNo);
    });
    if (same != checkins.end()) {
        Json answer{{"checkin", checkinWire(id, *same)}, {"habit", wireOne(userId, habit, checkins)}};
        tx.commit();
        return answer;
    }
    HabitCheckinFact fact;
    fact.day = day;
    // A check-in without a value counts as 1; a skip holds 0, although habitDays does not add it
    // up.
    fact.value = skipping ? 0.0 : value.is_number() ? value.get<double>() : 1.0;
    fact.skipped = skipping;
    if (note.is_string())
        fact.note = note.get<std::string>();
    fact.checkedAt = isoTimestamp(m_ctx.clock.nowMillis());
    const Json created = m_ctx.entities.create(userId, m_checkins,
                                               Json{{"habit_id", id},
                                                    {"value", fact.value},
                                                    {"note", note},
                                                    {"skipped", fact.skipped},
                                                    {"local_date", habitDateKey(day)},
                                                    {"checked_at", fact.checkedAt}});
    // The id comes from the store and has to be set before the fact goes into the list, or the
    // check-in could not be found for removal later.
    fact.id = created.at("id").get<std::string>();
    logHabit(userId, id);
    checkins.insert(std::upper_bound(checkins.begin(), checkins.end(), fact, factBefore), fact);
    // The answer is built before the list is moved into keepAfterCommit, as wireOne still needs
    // it.
    Json answer{{"checkin", checkinWire(id, fact)}, {"habit", wireOne(userId, habit, checkins)}};
    keepAfterCommit(userId, id, headBefore, std::move(checkins));
    tx.commit();
    return answer;
}

Json HabitService::checkIn(const std::string& userId, const std::string& id, const Json& body) {
    return addCheckin(userId, id, body, false);
}

Json HabitService::skip(const std::string& userId, const std::string& id, const Json& body) {
    return addCheckin(userId, id, body, true);
}

// Removes everything recorded for one day, ticks and skips alike. A day without check-ins is no
// error: nothing is written and the habit is returned as it is.
Json HabitService::undoDay(const std::string& userId, const std::string& id, const std::string& date) {
    auto guard = m_ctx.db.lock();
    const std::int64_t day = dayOfRequest(date, todayOf(userId), "date");
    UserCheckins& cache = checkinsOf(userId);
    const std::int64_t headBefore = cache.head;
    Transaction tx(m_ctx.db);
    const Json habit = load(userId, id);
    std::vector<HabitCheckinFact> checkins = cache.byHabit[id];
    // Moves the day's check-ins to the end while both parts keep their order, so the rest is still
    // sorted after the erase.
    const auto undone = std::stable_partition(checkins.begin(), checkins.end(),
                                              [&](const HabitCheckinFact& fact) { return fact.day != day; });
    if (undone != checkins.end()) {
        for (auto it = undone; it != checkins.end(); ++it)
            m_ctx.entities.remove(userId, m_checkins, it->id, std::nullopt);
        checkins.erase(undone, checkins.end());
        logHabit(userId, id);
    }
    Json answer = wireOne(userId, habit, checkins);
    keepAfterCommit(userId, id, headBefore, std::move(checkins));
    tx.commit();
    return answer;
}

Json HabitService::removeCheckin(const std::string& userId, const std::string& id, const std::string& checkinId) {
    auto guard = m_ctx.db.lock();
    UserCheckins& cache = checkinsOf(userId);
    const std::int64_t headBefore = cache.head;
    Transaction tx(m_ctx.db);
    const Json habit = load(userId, id);
    std::vector<HabitCheckinFact> checkins = cache.byHabit[id];
    // Searched among this habit's check-ins alone, so the id of a check-in that belongs to another
    // habit answers 404.
    const auto it = std::find_if(checkins.begin(), checkins.end(),
                                 [&](const HabitCheckinFact& fact) { return fact.id == checkinId; });
    if (it == checkins.end())
        throw HttpError(404, "Check-in not found");
    m_ctx.entities.remove(userId, m_checkins, checkinId, std::nullopt);
    checkins.erase(it);
    logHabit(userId, id);
    Json answer = wireOne(userId, habit, checkins);
    keepAfterCommit(userId, id, headBefore, std::move(checkins));
    tx.commit();
    return answer;
}

namespace {

// Both ends are included: from equal to to is one day, and 1 to 800 is just within the limit. The
// limit bounds the work of history, which makes an entry for each day.
std::pair<std::int64_t, std::int64_t> habitSpan(std::int64_t from, std::int64_t to) {
    if (from > to)
        throw HttpError(400, "from must not be after to", Json{{"member", "from"}});
    if (to - from + 1 > kMostHabitSpanDays)
        throw HttpError(400, "from and to may span at most " + std::to_string(kMostHabitSpanDays) + " days",
                        Json{{"member", "to"}});
    return {from, to};
}

} // namespace

Json HabitService::checkinRecords(const std::string& userId, const std::string& id, const std::string& from,
                                  const std::string& to) {
    auto guard = m_ctx.db.lock();
    const Today today = todayOf(userId);
    // Without a start the last 91 days are taken, today included. The default counts back from
    // today and not from `to`, so a request ending earlier than that has to name its own start.
    const auto [first, last] =
        habitSpan(from.empty() ? today.day - 90 : dayOfRequest(from, today, "from"), dayOfRequest(to, today, "to"));
    // Called for its 404; the record itself is not needed.
    load(userId, id);
    const UserCheckins& cache = checkinsOf(userId);
    Json list = Json::array();
    // Walked from the back, so the newest check-in comes first.
    if (const auto found = cache.byHabit.find(id); found != cache.byHabit.end())
        for (auto it = found->second.rbegin(); it != found->second.rend(); ++it)
            if (it->day >= first && it->day <= last)
                list.push_back(checkinWire(id, *it));
    return Json{{"checkins", std::move(list)}};
}

// One entry for each day of the span, days without check-ins included, in contrast to
// checkinRecords, which lists just what was recorded.
Json HabitService::history(const std::string& userId, const std::string& id, const std::string& from,
                           const std::string& to) {
    auto guard = m_ctx.db.lock();
    const Today today = todayOf(userId);
    // By default 182 days, today included.
    const auto [first, last] =
        habitSpan(from.empty() ? today.day - 181 : dayOfRequest(from, today, "from"), dayOfRequest(to, today, "to"));
    const Json habit = load(userId, id);
    // The client's own rule for a day: the target for a measurable habit, one otherwise.
    const Json target = habitsNumberOrNull(habit, "period_target");
    const double threshold =
        habitsText(habit, "habit_kind", "boolean") == "measurable" && target.is_number() ? target.get<double>() : 1.0;
    const UserCheckins& cache = checkinsOf(userId);
    std::vector<HabitDay> days;
    if (const auto found = cache.byHabit.find(id); found != cache.byHabit.end())
        days = habitDays(found->second);
    // The first day with check-ins inside the span. It works because habitDays keeps the days in
    // ascending order.
    auto at = std::lower_bound(days.begin(), days.end(), first,
                               [](const HabitDay& day, std::int64_t wanted) { return day.day < wanted; });
    Json list = Json::array();
    for (std::int64_t day = first; day <= last; ++day) {
        // Steps through the span and the recorded days side by side; `at` moves on only when its
        // day has been used. A day with nothing but a skip has the total 0.
        const double total = at != days.end() && at->day == day ? (at++)->total : 0.0;
        list.push_back(Json{{"day", habitDateKey(day)}, {"total", total}, {"complete", total >= threshold}});
    }
    return Json{{"days", std::move(list)}};
}

Json HabitService::reminders(const std::string& userId, const std::string& id) {
    auto guard = m_ctx.db.lock();
    load(userId, id);
    auto lists = remindersByHabit(userId, &id);
    // Without reminders the entry is null, and an empty list is answered.
    return lists[id].is_array() ? lists[id] : Json::array();
}

// The time is checked before the transaction opens. It is stored as a time of day without a zone.
Json HabitService::addReminder(const std::string& userId, const std::string& id, const Json& body) {
    const Json at = body.value("remind_at", Json());
    if (!at.is_string() || !isRemindAt(at.get<std::string>()))
        throw habitMemberError("remind_at", "a time of day written HH:MM:SS");
    Transaction tx(m_ctx.db);
    load(userId, id);
    const Json created = m_ctx.entities.create(userId, m_reminders, Json{{"habit_id", id}, {"remind_at", at}});
    logHabit(userId, id);
    tx.commit();
    return Json{{"id", created.at("id")}, {"habit_id", id}, {"remind_at", at}};
}

// The habit is looked up first, so an unknown habit and an unknown reminder give different
// messages.
void HabitService::removeReminder(const std::string& userId, const std::string& id, const std::string& reminderId) {
    Transaction tx(m_ctx.db);
    load(userId, id);
    const auto reminder =
        EntityStore::isValidId(reminderId) ? m_ctx.entities.find(userId, m_reminders, reminderId) : std::nullopt;
    // A reminder of another habit is answered like one that does not exist, even if it belongs to
    // the same user.
    if (!reminder || habitsTextOrNull(*reminder, "habit_id") != id)
        throw HttpError(404, "Reminder not found");
    m_ctx.entities.remove(userId, m_reminders, reminderId, std::nullopt);
    logHabit(userId, id);
    tx.commit();
}

} // namespace korvella::server
