/*
 * Drives the scheduling panel's state object directly, with no widget. A test usually builds a
 * ScheduleDialogRequest, loads it into a ScheduleDialogState, calls its pick, set or toggle
 * methods, and compares the returned Reports with the fields left in the state. Due dates mostly
 * go in as UTC instants and come out as days and times on the user's wall clock, so a machine
 * zone, a timezone service and a manual clock are fixed before anything is loaded. State carries
 * over from call to call, so the order of steps inside a test matters. The last group checks the
 * popover's position as plain geometry, independent of that state.
 */
#include "core/time/timezone_service.h"
#include "core/time/zone_provider.h"
#include "features/scheduling/schedule_dialog_state.h"
#include "features/scheduling/schedule_popover_placement.h"
#include "shared/components/hooks/scheduling_hooks.h"
#include "support/machine_zone.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"
#include "support/user_zones.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

using Reports = ScheduleDialogState::Reports;

Date ymd(int y, int m, int d) {
    return Date::fromYmd(y, m, d);
}

// Writes the frequency over whatever the fields held, so a call site names only the extra fields
// it cares about. The fields are taken by value because they are changed and then moved into the
// request.
SetRecurrenceRequest rule(RecurrenceFrequency frequency, SetRecurrenceRequest::Fields more = {}) {
    more.frequency = frequency;
    return SetRecurrenceRequest(std::move(more));
}

// The device and the user in New York; "now" is Wednesday 2026-03-04 at 10:15 local time.
class ScheduleState : public ::testing::Test {
protected:
    // The zone service has to finish init() before load() uses it, so the constructor waits for
    // it. The clock is set from local wall time, which relies on m_zone already being in force.
    ScheduleState()
        : m_zone("America/New_York")
        , zone([] { return QStringLiteral("America/New_York"); }) {
        runSync(zone.init());
        clock.set(DateTime::local(2026, 3, 4, 10, 15));
    }
    ScheduleDialogState load(ScheduleDialogRequest request) { return ScheduleDialogState::load(request, zone); }
    // Sets just the instant and the time flag. Duration, reminders and recurrence stay at the
    // request's own defaults unless a test fills them in.
    static ScheduleDialogRequest timed(const DateTime& due) {
        ScheduleDialogRequest r;
        r.initialDate = due;
        r.hasTime = true;
        return r;
    }

    // Keep this first: members are built in declaration order and destroyed in reverse, so the New
    // York machine zone is in force before the service and clock exist and is dropped after them.
    ScopedLocalZone m_zone;
    TimezoneService zone;
    ManualClock clock;
    // Reminder offsets in minutes before the due time, passed in where a test expects a newly
    // chosen time to bring reminders with it.
    const QList<qint64> defaults{0, 15};
};

// ---- loading ------------------------------------------------------------------------------------------

TEST_F(ScheduleState, LoadsTheTimePresetOfATimedDueDate) {
    struct Case {
        const char* what;
        DateTime due;
        bool hasTime;
        Date day;
        std::optional<TimeOfDay> time;
        TimePreset preset;
    };
    // 9 March 2026 is the day after daylight saving starts in New York, so the offset is four
    // hours: 13:00 UTC is 9:00 and 21:00 UTC is 17:00. With the winter offset of five hours every
    // row would be an hour early.
    const Case cases[] = {
        {"9:00 in New York", DateTime::utc(2026, 3, 9, 13), true, ymd(2026, 3, 9), TimeOfDay{9, 0},
         TimePreset::morning},
        {"9:30 is custom", DateTime::utc(2026, 3, 9, 13, 30), true, ymd(2026, 3, 9), TimeOfDay{9, 30},
         TimePreset::custom},
        {"noon", DateTime::utc(2026, 3, 9, 16), true, ymd(2026, 3, 9), TimeOfDay{12, 0}, TimePreset::noon},
        {"5 PM", DateTime::utc(2026, 3, 9, 21), true, ymd(2026, 3, 9), TimeOfDay{17, 0}, TimePreset::evening},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScheduleDialogRequest request;
        request.initialDate = c.due;
        request.hasTime = c.hasTime;
        const ScheduleDialogState s = load(request);
        EXPECT_EQ(s.date, c.day);
        EXPECT_EQ(s.time, c.time);
        EXPECT_EQ(s.timePreset, c.preset);
    }
    // The label of a custom time comes from the converted local time, so 13:30 UTC reads as 9:30
    // and not as 13:30.
    EXPECT_EQ(load(timed(DateTime::utc(2026, 3, 9, 13, 30))).customTimeLabel(), "9:30 AM");
}

// The day the panel opens on and the days its quick dates pick, in each user zone.
TEST(ScheduleStateZones, OpensOnTheTasksDayAndPicksQuickDatesFromTheLocalClock) {
    for (const test::ZoneInstant& at : test::userZoneInstants()) {
        SCOPED_TRACE(at.describe());
        // Must come before the clock and the dates below, which are read in the machine's zone. It
        // is scoped to one pass of the loop, so each zone is undone before the next is applied.
        ScopedLocalZone zone(at.zone.id());
        const ManualClock clock(at.utc());
        const Date today = ymd(at.year, at.month, at.day);
        // Checks the table itself first: if the instant did not fall on the listed local day,
        // every later comparison in this round would be meaningless.
        ASSERT_EQ(clock.today(), today);
        const auto opened = [](std::optional<DateTime> due, bool timed) {
            ScheduleDialogRequest request;
            request.initialDate = due;
            request.hasTime = timed;
            return ScheduleDialogState::load(request, test::machineZone());
        };
        // An all-day date can arrive as midnight UTC or as local midnight, and both must open on
        // the same day. Read as a plain instant, midnight UTC on 9 March would be the evening of 8
        // March in New York.
        EXPECT_EQ(opened(DateTime::utcMidnight(today), false).date, today) << "a stored all-day date";
        EXPECT_EQ(opened(DateTime::localMidnight(today), false).date, today) << "quick add's all-day draft";
        // Midnight and 23:59 are the two ends of the day, where a conversion off by even one
        // offset step would show the neighbouring date.
        for (const TimeOfDay t : {TimeOfDay{0, 0}, TimeOfDay{9, 0}, TimeOfDay{23, 59}}) {
            const ScheduleDialogState s =
                opened(DateTime::local(today.year(), today.month(), today.day(), t.hour, t.minute).toUtc(), true);
            EXPECT_EQ(s.date, today) << t.hour << ":" << t.minute;
            EXPECT_EQ(s.time, t);
        }

        // Starts from a default state instead of a loaded one, so there is no time of day and a
        // quick date has to produce an all-day result.
        ScheduleDialogState s;
        s.pickQuickDate(QuickDate::today, clock);
        EXPECT_EQ(s.date, today);
        EXPECT_TRUE(s.isQuickDateHighlighted(QuickDate::today, clock));
        EXPECT_FALSE(s.result().hasTime);
        EXPECT_EQ(s.result().date->date(), today) << "the panel reports the chosen day's wall date";
        s.pickQuickDate(QuickDate::tomorrow, clock);
        EXPECT_EQ(s.date, today.addDays(1));
        EXPECT_FALSE(s.isQuickDateHighlighted(QuickDate::today, clock));
        s.pickQuickDate(QuickDate::weekend, clock);
        ASSERT_TRUE(s.date);
        // Weekdays count from Monday as 0, which makes Saturday 5. The rules and weekday lists
        // further down use the same numbering.
        EXPECT_EQ(s.date->weekday(), 5) << "a Saturday";
        // The distance is at least 1 because today itself is not accepted, and at most 7, which is
        // reached when today is already a Saturday.
        EXPECT_GE(today.daysTo(*s.date), 1);
        EXPECT_LE(today.daysTo(*s.date), 7);
    }
}

TEST_F(ScheduleState, LoadsTheDurationPreset) {
    // Four lengths have a preset of their own. 45 minutes has none, so it must load as custom
    // instead of snapping to a neighbour such as 30 or 60.
    const std::pair<qint64, DurationPreset> cases[] = {{15, DurationPreset::fifteenMin},
                                                       {30, DurationPreset::thirtyMin},
                                                       {60, DurationPreset::oneHour},
                                                       {120, DurationPreset::twoHours},
                                                       {45, DurationPreset::custom}};
    for (const auto& [minutes, preset] : cases) {
        ScheduleDialogRequest request = timed(DateTime::utc(2026, 3, 9, 13));
        request.durationMinutes = minutes;
        EXPECT_EQ(load(request).durationPreset, preset) << minutes;
    }
}

TEST_F(ScheduleState, AnAllDayTaskKeepsItsDurationOutOfEveryResult) {
    // hasTime is not set here, so the request describes an all-day task that nevertheless carries
    // a duration and a reminder. Both depend on a time of day, so they have to be withheld from
    // whatever is reported.
    ScheduleDialogRequest request;
    request.initialDate = DateTime::utc(2026, 3, 9);
    request.durationMinutes = 45;
    request.reminderOffsets = {15};
    ScheduleDialogState s = load(request);
    EXPECT_EQ(s.timePreset, TimePreset::none);
    // Tomorrow is counted from the fixture's clock, 4 March, and not from the loaded due date of 9
    // March. The result is therefore 5 March at local midnight.
    const Reports reports = s.pickQuickDate(QuickDate::tomorrow, clock);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].date, DateTime::localMidnight(ymd(2026, 3, 5)));
    EXPECT_FALSE(reports[0].hasTime);
    EXPECT_EQ(reports[0].durationMinutes, std::nullopt);
    EXPECT_TRUE(reports[0].reminderOffsets.isEmpty());
}

TEST_F(ScheduleState, LoadsTheRuleOnlyForARecurringTaskWithItsEnd) {
    // The same request is loaded three times: with the recurring flag off, with it on and a count
    // as the end, and with an end date in place of the count. The end condition is worked out from
    // which of the two the rule carries.
    ScheduleDialogRequest request = timed(DateTime::utc(2026, 3, 9, 13));
    request.recurrence = rule(RecurrenceFrequency::daily, {.interval = 3, .endCount = 4});
    EXPECT_FALSE(load(request).repeatEnabled); // not recurring: the rule is ignored
    request.isRecurring = true;
    ScheduleDialogState s = load(request);
    EXPECT_TRUE(s.repeatEnabled);
    EXPECT_EQ(s.frequency, RecurrenceFrequency::daily);
    EXPECT_EQ(s.interval, 3);
    EXPECT_EQ(s.endCondition, EndCondition::afterCount);
    EXPECT_EQ(s.endCount, 4);

    request.recurrence =
        rule(RecurrenceFrequency::weekly, {.weekdays = QList<qint64>{4, 0}, .endDate = DateTime::utc(2026, 6, 1, 4)});
    // The weekdays must come back as 4, 0 and not sorted. The end date was given as 04:00 UTC, so
    // its day is only right if it is read in New York's summer offset.
    s = load(request);
    EXPECT_EQ(s.weekdays, (QList<qint64>{4, 0}));
    EXPECT_EQ(s.endCondition, EndCondition::onDate);
    ASSERT_TRUE(s.endDate);
    EXPECT_EQ(s.endDate->date(), ymd(2026, 6, 1)); // 00:00 in New York
}

// A monthly rule's day of the month survives a change of anything else: the panel re-sends the rule with every
// result, and a rule without its day would move the task to its due date's day.
TEST_F(ScheduleState, AMonthlyRuleKeepsItsDayOfTheMonthThroughOtherChanges) {
    ScheduleDialogRequest request = timed(DateTime::utc(2026, 3, 15, 13));
    request.isRecurring = true;
    request.recurrence = rule(RecurrenceFrequency::monthly, {.monthDay = 15});
    ScheduleDialogState s = load(request);
    // Picks a new time and nothing else, so the rule in the report can only have come from what
    // was loaded.
    Reports reports = s.pickTimePreset(TimePreset::noon, defaults);
    ASSERT_EQ(reports.size(), 1);
    ASSERT_TRUE(reports[0].rule);
    EXPECT_EQ(reports[0].rule->monthDay(), 15);
    EXPECT_EQ(reports[0].rule->frequency(), RecurrenceFrequency::monthly);
    // Another frequency has no day of the month, also after coming back to monthly.
    s.pickFrequency(RecurrenceFrequency::weekly);
    reports = s.pickFrequency(RecurrenceFrequency::monthly);
    EXPECT_EQ(reports[0].rule->monthDay(), std::nullopt);
}

// ---- date, time, duration, reminders ----------------------------------------------------------------

TEST(QuickDates, WeekendIsTheNextSaturdayStrictlyAfterToday) {
    // 2026-03-02 is a Monday.
    const std::pair<Date, Date> cases[] = {
        {ymd(2026, 3, 2), ymd(2026, 3, 7)},  {ymd(2026, 3, 4), ymd(2026, 3, 7)},  {ymd(2026, 3, 6), ymd(2026, 3, 7)},
        {ymd(2026, 3, 7), ymd(2026, 3, 14)}, {ymd(2026, 3, 8), ymd(2026, 3, 14)},
    };
    // The edge rows are the weekend days themselves: Saturday 7 March gives 14 March, seven days
    // on, and Sunday 8 March also gives the 14th instead of going back to the day before.
    for (const auto& [today, saturday] : cases)
        EXPECT_EQ(quickDateDay(QuickDate::weekend, today), saturday) << today.toString().toStdString();
    // Adding a day has to carry over both the month and the year.
    EXPECT_EQ(quickDateDay(QuickDate::tomorrow, ymd(2026, 12, 31)), ymd(2027, 1, 1));
}

TEST_F(ScheduleState, QuickDatesKeepTheTimeAndHighlightTheirDay) {
    clock.set(DateTime::local(2026, 3, 7, 8)); // a Saturday
    ScheduleDialogState s = load(timed(DateTime::utc(2026, 3, 9, 13)));
    // Set straight on the state, so no report is produced here. It lets the next step show that
    // moving the date leaves reminders alone.
    s.reminderOffsets = {15};
    const Reports reports = s.pickQuickDate(QuickDate::weekend, clock);
    EXPECT_EQ(s.date, ymd(2026, 3, 14));
    // The loaded 13:00 UTC became 9:00 local time, and that wall time is put on the new day.
    EXPECT_EQ(reports[0].date, DateTime::local(2026, 3, 14, 9));
    EXPECT_EQ(reports[0].reminderOffsets, QList<qint64>{15});
    EXPECT_TRUE(s.isQuickDateHighlighted(QuickDate::weekend, clock));
    // The weekend option covers two days: it stays lit for the Sunday although picking it always
    // lands on the Saturday.
    s.pickDay(ymd(2026, 3, 15)); // the Sunday after it
    EXPECT_TRUE(s.isQuickDateHighlighted(QuickDate::weekend, clock));
    EXPECT_FALSE(s.isQuickDateHighlighted(QuickDate::today, clock));
    // Today is itself a Saturday, yet only Today lights up, because the weekend option stands for
    // the coming Saturday and Sunday, 14 and 15 March.
    s.pickQuickDate(QuickDate::today, clock);
    EXPECT_TRUE(s.isQuickDateHighlighted(QuickDate::today, clock));
    EXPECT_FALSE(s.isQuickDateHighlighted(QuickDate::weekend, clock));
}

TEST_F(ScheduleState, NoDateReportsTwiceFirstWithTheOldTime) {
    ScheduleDialogState s = load(timed(DateTime::utc(2026, 3, 9, 13)));
    // Gives the first report something to carry, so that the difference between the two reports is
    // visible in the duration as well as in the time flag.
    s.durationMinutes = 30;
    const Reports reports = s.pickNoDate();
    // The first report drops the date but still has the time and the 30 minutes; the second drops
    // those too. A receiver that applies them in order ends with neither, so the order must not be
    // swapped.
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[0].date, std::nullopt);
    EXPECT_TRUE(reports[0].hasTime);
    EXPECT_EQ(reports[0].durationMinutes, 30);
    EXPECT_EQ(reports[1].date, std::nullopt);
    EXPECT_FALSE(reports[1].hasTime);
    EXPECT_EQ(reports[1].durationMinutes, std::nullopt);
    // Removing the date is not the same as clearing the whole schedule, which is marked by its own
    // flag in clearedResult().
    EXPECT_FALSE(reports[1].cleared);
}

TEST_F(ScheduleState, ANewTimeBringsTheDefaultRemindersOnlyWhenThereWereNone) {
    ScheduleDialogRequest request;
    // Without hasTime this loads as an all-day task with no reminders, the starting point from
    // which the first step may fill them.
    request.initialDate = DateTime::utc(2026, 3, 9);
    ScheduleDialogState s = load(request);
    struct Step {
        const char* what;
        std::function<Reports(ScheduleDialogState&)> act;
        QList<qint64> offsets;
    };
    // A local copy, because a lambda cannot capture a data member by its bare name.
    const QList<qint64> d = defaults;
    // The steps run in this order on one state, each starting from the last one's reminders. Steps
    // that must not fill anything are handed a different list, 60 or 1440, so that a wrong refill
    // would differ from the expected 0 and 15.
    const Step steps[] = {
        {"9 AM fills the defaults", [d](auto& st) { return st.pickTimePreset(TimePreset::morning, d); }, {0, 15}},
        {"Noon keeps them", [](auto& st) { return st.pickTimePreset(TimePreset::noon, {60}); }, {0, 15}},
        {"All day empties them", [](auto& st) { return st.pickTimePreset(TimePreset::none, {60}); }, {}},
        {"a time again refills them", [d](auto& st) { return st.pickTimePreset(TimePreset::evening, d); }, {0, 15}},
        {"a custom time while set keeps them",
         [](auto& st) {
             return st.pickCustomTime({9, 0}, {1440});
         },
         {0, 15}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const Reports reports = step.act(s);
        ASSERT_EQ(reports.size(), 1);
        EXPECT_EQ(s.reminderOffsets, step.offsets);
        EXPECT_EQ(reports[0].reminderOffsets, step.offsets);
    }
    // A custom 9:00 stays the custom option, labelled 9 AM; the next opening shows "9 AM".
    EXPECT_EQ(s.timePreset, TimePreset::custom);
    EXPECT_EQ(s.customTimeLabel(), "9 AM");
    // The option is derived from the time when a request is loaded and is not part of the result,
    // so sending the same 9:00 back in turns custom into the morning preset.
    EXPECT_EQ(load(timed(s.result().date->toUtc())).timePreset, TimePreset::morning);
}

TEST_F(ScheduleState, TimeAndDurationClearsReport) {
    ScheduleDialogRequest request = timed(DateTime::utc(2026, 3, 9, 13));
    request.durationMinutes = 60;
    request.reminderOffsets = {0};
    ScheduleDialogState s = load(request);
    Reports r = s.pickDurationPreset(DurationPreset::none);
    EXPECT_EQ(r[0].durationMinutes, std::nullopt);
    r = s.pickDurationPreset(DurationPreset::twoHours);
    EXPECT_EQ(r[0].durationMinutes, 120);
    // Dropping the time takes the duration, its preset and the reminders with it, since all of
    // them hang on a time of day. The date stays and is reported as local midnight.
    r = s.clearTime();
    EXPECT_FALSE(r[0].hasTime);
    EXPECT_EQ(s.durationMinutes, std::nullopt);
    EXPECT_EQ(s.durationPreset, DurationPreset::none);
    EXPECT_TRUE(s.reminderOffsets.isEmpty());
    EXPECT_EQ(r[0].date, DateTime::localMidnight(ymd(2026, 3, 9)));
}

TEST_F(ScheduleState, CustomDurationStartsAt45AndReportsOnce) {
    ScheduleDialogState s = load(timed(DateTime::utc(2026, 3, 9, 13)));
    // With no duration set, choosing custom starts from 45 minutes, a value that matches no
    // preset, and reports it at once.
    Reports r = s.pickCustomDuration();
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].durationMinutes, 45);
    EXPECT_EQ(s.customDurationLabel(), "45m");
    // Choosing custom while a custom length is already set changes nothing, so the report list is
    // empty. Indexing into it without a check would fail.
    EXPECT_TRUE(s.pickCustomDuration().isEmpty());
    // A loaded custom duration is kept as it is.
    ScheduleDialogRequest request = timed(DateTime::utc(2026, 3, 9, 13));
    request.durationMinutes = 90;
    ScheduleDialogState loaded = load(request);
    EXPECT_EQ(loaded.customDurationLabel(), "1h 30m");
    EXPECT_TRUE(loaded.pickCustomDuration().isEmpty());
    EXPECT_EQ(loaded.durationMinutes, 90);
}

TEST_F(ScheduleState, ReminderTogglesSortOnlyWhenTheyAdd) {
    ScheduleDialogState s = load(timed(DateTime::utc(2026, 3, 9, 13)));
    s.toggleReminder(60);
    // 60 was added first and 0 second, yet the report lists 0 first: adding sorts the whole list.
    EXPECT_EQ(s.toggleReminder(0)[0].reminderOffsets, (QList<qint64>{0, 60}));

    ScheduleDialogRequest request = timed(DateTime::utc(2026, 3, 9, 13));
    // Deliberately out of order, to show that loading and reporting leave the list as it was
    // given.
    request.reminderOffsets = {60, 15};
    ScheduleDialogState loaded = load(request);
    EXPECT_EQ(loaded.result().reminderOffsets, (QList<qint64>{60, 15}));
    // The line follows the stored order of 60 and 15 and subtracts each from 9:00, giving 8:00 and
    // 8:45.
    EXPECT_EQ(loaded.reminderLine(), "8 AM, 8:45 AM");
    EXPECT_EQ(loaded.toggleReminder(30)[0].reminderOffsets, (QList<qint64>{15, 30, 60}));
    // Loaded afresh because the toggle above has already added 30 to the other state and sorted
    // it.
    ScheduleDialogState removing = load(request);
    EXPECT_EQ(removing.toggleReminder(15)[0].reminderOffsets, QList<qint64>{60});
    // A day ahead reads as the same clock time.
    removing.toggleReminder(1440);
    EXPECT_EQ(removing.reminderLine(), "8 AM, 9 AM");
}

TEST_F(ScheduleState, ClearShowsWhileADateIsSetOrTheRepeatSwitchIsOn) {
    ScheduleDialogState s = load({});
    EXPECT_FALSE(s.showsClear());
    // Repeat is switched on with no date, then off again before a day is picked, so each of the
    // two conditions is shown to be enough by itself.
    s.setRepeatEnabled(true);
    EXPECT_TRUE(s.showsClear());
    s.setRepeatEnabled(false);
    s.pickDay(ymd(2026, 3, 9));
    EXPECT_TRUE(s.showsClear());
    // A static value that does not depend on any state: it has neither date nor rule, and its flag
    // tells the receiver that everything was cleared on purpose.
    const ScheduleResult cleared = ScheduleDialogState::clearedResult();
    EXPECT_TRUE(cleared.cleared);
    EXPECT_EQ(cleared.date, std::nullopt);
    EXPECT_EQ(cleared.rule, std::nullopt);
}

TEST(ScheduleLabels, TimesDurationsUnitsAndEndDates) {
    // Hour 0 and hour 12 are both written as 12, and minutes are left out when they are zero: 0:30
    // reads 12:30 AM while 12:00 reads 12 PM.
    const std::pair<TimeOfDay, const char*> times[] = {
        {{9, 0}, "9 AM"}, {{0, 30}, "12:30 AM"}, {{17, 5}, "5:05 PM"}, {{12, 0}, "12 PM"}, {{0, 0}, "12 AM"}};
    for (const auto& [t, text] : times)
        EXPECT_EQ(scheduleTimeLabel(t), text);
    // Zero parts are dropped: 120 minutes is 2h without minutes, 45 has no hours, and 90 splits
    // into 1h and 30m.
    const std::pair<qint64, const char*> durations[] = {{45, "45m"}, {120, "2h"}, {90, "1h 30m"}, {15, "15m"}};
    for (const auto& [m, text] : durations)
        EXPECT_EQ(scheduleDurationLabel(m), text);
    EXPECT_EQ(recurrenceUnitLabel(RecurrenceFrequency::daily, 1), "day");
    EXPECT_EQ(recurrenceUnitLabel(RecurrenceFrequency::daily, 2), "days");
    EXPECT_EQ(recurrenceUnitLabel(RecurrenceFrequency::yearly, 45), "years");
    EXPECT_EQ(recurrenceEndDateLabel(DateTime::local(2026, 3, 7, 10)), "Mar 7");
}

// ---- repeat -------------------------------------------------------------------------------------------

TEST_F(ScheduleState, TurningRepeatOnSeedsTheDueDaysWeekday) {
    ScheduleDialogRequest request;
    request.initialDate = DateTime::utc(2026, 3, 4); // a Wednesday
    ScheduleDialogState s = load(request);
    const Reports r = s.setRepeatEnabled(true);
    EXPECT_EQ(s.frequency, RecurrenceFrequency::weekly);
    // Turning repeat on chooses weekly and seeds the list from the due date; 2 is Wednesday when
    // Monday is 0.
    EXPECT_EQ(s.weekdays, QList<qint64>{2});
    ASSERT_TRUE(r[0].rule);
    EXPECT_EQ(r[0].rule->weekdays(), QList<qint64>{2});
    // Without a date the list stays empty and the rule carries none.
    ScheduleDialogState undated = load({});
    // An empty weekday list is sent as no list at all, so a receiver never has to tell an empty
    // list from a missing one.
    EXPECT_EQ(undated.setRepeatEnabled(true)[0].rule->weekdays(), std::nullopt);
}

TEST_F(ScheduleState, LeavingWeeklyForgetsTheDaysAndComingBackSeedsAgain) {
    ScheduleDialogRequest request;
    request.initialDate = DateTime::utc(2026, 3, 4);
    request.isRecurring = true;
    request.recurrence = rule(RecurrenceFrequency::weekly, {.weekdays = QList<qint64>{0, 4}});
    ScheduleDialogState s = load(request);
    // Moving to monthly discards the loaded Monday and Friday. Coming back does not restore them:
    // the list is seeded from the due date again, Wednesday 4 March, which gives 2.
    EXPECT_EQ(s.pickFrequency(RecurrenceFrequency::monthly)[0].rule->weekdays(), std::nullopt);
    s.pickFrequency(RecurrenceFrequency::weekly);
    EXPECT_EQ(s.weekdays, QList<qint64>{2});
}

TEST_F(ScheduleState, WeekdaysKeepTheOrderTheyWereChosenIn) {
    ScheduleDialogState s = load({});
    s.setRepeatEnabled(true);
    s.setWeekdays({4});
    // The second call passes the full new list, not just the added day, and it is reported
    // unsorted.
    const Reports r = s.setWeekdays({4, 0});
    EXPECT_EQ(r[0].rule->weekdays(), (QList<qint64>{4, 0}));
}

TEST_F(ScheduleState, EndConditionsFillTheirDefaults) {
    ScheduleDialogState s = load({});
    s.setRepeatEnabled(true);
    // Each condition sends only its own field, so switching between them must empty the other one.
    // With no count picked yet, the count starts at 10.
    Reports r = s.pickEndCondition(EndCondition::afterCount, clock);
    EXPECT_EQ(r[0].rule->endCount(), 10);
    EXPECT_EQ(r[0].rule->endDate(), std::nullopt);
    r = s.pickEndCondition(EndCondition::onDate, clock);
    EXPECT_EQ(r[0].rule->endCount(), std::nullopt);
    // The 30 days are counted on the wall calendar from 4 March. Daylight saving starts in
    // between, so adding 30 times 24 hours would give 11:15 instead of 10:15.
    EXPECT_EQ(r[0].rule->endDate(), DateTime::local(2026, 4, 3, 10, 15)); // 30 days on, same time of day
    // A day picked by hand has no time of day, so the 10:15 of the default is replaced by local
    // midnight.
    r = s.pickEndDate(ymd(2026, 5, 1));
    EXPECT_EQ(r[0].rule->endDate(), DateTime::localMidnight(ymd(2026, 5, 1)));
    r = s.pickEndCondition(EndCondition::never, clock);
    EXPECT_EQ(r[0].rule->endCount(), std::nullopt);
    EXPECT_EQ(r[0].rule->endDate(), std::nullopt);
    // A count picked before is kept; an empty pick changes nothing.
    s.pickEndCount(7);
    EXPECT_EQ(s.result().rule->endCount(), std::nullopt); // held, not sent while "Never" is chosen
    EXPECT_EQ(s.pickEndCondition(EndCondition::afterCount, clock)[0].rule->endCount(), 7);
    EXPECT_TRUE(s.pickEndCount(std::nullopt).isEmpty());
}

TEST_F(ScheduleState, AnIntervalOutsideTheListIsKeptUntilOneIsPicked) {
    ScheduleDialogRequest request;
    request.isRecurring = true;
    request.recurrence = rule(RecurrenceFrequency::daily, {.interval = 45});
    ScheduleDialogState s = load(request);
    // Changing the schedule type re-sends the rule, which must still hold 45 even though the
    // picker does not offer that interval.
    EXPECT_EQ(s.pickScheduleType(RecurrenceScheduleType::relative)[0].rule->interval(), 45);
    EXPECT_TRUE(s.pickInterval(std::nullopt).isEmpty());
    EXPECT_EQ(s.pickInterval(3)[0].rule->interval(), 3);
    // The type chosen two steps earlier has to survive the interval change, since every result
    // rebuilds the rule from the state.
    EXPECT_EQ(s.result().rule->scheduleType(), RecurrenceScheduleType::relative);
}

// ---- placement ----------------------------------------------------------------------------------------

TEST(SchedulePlacement, BelowAboveOrCentredByTheRoomAroundTheAnchor) {
    using Side = SchedulePopoverPlacement::Side;
    // For a popover above or below, edge is the y of the side that faces the anchor: its top when
    // it hangs below, its bottom when it sits above.
    struct Case {
        const char* what;
        QSize window;
        QRect anchor;
        Side side;
        int left;
        int edge;
        int maxHeight;
    };
    // The gap to the anchor is 4 and the window margin is 8. In the first row the anchor ends at
    // 130, so the edge is 134 and the room is 900 - 134 - 8 = 758. A side needs at least 500; with
    // 468 above and 378 below, the sixth row is centred and gets 900 - 16 = 884. The last row's
    // left limit is 1000 - 300 - 8 = 692.
    const Case cases[] = {
        {"room below", {1200, 900}, {100, 100, 80, 30}, Side::below, 100, 134, 758},
        {"300 below, 700 above: above", {1200, 1000}, {100, 670, 80, 30}, Side::above, 100, 666, 658},
        {"under 500 both ways: centred", {1200, 800}, {100, 380, 80, 30}, Side::centred, 100, 0, 784},
        {"exactly 500 below", {1200, 542}, {10, 0, 80, 30}, Side::below, 10, 34, 500},
        {"more above but under 500: centred", {1200, 900}, {100, 480, 80, 30}, Side::centred, 100, 0, 884},
        {"left clamped to 8", {1200, 900}, {2, 100, 80, 30}, Side::below, 8, 134, 758},
        {"left clamped to W - 308", {1000, 900}, {900, 100, 80, 30}, Side::below, 692, 134, 758},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SchedulePopoverPlacement p = placeSchedulePopover(c.window, c.anchor);
        EXPECT_EQ(p.side, c.side);
        EXPECT_EQ(p.left, c.left);
        // A centred popover does not hang from the anchor, so the 0 in those rows is only a filler
        // and is not compared.
        if (c.side != Side::centred) {
            EXPECT_EQ(p.edge, c.edge);
        }
        EXPECT_EQ(p.maxHeight, c.maxHeight);
    }
}

TEST(SchedulePlacement, TheFrameIsCutToTheRoomAndHangsFromItsEdge) {
    const QSize window(1200, 1000);
    const SchedulePopoverPlacement above = placeSchedulePopover(window, {100, 670, 80, 30});
    // The bottom edge stays at 666, so the top is 666 - 400 = 266. Asking for 900 is cut to the
    // 658 available, which puts the top at the margin of 8.
    EXPECT_EQ(above.frameFor(400, window), QRect(100, 266, 300, 400)); // bottom 4 above the anchor
    EXPECT_EQ(above.frameFor(900, window), QRect(100, 8, 300, 658));   // cut, scrolls
    const SchedulePopoverPlacement centred = placeSchedulePopover({1200, 800}, {100, 380, 80, 30});
    // Only the vertical position is centred, (800 - 600) / 2 = 100; the left side still follows
    // the anchor.
    EXPECT_EQ(centred.frameFor(600, {1200, 800}), QRect(100, 100, 300, 600));
}

} // namespace
} // namespace korvella
