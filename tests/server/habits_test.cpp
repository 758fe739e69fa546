// Habits over their own routes: the figures the server computes at request time in the user's zone, over fixed
// dates on the server's clock, and the routes of habits, check-ins and reminders.
#include "calendar.h"
#include "database.h"
#include "habit_service.h"
#include "live_server.h"
#include "server_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace korvella::server::testing {
namespace {

// Checks habits against a live server whose clock and user zone the tests set themselves. The
// first half is a table: each row fixes a zone, a creation instant, a list of writes and a reading
// instant, and one parameterised test plays the row over HTTP and compares the figures of the
// habit it reads back. The second half covers the routes one by one, from creates, stale updates
// and undo to reminders, ownership and the sync log. The last tests write check-ins around the
// habit routes or repeat a keyed request, and check that the next read still gives the right
// figures.
const std::vector<std::string> kHabitMembers = {"id",
                                                "user_id",
                                                "title",
                                                "description",
                                                "habit_kind",
                                                "schedule_type",
                                                "schedule_interval",
                                                "scheduled_weekdays",
                                                "period",
                                                "period_target",
                                                "goal_direction",
                                                "allow_multiple_per_day",
                                                "unit",
                                                "week_start",
                                                "color",
                                                "icon",
                                                "sort_order",
                                                "archived_at",
                                                "version",
                                                "created_at",
                                                "updated_at",
                                                "today_value",
                                                "today_skipped",
                                                "period_value",
                                                "period_complete",
                                                "is_expected_today",
                                                "last_checkin_at",
                                                "current_streak",
                                                "longest_streak",
                                                "reminders"};

// The create body as the client writes it: all fifteen keys, nulls included, then the case's members.
Json habitCreateBody(const std::string& id, const Json& members = Json::object()) {
    // Unless a case says otherwise, this is a yes/no habit that is due daily and done with one
    // tick.
    Json body{{"id", id},
              {"title", "Habit " + id},
              {"description", nullptr},
              {"habit_kind", "boolean"},
              {"schedule_type", "daily"},
              {"schedule_interval", nullptr},
              {"scheduled_weekdays", nullptr},
              {"period", "day"},
              {"period_target", 1},
              {"goal_direction", "at_least"},
              {"allow_multiple_per_day", false},
              {"unit", nullptr},
              {"week_start", nullptr},
              {"color", "#33AA66"},
              {"icon", "58826"}};
    // Members given by the case replace the defaults by key: {"week_start", "sunday"} takes the
    // place of the null above, and the other keys stay as they are.
    for (const auto& [key, value] : members.items())
        body[key] = value;
    return body;
}

// The update body as the editor writes it: all sixteen keys, null but those given.
Json habitUpdateBody(const Json& changes) {
    // Null means "leave as it is" to the update route, so a body with one member set changes that
    // member alone.
    Json body{{"title", nullptr},
              {"description", nullptr},
              {"habit_kind", nullptr},
              {"schedule_type", nullptr},
              {"schedule_interval", nullptr},
              {"scheduled_weekdays", nullptr},
              {"period", nullptr},
              {"period_target", nullptr},
              {"goal_direction", nullptr},
              {"allow_multiple_per_day", nullptr},
              {"unit", nullptr},
              {"week_start", nullptr},
              {"color", nullptr},
              {"icon", nullptr},
              {"sort_order", nullptr},
              {"expected_version", nullptr}};
    // The given changes replace the nulls by key, expected_version included. A test that does not
    // name a version sends it as null.
    for (const auto& [key, value] : changes.items())
        body[key] = value;
    return body;
}

// Holds the server and the account, and wraps the requests that the tests repeat. Each test gets a
// fresh fixture, so moving the clock or changing the zone in one test does not reach another.
class HabitRoutes : public ::testing::Test {
protected:
    LiveServer server;
    // Declared after the server because members are initialised in order and the sign-up goes
    // through it.
    Account alice = server.signUp();

    // The account is a pointer that defaults to null, since a member such as alice cannot be a
    // default argument. Null stands for alice.
    Reply call(const std::string& method, const std::string& path, const Json& body = nullptr,
               const Account* who = nullptr) {
        // A null body is sent as an empty string, not as the text "null", so GET and DELETE
        // requests carry no body.
        return server.call(method, path, body.is_null() ? std::string() : body.dump(),
                           (who ? *who : alice).accessToken);
    }
    // Sends as alice and expects the given status, which is 200 unless the caller says otherwise;
    // creates pass 201. A mismatch is reported but does not stop the test, because the function
    // returns a value.
    Json ok(const std::string& method, const std::string& path, const Json& body = nullptr, int status = 200) {
        const Reply reply = call(method, path, body);
        EXPECT_EQ(reply.status, status) << method << " " << path << " " << reply.body;
        return reply.json;
    }
    // The server's clock set to an instant in UTC ("2026-03-11T10:00:00Z").
    void setNow(const std::string& instant) {
        // The clock is moved by a difference, so the result is the wanted instant wherever the
        // clock stood before. The difference can be negative: one case creates at 08:00 on 03-12
        // and reads at 10:00 on 03-11, a step of 22 hours back. The instant has to be well formed,
        // as the parsed result is used without a check.
        ServerClock& clock = server.app().context().clock;
        clock.advance(*parseIsoInstant(instant) - clock.nowMillis());
    }
    // Changes the zone on the user's profile. Later reads work out today in the new zone, for
    // habits that already exist as well.
    void setZone(const std::string& zone) {
        const Reply reply = server.callJson("PATCH", "/users/me", {{"timezone", zone}}, alice.accessToken);
        ASSERT_EQ(reply.status, 200) << reply.body;
    }
    Json create(const std::string& id, const Json& members = Json::object()) {
        return ok("POST", "/habits", habitCreateBody(id, members), 201);
    }
    Json habit(const std::string& id) { return ok("GET", "/habits/" + id); }
    // A null value is a plain tick, which counts as 1, and a null date means today in the user's
    // zone. The answer holds both the new check-in and the habit with its fresh figures.
    Json checkIn(const std::string& id, const Json& date, const Json& value = nullptr) {
        return ok("POST", "/habits/" + id + "/checkin", Json{{"value", value}, {"note", nullptr}, {"date", date}});
    }
    // Keeps the order of the answer, so comparing the result checks the sorting as well as the
    // selection.
    std::vector<std::string> listedIds(const std::string& query = "") {
        std::vector<std::string> ids;
        const Json list = ok("GET", "/habits" + query);
        for (const auto& one : list["habits"])
            ids.push_back(one["id"]);
        return ids;
    }
    // Reads the log from its start for the sake of its cursor. Passing that cursor back as "since"
    // leaves out what was written before this call.
    std::string head() { return call("GET", "/sync/changes?since=0").json["next_cursor"]; }
};

// ---- Figures over fixed dates ----

// One write of a case: "c" check-in (value null is a tick), "s" skip, "u" undo of the day; `to` repeats the
// write on every day from `date` to `to`.
struct HabitAction {
    // Anything other than "c" and "s" is played as an undo.
    const char* op;
    const char* date;
    // Both ends are included: "2026-03-05" to "2026-03-10" writes six days. Null means the one day
    // in `date`.
    const char* to = nullptr;
    // Because 0 stands for null, a row cannot express a check-in with the value 0. A null check-in
    // counts as one tick.
    double value = 0; // 0: null
};

// One row of the table. The rows are filled by position, so the order of these fields is the order
// of the values there, and a new field belongs at the end with a default. Everything up to the
// actions is set-up; what follows is the expected answer.
struct HabitFigureCase {
    // Becomes part of the test's name, so it has to be unique in the table and made of letters,
    // digits or underscores.
    const char* name;
    // The same instant can fall on different dates in different zones, so this decides which
    // calendar day counts as created and which as today.
    const char* zone;
    const char* createdAt; // the server's clock when the habit is made (UTC)
    const char* now;       // the server's clock when it is read (UTC)
    // Replaces defaults of the create body. An empty object leaves the daily yes/no habit with a
    // target of 1.
    Json members;
    // Played in the order given, which matters where a later write takes back an earlier one: a
    // skip on 03-11 followed by an undo of 03-11 leaves the day open.
    std::vector<HabitAction> actions;
    // The sum of today's check-ins. For a measurable habit 6 and 2.5 give 8.5; for a yes/no habit
    // a second tick on the same day adds nothing.
    double todayValue;
    // The sum over the period that holds today. For a daily period it equals today's value; for a
    // month, 30 on 03-05 and 25 on 03-11 give 55.
    double periodValue;
    // Whether the goal is met for the current period. For an "at_most" habit this means staying
    // within the limit, so 3.5 against a limit of 2 is false while a day without check-ins is
    // true.
    bool periodComplete;
    // False on a day the schedule leaves out, on a skipped day, and once an "at_least" habit is
    // ticked for today or has met its period. An "at_most" habit stays expected even while it is
    // within its limit.
    bool expectedToday;
    // Today does not break the run while it is still open: ticks from 03-05 to 03-10 read on 03-11
    // give 6. A skipped day neither counts nor breaks, so three ticks, a skip and five ticks give
    // 8. For a weekly or monthly period the unit is the period, not the day.
    int currentStreak;
    // The best run so far, kept after the current one ends. With Monday, Wednesday and Friday due,
    // four ticks up to Monday 03-09 and a miss on Wednesday 03-11 read as current 0 and longest 4.
    int longestStreak;
    // Comes last with a default, so only the rows that skip today have to give it.
    bool todaySkipped = false;
};

// Adds the row to the fixture. HabitRoutes is already a GoogleTest fixture, so only the parameter
// interface is mixed in; TestWithParam would bring in a second Test base.
class HabitFigures : public HabitRoutes, public ::testing::WithParamInterface<HabitFigureCase> {};

// Plays one row: zone, creation, writes, then the reading instant. The writes all happen while the
// clock still stands at the creation instant, and they work because each names its date, even one
// that lies ahead of the clock.
TEST_P(HabitFigures, AreComputedInTheUsersZoneOnCalendarDays) {
    const HabitFigureCase& c = GetParam();
    // Set before the habit is made, since interval schedules count from the local date of
    // creation: 22:30 UTC on 10-23 is already 10-24 in Berlin.
    setZone(c.zone);
    setNow(c.createdAt);
    create("h", c.members);
    for (const auto& action : c.actions) {
        // The date is cut at fixed positions: four characters of year, two of month from position
        // 5 and two of day from position 8. The rows therefore need the full "YYYY-MM-DD" form.
        const std::int64_t first =
            daysFromCivil({std::stoi(std::string(action.date, 4)), std::stoi(std::string(action.date + 5, 2)),
                           std::stoi(std::string(action.date + 8, 2))});
        std::int64_t last = first;
        if (action.to)
            last = daysFromCivil({std::stoi(std::string(action.to, 4)), std::stoi(std::string(action.to + 5, 2)),
                                  std::stoi(std::string(action.to + 8, 2))});
        // Stepping through day numbers lets a range cross the end of a month: 2026-03-25 to
        // 2026-04-02 gives nine days, with no clock change in the way.
        for (std::int64_t day = first; day <= last; ++day) {
            const CivilDate d = civilFromDays(day);
            // Ten characters and the terminator fit with room to spare.
            char key[16];
            std::snprintf(key, sizeof key, "%04d-%02d-%02d", d.year, d.month, d.day);
            const std::string op = action.op;
            if (op == "c")
                checkIn("h", key, action.value == 0 ? Json() : Json(action.value));
            else if (op == "s")
                ok("POST", "/habits/h/skip", Json{{"date", key}});
            else
                ok("DELETE", std::string("/habits/h/checkin?date=") + key);
        }
    }
    // From here on "today" is the day of the reading instant, and the figures are worked out for
    // it although nothing has been written since.
    setNow(c.now);
    // One read serves all the checks, so the figures compared belong to the same answer.
    const Json h = habit("h");
    EXPECT_DOUBLE_EQ(h["today_value"].get<double>(), c.todayValue) << h.dump();
    EXPECT_DOUBLE_EQ(h["period_value"].get<double>(), c.periodValue) << h.dump();
    EXPECT_EQ(h["period_complete"], c.periodComplete) << h.dump();
    EXPECT_EQ(h["is_expected_today"], c.expectedToday) << h.dump();
    EXPECT_EQ(h["current_streak"], c.currentStreak) << h.dump();
    EXPECT_EQ(h["longest_streak"], c.longestStreak) << h.dump();
    EXPECT_EQ(h["today_skipped"], c.todaySkipped) << h.dump();
}

// Berlin: 2026-03-11 is a Wednesday, summer time starts 2026-03-29 and ends 2026-10-25.
const Json kWeekly3{{"schedule_type", "times_per_period"}, {"period", "week"}, {"period_target", 3}};
// The schedule type stays "daily" from the default body, but the month is the period, so streaks
// count months. February holds 60 and 50, which is 110 and meets the target. March stands at 55
// and is still open, so the streak is 1.
const Json kMonthly100{{"habit_kind", "measurable"}, {"period", "month"}, {"period_target", 100}, {"unit", "km"}};
// Differs from the Monday variant in the first day of the week alone, and the two rows use the
// same ticks. Seven ticks from 03-01 to 03-10 fall into weeks of 1, 4 and 2 when weeks start on
// Monday, but of 4 and 3 when they start on Sunday, which makes two complete weeks.
const Json kWeekly3FromSunday{
    {"schedule_type", "times_per_period"}, {"period", "week"}, {"period_target", 3}, {"week_start", "sunday"}};
// Days without a check-in count as kept. Made on 03-05 with 3 logged on 03-06, the habit has one
// good day, then a break, then 03-07 to 03-11 for a run of 5. Going over today leaves the run of
// the days before it standing.
const Json kAtMost2{{"habit_kind", "measurable"}, {"goal_direction", "at_most"}, {"period_target", 2}};

// The rows near a clock change show why days are counted on the calendar and not in blocks of 24
// hours. From 23:30 on 03-27 to 23:45 on 03-31 in Berlin, 95 hours and 15 minutes pass: three
// whole blocks but four dates, so an interval of 2 is due. From 00:30 on 10-24 to 23:45 on 10-25,
// 48 hours and 15 minutes pass: two blocks but one date, so it is not due. The function at the end
// names each test after its row.
INSTANTIATE_TEST_SUITE_P(
    Habits, HabitFigures,
    ::testing::Values(
        HabitFigureCase{"DailyTodayPending",
                        "Europe/Berlin",
                        "2026-03-01T08:00:00Z",
                        "2026-03-11T10:00:00Z",
                        {},
                        {{"c", "2026-03-05", "2026-03-10"}},
                        0,
                        0,
                        false,
                        true,
                        6,
                        6},
        HabitFigureCase{"DailyDoneToday",
                        "Europe/Berlin",
                        "2026-03-01T08:00:00Z",
                        "2026-03-11T10:00:00Z",
                        {},
                        {{"c", "2026-03-05", "2026-03-11"}},
                        1,
                        1,
                        true,
                        false,
                        7,
                        7},
        HabitFigureCase{"DailyMissedDayBreaks",
                        "Europe/Berlin",
                        "2026-03-01T08:00:00Z",
                        "2026-03-11T10:00:00Z",
                        {},
                        {{"c", "2026-03-01", "2026-03-04"}, {"c", "2026-03-06", "2026-03-10"}},
                        0,
                        0,
                        false,
                        true,
                        5,
                        5},
        HabitFigureCase{"DailySkipBridges",
                        "Europe/Berlin",
                        "2026-03-01T08:00:00Z",
                        "2026-03-11T10:00:00Z",
                        {},
                        {{"c", "2026-03-02", "2026-03-04"}, {"s", "2026-03-05"}, {"c", "2026-03-06", "2026-03-10"}},
                        0,
                        0,
                        false,
                        true,
                        8,
                        8},
        HabitFigureCase{"DailySkippedToday",
                        "Europe/Berlin",
                        "2026-03-08T08:00:00Z",
                        "2026-03-11T10:00:00Z",
                        {},
                        {{"c", "2026-03-08", "2026-03-10"}, {"s", "2026-03-11"}},
                        0,
                        0,
                        false,
                        false,
                        3,
                        3,
                        true},
        HabitFigureCase{"UndoOfTodayReopensIt",
                        "Europe/Berlin",
                        "2026-03-08T08:00:00Z",
                        "2026-03-11T10:00:00Z",
                        {},
                        {{"c", "2026-03-08", "2026-03-11"}, {"u", "2026-03-11"}},
                        0,
                        0,
                        false,
                        true,
                        3,
                        3},
        HabitFigureCase{"UndoOfAPastDayBreaks",
                        "Europe/Berlin",
                        "2026-03-08T08:00:00Z",
                        "2026-03-11T10:00:00Z",
                        {},
                        {{"c", "2026-03-08", "2026-03-11"}, {"u", "2026-03-09"}},
                        1,
                        1,
                        true,
                        false,
                        2,
                        2},
        HabitFigureCase{"UndoTakesTheSkipToo",
                        "Europe/Berlin",
                        "2026-03-08T08:00:00Z",
                        "2026-03-11T10:00:00Z",
                        {},
                        {{"c", "2026-03-08", "2026-03-10"}, {"s", "2026-03-11"}, {"u", "2026-03-11"}},
                        0,
                        0,
                        false,
                        true,
                        3,
                        3},
        HabitFigureCase{"WeekdaysOffDaysNeitherBreakNorCount",
                        "Europe/Berlin",
                        "2026-03-01T08:00:00Z",
                        "2026-03-11T10:00:00Z",
                        {{"schedule_type", "weekdays"}, {"scheduled_weekdays", {1, 3, 5}}},
                        {{"c", "2026-03-02"}, {"c", "2026-03-04"}, {"c", "2026-03-06"}, {"c", "2026-03-09"}},
                        0,
                        0,
                        false,
                        true,
                        4,
                        4},
        HabitFigureCase{"WeekdaysMissedWednesday",
                        "Europe/Berlin",
                        "2026-03-01T08:00:00Z",
                        "2026-03-12T10:00:00Z",
                        {{"schedule_type", "weekdays"}, {"scheduled_weekdays", {1, 3, 5}}},
                        {{"c", "2026-03-02"}, {"c", "2026-03-04"}, {"c", "2026-03-06"}, {"c", "2026-03-09"}},
                        0,
                        0,
                        false,
                        false,
                        0,
                        4},
        HabitFigureCase{"WeekdaysWithoutAListNeverDue",
                        "Europe/Berlin",
                        "2026-03-01T08:00:00Z",
                        "2026-03-11T10:00:00Z",
                        {{"schedule_type", "weekdays"}},
                        {},
                        0,
                        0,
                        false,
                        false,
                        0,
                        0},
        // Weeks from Monday: 02-23..03-01 holds one tick (breaks), 03-02..03-08 four, this week two so far.
        HabitFigureCase{"TimesPerWeekFromMonday",
                        "Europe/Berlin",
                        "2026-03-01T08:00:00Z",
                        "2026-03-11T10:00:00Z",
                        kWeekly3,
                        {{"c", "2026-03-01", "2026-03-03"}, {"c", "2026-03-05"}, {"c", "2026-03-08", "2026-03-10"}},
                        0,
                        2,
                        false,
                        true,
                        1,
                        1},
        // The same ticks in weeks from Sunday: 03-01..03-07 holds four, this week (from 03-08) three: done.
        HabitFigureCase{"TimesPerWeekFromSunday",
                        "Europe/Berlin",
                        "2026-03-01T08:00:00Z",
                        "2026-03-11T10:00:00Z",
                        kWeekly3FromSunday,
                        {{"c", "2026-03-01", "2026-03-03"}, {"c", "2026-03-05"}, {"c", "2026-03-08", "2026-03-10"}},
                        0,
                        3,
                        true,
                        false,
                        2,
                        2},
        HabitFigureCase{"MonthlyMeasurable",
                        "Europe/Berlin",
                        "2026-02-01T08:00:00Z",
                        "2026-03-11T10:00:00Z",
                        kMonthly100,
                        {{"c", "2026-02-10", nullptr, 60},
                         {"c", "2026-02-20", nullptr, 50},
                         {"c", "2026-03-05", nullptr, 30},
                         {"c", "2026-03-11", nullptr, 25}},
                        25,
                        55,
                        false,
                        true,
                        1,
                        1},
        HabitFigureCase{"MonthlyMissedMonthBreaks",
                        "Europe/Berlin",
                        "2026-01-01T08:00:00Z",
                        "2026-03-11T10:00:00Z",
                        kMonthly100,
                        {{"c", "2026-01-10", nullptr, 120}, {"c", "2026-03-02", nullptr, 100}},
                        0,
                        100,
                        true,
                        false,
                        1,
                        1},
        HabitFigureCase{"IntervalFixedDueEveryThirdDay",
                        "Europe/Berlin",
                        "2026-03-01T20:00:00Z",
                        "2026-03-13T10:00:00Z",
                        {{"schedule_type", "interval_fixed"}, {"schedule_interval", 3}},
                        {{"c", "2026-03-01"}, {"c", "2026-03-04"}, {"c", "2026-03-07"}, {"c", "2026-03-10"}},
                        0,
                        0,
                        false,
                        true,
                        4,
                        4},
        HabitFigureCase{"IntervalFixedOffDay",
                        "Europe/Berlin",
                        "2026-03-01T20:00:00Z",
                        "2026-03-12T10:00:00Z",
                        {{"schedule_type", "interval_fixed"}, {"schedule_interval", 3}},
                        {{"c", "2026-03-01"}, {"c", "2026-03-04"}, {"c", "2026-03-10"}},
                        0,
                        0,
                        false,
                        false,
                        1,
                        2},
        HabitFigureCase{"IntervalFixedZeroIsEveryDay",
                        "Europe/Berlin",
                        "2026-03-09T20:00:00Z",
                        "2026-03-11T10:00:00Z",
                        {{"schedule_type", "interval_fixed"}, {"schedule_interval", 0}},
                        {{"c", "2026-03-09", "2026-03-10"}},
                        0,
                        0,
                        false,
                        true,
                        2,
                        2},
        HabitFigureCase{"IntervalFixedNoneBeforeCreation",
                        "Europe/Berlin",
                        "2026-03-12T08:00:00Z",
                        "2026-03-11T10:00:00Z",
                        {{"schedule_type", "interval_fixed"}, {"schedule_interval", 1}},
                        {},
                        0,
                        0,
                        false,
                        false,
                        0,
                        0},
        // After completion every 2 days: 03-05, 03-07, 03-09 ticked; the days between are not due.
        HabitFigureCase{"AfterCompletionDue",
                        "Europe/Berlin",
                        "2026-03-05T08:00:00Z",
                        "2026-03-11T10:00:00Z",
                        {{"schedule_type", "interval_after_completion"}, {"schedule_interval", 2}},
                        {{"c", "2026-03-05"}, {"c", "2026-03-07"}, {"c", "2026-03-09"}},
                        0,
                        0,
                        false,
                        true,
                        3,
                        3},
        HabitFigureCase{"AfterCompletionNotYetDue",
                        "Europe/Berlin",
                        "2026-03-05T08:00:00Z",
                        "2026-03-10T10:00:00Z",
                        {{"schedule_type", "interval_after_completion"}, {"schedule_interval", 2}},
                        {{"c", "2026-03-05"}, {"c", "2026-03-07"}, {"c", "2026-03-09"}},
                        0,
                        0,
                        false,
                        false,
                        3,
                        3},
        HabitFigureCase{"AfterCompletionOverdueBreaks",
                        "Europe/Berlin",
                        "2026-03-01T08:00:00Z",
                        "2026-03-11T10:00:00Z",
                        {{"schedule_type", "interval_after_completion"}, {"schedule_interval", 2}},
                        {{"c", "2026-03-01"}, {"c", "2026-03-03"}},
                        0,
                        0,
                        false,
                        true,
                        0,
                        2},
        // At most 2 a day since 03-05: 03-06 went over; every day since stayed within, today too.
        HabitFigureCase{
            "AtMostCountsCleanDays",
            "Europe/Berlin",
            "2026-03-05T08:00:00Z",
            "2026-03-11T10:00:00Z",
            kAtMost2,
            {{"c", "2026-03-06", nullptr, 3}, {"c", "2026-03-08", nullptr, 1}, {"c", "2026-03-11", nullptr, 1}},
            1,
            1,
            true,
            true,
            5,
            5},
        HabitFigureCase{"AtMostOverTodayIsPending",
                        "Europe/Berlin",
                        "2026-03-09T08:00:00Z",
                        "2026-03-11T10:00:00Z",
                        kAtMost2,
                        {{"c", "2026-03-11", nullptr, 2}, {"c", "2026-03-11", nullptr, 1.5}},
                        3.5,
                        3.5,
                        false,
                        true,
                        2,
                        2},
        HabitFigureCase{"AtMostSkippedIsNotExpected",
                        "Europe/Berlin",
                        "2026-03-09T08:00:00Z",
                        "2026-03-11T10:00:00Z",
                        kAtMost2,
                        {{"s", "2026-03-11"}},
                        0,
                        0,
                        true,
                        false,
                        2,
                        2,
                        true},
        HabitFigureCase{
            "MeasurableDailySums",
            "Asia/Tokyo",
            "2026-03-09T01:00:00Z",
            "2026-03-11T01:00:00Z",
            {{"habit_kind", "measurable"}, {"period_target", 8}, {"allow_multiple_per_day", true}},
            {{"c", "2026-03-10", nullptr, 8}, {"c", "2026-03-11", nullptr, 6}, {"c", "2026-03-11", nullptr, 2.5}},
            8.5,
            8.5,
            true,
            false,
            2,
            2},
        HabitFigureCase{"YesNoSecondTickAddsNothing",
                        "Asia/Tokyo",
                        "2026-03-09T01:00:00Z",
                        "2026-03-11T01:00:00Z",
                        kWeekly3,
                        {{"c", "2026-03-10"}, {"c", "2026-03-10"}, {"c", "2026-03-11"}},
                        1,
                        2,
                        false,
                        false,
                        0,
                        0},
        // Runs of days across the changes of the clock: nine days around 2026-03-29 and seven around 2026-10-25.
        HabitFigureCase{"RunAcrossSpringForward",
                        "Europe/Berlin",
                        "2026-03-25T08:00:00Z",
                        "2026-04-02T08:00:00Z",
                        {},
                        {{"c", "2026-03-25", "2026-04-02"}},
                        1,
                        1,
                        true,
                        false,
                        9,
                        9},
        HabitFigureCase{"RunAcrossFallBack",
                        "Europe/Berlin",
                        "2026-10-22T08:00:00Z",
                        "2026-10-28T22:30:00Z",
                        {},
                        {{"c", "2026-10-22", "2026-10-28"}},
                        1,
                        1,
                        true,
                        false,
                        7,
                        7},
        // Made at 23:30 on 03-27 (winter time): every second date, also at 23:45 summer time on 03-31, 3 d 23 h
        // later.
        HabitFigureCase{"IntervalAcrossSpringForward",
                        "Europe/Berlin",
                        "2026-03-27T22:30:00Z",
                        "2026-03-31T21:45:00Z",
                        {{"schedule_type", "interval_fixed"}, {"schedule_interval", 2}},
                        {{"c", "2026-03-27"}, {"c", "2026-03-29"}},
                        0,
                        0,
                        false,
                        true,
                        2,
                        2},
        // Made at 00:30 on 10-24 (summer time), read at 23:45 on 10-25 (winter time): one calendar day, 48 h on.
        HabitFigureCase{"IntervalAcrossFallBack",
                        "Europe/Berlin",
                        "2026-10-23T22:30:00Z",
                        "2026-10-25T22:45:00Z",
                        {{"schedule_type", "interval_fixed"}, {"schedule_interval", 2}},
                        {{"c", "2026-10-24"}},
                        0,
                        0,
                        false,
                        false,
                        1,
                        1}),
    [](const ::testing::TestParamInfo<HabitFigureCase>& info) { return std::string(info.param.name); });

TEST_F(HabitRoutes, ACheckInAtHalfPastElevenBelongsToThatLocalDay) {
    struct Case {
        const char* zone;
        const char* at; // 23:30 local
        const char* day;
        const char* nextMorning;
    };
    // Both check-ins are at 23:30 local time. The next morning in Tokyo is 22:00 UTC, still 03-11
    // in UTC, so a server that took today from the UTC date would show yesterday's tick as
    // today's.
    const Case cases[] = {
        {"Europe/Berlin", "2026-03-11T22:30:00Z", "2026-03-11", "2026-03-12T06:00:00Z"},
        {"Asia/Tokyo", "2026-03-11T14:30:00Z", "2026-03-11", "2026-03-11T22:00:00Z"},
    };
    for (const auto& c : cases) {
        setZone(c.zone);
        // The second pass moves the clock back, so that this habit too exists well before the day
        // of its check-in.
        setNow("2026-03-01T12:00:00Z");
        // Both passes share one server, so the habits need different ids: "late-b" for Berlin and
        // "late-t" for Tokyo.
        const std::string id = std::string("late-") + (c.zone[0] == 'E' ? "b" : "t");
        create(id);
        setNow(c.at);
        // The body has no date at all, which leaves the choice of the day to the server.
        const Json answer = ok("POST", "/habits/" + id + "/checkin", Json{{"value", nullptr}, {"note", nullptr}});
        EXPECT_EQ(answer["checkin"]["local_date"], c.day) << c.zone;
        EXPECT_EQ(answer["checkin"]["value"], 1.0) << c.zone;
        EXPECT_EQ(answer["habit"]["today_value"], 1.0) << c.zone;
        // 07:00 local time in both zones, seven and a half hours after the tick and on the next
        // local date.
        setNow(c.nextMorning);
        const Json next = habit(id);
        EXPECT_EQ(next["today_value"], 0.0) << c.zone;
        EXPECT_EQ(next["is_expected_today"], true) << c.zone;
        // The new day is open, so yesterday's tick still stands as a run of 1.
        EXPECT_EQ(next["current_streak"], 1) << c.zone;
        // The instant of the check-in is kept in UTC, not in local time. The first 19 characters
        // reach to the seconds, so fractions and the zone suffix do not matter.
        EXPECT_EQ(next["last_checkin_at"].get<std::string>().substr(0, 19), std::string(c.at).substr(0, 19)) << c.zone;
    }
}

TEST_F(HabitRoutes, AChangeOfTheUsersZoneMovesTodayAndTheFigures) {
    // The five dates are written while the user is in New York. They stay the same dates when the
    // zone changes; what moves is which of them is today.
    setZone("America/New_York");
    setNow("2026-01-08T15:00:00Z");
    create("h");
    for (const char* day : {"2026-01-10", "2026-01-11", "2026-01-12", "2026-01-13", "2026-01-14"})
        checkIn("h", day);
    // 03:00 UTC on 01-15 is 22:00 on 01-14 in New York (UTC−5) and 12:00 on 01-15 in Tokyo (UTC+9).
    setNow("2026-01-15T03:00:00Z");
    // In New York it is still 01-14, the last ticked day, so the habit is done and the run is
    // 01-10 to 01-14.
    Json h = habit("h");
    EXPECT_EQ(h["today_value"], 1.0);
    EXPECT_EQ(h["period_complete"], true);
    EXPECT_EQ(h["is_expected_today"], false);
    EXPECT_EQ(h["current_streak"], 5);
    setZone("Asia/Tokyo");
    // Nothing was written in between. The same instant is 01-15 in Tokyo, which has no tick yet,
    // so the day is open and the run of 5 still holds.
    h = habit("h");
    EXPECT_EQ(h["today_value"], 0.0);
    EXPECT_EQ(h["period_complete"], false);
    EXPECT_EQ(h["is_expected_today"], true);
    EXPECT_EQ(h["current_streak"], 5);
    // A check-in without a date lands on the new zone's today.
    const Json answer = ok("POST", "/habits/h/checkin", Json{{"value", nullptr}, {"note", nullptr}});
    EXPECT_EQ(answer["checkin"]["local_date"], "2026-01-15");
    // The tick on 01-15 joins the five days written under the old zone, so the change of zone
    // leaves no gap in the run.
    EXPECT_EQ(answer["habit"]["current_streak"], 6);
}

// ---- Routes ----

TEST_F(HabitRoutes, ACreateKeepsTheClientIdFillsDefaultsAndTakesTheLastPlace) {
    // Sent with week_start as null, which the server fills in as "monday"; the second habit gives
    // its own value and keeps it.
    const Json first = create("first");
    const Json second = create("second", {{"week_start", "sunday"}});
    std::vector<std::string> members;
    for (const auto& [key, value] : first.items())
        members.push_back(key);
    // Compared as a vector, so the members must come in this order as well as be complete.
    EXPECT_EQ(members, kHabitMembers);
    EXPECT_EQ(first["id"], "first");
    EXPECT_EQ(first["user_id"], alice.id);
    EXPECT_EQ(first["week_start"], "monday");
    EXPECT_EQ(first["description"], nullptr);
    EXPECT_EQ(first["reminders"], Json::array());
    EXPECT_EQ(first["is_expected_today"], true);
    EXPECT_EQ(second["week_start"], "sunday");
    EXPECT_GT(second["sort_order"].get<int>(), first["sort_order"].get<int>());
    // Puts the second habit first, so that the list below can tell a stored order from the order
    // of creation.
    ok("POST", "/habits/reorder", {{"habit_ids", {"second", "first"}}});
    // The new habit must go behind both reordered ones, not merely behind the one created last.
    EXPECT_GT(create("third")["sort_order"].get<int>(), 1);
    EXPECT_EQ(listedIds(), (std::vector<std::string>{"second", "first", "third"}));
    // The client chooses the ids, so a second create with the same id is a conflict and not an
    // overwrite.
    EXPECT_EQ(call("POST", "/habits", habitCreateBody("first")).status, 409);
}

TEST_F(HabitRoutes, AnUpdateLeavesNullsAloneAndAnswersAStaleVersionWithTheCurrentHabit) {
    // Description and unit are set so that the update below, which sends both as null, has
    // something it could wrongly clear.
    const Json created = create("h", {{"description", "Before breakfast"}, {"unit", "pages"}});
    const Json updated =
        ok("PUT", "/habits/h", habitUpdateBody({{"title", "Read"}, {"expected_version", created["version"]}}));
    EXPECT_EQ(updated["title"], "Read");
    EXPECT_EQ(updated["description"], "Before breakfast");
    EXPECT_EQ(updated["unit"], "pages");
    EXPECT_EQ(updated["week_start"], "monday");
    EXPECT_EQ(updated["sort_order"], created["sort_order"]);
    // One update raises the version by exactly one. The client has to send the new number with its
    // next update.
    EXPECT_EQ(updated["version"], created["version"].get<int>() + 1);
    // Logged after the update so that the stale answer can be seen to carry current figures. The
    // version is compared below with the one from the update, so a check-in must not raise it.
    checkIn("h", nullptr);
    // Sends the version from before the first update. The refusal includes the habit as it stands,
    // so a client can merge without another read.
    const Reply stale =
        call("PUT", "/habits/h", habitUpdateBody({{"title", "Lost"}, {"expected_version", created["version"]}}));
    ASSERT_EQ(stale.status, 409) << stale.body;
    EXPECT_EQ(stale.json["current"]["title"], "Read");
    EXPECT_EQ(stale.json["current"]["version"], updated["version"]);
    EXPECT_EQ(stale.json["current"]["today_value"], 1.0);
    // The refused title was not stored.
    EXPECT_EQ(habit("h")["title"], "Read");
}

// Null leaves a habit's member alone, so "" is how a client removes an optional text; it is answered as null.
TEST_F(HabitRoutes, AnEmptyTextClearsAnOptionalMember) {
    // The color and icon come from the default create body, so all four optional members hold a
    // value before they are cleared.
    const Json created = create("h", {{"description", "Before breakfast"}, {"unit", "pages"}});
    const Json updated = ok("PUT", "/habits/h",
                            habitUpdateBody({{"unit", ""},
                                             {"description", ""},
                                             {"color", ""},
                                             {"icon", ""},
                                             {"expected_version", created["version"]}}));
    // Each member is checked in the answer to the update and again in a fresh read, which shows
    // that the cleared value was stored and not just answered.
    for (const char* member : {"unit", "description", "color", "icon"}) {
        EXPECT_EQ(updated[member], nullptr) << member;
        EXPECT_EQ(habit("h")[member], nullptr) << member;
    }
    EXPECT_EQ(updated["title"], "Habit h") << "what was sent as null stays";
    EXPECT_EQ(create("blank", {{"unit", ""}})["unit"], nullptr) << "a create stores no empty unit either";
}

TEST_F(HabitRoutes, ArchivedHabitsAreListedOnlyWhenAskedAndTheLimitHolds) {
    create("a");
    create("b");
    create("c");
    // The middle one of three is archived, so a list that merely stopped early would not pass for
    // one that leaves it out.
    const Json archived = ok("POST", "/habits/b/archive");
    EXPECT_TRUE(archived["archived_at"].is_string());
    // Archiving again keeps the first time instead of moving it forward, so a repeated request
    // does no harm to the record.
    EXPECT_EQ(ok("POST", "/habits/b/archive")["archived_at"], archived["archived_at"]);
    EXPECT_EQ(listedIds(), (std::vector<std::string>{"a", "c"}));
    // Spelling out the default and giving a generous limit must read the same as sending no query.
    EXPECT_EQ(listedIds("?include_archived=false&limit=10000"), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(listedIds("?include_archived=true"), (std::vector<std::string>{"a", "b", "c"}));
    // The limit cuts the sorted list from its end, and the archived habit keeps its place between
    // the others.
    EXPECT_EQ(listedIds("?include_archived=true&limit=2"), (std::vector<std::string>{"a", "b"}));
}

TEST_F(HabitRoutes, RecordsComeNewestFirstAndHistoryHasEveryDayOfTheSpan) {
    // Fixes today, because the history read without a span ends on it.
    setNow("2026-03-11T10:00:00Z");
    create("m", {{"habit_kind", "measurable"}, {"period_target", 5}, {"allow_multiple_per_day", true}});
    // The days are written out of order and 03-08 twice, so the order in the answers cannot simply
    // be the order of writing.
    checkIn("m", "2026-03-08", 2);
    checkIn("m", "2026-03-10", 5);
    checkIn("m", "2026-03-08", 4);
    ok("POST", "/habits/m/skip", {{"date", "2026-03-09"}});
    const Json records = ok("GET", "/habits/m/checkins/records?from=2026-03-08&to=2026-03-11")["checkins"];
    std::vector<std::string> days;
    for (const auto& one : records)
        days.push_back(one["local_date"].get<std::string>() + (one["skipped"] == true ? " skip" : ""));
    // The skip is a record of its own day, marked as skipped, and the two check-ins of 03-08 stay
    // separate records.
    EXPECT_EQ(days, (std::vector<std::string>{"2026-03-10", "2026-03-09 skip", "2026-03-08", "2026-03-08"}));
    // Both ends of the span are included: from and to on the same day give that day, here with its
    // skip.
    EXPECT_EQ(ok("GET", "/habits/m/checkins/records?from=2026-03-09&to=2026-03-09")["checkins"].size(), 1u);
    const Json history = ok("GET", "/habits/m/checkins?from=2026-03-07&to=2026-03-11");
    // Unlike the records, the history adds up each day and also lists days without any. 2 and 4 on
    // 03-08 make 6, over the target of 5; the skipped 03-09 shows as a total of 0 and not
    // complete.
    EXPECT_EQ(history["days"], Json::parse(R"([
        {"day":"2026-03-07","total":0.0,"complete":false},
        {"day":"2026-03-08","total":6.0,"complete":true},
        {"day":"2026-03-09","total":0.0,"complete":false},
        {"day":"2026-03-10","total":5.0,"complete":true},
        {"day":"2026-03-11","total":0.0,"complete":false}])"));
    // Without a span: the last 182 days, today included.
    const Json recent = ok("GET", "/habits/m/checkins")["days"];
    // Asserted so that back() below is not called on an empty list.
    ASSERT_EQ(recent.size(), 182u);
    EXPECT_EQ(recent.back()["day"], "2026-03-11");
}

TEST_F(HabitRoutes, UndoOfADayAndDeleteOfOneCheckinAnswerTheHabit) {
    setNow("2026-03-11T10:00:00Z");
    create("m", {{"habit_kind", "measurable"}, {"period_target", 8}, {"allow_multiple_per_day", true}});
    // Two check-ins and a skip share one day, which lets the test tell the removal of a single
    // check-in from the undo of the whole day.
    const std::string kept = checkIn("m", "2026-03-11", 3)["checkin"]["id"];
    const std::string gone = checkIn("m", "2026-03-11", 2)["checkin"]["id"];
    ok("POST", "/habits/m/skip", {{"date", "2026-03-11"}});
    // A check-in on the day before, which must survive both removals.
    checkIn("m", "2026-03-10", 1);
    const Json afterDelete = ok("DELETE", "/habits/m/checkins/" + gone);
    // Only the check-in of 2 is gone. The 3 remains and so does the skip of the same day.
    EXPECT_EQ(afterDelete["today_value"], 3.0);
    EXPECT_EQ(afterDelete["today_skipped"], true);
    // The check-in no longer exists, so deleting it again is answered as not found.
    EXPECT_EQ(call("DELETE", "/habits/m/checkins/" + gone).status, 404);
    // The undo takes everything on that date: the check-in that outlived the delete, and the skip.
    const Json undone = ok("DELETE", "/habits/m/checkin?date=2026-03-11");
    EXPECT_EQ(undone["today_value"], 0.0);
    EXPECT_EQ(undone["today_skipped"], false);
    const Json left = ok("GET", "/habits/m/checkins/records?from=2026-03-01&to=2026-03-11")["checkins"];
    // One record is left of the four that were written, the one from 03-10.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]["local_date"], "2026-03-10");
    EXPECT_NE(left[0]["id"], kept);
}

TEST_F(HabitRoutes, RemindersAreTheirOwnListAndPartOfTheHabit) {
    create("h");
    create("other");
    // The later time is created first, so the order checked below has to come from the time of day
    // and not from the order of creation.
    const Json late = ok("POST", "/habits/h/reminders", {{"remind_at", "21:30:00"}}, 201);
    const Json early = ok("POST", "/habits/h/reminders", {{"remind_at", "07:05:00"}}, 201);
    EXPECT_EQ(late["habit_id"], "h");
    EXPECT_EQ(late["remind_at"], "21:30:00");
    const Json list = ok("GET", "/habits/h/reminders");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], early);
    EXPECT_EQ(list[1], late);
    // The habit carries the same list in the same order as the reminders route.
    EXPECT_EQ(habit("h")["reminders"], list);
    EXPECT_EQ(habit("other")["reminders"], Json::array());
    // A reminder is reached only through its own habit: under another habit of the same user its
    // id is not found, and it stays in place for the next line to delete.
    EXPECT_EQ(call("DELETE", "/habits/other/reminders/" + late["id"].get<std::string>()).status, 404);
    EXPECT_EQ(call("DELETE", "/habits/h/reminders/" + late["id"].get<std::string>()).status, 204);
    EXPECT_EQ(ok("GET", "/habits/h/reminders"), Json::array({early}));
}

TEST_F(HabitRoutes, BadInputIsRefusedNamingTheProblem) {
    // The rows that name /habits/h need a habit that exists; without it a 404 would hide the 400
    // they expect.
    create("h");
    // `named` is the text the error body has to contain, so that a refusal for some other reason
    // does not pass.
    struct Case {
        const char* method;
        const char* path;
        Json body;
        const char* named;
    };
    // Each create starts from a complete valid body and spoils one member, so that member alone
    // can be the reason for the refusal. 2026-02-30 has the right form but is no real date, and a
    // list to reorder is refused when one of its ids is unknown.
    const Case cases[] = {
        {"POST", "/habits", habitCreateBody("x", {{"habit_kind", "sometimes"}}), "habit_kind"},
        {"POST", "/habits", habitCreateBody("x", {{"schedule_type", "hourly"}}), "schedule_type"},
        {"POST", "/habits", habitCreateBody("x", {{"period", "year"}}), "period"},
        {"POST", "/habits", habitCreateBody("x", {{"goal_direction", "sideways"}}), "goal_direction"},
        {"POST", "/habits", habitCreateBody("x", {{"week_start", "friday"}}), "week_start"},
        {"POST", "/habits", habitCreateBody("x", {{"scheduled_weekdays", {0, 8}}}), "scheduled_weekdays"},
        {"POST", "/habits", habitCreateBody("x", {{"period_target", "three"}}), "period_target"},
        {"POST", "/habits", habitCreateBody("x", {{"title", "  "}}), "title"},
        {"PUT", "/habits/h", habitUpdateBody({{"week_start", "someday"}}), "week_start"},
        {"POST", "/habits/h/checkin", {{"value", "2"}, {"note", nullptr}, {"date", "2026-03-11"}}, "value"},
        {"POST", "/habits/h/checkin", {{"value", 1}, {"note", nullptr}, {"date", "26-03-11"}}, "date"},
        {"POST", "/habits/h/checkin", {{"value", 1}, {"note", nullptr}, {"date", "2026-02-30"}}, "date"},
        {"POST", "/habits/h/skip", {{"date", "2026/03/11"}}, "date"},
        {"DELETE", "/habits/h/checkin?date=yesterday", nullptr, "date"},
        {"GET", "/habits/h/checkins?from=2026-03-11&to=2026-03-01", nullptr, "from"},
        {"GET", "/habits/h/checkins?from=2023-01-01&to=2026-03-01", nullptr, "span"},
        {"GET", "/habits/h/checkins/records?from=2026-3-1&to=2026-03-11", nullptr, "from"},
        {"POST", "/habits/h/reminders", {{"remind_at", "25:00:00"}}, "remind_at"},
        {"POST", "/habits/h/reminders", {{"remind_at", "7:00"}}, "remind_at"},
        {"POST", "/habits/reorder", {{"habit_ids", {"h", "nobody"}}}, "habit_ids"},
        {"GET", "/habits?include_archived=yes", nullptr, "include_archived"},
    };
    for (const auto& c : cases) {
        const Reply reply = call(c.method, c.path, c.body);
        EXPECT_EQ(reply.status, 400) << c.method << " " << c.path << " " << reply.body;
        // A search in the raw body, so the test does not depend on where in the error the name
        // stands.
        EXPECT_NE(reply.body.find(c.named), std::string::npos) << c.path << " " << reply.body;
    }
    // The refused update tried to set week_start, and the habit still has the value it was created
    // with.
    EXPECT_EQ(habit("h")["week_start"], "monday");
}

TEST_F(HabitRoutes, AnotherUsersHabitIsNotFound) {
    const Account bob = server.signUp();
    create("alices");
    // Real ids of a reminder and a check-in are used below, so the refusals cannot come from ids
    // that do not exist.
    const std::string reminder = ok("POST", "/habits/alices/reminders", {{"remind_at", "08:00:00"}}, 201)["id"];
    const std::string checkin = checkIn("alices", nullptr)["checkin"]["id"];
    // Reads, writes and deletes on the habit and on what hangs from it. A new route under
    // /habits/{id} belongs in this list too.
    const std::pair<const char*, std::string> cases[] = {
        {"GET", "/habits/alices"},
        {"PUT", "/habits/alices"},
        {"DELETE", "/habits/alices"},
        {"POST", "/habits/alices/archive"},
        {"POST", "/habits/alices/checkin"},
        {"POST", "/habits/alices/skip"},
        {"DELETE", "/habits/alices/checkin?date=2026-03-11"},
        {"DELETE", "/habits/alices/checkins/" + checkin},
        {"GET", "/habits/alices/checkins/records"},
        {"GET", "/habits/alices/checkins"},
        {"GET", "/habits/alices/reminders"},
        {"POST", "/habits/alices/reminders"},
        {"DELETE", "/habits/alices/reminders/" + reminder},
    };
    for (const auto& [method, path] : cases) {
        // The update and the new reminder get a valid body, so that a complaint about the body
        // cannot stand in for the 404. The other requests go without one.
        const Json body = std::string(method) == "PUT" ? habitUpdateBody({{"title", "Mine"}})
                          : std::string(path).find("reminders") != std::string::npos && std::string(method) == "POST"
                              ? Json{{"remind_at", "09:00:00"}}
                              : Json();
        EXPECT_EQ(call(method, path, body, &bob).status, 404) << method << " " << path;
    }
    // The list is not refused: bob simply has no habits of his own.
    EXPECT_EQ(call("GET", "/habits", nullptr, &bob).json["habits"], Json::array());
    // Alice's check-in and reminder are still there, so the refused writes and deletes changed
    // nothing.
    EXPECT_EQ(habit("alices")["today_value"], 1.0);
    EXPECT_EQ(habit("alices")["reminders"].size(), 1u);
}

TEST_F(HabitRoutes, EveryWriteIsLoggedForTheSync) {
    // One habit takes most of the writes. The other exists to be deleted in the last row, so that
    // the delete does not get in the way of the rows before it.
    create("seed");
    create("doomed");
    // Made before the loop, because a later row deletes this check-in and needs its id in the
    // path.
    const std::string ticked = checkIn("seed", "2026-03-01")["checkin"]["id"];
    const std::string reminder = ok("POST", "/habits/seed/reminders", {{"remind_at", "08:00:00"}}, 201)["id"];
    struct Case {
        const char* method;
        // A std::string and not a plain pointer, since some paths are put together from ids at run
        // time.
        std::string path;
        Json body;
        bool checkins; // also logged under "habit_checkins"
    };
    // The rows run in order on one server and build on each other: the reorder needs "fresh" from
    // the first row, and the undo of 03-02 removes the check-in made two rows before it.
    const Case cases[] = {
        {"POST", "/habits", habitCreateBody("fresh"), false},
        {"PUT", "/habits/seed", habitUpdateBody({{"title", "t"}}), false},
        {"POST", "/habits/seed/archive", nullptr, false},
        {"POST", "/habits/reorder", {{"habit_ids", {"fresh", "seed"}}}, false},
        {"POST", "/habits/seed/checkin", {{"value", nullptr}, {"note", nullptr}, {"date", "2026-03-02"}}, true},
        {"POST", "/habits/seed/skip", {{"date", "2026-03-03"}}, true},
        {"DELETE", "/habits/seed/checkin?date=2026-03-02", nullptr, true},
        {"DELETE", "/habits/seed/checkins/" + ticked, nullptr, true},
        {"POST", "/habits/seed/reminders", {{"remind_at", "09:00:00"}}, false},
        {"DELETE", "/habits/seed/reminders/" + reminder, nullptr, false},
        {"DELETE", "/habits/doomed", nullptr, false},
    };
    for (const auto& c : cases) {
        // Taken anew before each write, so the changes read afterwards belong to this row alone.
        const std::string since = head();
        const Reply reply = call(c.method, c.path, c.body);
        // Any success will do, since the rows answer with different codes. A failed write ends the
        // test, as later rows may depend on it.
        ASSERT_LT(reply.status, 300) << c.method << " " << c.path << " " << reply.body;
        const Json changes = call("GET", "/sync/changes?since=" + since).json["changes"];
        // Every row must show up under "habits", those that write a check-in or a reminder
        // included, because the habit as the client sees it carries their effect.
        EXPECT_TRUE(changes.contains("habits")) << c.method << " " << c.path << " " << changes.dump();
        // An exact match: check-in writes must be logged under their own kind, and the other
        // writes must not be.
        EXPECT_EQ(changes.contains("habit_checkins"), c.checkins) << c.method << " " << c.path << " " << changes.dump();
    }
}

TEST_F(HabitRoutes, DeletingAHabitOrTheAccountTakesItsCheckinsAndReminders) {
    // Each habit gets a check-in, so the count after the delete tells whether the right one was
    // taken.
    create("gone");
    create("kept");
    checkIn("gone", "2026-03-01");
    checkIn("kept", "2026-03-01");
    ok("POST", "/habits/gone/reminders", {{"remind_at", "08:00:00"}}, 201);
    EXPECT_EQ(call("DELETE", "/habits/gone").status, 204);
    EXPECT_EQ(call("GET", "/habits/gone").status, 404);
    // The counts are read from the store itself, because the routes could not show rows left
    // behind by a habit that is gone.
    Database& db = server.app().context().db;
    // Counts the rows of one kind that are not marked deleted. The lock lasts only for the call,
    // so the requests that follow can use the database again.
    const auto live = [&](const char* kind) {
        auto guard = db.lock();
        auto count = db.prepare("SELECT COUNT(*) FROM entities WHERE user_id = ? AND kind = ? AND deleted = 0");
        count.bind(1, alice.id).bind(2, kind);
        count.step();
        return count.integer(0);
    };
    // The one left belongs to "kept"; the check-in of the deleted habit no longer counts.
    EXPECT_EQ(live("habit_checkins"), 1);
    EXPECT_EQ(live("habit_reminders"), 0);
    EXPECT_EQ(habit("kept")["current_streak"].is_number(), true);
    // Deleting the account takes the password as well as the token.
    ASSERT_EQ(server.callJson("DELETE", "/users/me", Json{{"password", alice.password}}, alice.accessToken).status,
              200);
    auto guard = db.lock();
    // Without the condition on `deleted` this time: after the account is gone not even rows marked
    // as deleted may remain.
    auto rows = db.prepare("SELECT COUNT(*) FROM entities WHERE user_id = ?");
    rows.bind(1, alice.id);
    rows.step();
    EXPECT_EQ(rows.integer(0), 0);
}

// Check-ins written around the habit routes (the generic routes of the kind) are read at the next request.
TEST_F(HabitRoutes, FiguresFollowCheckinsWrittenByAnyRoute) {
    // Fixes today on 03-11, the date that the readable check-ins below carry.
    setNow("2026-03-11T10:00:00Z");
    create("h");
    // Read before the first write, so that the next figures have to follow the change and cannot
    // just be a first read.
    EXPECT_EQ(habit("h")["today_value"], 0.0);
    const Reply direct = call("POST", "/habit_checkins",
                              {{"habit_id", "h"}, {"value", 2}, {"skipped", false}, {"local_date", "2026-03-11"}});
    ASSERT_EQ(direct.status, 201) << direct.body;
    EXPECT_EQ(habit("h")["today_value"], 2.0);
    // The list and the single habit are separate routes, and both must follow the write.
    EXPECT_EQ(ok("GET", "/habits")["habits"][0]["today_value"], 2.0);
    ASSERT_EQ(call("DELETE", "/habit_checkins/" + direct.json["id"].get<std::string>()).status, 204);
    // The delete also goes around the habit routes, and the figure drops back from 2 to 0.
    EXPECT_EQ(habit("h")["today_value"], 0.0);
    // Bodies the quick reader leaves to the full one, read the same way: an escaped note, a value of text (1).
    const Json odd[] = {
        {{"habit_id", "h"}, {"value", 1.5e0}, {"note", "said \"done\"\n"}, {"local_date", "2026-03-11"}},
        {{"habit_id", "h"}, {"value", "2"}, {"note", nullptr}, {"skipped", "yes"}, {"local_date", "2026-03-11"}},
        {{"habit_id", "h"}, {"value", 4}, {"local_date", "2026-13-01"}}, // no day: passed over
    };
    // The generic route stores all three, the impossible date included. It is the reading side
    // that passes that one over.
    for (const auto& body : odd)
        ASSERT_EQ(call("POST", "/habit_checkins", body).status, 201) << body.dump();
    // 1.5 and 1 make 2.5. Both count although this is a yes/no habit, because the figures add up
    // what is stored for the day.
    EXPECT_EQ(habit("h")["today_value"], 2.5);
    const Json records = ok("GET", "/habits/h/checkins/records")["checkins"];
    // Three were stored, but the one without a real date has no place among the records.
    ASSERT_EQ(records.size(), 2u);
    // Both records are of the same day, so the test accepts the note in either place.
    EXPECT_TRUE(records[0]["note"] == "said \"done\"\n" || records[1]["note"] == "said \"done\"\n") << records.dump();
}

// A list reads again only the check-ins changed since the last read (here a few among forty), and answers what a
// read of all of them from the store answers: created, moved to another habit and day, made unreadable, deleted.
TEST_F(HabitRoutes, CheckinsChangedAroundTheRoutesReadAsAFullReadDoes) {
    setNow("2026-03-11T10:00:00Z");
    create("a");
    create("b", {{"habit_kind", "measurable"}, {"period_target", 3}});
    // Twenty days for each of two habits, so the few changes below are a small part of what was
    // already read.
    for (int day = 1; day <= 20; ++day) {
        const std::string date = std::string("2026-02-") + (day < 10 ? "0" : "") + std::to_string(day);
        checkIn("a", date);
        checkIn("b", date, 2);
    }
    // Reads everything once before the changes, so the later list starts from what the server
    // already holds.
    ok("GET", "/habits");
    // The span is wide enough for all the days used here, those added or moved into March
    // included.
    const auto records = [this](const std::string& id) {
        return ok("GET", "/habits/" + id + "/checkins/records?from=2026-01-01&to=2026-03-11")["checkins"];
    };
    const Json held = records("a");
    ASSERT_EQ(held.size(), 20u);
    // Counts in the list as it was before the changes, newest first: 0 is the check-in of 02-20, 1
    // that of 02-19 and 2 that of 02-18. The ids stay usable although the list itself changes.
    const auto idOf = [&held](std::size_t n) { return held[n]["id"].get<std::string>(); };
    const Reply added = call("POST", "/habit_checkins",
                             {{"habit_id", "a"}, {"value", 1}, {"skipped", false}, {"local_date", "2026-03-11"}});
    ASSERT_EQ(added.status, 201) << added.body;
    // Moves a check-in to the other habit and to another day at once, so it has to leave the
    // figures of "a" and enter those of "b".
    ASSERT_EQ(call("PATCH", "/habit_checkins/" + idOf(0), {{"habit_id", "b"}, {"local_date", "2026-03-10"}}).status,
              200);
    // Month 13 makes the check-in unreadable without deleting it, so it has to drop out of what
    // was held before.
    ASSERT_EQ(call("PATCH", "/habit_checkins/" + idOf(1), {{"local_date", "2026-13-01"}}).status, 200);
    ASSERT_EQ(call("DELETE", "/habit_checkins/" + idOf(2)).status, 204);

    // The list and records are asked of the running server before the second service is made, so
    // they come from its own state.
    const Json list = ok("GET", "/habits");
    const Json a = records("a");
    const Json b = records("b");
    // A new service over the same store has read nothing yet, so its answers come from a full read
    // and serve as the measure for the running server.
    HabitService fresh(server.app().context());
    EXPECT_EQ(list, fresh.listHabits(alice.id, {}));
    EXPECT_EQ(a, fresh.checkinRecords(alice.id, "a", "2026-01-01", "2026-03-11")["checkins"]);
    EXPECT_EQ(b, fresh.checkinRecords(alice.id, "b", "2026-01-01", "2026-03-11")["checkins"]);
    // Twenty, plus the one added, less one moved, one made unreadable and one deleted.
    EXPECT_EQ(a.size(), 18u);
    // Twenty and the one moved over from "a".
    EXPECT_EQ(b.size(), 21u);
    // The added check-in is dated today, so it also shows in the figures and not just in the
    // records.
    EXPECT_EQ(list["habits"][0]["today_value"], 1.0);
}

// The client keys every write: the check-in lands once, and the figures of the next reads include it.
TEST_F(HabitRoutes, AKeyedCheckinCountsOnceAndShowsAtOnce) {
    setNow("2026-03-11T10:00:00Z");
    // Several check-ins a day are allowed, so nothing but the key keeps the second request from
    // counting.
    create("m", {{"habit_kind", "measurable"}, {"period_target", 5}, {"allow_multiple_per_day", true}});
    // Read once before the write, so a figure kept from this read would show as a wrong 0 below.
    EXPECT_EQ(habit("m")["today_value"], 0.0);
    const std::string body = Json{{"value", 2}, {"note", nullptr}, {"date", "2026-03-11"}}.dump();
    // The two requests are the same in body and key, as when a client sends again after losing the
    // answer.
    const Reply first =
        server.call("POST", "/habits/m/checkin", body, alice.accessToken, {{"Idempotency-Key", "tick-1"}});
    const Reply again =
        server.call("POST", "/habits/m/checkin", body, alice.accessToken, {{"Idempotency-Key", "tick-1"}});
    ASSERT_EQ(first.status, 200) << first.body;
    // The repeat gets the first answer back whole, with the same check-in id in it.
    EXPECT_EQ(again.json, first.json);
    EXPECT_EQ(first.json["habit"]["today_value"], 2.0);
    // 2, where a second check-in would have made it 4.
    EXPECT_EQ(habit("m")["today_value"], 2.0);
    // A different key, so this is a request of its own and not taken for a repeat of the check-in.
    const Reply undo =
        server.call("DELETE", "/habits/m/checkin?date=2026-03-11", "", alice.accessToken, {{"Idempotency-Key", "u-1"}});
    ASSERT_EQ(undo.status, 200) << undo.body;
    // Read from the list, so the undo has to reach that route's figures as well.
    EXPECT_EQ(ok("GET", "/habits")["habits"][0]["today_value"], 0.0);
}

} // namespace
} // namespace korvella::server::testing
