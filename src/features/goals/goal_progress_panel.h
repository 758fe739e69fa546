#pragma once

#include "data/models/goal.h"
#include "features/goals/goal_progress.h"
#include "shared/components/search/pressable_control.h"

#include <QColor>
#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace korvella {

class AnimationController;
class DialogTextButton;
class ProviderContainer;
class QuickAddSubmitButton;

// The card's headline as drawn: the big figure in the progress colour and the second text on its baseline.
class GoalProgressHeadlineView : public QWidget {
    Q_OBJECT
public:
    explicit GoalProgressHeadlineView(QWidget* parent = nullptr);
    void setHeadline(GoalProgressHeadline headline);
    const GoalProgressHeadline& headline() const { return m_headline; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GoalProgressHeadline m_headline;
};

// "+ Update" in the progress colour on a light tint of it (colour changes over 200 ms).
class GoalProgressUpdateButton : public PressableControl {
    Q_OBJECT
public:
    GoalProgressUpdateButton(QColor color, std::function<void()> onTap, QWidget* parent = nullptr);
    void setColor(QColor color);
    QColor color() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_from;
    QColor m_to;
    AnimationController* m_fade;
};

// The goal page's progress card for every kind but "binary": the headline by kind, the bar, the percentage and,
// for money, count and percentage goals, the "Update" button that records a new value.
class GoalProgressPanel : public QWidget {
    Q_OBJECT
public:
    GoalProgressPanel(ProviderContainer& container, Goal goal, QWidget* parent = nullptr);
    // The list's newer copy of the goal.
    void setGoal(const Goal& goal);
    const Goal& goal() const { return m_goal; }

    GoalProgressHeadlineView* headlineView() const { return m_headline; }
    // Hidden for deadline goals.
    GoalProgressUpdateButton* updateButton() const { return m_update; }
    // "<n>% complete".
    QString percentText() const;
    double fraction() const { return m_fraction; }
    QColor progressColor() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    ProviderContainer& m_container;
    Goal m_goal;
    double m_fraction = 0;
    QColor m_color;
    GoalProgressHeadlineView* m_headline;
    QWidget* m_bar;
    QLabel* m_percent;
    GoalProgressUpdateButton* m_update;
};

// What the "Update progress" dialog was closed with through its "Update": both texts as typed.
struct GoalProgressAnswer {
    QString value;
    QString note;
};

// "Update progress": the new value (the goal's unit after it) and an optional note, "Cancel" and "Update". It
// checks nothing; its owner reads the texts.
class UpdateGoalProgressDialog : public QWidget {
    Q_OBJECT
public:
    // `answer` gets the texts on "Update" and none on "Cancel".
    UpdateGoalProgressDialog(const Goal& goal, std::function<void(std::optional<GoalProgressAnswer>)> answer,
                             QWidget* parent = nullptr);

    QLineEdit* valueField() const { return m_value; }
    QLineEdit* noteField() const { return m_note; }
    QuickAddSubmitButton* updateButton() const { return m_confirm; }
    DialogTextButton* cancelButton() const { return m_cancel; }
    // The unit shown after the value, "" without one.
    QString suffix() const;
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void(std::optional<GoalProgressAnswer>)> m_answer;
    QLineEdit* m_value;
    QLineEdit* m_note;
    QLabel* m_suffix;
    DialogTextButton* m_cancel;
    QuickAddSubmitButton* m_confirm;
    bool m_focused = false;
};

// The value a progress dialog's text stands for: a number once surrounding white space is gone; none otherwise
// (nothing is saved then).
std::optional<double> readGoalProgressValue(const QString& text);

// The card's "Update": the dialog pre-filled with the current value; a confirmed number is recorded through the
// goal mutations, then, while `card` is shown, the goal's progress log loads again and "Progress updated" shows
// when the mutations brought a goal back. A failure shows its error toast over `card`.
QCoro::Task<> updateGoalProgressFromDialog(ProviderContainer& container, QWidget* card, Goal goal);

} // namespace korvella
