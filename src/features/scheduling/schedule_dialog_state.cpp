#include "features/scheduling/schedule_dialog_state.h"

#include "core/time/timezone_service.h"
#include "shared/components/hooks/scheduling_hooks.h"
#include "shared/utils/date_labels.h"

#include <algorithm>

namespace korvella {

namespace {

TimePreset presetOfTime(TimeOfDay t) {
    if (t == TimeOfDay{9, 0})
        return TimePreset::morning;
    if (t == TimeOfDay{12, 0})
        return TimePreset::noon;
    if (t == TimeOfDay{17, 0})
        return TimePreset::evening;
    return TimePreset::custom;
}

DurationPreset presetOfDuration(qint64 minutes) {
    switch (minutes) {
    case 15:
        return DurationPreset::fifteenMin;
    case 30:
        return DurationPreset::thirtyMin;
    case 60:
        return DurationPreset::oneHour;
    case 120:
        return DurationPreset::twoHours;
    default:
        return DurationPreset::custom;
    }
}

std::optional<TimeOfDay> timeOfPreset(TimePreset preset) {
    switch (preset) {
    case TimePreset::morning:
        return TimeOfDay{9, 0};
    case TimePreset::noon:
        return TimeOfDay{12, 0};
    case TimePreset::evening:
        return TimeOfDay{17, 0};
    case TimePreset::none:
    case TimePreset::custom:
        break;
    }
    return std::nullopt;
}

std::optional<qint64> minutesOfPreset(DurationPreset preset) {
    switch (preset) {
    case DurationPreset::fifteenMin:
        return 15;
    case DurationPreset::thirtyMin:
        return 30;
    case DurationPreset::oneHour:
        return 60;
    case DurationPreset::twoHours:
        return 120;
    case DurationPreset::none:
    case DurationPreset::custom:
        break;
    }
    return std::nullopt;
}

// The local wall time of `day` at `time`.
DateTime wallAt(Date day, TimeOfDay time) {
    return DateTime::local(day.year(), day.month(), day.day(), time.hour, time.minute);
}

} // namespace

ScheduleDialogState ScheduleDialogState::load(const ScheduleDialogRequest& inputs, const TimezoneService& zone,
                                              const QList<qint64>& defaultOffsets) {
    ScheduleDialogState s;
    if (inputs.initialDate) {
        if (!inputs.hasTime) {
            // The day as the value holds it: a stored task's UTC midnight gives its UTC date, and a draft's local
            // midnight (quick add) its local date, which read as UTC would be the day before east of UTC.
            s.date = inputs.initialDate->date();
        } else {
            const DateTime::Wall wall = zone.toLocal(*inputs.initialDate).wall();
            s.date = Date::fromYmd(wall.year, wall.month, wall.day);
            s.time = TimeOfDay{wall.hour, wall.minute};
            s.timePreset = presetOfTime(*s.time);
        }
    }
    if (inputs.durationMinutes) {
        s.durationMinutes = inputs.durationMinutes;
        s.durationPreset = presetOfDuration(*inputs.durationMinutes);
    }
    s.reminderOffsets =
        inputs.hasTime ? inputs.reminderOffsets.orDefaults(defaultOffsets) : inputs.reminderOffsets.list();
    if (inputs.isRecurring && inputs.recurrence) {
        const SetRecurrenceRequest& rule = *inputs.recurrence;
        s.repeatEnabled = true;
        s.frequency = rule.frequency();
        s.interval = rule.interval();
        s.scheduleType = rule.scheduleType();
        s.weekdays = rule.weekdays().value_or(QList<qint64>{});
        if (rule.endCount()) {
            s.endCondition = EndCondition::afterCount;
            s.endCount = rule.endCount();
        } else if (rule.endDate()) {
            s.endCondition = EndCondition::onDate;
            s.endDate = zone.toLocal(*rule.endDate());
        }
        if (rule.frequency() == RecurrenceFrequency::monthly)
            s.monthDay = rule.monthDay();
    }
    return s;
}

std::optional<SetRecurrenceRequest> ScheduleDialogState::rule() const {
    if (!repeatEnabled)
        return std::nullopt;
    SetRecurrenceRequest::Fields f;
    f.frequency = frequency;
    f.interval = interval;
    f.scheduleType = scheduleType;
    if (frequency == RecurrenceFrequency::weekly && !weekdays.isEmpty())
        f.weekdays = weekdays;
    if (frequency == RecurrenceFrequency::monthly)
        f.monthDay = monthDay;
    if (endCondition == EndCondition::onDate)
        f.endDate = endDate;
    if (endCondition == EndCondition::afterCount)
        f.endCount = endCount;
    return SetRecurrenceRequest(std::move(f));
}

ScheduleResult ScheduleDialogState::result() const {
    ScheduleResult r;
    if (date)
        r.date = time ? wallAt(*date, *time) : DateTime::localMidnight(*date);
    r.hasTime = time.has_value();
    if (time) {
        r.durationMinutes = durationMinutes;
        r.reminderOffsets = reminderOffsets;
    }
    r.rule = rule();
    return r;
}

ScheduleResult ScheduleDialogState::clearedResult() {
    ScheduleResult r;
    r.cleared = true;
    return r;
}

ScheduleDialogState::Reports ScheduleDialogState::pickQuickDate(QuickDate which, const Clock& clock) {
    date = quickDateDay(which, clock.today());
    return report();
}

ScheduleDialogState::Reports ScheduleDialogState::pickDay(Date day) {
    date = day;
    return report();
}

ScheduleDialogState::Reports ScheduleDialogState::pickNoDate() {
    date.reset();
    Reports out = report();
    out += clearTime();
    return out;
}

void ScheduleDialogState::setTime(TimeOfDay chosen, const QList<qint64>& defaultOffsets) {
    if (!time && reminderOffsets.isEmpty())
        reminderOffsets = defaultOffsets;
    time = chosen;
}

ScheduleDialogState::Reports ScheduleDialogState::pickTimePreset(TimePreset preset,
                                                                 const QList<qint64>& defaultOffsets) {
    timePreset = preset;
    const std::optional<TimeOfDay> t = timeOfPreset(preset);
    if (!t)
        return clearTime(); // "All day"
    setTime(*t, defaultOffsets);
    return report();
}

ScheduleDialogState::Reports ScheduleDialogState::pickCustomTime(TimeOfDay chosen,
                                                                 const QList<qint64>& defaultOffsets) {
    timePreset = TimePreset::custom;
    setTime(chosen, defaultOffsets);
    return report();
}

ScheduleDialogState::Reports ScheduleDialogState::clearTime() {
    time.reset();
    timePreset = TimePreset::none;
    durationMinutes.reset();
    durationPreset = DurationPreset::none;
    reminderOffsets.clear();
    return report();
}

ScheduleDialogState::Reports ScheduleDialogState::pickDurationPreset(DurationPreset preset) {
    if (preset == DurationPreset::custom)
        return pickCustomDuration();
    durationPreset = preset;
    const std::optional<qint64> minutes = minutesOfPreset(preset);
    if (!minutes)
        return clearDuration(); // "None"
    durationMinutes = minutes;
    return report();
}

ScheduleDialogState::Reports ScheduleDialogState::pickCustomDuration() {
    const bool alreadyCustom = durationPreset == DurationPreset::custom && durationMinutes;
    durationPreset = DurationPreset::custom;
    if (alreadyCustom)
        return {};
    durationMinutes = 45;
    return report();
}

ScheduleDialogState::Reports ScheduleDialogState::clearDuration() {
    durationMinutes.reset();
    durationPreset = DurationPreset::none;
    return report();
}

ScheduleDialogState::Reports ScheduleDialogState::toggleReminder(qint64 offset) {
    if (reminderOffsets.contains(offset)) {
        reminderOffsets.removeAll(offset);
    } else {
        reminderOffsets.append(offset);
        std::sort(reminderOffsets.begin(), reminderOffsets.end());
    }
    return report();
}

void ScheduleDialogState::seedWeekdays() {
    if (weekdays.isEmpty() && date)
        weekdays = {date->weekday()};
}

ScheduleDialogState::Reports ScheduleDialogState::setRepeatEnabled(bool on) {
    repeatEnabled = on;
    if (on && frequency == RecurrenceFrequency::weekly)
        seedWeekdays();
    return report();
}

ScheduleDialogState::Reports ScheduleDialogState::pickFrequency(RecurrenceFrequency picked) {
    frequency = picked;
    if (picked == RecurrenceFrequency::weekly) {
        if (repeatEnabled)
            seedWeekdays();
    } else {
        weekdays.clear();
    }
    if (picked != RecurrenceFrequency::monthly)
        monthDay.reset();
    return report();
}

ScheduleDialogState::Reports ScheduleDialogState::pickInterval(std::optional<qint64> value) {
    if (!value)
        return {};
    interval = *value;
    return report();
}

ScheduleDialogState::Reports ScheduleDialogState::pickScheduleType(RecurrenceScheduleType type) {
    scheduleType = type;
    return report();
}

ScheduleDialogState::Reports ScheduleDialogState::setWeekdays(QList<qint64> days) {
    weekdays = std::move(days);
    return report();
}

ScheduleDialogState::Reports ScheduleDialogState::pickEndCondition(EndCondition condition, const Clock& clock) {
    endCondition = condition;
    switch (condition) {
    case EndCondition::afterCount:
        if (!endCount)
            endCount = 10;
        endDate.reset();
        break;
    case EndCondition::onDate:
        if (!endDate)
            endDate = defaultRecurrenceEndDate(clock);
        endCount.reset();
        break;
    case EndCondition::never:
        endCount.reset();
        endDate.reset();
        break;
    }
    return report();
}

ScheduleDialogState::Reports ScheduleDialogState::pickEndCount(std::optional<qint64> count) {
    if (!count)
        return {};
    endCount = count;
    return report();
}

ScheduleDialogState::Reports ScheduleDialogState::pickEndDate(Date day) {
    endDate = DateTime::localMidnight(day);
    return report();
}

bool ScheduleDialogState::isQuickDateHighlighted(QuickDate which, const Clock& clock) const {
    if (!date)
        return false;
    const Date day = quickDateDay(which, clock.today());
    if (which == QuickDate::weekend)
        return *date == day || *date == day.addDays(1);
    return *date == day;
}

QString ScheduleDialogState::customTimeLabel() const {
    if (timePreset == TimePreset::custom && time)
        return scheduleTimeLabel(*time);
    return QStringLiteral("Custom");
}

QString ScheduleDialogState::customDurationLabel() const {
    if (durationPreset == DurationPreset::custom && durationMinutes)
        return scheduleDurationLabel(*durationMinutes);
    return QStringLiteral("Custom");
}

QString ScheduleDialogState::reminderLine() const {
    if (!date || !time)
        return {};
    const DateTime due = wallAt(*date, *time);
    QStringList parts;
    for (qint64 offset : reminderOffsets) {
        const DateTime::Wall w = due.addSeconds(-offset * 60).wall();
        parts << scheduleTimeLabel({w.hour, w.minute});
    }
    return parts.join(QStringLiteral(", "));
}

Date quickDateDay(QuickDate which, Date today) {
    switch (which) {
    case QuickDate::today:
        return today;
    case QuickDate::tomorrow:
        return today.addDays(1);
    case QuickDate::weekend: {
        const int weekday = today.weekday() + 1; // 1 = Monday ... 7 = Sunday
        int d = ((6 - weekday) % 7 + 7) % 7;
        if (d == 0)
            d = 7;
        return today.addDays(d);
    }
    }
    return today;
}

QString scheduleTimeLabel(TimeOfDay time) {
    int hour = time.hour % 12;
    if (hour == 0)
        hour = 12;
    QString out = QString::number(hour);
    if (time.minute != 0)
        out += QLatin1Char(':') + QStringLiteral("%1").arg(time.minute, 2, 10, QLatin1Char('0'));
    out += time.hour < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM");
    return out;
}

QString scheduleDurationLabel(qint64 minutes) {
    if (minutes < 60)
        return QString::number(minutes) + QLatin1Char('m');
    if (minutes % 60 == 0)
        return QString::number(minutes / 60) + QLatin1Char('h');
    return QString::number(minutes / 60) + QStringLiteral("h ") + QString::number(minutes % 60) + QLatin1Char('m');
}

QString recurrenceUnitLabel(RecurrenceFrequency frequency, qint64 interval) {
    QString unit;
    switch (frequency) {
    case RecurrenceFrequency::daily:
        unit = QStringLiteral("day");
        break;
    case RecurrenceFrequency::weekly:
        unit = QStringLiteral("week");
        break;
    case RecurrenceFrequency::monthly:
        unit = QStringLiteral("month");
        break;
    case RecurrenceFrequency::yearly:
        unit = QStringLiteral("year");
        break;
    }
    return interval > 1 ? unit + QLatin1Char('s') : unit;
}

QString recurrenceEndDateLabel(const DateTime& endDate) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const DateTime::Wall w = endDate.wall();
    return QString::fromLatin1(months[w.month - 1]) + QLatin1Char(' ') + QString::number(w.day);
}

DateTime defaultRecurrenceEndDate(const Clock& clock) {
    const DateTime::Wall w = clock.nowLocal().wall();
    return DateTime::local(w.year, w.month, w.day + 30, w.hour, w.minute, w.second, w.microsecond);
}

} // namespace korvella
