/*
 * Checks a repeat rule sent by a client, turns it into task members and back, and works out which
 * occurrence follows another. Stored rules are read through the same checks as request bodies,
 * because ofTask rebuilds a body and hands it to fromBody. nextOccurrence picks a base day, lets
 * stepDay move it by whole calendar days, then puts the series' wall-clock time back on the day
 * found. No state is kept here: the caller stores the anchor and the counters, and applies
 * endCount itself.
 */
#include "task_recurrence.h"

#include "time_zone.h"

#include <algorithm>

namespace korvella::server {
namespace {

const char* const kFrequencies[] = {"daily", "weekly", "monthly", "yearly"};
const char* const kScheduleTypes[] = {"fixed", "relative"};

// An absent member and a null are treated alike: an error when required, otherwise the fallback. A
// wrong type and an unlisted word end in the same 400, which lists the words allowed.
template <std::size_t N>
std::string pickText(const Json& body, const char* member, const char* const (&allowed)[N], bool required,
                     std::string fallback) {
    const auto it = body.find(member);
    if (it == body.end() || it->is_null()) {
        if (required)
            throw HttpError(400, std::string("Missing member: ") + member);
        return fallback;
    }
    if (it->is_string())
        for (const char* value : allowed)
            if (it->get<std::string>() == value)
                return value;
    std::string list;
    for (const char* value : allowed)
        list += (list.empty() ? "" : ", ") + std::string(value);
    throw HttpError(400, std::string(member) + " must be one of " + list);
}

std::optional<int> intIn(const Json& body, const char* member, int low, int high) {
    const auto it = body.find(member);
    if (it == body.end() || it->is_null())
        return std::nullopt;
    if (!it->is_number_integer() || it->get<std::int64_t>() < low || it->get<std::int64_t>() > high)
        throw HttpError(400, std::string(member) + " must be a whole number from " + std::to_string(low) + " to " +
                                 std::to_string(high));
    return static_cast<int>(it->get<std::int64_t>());
}

// The day after `base` that the rule names.
std::int64_t stepDay(const RecurrenceRule& rule, std::int64_t base, const CivilDate& anchor) {
    const CivilDate date = civilFromDays(base);
    if (rule.frequency == "daily")
        return base + rule.interval;
    if (rule.frequency == "weekly") {
        if (rule.weekdays.empty())
            return base + 7 * rule.interval;
        const int today = weekdayOf(base);
        // The list is sorted, so the first later day is the nearest. With {0, 2, 4} on a Tuesday
        // (1) this gives Wednesday, one day on; the interval plays no part inside a week.
        for (const int day : rule.weekdays)
            if (day > today)
                return base + (day - today);
        // Back to this week's Monday, on by the interval, then to the first listed day. With {0,
        // 2} and an interval of 2, Wednesday 1 January 2025 moves by -2 + 14 + 0 = 12 days to
        // Monday 13 January.
        return base - today + 7 * rule.interval + rule.weekdays.front();
    }
    if (rule.frequency == "monthly") {
        const int wanted = rule.monthDay.value_or(anchor.day);
        auto inMonth = [wanted](int year, int month) {
            return CivilDate{year, month, std::min(wanted, daysInMonth(year, month))};
        };
        const CivilDate same = inMonth(date.year, date.month);
        // A wanted day still ahead in this month comes first, whatever the interval: a base on the
        // 10th with day 15 gives the 15th.
        if (same.day > date.day)
            return daysFromCivil(same);
        // Months are counted from zero so that the year carries over: December 2025 plus 1 is
        // 24312, which splits into 2026 and month 1. Wanting the anchor's 31 rather than the
        // base's own day takes 28 February on to 31 March.
        const int months = date.year * 12 + (date.month - 1) + rule.interval;
        return daysFromCivil(inMonth(months / 12, months % 12 + 1));
    }
    // yearly: the anchor's month and day, 29 February falling on the 28th in other years.
    auto inYear = [&anchor](int year) {
        return CivilDate{year, anchor.month, std::min(anchor.day, daysInMonth(year, anchor.month))};
    };
    const CivilDate same = inYear(date.year);
    // With an interval of 1, an anchor of 29 February takes 29 February 2024 to 28 February 2025,
    // and reaches the 29th again in 2028.
    if (daysFromCivil(same) > base)
        return daysFromCivil(same);
    return daysFromCivil(inYear(date.year + rule.interval));
}

} // namespace

RecurrenceRule RecurrenceRule::fromBody(const Json& body) {
    if (!body.is_object())
        throw HttpError(400, "The recurrence must be a JSON object");
    RecurrenceRule rule;
    rule.frequency = pickText(body, "frequency", kFrequencies, true, "");
    rule.interval = intIn(body, "interval", 1, 1000).value_or(1);
    rule.scheduleType = pickText(body, "schedule_type", kScheduleTypes, false, "fixed");
    if (const auto it = body.find("weekdays"); it != body.end() && !it->is_null()) {
        if (!it->is_array())
            throw HttpError(400, "weekdays must be a list of whole numbers from 0 to 6");
        for (const auto& day : *it) {
            if (!day.is_number_integer() || day.get<std::int64_t>() < 0 || day.get<std::int64_t>() > 6)
                throw HttpError(400, "weekdays must be a list of whole numbers from 0 to 6");
            rule.weekdays.push_back(static_cast<int>(day.get<std::int64_t>()));
        }
        std::sort(rule.weekdays.begin(), rule.weekdays.end());
        rule.weekdays.erase(std::unique(rule.weekdays.begin(), rule.weekdays.end()), rule.weekdays.end());
    }
    rule.monthDay = intIn(body, "month_day", 1, 31);
    if (const auto it = body.find("end_date"); it != body.end() && !it->is_null()) {
        const auto instant = it->is_string() ? parseIsoInstant(it->get<std::string>()) : std::nullopt;
        if (!instant)
            throw HttpError(400, "end_date must be an ISO 8601 date or time");
        rule.endDate = instant;
    }
    rule.endCount = intIn(body, "end_count", 1, 100000);
    return rule;
}

std::optional<RecurrenceRule> RecurrenceRule::ofTask(const Json& task) {
    if (!task.value("is_recurring", false))
        return std::nullopt;
    const auto frequency = task.find("recurrence_frequency");
    if (frequency == task.end() || !frequency->is_string())
        return std::nullopt;
    Json body = Json::object();
    body["frequency"] = *frequency;
    // Members a stored task lacks are left out, so fromBody fills in its defaults. A stored rule
    // that fails the checks counts as no rule, so reading a task does not end in a 400.
    for (const char* member : {"interval", "schedule_type", "weekdays", "month_day", "end_date", "end_count"}) {
        const auto it = task.find(std::string("recurrence_") + member);
        if (it != task.end())
            body[member] = *it;
    }
    try {
        return fromBody(body);
    } catch (const HttpError&) {
        return std::nullopt;
    }
}

// Writes the whole rule, with null for what it lacks, so that as a patch it leaves nothing of an
// earlier rule behind. The names must match those ofTask reads and clearedMembers empties.
Json RecurrenceRule::taskMembers() const {
    Json members = Json::object();
    members["is_recurring"] = true;
    members["recurrence_frequency"] = frequency;
    members["recurrence_interval"] = interval;
    members["recurrence_schedule_type"] = scheduleType;
    members["recurrence_weekdays"] = weekdays.empty() ? Json(nullptr) : Json(weekdays);
    members["recurrence_month_day"] = monthDay ? Json(*monthDay) : Json(nullptr);
    members["recurrence_end_date"] = endDate ? Json(isoTimestamp(*endDate)) : Json(nullptr);
    members["recurrence_end_count"] = endCount ? Json(*endCount) : Json(nullptr);
    return members;
}

Json RecurrenceRule::clearedMembers() {
    Json members = Json::object();
    members["is_recurring"] = false;
    for (const char* member :
         {"frequency", "interval", "schedule_type", "weekdays", "month_day", "end_date", "end_count"})
        members[std::string("recurrence_") + member] = nullptr;
    return members;
}

CivilDate occurrenceDay(const Occurrence& occurrence, const TimeZone& zone) {
    // An all-day date is not moved into the zone: its UTC midnight would land on the day before
    // anywhere west of UTC.
    if (!occurrence.hasTime)
        return civilFromDays(dayOfMillis(occurrence.dueMillis));
    return civilFromDays(floorDiv(zone.toLocal(floorDiv(occurrence.dueMillis, 1000)), 86400));
}

std::int64_t seriesWallTime(const Occurrence& current, const TimeZone& zone,
                            const std::optional<SeriesAnchor>& anchor) {
    const std::int64_t local = zone.toLocal(floorDiv(current.dueMillis, 1000));
    const std::int64_t midnight = floorDiv(local, 86400) * 86400;
    if (anchor && anchor->wallSeconds) {
        // The anchor's time as this day's clock shows it: itself, or moved past a gap.
        const std::int64_t resolved = zone.toLocal(zone.toUtc(midnight + *anchor->wallSeconds));
        // With an anchor of 02:30 (9000) and a clock that skips to 03:30 that day, a due time of
        // 03:30 still yields 9000, so the next day returns to 02:30.
        if (resolved == local)
            return *anchor->wallSeconds;
    }
    return local - midnight;
}

std::optional<Occurrence> nextOccurrence(const RecurrenceRule& rule, const std::optional<Occurrence>& current,
                                         const TimeZone& zone, std::int64_t nowMillis,
                                         const std::optional<SeriesAnchor>& anchor) {
    const bool hasTime = current && current->hasTime;
    const Occurrence now{nowMillis, true};
    const bool fromToday = !current || rule.scheduleType == "relative";
    // A daily rule with an interval of 3, due 1 June and done on 5 June, gives 4 June when fixed
    // and 8 June when relative. A fixed series may thus land on a day already past.
    const std::int64_t base = daysFromCivil(fromToday ? occurrenceDay(now, zone) : occurrenceDay(*current, zone));
    const std::int64_t next = stepDay(rule, base, anchor ? anchor->day : civilFromDays(base));
    // Days are compared, not instants, so an occurrence on the end day itself still counts.
    if (rule.endDate && next > daysFromCivil(occurrenceDay(Occurrence{*rule.endDate, true}, zone)))
        return std::nullopt;
    if (next > kLastDay)
        return std::nullopt;
    if (!hasTime)
        return Occurrence{next * kMillisPerDay, false};
    const std::int64_t millisPart = current->dueMillis - floorDiv(current->dueMillis, 1000) * 1000;
    const std::int64_t due = zone.toUtc(next * 86400 + seriesWallTime(*current, zone, anchor)) * 1000 + millisPart;
    // A late hour on the last day can still fall after it in UTC.
    if (due > kLastMillis)
        return std::nullopt;
    return Occurrence{due, true};
}

} // namespace korvella::server
