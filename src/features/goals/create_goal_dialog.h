#pragma once

#include "core/time/date.h"
#include "data/models/goal.h"
#include "data/writes/create_attempt.h"
#include "features/goals/create_goal_form.h"
#include "shared/components/search/pressable_control.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace korvella {

class AddNoteTitleField;
class AnimationController;
class DialogTextButton;
class Overlay;
class ProviderContainer;

// One kind of goal in the create form: icon and label, tinted in the accent while chosen (200 ms).
class GoalTypeChip : public PressableControl {
    Q_OBJECT
public:
    GoalTypeChip(const GoalTypeOption& option, bool chosen, std::function<void()> onTap, QWidget* parent = nullptr);
    const QString& kind() const { return m_kind; }
    bool chosen() const { return m_chosen; }
    void setChosen(bool chosen);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_kind;
    char32_t m_icon;
    QString m_label;
    bool m_chosen;
    AnimationController* m_tint;
};

// The target value and unit of money and count goals, and the target error under them.
class GoalTargetFields : public QWidget {
    Q_OBJECT
public:
    explicit GoalTargetFields(QWidget* parent = nullptr);
    QLineEdit* targetField() const { return m_target; }
    QLineEdit* unitField() const { return m_unit; }
    // The hints of `kind` ("currency" or "numeric").
    void setKind(const QString& kind);
    void setError(const std::optional<QString>& error);
    std::optional<QString> error() const;

private:
    QLineEdit* m_target;
    QLineEdit* m_unit;
    QLabel* m_error;
};

// The target day of a deadline goal: "Pick target date", or the picked day; a tap asks for the day.
class GoalDeadlineRow : public PressableControl {
    Q_OBJECT
public:
    explicit GoalDeadlineRow(std::function<void()> onTap, QWidget* parent = nullptr);
    void setDate(std::optional<Date> date);
    std::optional<Date> date() const { return m_date; }
    // What the row shows.
    QString text() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<Date> m_date;
};

// "Create goal" in white on the accent; dimmed while it takes no press; a white ring while the create runs.
class CreateGoalSubmitButton : public PressableControl {
    Q_OBJECT
public:
    explicit CreateGoalSubmitButton(std::function<void()> onTap, QWidget* parent = nullptr);
    void setSubmitting(bool submitting);
    bool submitting() const { return m_submitting; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_submitting = false;
    AnimationController* m_spin;
};

// The one form that creates a goal, top-level or under a parent: a title, an optional description, the kind and
// what the kind needs (a target and unit for money and count goals, a day for deadline goals). It closes with the
// created goal; a failed create shows its error and keeps everything entered.
class CreateGoalDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 520;

    // `close` ends the dialog with the created goal, or none.
    CreateGoalDialog(ProviderContainer& container, std::optional<QString> parentGoalId,
                     std::function<void(std::optional<Goal>)> close, QWidget* parent = nullptr);
    ~CreateGoalDialog() override;

    AddNoteTitleField* titleField() const { return m_title; }
    QPlainTextEdit* descriptionField() const { return m_description; }
    GoalTargetFields* targetFields() const { return m_targetFields; }
    GoalDeadlineRow* deadlineRow() const { return m_deadlineRow; }
    CreateGoalSubmitButton* submitButton() const { return m_submit; }
    DialogTextButton* cancelButton() const { return m_cancel; }
    GoalTypeChip* chip(const QString& kind) const;
    const QString& kind() const { return m_kind; }
    // A tap on a kind's chip.
    void chooseKind(const QString& kind);
    std::optional<Date> deadline() const { return m_deadline; }
    std::optional<QString> targetError() const { return m_targetError; }
    bool submitting() const { return m_submitting; }
    // What is typed and chosen now.
    CreateGoalForm form() const;

    // Whether the submit button takes a press now.
    bool canSubmit() const;
    // What the submit button does.
    void submit();
    // What a tap on the deadline row does: the date picker from today to ten years on; a picked day becomes the
    // deadline, a cancel changes nothing. The picker's overlay, or null when none could open.
    Overlay* pickDeadline();
    // "Cancel": closes with no goal, also while a create runs (that create completes, unseen).
    void cancel();
    bool isShown() const { return !m_closed; }
    void markClosed() { m_closed = true; }

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    friend QCoro::Task<> runCreateGoalSubmit(QPointer<CreateGoalDialog> dialog);
    void refresh();
    void setSubmitting(bool submitting);
    void setTargetError(std::optional<QString> error);
    void fitDescription();

    ProviderContainer& m_container;
    std::optional<QString> m_parentGoalId;
    std::function<void(std::optional<Goal>)> m_close;
    AddNoteTitleField* m_title;
    QPlainTextEdit* m_description;
    QList<GoalTypeChip*> m_chips;
    QLabel* m_hint;
    GoalTargetFields* m_targetFields;
    GoalDeadlineRow* m_deadlineRow;
    DialogTextButton* m_cancel;
    CreateGoalSubmitButton* m_submit;
    QString m_kind = QStringLiteral("binary");
    std::optional<Date> m_deadline;
    std::optional<QString> m_targetError;
    // The create while the dialog is open: a press after a failed send sends the same record again.
    std::shared_ptr<CreateAttempt> m_createAttempt = std::make_shared<CreateAttempt>();
    bool m_submitting = false;
    bool m_focused = false;
    bool m_closed = false;
};

// Shows the create-goal form over `context`'s window on the modal barrier (black at 54 %) and completes with
// the created goal (a sub-goal of `parentGoalId` when given), or none when it was cancelled or dismissed.
QCoro::Task<std::optional<Goal>> showCreateGoalDialog(ProviderContainer& container, QWidget* context,
                                                      std::optional<QString> parentGoalId = std::nullopt);

} // namespace korvella
