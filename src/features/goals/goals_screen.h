#pragma once

#include "core/state/subscription.h"
#include "data/models/goal.h"
#include "features/goals/goal_progress.h"
#include "features/goals/goal_sort.h"
#include "shared/components/list/keyed_rows_model.h"
#include "shared/components/page_states/body_state_stack.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace korvella {

class EmptyState;
class ProviderContainer;
class PullToRefresh;
class RouteNavigator;
class VirtualListView;

// The two lists of the goals page; each reorders only itself.
enum class GoalsSection { active, completed };

// One row of the goals page, named by `key` across rebuilds so a new list is applied as a diff: a list card by its
// goal's id, a grid row by the ids of its two cards, every other row by a key holding a ':'.
enum class GoalsScreenRowKind {
    header,
    listCard,
    gridRow,
    zone,
    completedHeader,
    stats,
    spacer,
    slot, // the "Add a goal" row
    fill, // the empty state, stretched to the rest of the viewport
};

struct GoalsScreenRow {
    GoalsScreenRowKind kind = GoalsScreenRowKind::spacer;
    GoalsSection section = GoalsSection::active;
    QString key;
    // list cards: the index in their section; grid rows: the first card's; zones: their slot
    int index = 0;
    int height = 0;    // spacers; a fill's least height
    QList<Goal> goals; // one for a list card, one or two for a grid row
    bool draggable = false;
    // header
    bool grid = false;
    GoalSortOption sort = GoalSortOption::manual;
    bool showCompleted = false;
    // completed header and strip
    qsizetype count = 0;
    std::optional<CompletedGoalsStatsValues> stats;
    // slots and fills: made once, on first show (not compared)
    std::function<QWidget*()> make;

    int widgetKind() const { return int(kind); }
    bool persistent() const { return kind == GoalsScreenRowKind::slot || kind == GoalsScreenRowKind::fill; }
    bool fills() const { return kind == GoalsScreenRowKind::fill; }
    std::optional<int> fixedHeight() const {
        return kind == GoalsScreenRowKind::spacer ? std::optional<int>(height) : std::nullopt;
    }
    QWidget* makeWidget() const { return make ? make() : nullptr; }
    bool sameContent(const GoalsScreenRow& other) const;
};

using GoalsScreenModel = KeyedRowsModel<GoalsScreenRow>;

// "/goals": the active goals as a list or a grid of cards, sorted by the goals list's order; "Add a goal"; the
// completed goals with their figures on demand; the empty state when no goal is active. One virtualised list,
// pulled down for the global refresh. Cards are dragged by their handle while the order is manual.
class GoalsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxContentWidth = 720;
    static constexpr int bottomSpace = 80;
    using BodyState = PageBodyState;

    GoalsScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);
    ~GoalsScreen() override;

    BodyState bodyState() const { return m_stack->state(); }
    QWidget* bodyWidget() const;
    VirtualListView* list() const { return m_list; }
    GoalsScreenModel* model() const { return m_model; }
    bool showsCompleted() const { return m_showCompleted; }
    bool isGridMode() const;
    bool dragAllowed() const;
    // The goals as shown, per section.
    const QList<Goal>& activeGoals() const { return m_active; }
    const QList<Goal>& completedGoals() const { return m_completed; }

    // What the controls do; also for tests.
    void setShowCompleted(bool show);
    void addGoal();
    void openGoal(const QString& goalId);
    // `goal` dropped on slot `slot` of `section`: a reorder of that section's goals.
    void dropGoal(GoalsSection section, const Goal& goal, qsizetype slot);

    // Builds the rows now instead of in the next turn of the event loop.
    void rebuildNow();

private:
    void scheduleRebuild();
    void rebuild();
    template <class P> void rebuildOn(const P& provider);
    void installDelegates();
    void showLoading();
    void showError(std::exception_ptr error);
    void appendSection(QVector<GoalsScreenRow>& rows, GoalsSection section, const QList<Goal>& goals, bool grid,
                       bool draggable);

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    BodyStateStack* m_stack;
    VirtualListView* m_list;
    GoalsScreenModel* m_model;
    PullToRefresh* m_pull;
    bool m_rebuildPending = false;
    bool m_showCompleted = false;
    QList<Goal> m_active;
    QList<Goal> m_completed;
    std::vector<Subscription> m_watches; // last: end before the children go
};

} // namespace korvella
