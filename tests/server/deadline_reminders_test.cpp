/*
 * Checks how a preference map becomes deadline settings, and how those settings, one task's JSON
 * and a time zone become the instants at which reminders fire. The two halves are tested apart:
 * the second test fills in its settings by hand instead of reading them from preferences.
 * Reminders are flattened to text, so that instant, wording and order are compared together.
 */
#include "deadline_reminders.h"
#include "http_util.h"
#include "time_zone.h"

#include <gtest/gtest.h>

namespace korvella::server {
namespace {

using OrderedJson = nlohmann::ordered_json;

TEST(DeadlineSettingsRead, TheClientsReadingOfThePreferenceMap) {
    struct Case {
        const char* preferences;
        bool enabled;
        int hour, minute;
        std::vector<int> days;
    };
    // An empty map gives the defaults. Each part of the time is clamped by itself, so 25:70 reads
    // as 23:59, and a bare "7" is 07:00. The days come back sorted, without repeats and without
    // the 7 and 9; an empty list stays empty and does not fall back to {0, 1}.
    const Case cases[] = {
        {R"({})", true, 9, 0, {0, 1}},
        {R"({"notify_deadline_reminders": false})", false, 9, 0, {0, 1}},
        {R"({"deadline_reminder_time": "25:70:00"})", true, 23, 59, {0, 1}},
        {R"({"deadline_reminder_time": "7"})", true, 7, 0, {0, 1}},
        {R"({"deadline_reminder_days_before": [3, 1, 1, 9, 0, 2, 7]})", true, 9, 0, {0, 1, 2, 3}},
        {R"({"deadline_reminder_days_before": []})", true, 9, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preferences);
        const DeadlineSettings read = DeadlineSettings::fromPreferences(OrderedJson::parse(c.preferences));
        EXPECT_EQ(read.enabled, c.enabled);
        EXPECT_EQ(read.hour, c.hour);
        EXPECT_EQ(read.minute, c.minute);
        EXPECT_EQ(read.daysBefore, c.days);
    }
}

// Keeps the order deadlineRemindersOf gives, which follows daysBefore in the cases below and not
// the order of firing.
std::vector<std::string> fireTimes(const char* task, const DeadlineSettings& settings, const TimeZone& zone) {
    std::vector<std::string> times;
    for (const DeadlineReminder& reminder : deadlineRemindersOf(OrderedJson::parse(task), settings, zone))
        times.push_back(isoTimestamp(reminder.fireMillis) + " " + deadlineReminderBody(reminder.daysBefore));
    return times;
}

TEST(DeadlineRemindersOfATask, OnTheChosenDaysAtTheChosenTimeInTheUsersZone) {
    const TimeZone berlin = TimeZone::load("Europe/Berlin");
    DeadlineSettings settings;
    // Berlin is at UTC+2 on the 30th and the 29th but at UTC+1 on the 27th, so 09:00 local is
    // 07:00Z twice and then 08:00Z: the offset is that of the day a reminder fires, not of the due
    // date.
    settings.daysBefore = {0, 1, 3};
    // Due on Monday 30 March 2026, after the change to summer time on the 29th.
    EXPECT_EQ(fireTimes(R"({"due_date": "2026-03-30T00:00:00Z", "has_due_time": false})", settings, berlin),
              (std::vector<std::string>{"2026-03-30T07:00:00.000Z Due today", "2026-03-29T07:00:00.000Z Due tomorrow",
                                        "2026-03-27T08:00:00.000Z Due in 3 days"}));
    // 23:30 UTC on the 29th is already the 30th in Berlin.
    settings.daysBefore = {0};
    // The due time only helps to pick the day: the reminder fires at 09:00 local, not at 01:30.
    EXPECT_EQ(fireTimes(R"({"due_date": "2026-03-29T23:30:00Z", "has_due_time": true})", settings, berlin),
              (std::vector<std::string>{"2026-03-30T07:00:00.000Z Due today"}));
    EXPECT_TRUE(fireTimes(R"({"due_date": null})", settings, berlin).empty());
    EXPECT_TRUE(
        fireTimes(R"({"due_date": "2026-03-30T00:00:00Z", "completed_at": "2026-03-20T00:00:00Z"})", settings, berlin)
            .empty());
    // daysBefore still holds 0 here, so the empty result comes from the switch alone.
    settings.enabled = false;
    EXPECT_TRUE(fireTimes(R"({"due_date": "2026-03-30T00:00:00Z"})", settings, berlin).empty());
}

} // namespace
} // namespace korvella::server
