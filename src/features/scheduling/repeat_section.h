#pragma once

#include "core/time/date.h"
#include "core/time/date_time.h"
#include "data/models/enumerations.h"
#include "features/scheduling/schedule_dialog_state.h"
#include "shared/components/overlay/overlay.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

namespace korvella {

class Clock;
class ScheduleOption;
class ScheduleRadio;
class ScheduleSwitch;
class ValueDropdown;
class PressableControl;

// The repeat fields of the schedule panel's state that the repeat section shows.
struct RepeatFields {
    bool repeatEnabled = false;
    RecurrenceFrequency frequency = RecurrenceFrequency::weekly;
    qint64 interval = 1;
    RecurrenceScheduleType scheduleType = RecurrenceScheduleType::fixed;
    QList<qint64> weekdays;
    EndCondition endCondition = EndCondition::never;
    std::optional<qint64> endCount;
    std::optional<DateTime> endDate;

    static RepeatFields of(const ScheduleDialogState& state);
};

// What the section hands back: one callback per field.
struct RepeatCallbacks {
    std::function<void(bool)> switchChanged;
    std::function<void(RecurrenceFrequency)> frequencyPicked;
    std::function<void(qint64)> intervalPicked;
    std::function<void(RecurrenceScheduleType)> scheduleTypePicked;
    std::function<void(QList<qint64>)> weekdaysChanged;
    std::function<void(EndCondition)> endConditionPicked;
    std::function<void(qint64)> endCountPicked;
    std::function<void(Date)> endDatePicked;
};

// The seven day circles of a weekly rule, Monday first; a tap hands over the list with that day removed, or
// appended when it was not there (never sorted).
class WeekdayCircles : public QWidget {
    Q_OBJECT
public:
    WeekdayCircles(std::function<void(QList<qint64>)> onChanged, QWidget* parent = nullptr);
    void setWeekdays(const QList<qint64>& days);
    // Taps the circle of `day` (0 = Monday).
    void tap(int day);
    bool isFilled(int day) const;

    // The list a tap on `day` gives.
    static QList<qint64> toggled(QList<qint64> days, int day);

private:
    QList<qint64> m_days;
    std::function<void(QList<qint64>)> m_onChanged;
    std::array<PressableControl*, 7> m_circles{};
};

// "Ends": Never, After N times, On a date. The count and date of a row not chosen are dimmed and inert.
class RepeatEndsSection : public QWidget {
    Q_OBJECT
public:
    RepeatEndsSection(const RepeatCallbacks& callbacks, const Clock& clock, QWidget* parent = nullptr);
    void setFields(const RepeatFields& fields);

    ScheduleRadio* radio(EndCondition condition) const;
    ValueDropdown* countDropdown() const { return m_count; }
    PressableControl* dateButton() const { return m_dateButton; }
    QString dateLabel() const;
    // Opens the end date picker, as the date button does while "On" is chosen; its overlay.
    Overlay* openDatePicker();
    Overlay* datePicker() const { return m_picker; }

private:
    RepeatCallbacks m_callbacks;
    const Clock& m_clock;
    RepeatFields m_fields;
    ScheduleRadio* m_never = nullptr;
    ScheduleRadio* m_after = nullptr;
    ScheduleRadio* m_on = nullptr;
    ValueDropdown* m_count = nullptr;
    QWidget* m_times = nullptr;
    PressableControl* m_dateButton = nullptr;
    QPointer<Overlay> m_picker;
};

// Frequency, interval, weekdays, schedule type and the end of a rule.
class RecurrenceEditor : public QWidget {
    Q_OBJECT
public:
    RecurrenceEditor(const RepeatCallbacks& callbacks, const Clock& clock, QWidget* parent = nullptr);
    void setFields(const RepeatFields& fields);

    ScheduleOption* frequencyOption(RecurrenceFrequency frequency) const;
    ValueDropdown* intervalDropdown() const { return m_interval; }
    QString unitLabel() const;
    WeekdayCircles* weekdayCircles() const { return m_weekdays; }
    bool showsWeekdays() const;
    ScheduleRadio* scheduleTypeRadio(RecurrenceScheduleType type) const;
    RepeatEndsSection* ends() const { return m_ends; }

private:
    std::array<ScheduleOption*, 4> m_frequencies{};
    ValueDropdown* m_interval = nullptr;
    QWidget* m_unit = nullptr;
    QWidget* m_weekdayRow = nullptr;
    WeekdayCircles* m_weekdays = nullptr;
    ScheduleRadio* m_fixed = nullptr;
    ScheduleRadio* m_relative = nullptr;
    RepeatEndsSection* m_ends = nullptr;
};

// The last section of the schedule panel: the "REPEAT" heading with its switch and, while it is on, the rule
// editor. It keeps no state of its own: the panel sets the fields after every change.
class RepeatSection : public QWidget {
    Q_OBJECT
public:
    RepeatSection(RepeatCallbacks callbacks, const Clock& clock, QWidget* parent = nullptr);
    void setFields(const RepeatFields& fields);

    ScheduleSwitch* repeatSwitch() const { return m_switch; }
    RecurrenceEditor* editor() const { return m_editor; }

private:
    ScheduleSwitch* m_switch = nullptr;
    RecurrenceEditor* m_editor = nullptr;
};

} // namespace korvella
