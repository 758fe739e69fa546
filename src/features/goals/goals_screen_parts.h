#pragma once

#include "features/goals/goal_progress.h"
#include "features/goals/goal_sort.h"
#include "shared/components/search/pressable_control.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

class AnimationController;
class GoalSortMenu;
class IconButton;
class PageHeader;
class ViewModeToggleButton;

// The list / grid switch of the goals list: two `ViewModeToggleButton`s, "List view" and "Grid view".
class GoalsViewToggle : public QWidget {
    Q_OBJECT
public:
    GoalsViewToggle(std::function<void(bool grid)> onChosen, QWidget* parent = nullptr);

    void setGrid(bool grid);
    bool isGrid() const { return m_grid; }
    // What a tap on a button does; also for tests.
    void choose(bool grid);
    ViewModeToggleButton* listButton() const { return m_list; }
    ViewModeToggleButton* gridButton() const { return m_gridButton; }

    QSize sizeHint() const override { return {2 + 2 * 32 + 2, 2 + 28 + 2}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void(bool)> m_onChosen;
    bool m_grid = false;
    AnimationController* m_move;
    ViewModeToggleButton* m_list;
    ViewModeToggleButton* m_gridButton;
};

// The goals list's header: "Goals" and its three controls (view, sort, completed), kept in place across rebuilds.
class GoalsHeaderRow : public QWidget {
    Q_OBJECT
public:
    struct State {
        bool grid = false;
        GoalSortOption sort = GoalSortOption::manual;
        bool showCompleted = false;
        friend bool operator==(const State&, const State&) = default;
    };
    struct Actions {
        std::function<void(bool grid)> onView;
        std::function<void(GoalSortOption)> onSort;
        std::function<void()> onToggleCompleted;
    };

    GoalsHeaderRow(Actions actions, QWidget* parent = nullptr);
    void setState(const State& state);

    GoalsViewToggle* viewToggle() const { return m_view; }
    GoalSortMenu* sortMenu() const { return m_sort; }
    IconButton* completedToggle() const { return m_completed; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    GoalsViewToggle* m_view;
    GoalSortMenu* m_sort;
    IconButton* m_completed;
    PageHeader* m_header;
};

// The "Add a goal" row: a "+" circle and the text, in the accent colour while the pointer is over it.
class AddGoalButton : public PressableControl {
    Q_OBJECT
public:
    explicit AddGoalButton(std::function<void()> onPressed, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {300, 12 + 22 + 12}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    AnimationController* m_hover;
};

// "COMPLETED" and the count badge above the completed goals.
class CompletedGoalsHeader : public QWidget {
    Q_OBJECT
public:
    explicit CompletedGoalsHeader(QWidget* parent = nullptr);
    void setCount(qsizetype count);
    qsizetype count() const { return m_count; }
    QSize sizeHint() const override { return {300, 12 + 18 + 12}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qsizetype m_count = 0;
};

} // namespace korvella
