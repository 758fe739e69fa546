#pragma once

#include "core/time/clock.h"
#include "core/time/date.h"
#include "core/time/date_time.h"
#include "data/models/enumerations.h"
#include "data/models/schedule_result.h"
#include "data/models/task.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvella {

class TimezoneService;
struct ScheduleDialogRequest;

// Which TIME option is highlighted: "All day", "9 AM", "Noon", "5 PM" or the custom one.
enum class TimePreset { none, morning, noon, evening, custom };
// Which DURATION option is highlighted.
enum class DurationPreset { none, fifteenMin, thirtyMin, oneHour, twoHours, custom };
// When a repeat rule ends.
enum class EndCondition { never, afterCount, onDate };
// The quick-date buttons above the calendar.
enum class QuickDate { today, tomorrow, weekend };

// A time of day on a 24-hour clock.
struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    friend bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
};

// What the schedule panel holds while it is open, and what each of its controls does to it. Every control
// returns the results it reports, in order (none, one, or two for "No date"), so the panel only hands them on.
class ScheduleDialogState {
public:
    using Reports = QList<ScheduleResult>;

    std::optional<Date> date;
    std::optional<TimeOfDay> time;
    TimePreset timePreset = TimePreset::none;
    std::optional<qint64> durationMinutes;
    DurationPreset durationPreset = DurationPreset::none;
    QList<qint64> reminderOffsets;
    bool repeatEnabled = false;
    RecurrenceFrequency frequency = RecurrenceFrequency::weekly;
    qint64 interval = 1;
    RecurrenceScheduleType scheduleType = RecurrenceScheduleType::fixed;
    QList<qint64> weekdays;
    EndCondition endCondition = EndCondition::never;
    std::optional<qint64> endCount;
    std::optional<DateTime> endDate;
    // The loaded rule's day of the month, carried while the rule stays monthly so that editing anything else
    // does not erase it.
    std::optional<qint64> monthDay;

    // The panel's state for these inputs; timed values and the end date are read in the user's zone.
    // A timed task that follows the defaults shows `defaultOffsets`, the reminders it will get.
    static ScheduleDialogState load(const ScheduleDialogRequest& inputs, const TimezoneService& zone,
                                    const QList<qint64>& defaultOffsets = {});

    // The result the current state reports.
    ScheduleResult result() const;
    // The rule of the repeat settings, or none while the switch is off.
    std::optional<SetRecurrenceRequest> rule() const;
    static ScheduleResult clearedResult();

    // Date and time section.
    Reports pickQuickDate(QuickDate which, const Clock& clock);
    Reports pickDay(Date day);
    Reports pickNoDate();
    Reports pickTimePreset(TimePreset preset, const QList<qint64>& defaultOffsets);
    Reports pickCustomTime(TimeOfDay chosen, const QList<qint64>& defaultOffsets);
    Reports clearTime();
    Reports pickDurationPreset(DurationPreset preset);
    Reports pickCustomDuration();
    Reports clearDuration();
    Reports toggleReminder(qint64 offset);

    // Repeat section.
    Reports setRepeatEnabled(bool on);
    Reports pickFrequency(RecurrenceFrequency frequency);
    Reports pickInterval(std::optional<qint64> value);
    Reports pickScheduleType(RecurrenceScheduleType type);
    Reports setWeekdays(QList<qint64> days);
    Reports pickEndCondition(EndCondition condition, const Clock& clock);
    Reports pickEndCount(std::optional<qint64> count);
    Reports pickEndDate(Date day);

    // What the panel shows.
    bool isQuickDateHighlighted(QuickDate which, const Clock& clock) const;
    bool showsClear() const { return date.has_value() || repeatEnabled; }
    // The custom TIME option's label: the time while the custom preset holds one, else "Custom".
    QString customTimeLabel() const;
    QString customDurationLabel() const;
    // Due moment minus each offset, as clock times joined with ", "; empty without a date and time.
    QString reminderLine() const;

    friend bool operator==(const ScheduleDialogState&, const ScheduleDialogState&) = default;

private:
    void setTime(TimeOfDay chosen, const QList<qint64>& defaultOffsets);
    void seedWeekdays();
    Reports report() const { return {result()}; }
};

// The day a quick-date button picks: today, tomorrow, or the next Saturday strictly after today.
Date quickDateDay(QuickDate which, Date today);
// 9 AM, 12:30 AM, 5:05 PM.
QString scheduleTimeLabel(TimeOfDay time);
// 45m, 2h, 1h 30m.
QString scheduleDurationLabel(qint64 minutes);
// "day" or "days", "week" or "weeks" and so on, after "Every N".
QString recurrenceUnitLabel(RecurrenceFrequency frequency, qint64 interval);
// Mar 7: the end date's month and day, without the year.
QString recurrenceEndDateLabel(const DateTime& endDate);
// The end date a rule gets when none is set: 30 days from now, at the same time of day.
DateTime defaultRecurrenceEndDate(const Clock& clock);

} // namespace korvella
