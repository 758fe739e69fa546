#pragma once

#include "data/models/habit.h"
#include "data/writes/create_attempt.h"
#include "features/habits/habit_editor_state.h"
#include "shared/components/search/pressable_control.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;

namespace korvella {

class AnimationController;
class HabitAppearancePicker;
class HabitChoiceSegments;
class HabitEditorHeader;
class HabitSectionLabel;
class HabitStepper;
class HabitSummaryBanner;
class HabitTemplateRow;
class HabitTextField;
class ProviderContainer;
class WeekdayPicker;

// "Create habit" / "Save changes" in white on the accent, the full width; a small white ring while saving.
class HabitEditorSubmitButton : public PressableControl {
    Q_OBJECT
public:
    HabitEditorSubmitButton(QString label, std::function<void()> onTap, QWidget* parent = nullptr);
    const QString& label() const { return m_label; }
    void setSaving(bool saving);
    bool saving() const { return m_saving; }
    void click() { activate(); }
    QSize sizeHint() const override { return {240, 50}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool takesPresses() const override { return !m_saving; }

private:
    QString m_label;
    bool m_saving = false;
    AnimationController* m_spin;
};

// The sheet that creates a habit or changes one: the form of `HabitEditorState` in the user's words, a summary
// of it, and the save. It closes with the saved habit; a failed save keeps everything entered.
class HabitEditorSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 600;

    // `close` ends the sheet with the saved habit, or none.
    HabitEditorSheet(ProviderContainer& container, std::optional<Habit> habit,
                     std::function<void(std::optional<Habit>)> close, QWidget* parent = nullptr);
    ~HabitEditorSheet() override;

    const HabitEditorState& state() const { return m_state; }
    bool isEditing() const { return m_habit.has_value(); }
    // A template tapped, the form changed by any control: the sheet redraws from the new form.
    void applyTemplate(const HabitTemplate& habitTemplate);
    void setState(HabitEditorState state);
    // The submit button, or Enter in a text field.
    void submit();
    bool isShown() const { return !m_closed; }
    void markClosed() { m_closed = true; }

    HabitEditorHeader* header() const { return m_header; }
    HabitTemplateRow* templateRow() const { return m_templates; }
    HabitTextField* nameField() const { return m_name; }
    HabitTextField* targetField() const { return m_target; }
    HabitTextField* unitField() const { return m_unit; }
    HabitAppearancePicker* appearancePicker() const { return m_appearance; }
    HabitChoiceSegments* goalChoice() const { return m_goal; }
    HabitChoiceSegments* typeChoice() const { return m_type; }
    HabitChoiceSegments* scheduleChoice() const { return m_schedule; }
    HabitChoiceSegments* timesPeriodChoice() const { return m_timesPeriod; }
    HabitChoiceSegments* countingChoice() const { return m_counting; }
    HabitChoiceSegments* intervalKindChoice() const { return m_intervalKind; }
    WeekdayPicker* weekdayPicker() const { return m_weekdays; }
    HabitStepper* timesStepper() const { return m_timesStepper; }
    HabitStepper* intervalStepper() const { return m_intervalStepper; }
    HabitSummaryBanner* summaryBanner() const { return m_summary; }
    HabitEditorSubmitButton* submitButton() const { return m_submit; }
    QScrollArea* scrollArea() const { return m_scroll; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend QCoro::Task<> runHabitEditorSave(QPointer<HabitEditorSheet> sheet);
    void refresh();
    void setSaving(bool saving);

    ProviderContainer& m_container;
    std::optional<Habit> m_habit;
    // The create while the sheet is open: a press after a failed send sends the same record again.
    std::shared_ptr<CreateAttempt> m_createAttempt = std::make_shared<CreateAttempt>();

    std::function<void(std::optional<Habit>)> m_close;
    HabitEditorState m_state;
    bool m_closed = false;

    QScrollArea* m_scroll = nullptr;
    QWidget* m_column = nullptr;
    HabitEditorHeader* m_header = nullptr;
    HabitTemplateRow* m_templates = nullptr;
    HabitTextField* m_name = nullptr;
    HabitAppearancePicker* m_appearance = nullptr;
    HabitChoiceSegments* m_goal = nullptr;
    HabitChoiceSegments* m_type = nullptr;
    QWidget* m_amountRow = nullptr;
    HabitTextField* m_target = nullptr;
    HabitTextField* m_unit = nullptr;
    HabitChoiceSegments* m_schedule = nullptr;
    QWidget* m_weekdayGroup = nullptr;
    WeekdayPicker* m_weekdays = nullptr;
    QWidget* m_timesGroup = nullptr;
    HabitChoiceSegments* m_timesPeriod = nullptr;
    HabitStepper* m_timesStepper = nullptr;
    QWidget* m_countingGroup = nullptr;
    HabitChoiceSegments* m_counting = nullptr;
    QWidget* m_everyGroup = nullptr;
    HabitStepper* m_intervalStepper = nullptr;
    HabitChoiceSegments* m_intervalKind = nullptr;
    HabitSummaryBanner* m_summary = nullptr;
    HabitEditorSubmitButton* m_submit = nullptr;
    // The tallest the sheet has been at this width while open: a change of kind or schedule never shrinks it, so
    // its top edge stays put as the form's rows come and go.
    mutable int m_heldWidth = -1;
    mutable int m_heldHeight = 0;
};

// Opens the editor as a modal bottom sheet over `anchor`'s window: for a new habit when `habit` is none, else
// for that habit. `done` gets the saved habit, or none when the sheet was dismissed; exactly once.
void openHabitEditor(ProviderContainer& container, QWidget* anchor, std::optional<Habit> habit,
                     std::function<void(std::optional<Habit>)> done = {});

} // namespace korvella
