/*
 * Turns a user's ActivityFacts into the JSON answers of the statistics. statsWindow or
 * lastDaysWindow sets the span of days, then an answer function passes over the fact lists, counts
 * what the window contains and builds its object; the figures of a calendar year take their bounds
 * from the year itself. Days, hours and weekdays come from LocalInstant, so they are the user's
 * local ones. The facts are only read, and nothing is kept between calls. Records left behind by
 * recurring tasks count as completions, but not as tasks created or open.
 */
#include "analytics_figures.h"

#include "calendar.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <numeric>

namespace korvella::server {
namespace {

// Indexed by LocalInstant::weekday, so Sunday has to stay at 0.
const std::array<const char*, 7> kDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                              "Thursday", "Friday", "Saturday"};
// Indexed by the civil month minus 1.
const std::array<const char*, 12> kMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                                                 "July",    "August",   "September", "October", "November", "December"};

// The hours of the peak productivity window.
constexpr int kPeakWindowHours = 3;
// Open tasks and this many days without activity make a project neglected.
constexpr std::int64_t kNeglectedAfterDays = 14;
// Caps both top_by_completions and the yearly top_projects; projects without completions do not
// fill the remaining places.
constexpr std::size_t kTopProjects = 5;

// An empty whole gives 0.0 instead of a division by zero, so a rate of 0 can also mean there was
// nothing to measure. The casts come before the division, since 3 / 4 in integers would be 0, not
// 0.75.
double figureRatio(std::int64_t part, std::int64_t whole) {
    return whole > 0 ? static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

// Needs startMillis and endMillis filled in, as lastDaysWindow does; the window in
// yearlySummaryAnswer carries only its days.
Json periodOf(const StatsWindow& window) {
    return Json{{"start", isoTimestamp(window.startMillis)}, {"end", isoTimestamp(window.endMillis)}};
}

// The first index holding the largest value, or -1 when every value is 0.
template <std::size_t N> int busiestIndex(const std::array<std::int64_t, N>& counts) {
    int best = -1;
    // The best < 0 test comes first so that -1 is never used as an index. Strictly greater keeps
    // the earliest of equal values: counts of 0, 2, 5, 5 give index 2.
    for (std::size_t i = 0; i < N; ++i)
        if (counts[i] > 0 && (best < 0 || counts[i] > counts[static_cast<std::size_t>(best)]))
            best = static_cast<int>(i);
    return best;
}

Json peakWindow(const std::array<std::int64_t, 24>& hourly) {
    int bestStart = -1;
    std::int64_t bestSum = 0;
    // The last start is 21, so no window runs past midnight: completions at 23:00 and at 00:00 are
    // never added together.
    for (int start = 0; start + kPeakWindowHours <= 24; ++start) {
        std::int64_t sum = 0;
        for (int h = start; h < start + kPeakWindowHours; ++h)
            sum += hourly[static_cast<std::size_t>(h)];
        // Ties keep the earliest start: a single completion at hour 9 gives the same sum for
        // starts 7, 8 and 9, and the answer is "7 AM - 10 AM". With no completions no sum exceeds
        // 0, and the answer is null.
        if (sum > bestSum) {
            bestSum = sum;
            bestStart = start;
        }
    }
    if (bestStart < 0)
        return nullptr;
    // The end is the hour at which the window closes. The modulo turns 24 into 0, so start 21
    // reads "9 PM - 12 AM"; hourText(24) would say "12 PM".
    return hourText(bestStart) + " - " + hourText((bestStart + kPeakWindowHours) % 24);
}

// What one project or area gathered: counts within the window, the last activity over all time.
struct ActivityTally {
    std::int64_t created = 0;
    std::int64_t completed = 0;
    // Not limited to the window: countTask takes in a task without a completion whenever it was
    // made.
    std::int64_t open = 0;
    // Raised by projectsAnswer for each note of the project, whatever its date; areasAnswer leaves
    // it at 0.
    std::int64_t notes = 0;
    std::int64_t lastActivity = kNoInstant;
    // Keeps the latest instant whatever the order of the calls, and passes over instants the
    // record does not carry.
    void touch(const LocalInstant& at) {
        if (at.present() && (lastActivity == kNoInstant || at.millis > lastActivity))
            lastActivity = at.millis;
    }
    // Created and completed are tested separately, so one task may raise both, one or neither. A
    // task made 40 days ago and done yesterday adds only to completed in a 30-day window, which is
    // how completed can exceed created.
    void countTask(const TaskFact& task, const StatsWindow& window) {
        if (!task.instance && window.contains(task.created))
            ++created;
        if (window.contains(task.completed))
            ++completed;
        if (!task.instance && !task.completed.present())
            ++open;
        // Outside the window tests, and for recurring instances too, so that lastActivity covers
        // all time.
        touch(task.created);
        touch(task.updated);
        touch(task.completed);
    }
};

Json lastActivityOf(const ActivityTally& tally) {
    return tally.lastActivity == kNoInstant ? Json() : Json(isoTimestamp(tally.lastActivity));
}

// Counts calendar days, not spans of 24 hours: activity at 23:50 yesterday is 1 day ago at 00:10
// today. An instant dated after today gives 0 rather than a negative number, as does a tally with
// no activity.
std::int64_t daysSince(const ActivityFacts& facts, const ActivityTally& tally, std::int64_t today) {
    if (tally.lastActivity == kNoInstant)
        return 0;
    return std::max<std::int64_t>(0, today - facts.local(tally.lastActivity).day);
}

// Busiest first; equal ones keep their order (the order the records were made).
std::vector<std::size_t> byActivity(const std::vector<ActivityTally>& tallies, const std::vector<std::size_t>& listed) {
    // Indexes are sorted rather than tallies, so the caller can use each one on both the tallies
    // and the matching facts list.
    std::vector<std::size_t> order = listed;
    // Completions decide and created only breaks ties: 3 completed and 1 created goes before 2
    // completed and 9 created.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (tallies[a].completed != tallies[b].completed)
            return tallies[a].completed > tallies[b].completed;
        return tallies[a].created > tallies[b].created;
    });
    return order;
}

} // namespace

// Expects an hour from 0 to 23. Hours 0 and 12 both leave remainder 0 and show as 12: 0 is "12
// AM", 12 is "12 PM", 15 is "3 PM".
std::string hourText(int hour) {
    const int twelve = hour % 12 == 0 ? 12 : hour % 12;
    return std::to_string(twelve) + (hour < 12 ? " AM" : " PM");
}

// The timestamp names the calendar date itself, with no zone applied. The instant at which the day
// began for the user is midnightOf(day), which can differ.
std::string dateText(std::int64_t day) {
    return isoTimestamp(day * kMillisPerDay);
}

// Zero padding makes the keys of one year sort as text in calendar order.
std::string dayKey(std::int64_t day) {
    const CivilDate date = civilFromDays(day);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", date.year, date.month, date.day);
    return buffer;
}

StatsWindow lastDaysWindow(const ActivityFacts& facts, std::int64_t days, std::int64_t nowMillis) {
    StatsWindow window;
    window.lastDay = facts.local(nowMillis).day;
    // Today is one of the days, hence the minus 1: 7 days ending on day 100 start on day 94.
    window.firstDay = window.lastDay - (days - 1);
    // The start is asked of the zone rather than computed from a fixed day length, because a clock
    // change makes some local days longer or shorter.
    window.startMillis = facts.midnightOf(window.firstDay);
    // The window closes now, not at the end of today.
    window.endMillis = nowMillis;
    return window;
}

// The named ranges count days back from today and do not follow calendar weeks, months or years.
// Any other text is refused with a 400.
StatsWindow statsWindow(const ActivityFacts& facts, const std::string& range, std::int64_t nowMillis) {
    if (range == "week")
        return lastDaysWindow(facts, 7, nowMillis);
    if (range == "month")
        return lastDaysWindow(facts, 30, nowMillis);
    if (range == "year")
        return lastDaysWindow(facts, 365, nowMillis);
    if (range != "all")
        throw HttpError(400, "range must be one of week, month, year, all");
    // The range "all" reaches back to the first record: day 40 seen from day 100 is 61 days, which
    // puts firstDay at 40 again. Without records it is today alone, and the min keeps a record
    // dated after today from making the length zero or negative.
    const std::int64_t today = facts.local(nowMillis).day;
    std::int64_t first = today;
    if (facts.firstRecordMillis != kNoInstant)
        first = std::min(today, facts.local(facts.firstRecordMillis).day);
    return lastDaysWindow(facts, today - first + 1, nowMillis);
}

int currentCompletionStreak(const ActivityFacts& facts, std::int64_t today) {
    const auto& byDay = facts.completionsByDay;
    // A today without completions does not break the streak while yesterday has one; it is then
    // counted from yesterday.
    auto it = byDay.find(today);
    if (it == byDay.end())
        it = byDay.find(today - 1);
    if (it == byDay.end())
        return 0;
    int run = 1;
    std::int64_t day = it->first;
    // Steps back through the map until a day is missing: with today 100, completions on days 96,
    // 98 and 99 give 2, as 97 is absent.
    while (it != byDay.begin()) {
        --it;
        if (it->first != day - 1)
            break;
        day = it->first;
        ++run;
    }
    return run;
}

// Both bounds are inclusive, and a run is cut at them: days 8 to 11 with firstDay 10 count as 2.
// Only the keys matter here, not the counts stored under them.
int longestRun(const std::map<std::int64_t, int>& byDay, std::int64_t firstDay, std::int64_t lastDay) {
    int best = 0;
    int run = 0;
    std::int64_t previous = 0;
    for (auto it = byDay.lower_bound(firstDay); it != byDay.end() && it->first <= lastDay; ++it) {
        // Days 3, 4, 6, 7, 8 take run through 1, 2, 1, 2, 3, so best ends at 3.
        run = run > 0 && it->first == previous + 1 ? run + 1 : 1;
        previous = it->first;
        best = std::max(best, run);
    }
    return best;
}

Json statsAnswer(const ActivityFacts& facts, const StatsWindow& window, std::int64_t aiMessages) {
    // createdDone counts the tasks made in the window that are done by now, so completion_rate
    // cannot exceed 1. With 4 made, 3 of them done, and 5 older ones completed in the window, the
    // rate is 0.75 while completed may reach 8.
    std::int64_t created = 0, createdDone = 0, completed = 0, due = 0, onTime = 0;
    for (const TaskFact& task : facts.tasks) {
        if (!task.instance && window.contains(task.created)) {
            ++created;
            if (task.completed.present())
                ++createdDone;
        }
        if (window.contains(task.completed)) {
            ++completed;
            // Tasks without a due time stay out of on_time_rate altogether instead of counting as
            // on time or late.
            if (task.hasDue) {
                ++due;
                if (task.onTime)
                    ++onTime;
            }
        }
    }
    std::int64_t notesCreated = 0, notesUpdated = 0;
    for (const NoteFact& note : facts.notes) {
        if (window.contains(note.created))
            ++notesCreated;
        // An edit after the note was made; making it is not an update.
        if (window.contains(note.updated) && note.updated.millis > note.created.millis)
            ++notesUpdated;
    }
    const auto activeDays = std::count_if(facts.activeDays.begin(), facts.activeDays.end(), [&](std::int64_t day) {
        return day >= window.firstDay && day <= window.lastDay;
    });
    return Json{{"period", periodOf(window)},
                {"tasks",
                 {{"created", created},
                  {"completed", completed},
                  {"completion_rate", figureRatio(createdDone, created)},
                  {"on_time_rate", figureRatio(onTime, due)},
                  {"avg_per_day", figureRatio(completed, window.days())}}},
                {"notes", {{"created", notesCreated}, {"updated", notesUpdated}}},
                {"engagement",
                 {{"active_days", static_cast<std::int64_t>(activeDays)},
                  {"pages_viewed", 0},
                  {"ai_messages_sent", aiMessages}}}};
}

Json streaksAnswer(const ActivityFacts& facts, std::int64_t nowMillis) {
    const std::int64_t today = facts.local(nowMillis).day;
    const auto& byDay = facts.completionsByDay;
    // The instant is taken from the tasks because completionsByDay knows only the day. All figures
    // of this answer cover all time, not a window.
    std::int64_t lastActivity = kNoInstant;
    for (const TaskFact& task : facts.tasks)
        if (task.completed.present() && (lastActivity == kNoInstant || task.completed.millis > lastActivity))
            lastActivity = task.completed.millis;
    Json bestDate = nullptr;
    int bestCount = 0;
    // The map runs in calendar order and the comparison is strict, so the earliest of equally good
    // days is reported. Without completions the date is null and the count 0.
    for (const auto& [day, count] : byDay)
        if (count > bestCount) {
            bestCount = count;
            bestDate = dateText(day);
        }
    return Json{{"daily_completion",
                 {{"current", currentCompletionStreak(facts, today)},
                  {"longest", longestRun(byDay, INT64_MIN, INT64_MAX)},
                  {"last_activity", lastActivity == kNoInstant ? Json() : Json(isoTimestamp(lastActivity))}}},
                {"best_day_date", bestDate},
                {"best_day_count", bestCount}};
}

Json taskHistoryAnswer(const ActivityFacts& facts, const StatsWindow& window) {
    // One slot for each day of the window, so days on which nothing happened still appear, with
    // zeros.
    const auto days = static_cast<std::size_t>(window.days());
    std::vector<std::int64_t> created(days, 0), completed(days, 0);
    // The slot is the day's distance from firstDay. This depends on contains() admitting no day
    // outside firstDay to lastDay; a wider test would index past the vectors.
    for (const TaskFact& task : facts.tasks) {
        if (!task.instance && window.contains(task.created))
            ++created[static_cast<std::size_t>(task.created.day - window.firstDay)];
        if (window.contains(task.completed))
            ++completed[static_cast<std::size_t>(task.completed.day - window.firstDay)];
    }
    Json points = Json::array();
    for (std::size_t i = 0; i < days; ++i)
        points.push_back(Json{{"date", dateText(window.firstDay + static_cast<std::int64_t>(i))},
                              {"created", created[i]},
                              {"completed", completed[i]}});
    return Json{{"data", std::move(points)}};
}

Json timePatternsAnswer(const ActivityFacts& facts, const StatsWindow& window) {
    // The braces zero the arrays, which the increments below rely on.
    std::array<std::int64_t, 24> hourDone{}, hourMade{};
    std::array<std::int64_t, 7> dayDone{}, dayMade{};
    for (const TaskFact& task : facts.tasks) {
        if (!task.instance && window.contains(task.created)) {
            ++hourMade[static_cast<std::size_t>(task.created.hour)];
            ++dayMade[static_cast<std::size_t>(task.created.weekday)];
        }
        if (window.contains(task.completed)) {
            ++hourDone[static_cast<std::size_t>(task.completed.hour)];
            ++dayDone[static_cast<std::size_t>(task.completed.weekday)];
        }
    }
    Json hourly = Json::array();
    for (std::size_t h = 0; h < 24; ++h)
        hourly.push_back(Json{{"hour", h}, {"tasks_completed", hourDone[h]}, {"tasks_created", hourMade[h]}});
    Json daily = Json::array();
    for (std::size_t d = 0; d < 7; ++d)
        daily.push_back(Json{{"day_of_week", d},
                             {"day_name", kDayNames[d]},
                             {"tasks_completed", dayDone[d]},
                             {"tasks_created", dayMade[d]}});
    // The index is itself the hour or weekday number. Since 0 is a real answer (midnight, Sunday),
    // only a negative value becomes null below.
    const int hour = busiestIndex(hourDone);
    const int day = busiestIndex(dayDone);
    return Json{{"period", periodOf(window)},
                {"hourly", std::move(hourly)},
                {"daily", std::move(daily)},
                {"most_productive_hour", hour < 0 ? Json() : Json(hour)},
                {"most_productive_day", day < 0 ? Json() : Json(day)},
                {"peak_productivity_window", peakWindow(hourDone)}};
}

Json projectsAnswer(const ActivityFacts& facts, const StatsWindow& window) {
    const std::int64_t today = window.lastDay;
    // Runs parallel to facts.projects, archived ones included, so that task.project and
    // note.project index it directly. Archived projects are dropped only when the list is made.
    std::vector<ActivityTally> tallies(facts.projects.size());
    // Starting from the project's own dates gives a last activity even to a project without tasks
    // or notes.
    for (std::size_t i = 0; i < facts.projects.size(); ++i) {
        tallies[i].touch(facts.projects[i].created);
        tallies[i].touch(facts.projects[i].updated);
    }
    for (const TaskFact& task : facts.tasks)
        if (task.project >= 0)
            tallies[static_cast<std::size_t>(task.project)].countTask(task, window);
    for (const NoteFact& note : facts.notes)
        if (note.project >= 0) {
            ActivityTally& tally = tallies[static_cast<std::size_t>(note.project)];
            ++tally.notes;
            tally.touch(note.created);
            tally.touch(note.updated);
        }

    std::vector<std::size_t> listed;
    for (std::size_t i = 0; i < facts.projects.size(); ++i)
        if (!facts.projects[i].archived)
            listed.push_back(i);
    const auto order = byActivity(tallies, listed);
    Json projects = Json::array(), top = Json::array(), neglected = Json::array();
    std::int64_t active = 0;
    std::vector<std::pair<std::int64_t, Json>> idle;
    for (const std::size_t i : order) {
        const ActivityTally& tally = tallies[i];
        const std::int64_t since = daysSince(facts, tally, today);
        // Takes both conditions: an idle project with nothing open is not neglected, and with open
        // tasks day 14 counts while day 13 does not.
        const bool isNeglected = tally.open > 0 && since >= kNeglectedAfterDays;
        // The rate is capped because completed may include tasks made before the window: 5
        // completed against 2 created would be 2.5. With none created it is 0 even if some were
        // completed.
        Json summary{{"project_id", facts.projects[i].id},
                     {"project_name", facts.projects[i].name},
                     {"tasks_created", tally.created},
                     {"tasks_completed", tally.completed},
                     {"completion_rate", std::min(1.0, figureRatio(tally.completed, tally.created))},
                     {"notes_count", tally.notes},
                     {"last_activity_date", lastActivityOf(tally)},
                     {"is_neglected", isNeglected},
                     {"days_since_activity", since}};
        // Notes and edits alone do not make a project active; a task has to be made or completed
        // in the window.
        if (tally.created > 0 || tally.completed > 0)
            ++active;
        // The projects arrive with the most completions first, so the first five that have any are
        // the top ones.
        if (tally.completed > 0 && top.size() < kTopProjects)
            top.push_back(summary);
        if (isNeglected)
            idle.emplace_back(since, summary);
        // The move empties summary, so it has to follow the copies taken for top and idle.
        projects.push_back(std::move(summary));
    }
    // The longest idle first.
    std::stable_sort(idle.begin(), idle.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto& [since, summary] : idle)
        neglected.push_back(std::move(summary));
    // The archived are left out of total_projects as well as of active_projects.
    return Json{{"period", periodOf(window)},
                {"projects", std::move(projects)},
                {"top_by_completions", std::move(top)},
                {"neglected_projects", std::move(neglected)},
                {"total_projects", static_cast<std::int64_t>(listed.size())},
                {"active_projects", active}};
}

// Works like projectsAnswer, but an area also draws activity from its projects, and notes affect
// only its last activity, not a count.
Json areasAnswer(const ActivityFacts& facts, const StatsWindow& window) {
    const std::int64_t today = window.lastDay;
    std::vector<ActivityTally> tallies(facts.areas.size());
    std::vector<std::int64_t> projectCounts(facts.areas.size(), 0);
    for (std::size_t i = 0; i < facts.areas.size(); ++i) {
        tallies[i].touch(facts.areas[i].created);
        tallies[i].touch(facts.areas[i].updated);
    }
    for (const ProjectFact& project : facts.projects)
        if (project.area >= 0) {
            // Comes before the archived test: a change to an archived project still counts as
            // activity of its area, though the project is not in projects_count.
            tallies[static_cast<std::size_t>(project.area)].touch(project.updated);
            if (!project.archived)
                ++projectCounts[static_cast<std::size_t>(project.area)];
        }
    for (const TaskFact& task : facts.tasks)
        if (task.area >= 0)
            tallies[static_cast<std::size_t>(task.area)].countTask(task, window);
    for (const NoteFact& note : facts.notes)
        if (note.area >= 0) {
            tallies[static_cast<std::size_t>(note.area)].touch(note.created);
            tallies[static_cast<std::size_t>(note.area)].touch(note.updated);
        }
    std::vector<std::size_t> listed;
    for (std::size_t i = 0; i < facts.areas.size(); ++i)
        if (!facts.areas[i].archived)
            listed.push_back(i);
    Json areas = Json::array();
    for (const std::size_t i : byActivity(tallies, listed)) {
        const AreaFact& area = facts.areas[i];
        const ActivityTally& tally = tallies[i];
        // A missing color or icon is sent as null, so the keys are present in each entry.
        areas.push_back(Json{{"area_id", area.id},
                             {"area_name", area.name},
                             {"area_color", area.color ? Json(*area.color) : Json()},
                             {"area_icon", area.icon ? Json(*area.icon) : Json()},
                             {"tasks_completed", tally.completed},
                             {"tasks_created", tally.created},
                             {"projects_count", projectCounts[i]},
                             {"last_activity_date", lastActivityOf(tally)},
                             {"days_since_activity", daysSince(facts, tally, today)}});
    }
    return Json{{"period", periodOf(window)},
                {"areas", std::move(areas)},
                {"total_areas", static_cast<std::int64_t>(listed.size())}};
}

Json yearlySummaryAnswer(const ActivityFacts& facts, int year, std::int64_t nowMillis, std::int64_t aiMessages) {
    // Only the days are set, as the year is bounded by local calendar days, both ends included.
    StatsWindow window;
    window.firstDay = daysFromCivil({year, 1, 1});
    window.lastDay = daysFromCivil({year, 12, 31});
    std::int64_t created = 0, createdDone = 0, completed = 0, due = 0, onTime = 0, notesCreated = 0;
    std::array<std::int64_t, 12> months{};
    std::array<std::int64_t, 24> hours{};
    std::array<std::int64_t, 7> weekdays{};
    std::vector<std::int64_t> byProject(facts.projects.size(), 0);
    for (const TaskFact& task : facts.tasks) {
        if (!task.instance && window.contains(task.created)) {
            ++created;
            if (task.completed.present())
                ++createdDone;
        }
        // Everything after this point concerns completions, so whatever counts created tasks must
        // stay above it.
        if (!window.contains(task.completed))
            continue;
        ++completed;
        if (task.hasDue) {
            ++due;
            if (task.onTime)
                ++onTime;
        }
        // The month is taken from the local day, so a completion late on 31 January stays in the
        // user's January even if it is already February in UTC.
        ++months[static_cast<std::size_t>(civilFromDays(task.completed.day).month - 1)];
        ++hours[static_cast<std::size_t>(task.completed.hour)];
        ++weekdays[static_cast<std::size_t>(task.completed.weekday)];
        if (task.project >= 0)
            ++byProject[static_cast<std::size_t>(task.project)];
    }
    for (const NoteFact& note : facts.notes)
        if (window.contains(note.created))
            ++notesCreated;
    // A year in which records were only edited also gives null, since edits are not among these
    // three counts.
    if (created == 0 && completed == 0 && notesCreated == 0)
        return nullptr;

    Json bestDay = nullptr;
    int bestDayCount = 0;
    // Starts at the first stored day of the year. A tie keeps the earlier day.
    for (auto it = facts.completionsByDay.lower_bound(window.firstDay);
         it != facts.completionsByDay.end() && it->first <= window.lastDay; ++it)
        if (it->second > bestDayCount) {
            bestDayCount = it->second;
            const CivilDate date = civilFromDays(it->first);
            bestDay =
                std::string(kMonthNames[static_cast<std::size_t>(date.month - 1)]) + " " + std::to_string(date.day);
        }
    const int month = busiestIndex(months);
    const int hour = busiestIndex(hours);
    const int weekday = busiestIndex(weekdays);

    // Put into a map so that longestRun can read it; the value 1 has no meaning. A repeated day is
    // ignored by emplace, so the size below is the number of distinct days on which something was
    // written.
    std::map<std::int64_t, int> activeDays;
    for (const std::int64_t day : facts.activeDays)
        if (day >= window.firstDay && day <= window.lastDay)
            activeDays.emplace(day, 1);

    // Ranks all projects, archived ones too, unlike projectsAnswer. Equal counts keep the order of
    // facts.projects.
    std::vector<std::size_t> ranked(facts.projects.size());
    std::iota(ranked.begin(), ranked.end(), std::size_t{0});
    std::stable_sort(ranked.begin(), ranked.end(),
                     [&](std::size_t a, std::size_t b) { return byProject[a] > byProject[b]; });
    Json topProjects = Json::array();
    for (const std::size_t i : ranked) {
        // The order is descending, so the first project without completions ends the list.
        if (byProject[i] == 0 || topProjects.size() == kTopProjects)
            break;
        topProjects.push_back(Json{{"project_id", facts.projects[i].id},
                                   {"project_name", facts.projects[i].name},
                                   {"tasks_completed", byProject[i]}});
    }
    // Streaks are clipped to the year: a run from 30 December to 3 January counts as 3 in the new
    // year.
    return Json{{"year", year},
                {"total_tasks_completed", completed},
                {"total_tasks_created", created},
                {"total_notes_created", notesCreated},
                {"completion_rate", figureRatio(createdDone, created)},
                {"on_time_rate", figureRatio(onTime, due)},
                {"best_month", month < 0 ? Json() : Json(kMonthNames[static_cast<std::size_t>(month)])},
                {"best_day", bestDay},
                {"most_productive_hour", hour < 0 ? Json() : Json(hourText(hour))},
                {"most_productive_day", weekday < 0 ? Json() : Json(kDayNames[static_cast<std::size_t>(weekday)])},
                {"longest_completion_streak", longestRun(facts.completionsByDay, window.firstDay, window.lastDay)},
                {"longest_login_streak", longestRun(activeDays, window.firstDay, window.lastDay)},
                {"top_projects", std::move(topProjects)},
                {"total_active_days", static_cast<std::int64_t>(activeDays.size())},
                {"total_ai_interactions", aiMessages},
                {"computed_at", isoTimestamp(nowMillis)}};
}

Json completionCountsAnswer(const ActivityFacts& facts, int year) {
    const std::int64_t first = daysFromCivil({year, 1, 1});
    const std::int64_t last = daysFromCivil({year, 12, 31});
    // Starts as an object so that a year without completions answers with an empty one rather than
    // null. Days without completions get no key.
    Json counts = Json::object();
    for (auto it = facts.completionsByDay.lower_bound(first); it != facts.completionsByDay.end() && it->first <= last;
         ++it)
        counts[dayKey(it->first)] = it->second;
    return Json{{"counts", std::move(counts)}};
}

} // namespace korvella::server
