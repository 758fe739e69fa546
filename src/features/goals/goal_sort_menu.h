#pragma once

#include "features/goals/goal_sort.h"
#include "shared/components/search/pressable_control.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

class Overlay;

// What the menu and its button show of an option.
QString goalSortLabel(GoalSortOption option);
QString goalSortDescription(GoalSortOption option);
char32_t goalSortIcon(GoalSortOption option);
// The progress icon points along the reading direction.
bool goalSortIconMirrored(GoalSortOption option);

// One line of the goal sort menu: an option, or a divider between two groups.
struct GoalSortMenuEntry {
    std::optional<GoalSortOption> option; // none: a divider
    QString label;
    QString description;
    char32_t glyph = 0;
    bool current = false;
    friend bool operator==(const GoalSortMenuEntry&, const GoalSortMenuEntry&) = default;
};
// Every option in menu order, a divider where the group changes.
QList<GoalSortMenuEntry> goalSortMenuEntries(GoalSortOption current);

// The popup's content: each option line gives selection feedback and reports its option.
class GoalSortMenuList : public QWidget {
    Q_OBJECT
public:
    GoalSortMenuList(GoalSortOption current, std::function<void(GoalSortOption)> onChosen, QWidget* parent = nullptr);
    const QList<GoalSortMenuEntry>& entries() const { return m_entries; }
    // Picks the line of `option`, as a tap would; false when there is none.
    bool choose(GoalSortOption option);

private:
    QList<GoalSortMenuEntry> m_entries;
};

// The "Sort goals" button: "Sort" in the secondary text colour while the order is manual, else the option's
// label on an accent tint; it opens the menu under itself and passes the choice on.
class GoalSortMenu : public PressableControl {
    Q_OBJECT
public:
    GoalSortMenu(GoalSortOption current, std::function<void(GoalSortOption)> onChosen, QWidget* parent = nullptr);

    GoalSortOption current() const { return m_current; }
    void setCurrent(GoalSortOption option);
    bool tinted() const { return m_current != GoalSortOption::manual; }
    QString faceText() const;
    Overlay* open();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GoalSortOption m_current;
    std::function<void(GoalSortOption)> m_onChosen;
};

} // namespace korvella
