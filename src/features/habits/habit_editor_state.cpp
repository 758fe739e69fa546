/*
 * Turns a stored habit or a template into form values, and the form values into a one-line
 * summary, a refusal text or a create or update request. Habits and templates are first copied
 * into one common source, so a single function holds the rules for defaults, clamping and unknown
 * schedules. The edit helpers take the form by value and return the changed copy. Both requests
 * are filled by one shared template. Validation belongs before building a request: the builder
 * doesn't refuse bad input, it substitutes a fallback for an unreadable target.
 */
#include "features/habits/habit_editor_state.h"

#include "features/habits/habit_display.h"
#include "shared/components/icon/material_icon_resolver.h"
#include "shared/utils/color_utils.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

// What the fill rule reads, from a habit or from a template.
struct HabitFormSource {
    bool quit = false;
    // Templates leave this, `weekdays` and `allowMultiple` at their defaults, so an interval
    // template starts at 3 days and a times template at separate days.
    std::optional<qint64> interval;
    bool measurable = false;
    QString period;
    QString scheduleType;
    double target = 1;
    std::optional<QList<qint64>> weekdays;
    std::optional<QString> unit;
    bool allowMultiple = false;
};

// Goal fields are overwritten every time, but only the chosen mode's own schedule fields are. A
// daily template applied over a form with Tuesday and Thursday picked keeps those two days for a
// later switch to "weekdays".
void fillHabitForm(HabitEditorState& state, const HabitFormSource& source) {
    state.measurable = source.measurable;
    state.quit = source.quit;
    state.allowMultiple = source.allowMultiple;
    state.unit = source.unit.value_or(QString());
    state.target = source.measurable ? formatHabitNumber(source.target) : QString();
    // Both kept values take precedence over the steppers when read, so a leftover 45 would
    // override the count set below.
    state.keptTimesTarget.reset();
    state.keptInterval.reset();
    const QString& type = source.scheduleType;
    if (type == QLatin1String("weekdays")) {
        state.mode = QStringLiteral("weekdays");
        std::set<int> days;
        // The set sorts and removes duplicates while the range check drops the rest: 7, 3, 3, 9
        // becomes {3, 7}.
        for (qint64 day : source.weekdays.value_or(QList<qint64>()))
            if (day >= 1 && day <= 7)
                days.insert(int(day));
        // With no usable day the form keeps the days it had, which for a fresh state is Monday to
        // Friday.
        if (!days.empty())
            state.weekdays = std::move(days);
    } else if (type == QLatin1String("times_per_period")) {
        state.mode = QStringLiteral("times");
        state.timesPeriod = source.period == QLatin1String("month") ? QStringLiteral("month") : QStringLiteral("week");
        // For a measurable habit the target is the amount, already copied to `state.target`, so
        // the count is left alone.
        if (!source.measurable) {
            // A non-finite target becomes 1, and clamping happens before the cast so the value
            // fits an int. 0.2 rounds to 0 and becomes 1; 2.5 becomes 3; 45 shows as 30 and is
            // kept as 45.
            const double rounded = std::isfinite(source.target) ? std::round(source.target) : 1.0;
            state.timesCount = int(std::clamp(rounded, 1.0, double(kHabitTimesCountMax)));
            if (std::isfinite(source.target) && source.target > kHabitTimesCountMax)
                state.keptTimesTarget = source.target;
        }
    } else if (type == QLatin1String("interval_fixed") || type == QLatin1String("interval_after_completion")) {
        state.mode = QStringLiteral("every");
        state.afterCompletion = type == QLatin1String("interval_after_completion");
        const qint64 interval = source.interval.value_or(3);
        // Clamped as 64-bit before narrowing: 120 shows as 90 and is kept, while 0 becomes 1 and
        // is not.
        state.everyN = int(std::clamp<qint64>(interval, 1, kHabitIntervalMax));
        if (interval > kHabitIntervalMax)
            state.keptInterval = interval;
    } else {
        // Any unrecognised schedule type also ends up here.
        state.mode = QStringLiteral("daily");
    }
}

std::optional<char32_t> editorIconOf(const std::optional<QString>& stored) {
    if (!stored)
        return std::nullopt;
    bool ok = false;
    const qlonglong code = stored->trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    // The table goes first, so a listed code gets its entry's glyph even when the number is itself
    // a valid code point.
    for (const IconCode& entry : iconCodeTable())
        if (entry.storedCode == code)
            return entry.glyph;
    // An unlisted number is taken as a code point, hence the Unicode upper bound.
    if (code <= 0 || code > 0x10FFFF)
        return std::nullopt;
    return char32_t(code);
}

std::optional<double> habitTargetNumber(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool buildsYesNo(const HabitEditorState& state) {
    return !state.measurable && !state.quit;
}

double timesTargetOf(const HabitEditorState& state) {
    return state.keptTimesTarget.value_or(double(state.timesCount));
}

qint64 intervalOf(const HabitEditorState& state) {
    return state.keptInterval.value_or(qint64(state.everyN));
}

QString editorGoalPart(const HabitEditorState& state) {
    if (!state.measurable)
        return state.quit ? QStringLiteral("Avoid \u2014 any slip counts") : QStringLiteral("Once");
    // The typed text is shown unparsed, with an ellipsis while empty, so the summary follows each
    // edit. "2" with "coffees" on a quit habit reads "At most 2 coffees".
    const QString target = state.target.trimmed();
    QString part = target.isEmpty() ? QStringLiteral("\u2026") : target;
    const QString unit = state.unit.trimmed();
    if (!unit.isEmpty())
        part += QLatin1Char(' ') + unit;
    return state.quit ? QStringLiteral("At most ") + part : part;
}

QString editorSchedulePart(const HabitEditorState& state) {
    static const char* const dayNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    if (state.mode == QLatin1String("weekdays")) {
        if (state.weekdays.size() == 7)
            return QStringLiteral("every day");
        // Never a bare "6 glasses ·": the save refuses this form until a day is picked.
        if (state.weekdays.empty())
            return QStringLiteral("no day chosen yet");
        QStringList names;
        // The range check guards the array index. The set iterates in ascending order, so {5, 1,
        // 3} reads "Mon, Wed, Fri".
        for (int day : state.weekdays)
            if (day >= 1 && day <= 7)
                names << QString::fromLatin1(dayNames[day - 1]);
        return names.join(QStringLiteral(", "));
    }
    if (state.mode == QLatin1String("times")) {
        // The amount is already in the goal part, so only the period is added here.
        if (state.measurable)
            return QStringLiteral("per ") + state.timesPeriod;
        QString part = formatHabitNumber(timesTargetOf(state)) + QStringLiteral("\u00D7 per ") + state.timesPeriod;
        if (!state.quit)
            part +=
                state.allowMultiple ? QStringLiteral(" \u00B7 same day OK") : QStringLiteral(" \u00B7 separate days");
        return part;
    }
    if (state.mode == QLatin1String("every")) {
        const qint64 n = intervalOf(state);
        QString part =
            QStringLiteral("every ") + (n == 1 ? QStringLiteral("day") : QString::number(n) + QStringLiteral(" days"));
        if (state.afterCompletion)
            part += QStringLiteral(" after the last check-in");
        return part;
    }
    return QStringLiteral("every day");
}

// The members the create and update requests share.
template <typename Fields> void fillRequestFields(Fields& fields, const HabitEditorState& state) {
    fields.title = state.name.trimmed();
    fields.habitKind = state.measurable ? QStringLiteral("measurable") : QStringLiteral("boolean");
    fields.goalDirection = state.quit ? QStringLiteral("at_most") : QStringLiteral("at_least");
    // A yes/no habit needs at least 1, and one to avoid allows at most 0, so a single slip exceeds
    // it.
    double base = state.quit ? 0.0 : 1.0;
    if (state.measurable)
        base = habitTargetNumber(state.target).value_or(1.0);
    fields.periodTarget = base;
    if (state.mode == QLatin1String("weekdays")) {
        fields.scheduleType = QStringLiteral("weekdays");
        fields.period = QStringLiteral("day");
        QList<qint64> days;
        for (int day : state.weekdays)
            days << day;
        fields.scheduledWeekdays = days;
    } else if (state.mode == QLatin1String("times")) {
        fields.scheduleType = QStringLiteral("times_per_period");
        fields.period = state.timesPeriod;
        // A measurable habit keeps its amount as the target. Otherwise the count replaces the 1
        // set above, including a kept 45, while a habit to avoid stays at 0.
        if (!state.measurable)
            fields.periodTarget = state.quit ? 0.0 : timesTargetOf(state);
    } else if (state.mode == QLatin1String("every")) {
        fields.scheduleType =
            state.afterCompletion ? QStringLiteral("interval_after_completion") : QStringLiteral("interval_fixed");
        fields.period = QStringLiteral("day");
        fields.scheduleInterval = intervalOf(state);
    } else {
        fields.scheduleType = QStringLiteral("daily");
        fields.period = QStringLiteral("day");
    }
    fields.allowMultiplePerDay = habitEditorShowsCounting(state) ? state.allowMultiple : state.storedAllowMultiple;
    const QString unit = state.unit.trimmed();
    // A unit typed before switching to yes/no stays in the form but is not sent.
    if (state.measurable && !unit.isEmpty())
        fields.unit = unit;
    if (state.color)
        fields.color = colorToHex(*state.color);
    if (state.icon)
        fields.icon = QString::number(uint(*state.icon));
}

} // namespace

HabitEditorState editorStateForHabit(const Habit& habit) {
    HabitEditorState state;
    state.name = habit.title();
    HabitFormSource source;
    source.quit = habit.goalDirection() == QLatin1String("at_most");
    source.interval = habit.scheduleInterval();
    source.measurable = habit.habitKind() == QLatin1String("measurable");
    source.period = habit.period();
    source.scheduleType = habit.scheduleType();
    source.target = habit.periodTarget();
    source.weekdays = habit.scheduledWeekdays();
    source.unit = habit.unit();
    source.allowMultiple = habit.allowMultiplePerDay();
    fillHabitForm(state, source);
    // Held apart from `allowMultiple`, which the form can change, so the original survives a
    // toggle followed by a switch to another schedule.
    state.storedAllowMultiple = habit.allowMultiplePerDay();
    state.color = parseRgbHexColor(habit.color());
    state.icon = editorIconOf(habit.icon());
    return state;
}

HabitEditorState applyHabitTemplate(HabitEditorState state, const HabitTemplate& habitTemplate) {
    state.name = habitTemplate.name;
    HabitFormSource source;
    source.quit = habitTemplate.quit;
    source.measurable = habitTemplate.measurable;
    source.period = habitTemplate.period;
    source.scheduleType = habitTemplate.scheduleType;
    source.target = habitTemplate.target;
    source.unit = habitTemplate.unit;
    fillHabitForm(state, source);
    state.color = habitTemplate.color;
    state.icon = habitTemplate.icon;
    return state;
}

// With 45 kept and 30 shown, a step down to 29 drops the 45, and 29 is what gets sent.
HabitEditorState withTimesCount(HabitEditorState state, int count) {
    state.timesCount = std::clamp(count, 1, kHabitTimesCountMax);
    state.keptTimesTarget.reset();
    return state;
}

HabitEditorState withEveryN(HabitEditorState state, int days) {
    state.everyN = std::clamp(days, 1, kHabitIntervalMax);
    state.keptInterval.reset();
    return state;
}

HabitEditorState withWeekdayToggled(HabitEditorState state, int day) {
    if (day < 1 || day > 7)
        return state;
    // `erase` returns how many elements it removed, so 0 means the day was absent and is added.
    // The last day can be removed too; validation then refuses the save.
    if (!state.weekdays.erase(day))
        state.weekdays.insert(day);
    return state;
}

bool habitEditorShowsCounting(const HabitEditorState& state) {
    return state.mode == QLatin1String("times") && buildsYesNo(state);
}

bool habitEditorShowsTimesStepper(const HabitEditorState& state) {
    return state.mode == QLatin1String("times") && !state.measurable;
}

QString habitEditorSummary(const HabitEditorState& state) {
    const QString schedule = editorSchedulePart(state);
    // The goal part is dropped here because "Once" would contradict a count such as "3× per week".
    if (habitEditorShowsCounting(state))
        return schedule;
    return editorGoalPart(state) + QStringLiteral(" \u00B7 ") + schedule;
}

// Checks run in order of name, target, days, and the first failure wins. An empty day set blocks
// the save only in "weekdays" mode.
std::optional<QString> validateHabitEditor(const HabitEditorState& state) {
    if (state.name.trimmed().isEmpty())
        return QStringLiteral("Give your habit a name");
    if (state.measurable) {
        const std::optional<double> target = habitTargetNumber(state.target);
        if (!target || *target <= 0)
            return QStringLiteral("Enter a target greater than 0");
    }
    if (state.mode == QLatin1String("weekdays") && state.weekdays.empty())
        return QStringLiteral("Pick at least one day");
    return std::nullopt;
}

CreateHabitRequest createRequestFromEditor(const HabitEditorState& state) {
    CreateHabitRequest::Fields fields;
    fillRequestFields(fields, state);
    return CreateHabitRequest(std::move(fields));
}

UpdateHabitRequest updateRequestFromEditor(const HabitEditorState& state, const Habit& habit) {
    UpdateHabitRequest::Fields fields;
    fillRequestFields(fields, state);
    // Null leaves a habit's member alone: a unit the form no longer has is sent as "", which clears it.
    if (!fields.unit && habit.unit() && !habit.unit()->isEmpty())
        fields.unit = QStringLiteral("");
    // The version comes from the habit passed in, since the form holds none; pass the same habit
    // the form was filled from.
    fields.expectedVersion = habit.version();
    return UpdateHabitRequest(std::move(fields));
}

} // namespace korvella
