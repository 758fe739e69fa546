#pragma once

#include "core/state/subscription.h"
#include "data/models/goal.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace korvella {

class GoalPaintedButton;
class GoalProgressSparkline;
class GoalSectionBar;
class GoalTextLine;
class ProviderContainer;
class RouteNavigator;

// The share of the linked tasks done, from the server's count (0 without tasks).
double goalTaskProgressValue(const GoalTaskProgress& progress);
// "<completed> of <total>", the server's figures.
QString goalTaskProgressText(const GoalTaskProgress& progress);
// The icon colour of an open linked task by its priority; none means the row's default icon colour.
std::optional<QColor> goalTaskPriorityColor(const QString& priority);

// The share of sub-goals completed (0 without sub-goals) and "<done> of <n> completed".
double subgoalProgressValue(const QList<Goal>& subgoals);
QString subgoalProgressText(const QList<Goal>& subgoals);

// The entries by recordedAt, oldest first (entries recorded at the same time keep the server's order).
QList<GoalProgressEntry> progressEntriesOldestFirst(QList<GoalProgressEntry> entries);
// The chart's maximum: the largest of 0, every value and the goal's target; 1 when that is not above 0.
double goalProgressChartMaximum(const Goal& goal, const QList<GoalProgressEntry>& entries);
// A log row's value: "$1,235" or "1,235 EUR" for money (USD without a unit), "45%" for percentages, else the
// rounded amount and the unit.
QString goalProgressLogValueText(const Goal& goal, double value);

// The header of a goal page section: upper-case 11 px bold, tertiary text colour.
GoalTextLine* goalSectionHeader(const QString& text, QWidget* parent = nullptr);

// "TASKS": the linked tasks of a goal and the server's count of them; nothing while loading, on an error or with
// no linked tasks. A tap on a task opens it as a task row does: in the docked detail panel, else its page.
class GoalTasksSection : public QWidget {
    Q_OBJECT
public:
    // `topGap` above the header, taken only while the section shows.
    GoalTasksSection(ProviderContainer& container, RouteNavigator* navigator, QString goalId, int topGap = 0,
                     QWidget* parent = nullptr);

    // The count text shown, "" while the section is hidden.
    QString countText() const;
    QStringList taskTitles() const;
    GoalSectionBar* bar() const { return m_bar; }
    // Taps the row of the task with this id.
    bool tapTask(const QString& taskId);

private:
    void rebuild();
    void openTask(const QString& taskId);

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    QString m_goalId;
    Subscription m_watch;
    QVBoxLayout* m_rows;
    GoalSectionBar* m_bar;
    GoalTextLine* m_count;
    QList<GoalPaintedButton*> m_taskRows;
    QStringList m_titles;
    QStringList m_ids;
};

// "SUB-GOALS" with "Add", the summary and a row per sub-goal; a tap opens that goal's page.
class SubgoalsSection : public QWidget {
    Q_OBJECT
public:
    SubgoalsSection(ProviderContainer& container, RouteNavigator* navigator, std::function<void()> onAdd,
                    QWidget* parent = nullptr);
    void setSubgoals(const QList<Goal>& subgoals);

    QString summaryText() const;
    QStringList subgoalTitles() const;
    GoalPaintedButton* addButton() const { return m_add; }
    bool tapSubgoal(const QString& goalId);

private:
    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    GoalPaintedButton* m_add;
    QWidget* m_body;
    GoalSectionBar* m_bar;
    GoalTextLine* m_summary;
    QVBoxLayout* m_rows;
    QList<Goal> m_subgoals;
    QList<GoalPaintedButton*> m_rowButtons;
};

// "PROGRESS LOG": the chart from four entries on and the entries newest first; nothing while loading or on an
// error; the note when none is logged.
class GoalProgressLog : public QWidget {
    Q_OBJECT
public:
    GoalProgressLog(ProviderContainer& container, Goal goal, QWidget* parent = nullptr);
    void setGoal(const Goal& goal);

    // The rows' value texts, top to bottom.
    QStringList rowValues() const { return m_rowValues; }
    bool showsChart() const;
    bool showsEmptyNote() const;
    int dividerCount() const;
    GoalProgressSparkline* chart() const { return m_chart; }

private:
    void rebuild();

    ProviderContainer& m_container;
    Goal m_goal;
    Subscription m_watch;
    QVBoxLayout* m_column;
    QWidget* m_content = nullptr;
    GoalProgressSparkline* m_chart = nullptr;
    QStringList m_rowValues;
};

} // namespace korvella
