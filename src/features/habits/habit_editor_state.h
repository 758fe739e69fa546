#pragma once

#include "data/models/habit.h"
#include "features/habits/habit_templates.h"

#include <QColor>
#include <QString>

#include <optional>
#include <set>

namespace korvella {

// What the habit editor's form holds, in the user's words: a goal to build or quit, a yes/no or an amount, and
// one of four schedules. Pure values; the sheet owns one and redraws from it.
struct HabitEditorState {
    QString name;
    QString target; // of a measurable habit
    QString unit;
    bool measurable = false;
    bool quit = false;
    QString mode = QStringLiteral("daily"); // "daily", "weekdays", "times" or "every"
    QString timesPeriod = QStringLiteral("week");
    int timesCount = 3; // 1…30
    int everyN = 3;     // 1…90
    bool afterCompletion = false;
    bool allowMultiple = false;
    std::set<int> weekdays{1, 2, 3, 4, 5}; // 1 = Monday … 7 = Sunday
    std::optional<QColor> color;
    std::optional<char32_t> icon;
    bool saving = false;

    // A stored target or interval beyond what the stepper offers (45 times a week, every 120 days): the stepper
    // shows its clamped value, and the stored one is sent again until the user moves the stepper.
    std::optional<double> keptTimesTarget;
    std::optional<qint64> keptInterval;
    // The edited habit's own `allow_multiple_per_day` (false for a new one): sent while the control that
    // changes it is hidden, so a value chosen there and then hidden never reaches the server.
    bool storedAllowMultiple = false;

    friend bool operator==(const HabitEditorState&, const HabitEditorState&) = default;
};

inline constexpr int kHabitTimesCountMax = 30;
inline constexpr int kHabitIntervalMax = 90;

// The form of a habit being edited.
HabitEditorState editorStateForHabit(const Habit& habit);
// A template tapped: its name, kind, schedule, target, unit, colour and icon.
HabitEditorState applyHabitTemplate(HabitEditorState state, const HabitTemplate& habitTemplate);

// The stepper's changes: each drops the stored value it stood for.
HabitEditorState withTimesCount(HabitEditorState state, int count);
HabitEditorState withEveryN(HabitEditorState state, int days);
// A tapped day joins the set, or leaves it when already there.
HabitEditorState withWeekdayToggled(HabitEditorState state, int day);

// Whether the "Counting" choice (separate days / same day OK) is on the form: a yes/no habit to build, "times".
bool habitEditorShowsCounting(const HabitEditorState& state);
// Whether the times stepper is on the form: a boolean habit in mode "times".
bool habitEditorShowsTimesStepper(const HabitEditorState& state);

// "Once · every day", "3× per week · separate days", "At most 2 coffees · per week" …
QString habitEditorSummary(const HabitEditorState& state);

// The first thing that stops a save, as the text to show; none when the form can be sent.
std::optional<QString> validateHabitEditor(const HabitEditorState& state);

CreateHabitRequest createRequestFromEditor(const HabitEditorState& state);
UpdateHabitRequest updateRequestFromEditor(const HabitEditorState& state, const Habit& habit);

} // namespace korvella
