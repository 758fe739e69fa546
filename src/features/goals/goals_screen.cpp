/*
 * Shows the goals page: a header, an add button, the active goals and, if asked for, the completed
 * ones, as cards in a list or a two-column grid. Changes in the watched providers are gathered
 * into one rebuild, which turns the current state into a flat vector of rows for the model.
 * Delegates create a widget per row kind and fill it from a row. Drops come back from the widgets
 * with a section and a slot, and are resolved against the goal lists saved by the last rebuild
 * that reached the data state.
 */
#include "features/goals/goals_screen.h"

#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "core/time/device_timezone.h"
#include "data/sync/sync_providers.h"
#include "features/goals/create_goal_dialog.h"
#include "features/goals/goal_cards.h"
#include "features/goals/goal_drag.h"
#include "features/goals/goal_mutations.h"
#include "features/goals/goal_providers.h"
#include "features/goals/goals_notifier.h"
#include "features/goals/goals_screen_parts.h"
#include "features/goals/goals_view_mode.h"
#include "features/statistics/goal_completion_figures.h"
#include "shared/components/frames/page_scroll_registry.h"
#include "shared/components/list/pull_to_refresh.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/page_states/empty_state.h"
#include "shared/components/page_states/loading_placeholder.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/utils/motion_settings.h"

#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace korvella {

namespace {

const QString kGoalsScreenTag = QStringLiteral("[GoalsScreen]");
constexpr int kGoalsGridPadding = 20;
constexpr int kGoalsGridGap = 12;

// Centres its one child at no more than the screen's content width, with no side margin.
class GoalsCentredColumn : public QWidget {
public:
    explicit GoalsCentredColumn(QWidget* child, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_child(child) {
        child->setParent(this);
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int w = std::min(width(), GoalsScreen::maxContentWidth);
        m_child->setGeometry((width() - w) / 2, 0, w, height());
    }

private:
    QWidget* m_child;
};

// Two grid cards side by side, 12 px apart, each 1/0.85 as high as wide; 12 px below them.
class GoalsGridRow : public QWidget {
public:
    GoalsGridRow(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("goalsGridRow"));
        // Both cards are made once and stay; bind refills or hides them, so a row can be given
        // other goals without new widgets.
        for (auto*& card : m_cards)
            card = new GoalGridCard(container, navigator, this);
    }

    void bind(const QList<Goal>& goals, int firstIndex, bool draggable, GoalGridCard::DropFn onDrop) {
        for (int i = 0; i < 2; ++i) {
            GoalGridCard* card = m_cards[i];
            // The last row of an odd count holds one goal. Its second card is hidden and skipped,
            // so what it held before stays in it unseen.
            card->setVisible(i < goals.size());
            if (i >= goals.size())
                continue;
            // The card's index counts through the whole section, not the row: the row starting at
            // 4 gives its cards 4 and 5. A card that may not be dragged gets no index.
            card->setGoal(goals[i], draggable ? std::optional<int>(firstIndex + i) : std::nullopt);
            card->setOnDrop(onDrop);
        }
    }
    GoalGridCard* card(int i) const { return m_cards[i]; }

    // The two side paddings and the gap come off before halving: a width of 400 leaves 348, so
    // each cell is 174 wide. The floor of 40 keeps a very narrow or not yet laid out row from
    // getting zero or negative sizes.
    static int cellWidth(int width) { return std::max(40, (width - 2 * kGoalsGridPadding - kGoalsGridGap) / 2); }
    static int cellHeight(int width) { return int(cellWidth(width) / GoalGridCard::aspectRatio); }

    QSize sizeHint() const override { return {400, heightForWidth(400)}; }
    bool hasHeightForWidth() const override { return true; }
    // The gap below the cards is part of the row's height, so the list needs no spacing of its own
    // between grid rows.
    int heightForWidth(int width) const override { return cellHeight(width) + kGoalsGridGap; }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int w = cellWidth(width());
        const int h = cellHeight(width());
        const bool rtl = isRightToLeft();
        for (int i = 0; i < 2; ++i) {
            // In a right-to-left layout the first card takes the right column. At a width of 400
            // that column starts at 20 + 174 + 12 = 206.
            const int column = rtl ? 1 - i : i;
            m_cards[i]->setGeometry(kGoalsGridPadding + column * (w + kGoalsGridGap), 0, w, h);
        }
    }

private:
    GoalGridCard* m_cards[2] = {nullptr, nullptr};
};

// Both arguments are taken by value and so live in the coroutine frame: the mutation object stays
// alive until the reorder ends, even if the page is gone by then.
QCoro::Task<> runGoalsReorder(std::shared_ptr<GoalMutations> mutations, QStringList ids) {
    // A failure puts the whole list back (the mutation does); the page shows nothing of its own.
    auto reordering = mutations->reorder(std::move(ids));
    co_await reordering;
}

QCoro::Task<> runGoalsAdd(QPointer<GoalsScreen> screen, ProviderContainer* container) {
    auto asking = showCreateGoalDialog(*container, screen);
    const std::optional<Goal> created = co_await asking;
    // The dialog may stay open longer than the page, so the guarded pointer is tested first,
    // before anything is called on it. No goal means nothing was created, and a hidden page must
    // not navigate away from what the user is looking at now.
    if (!screen || !created || !screen->isVisible())
        co_return;
    screen->openGoal(created->id());
}

} // namespace

bool GoalsScreenRow::sameContent(const GoalsScreenRow& other) const {
    // The row's make factory takes no part, so two rows that differ only there count as the same.
    // A new field that affects what a row shows has to be added here, or a change in it would go
    // unnoticed by this comparison.
    return kind == other.kind && key == other.key && section == other.section && index == other.index &&
           height == other.height && goals == other.goals && draggable == other.draggable && grid == other.grid &&
           sort == other.sort && showCompleted == other.showCompleted && count == other.count && stats == other.stats;
}

// ---- GoalsScreen ----------------------------------------------------------------------------------------

GoalsScreen::GoalsScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_stack(new BodyStateStack)
    , m_list(new VirtualListView)
    , m_model(new GoalsScreenModel(this)) {
    setObjectName(QStringLiteral("goalsScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new GoalsCentredColumn(m_stack));

    m_model->setView(m_list);
    installDelegates();
    m_list->setModel(m_model);
    m_list->setAccessibleName(QStringLiteral("Goals"));
    m_stack->setDataWidget(m_list);
    container.read(activeScrollControllerProvider)->track(m_list, this);
    m_pull = new PullToRefresh(
        m_list, [this] { detach(m_container.read(globalRefreshProvider)(), kGoalsScreenTag); }, this);

    // One edit can reach the page through several of these, for example through the goals and then
    // both derived lists; scheduleRebuild folds such a burst into one pass.
    rebuildOn(goalsProvider);
    rebuildOn(activeGoalsProvider);
    rebuildOn(completedGoalsProvider);
    rebuildOn(goalsViewModeProvider);
    rebuildOn(goalSortProvider(goalsListSortId()));
    rebuild();
}

GoalsScreen::~GoalsScreen() {
    // Drops the subscriptions while the page is still whole, before its other members and the
    // widget base are torn down.
    m_watches.clear();
}

template <class P> void GoalsScreen::rebuildOn(const P& provider) {
    // The callback ignores the new value and only asks for a rebuild, which reads the providers
    // afresh. The guarded pointer covers a call that arrives when the page no longer exists.
    QPointer<GoalsScreen> self(this);
    m_watches.push_back(m_container.listen(provider, [self](const auto&) {
        if (self)
            self->scheduleRebuild();
    }));
}

QWidget* GoalsScreen::bodyWidget() const {
    return m_stack->currentWidget();
}

bool GoalsScreen::isGridMode() const {
    return isGoalsGridMode(m_container.read(goalsViewModeProvider));
}

bool GoalsScreen::dragAllowed() const {
    return m_container.read(goalSortProvider(goalsListSortId())) == GoalSortOption::manual;
}

void GoalsScreen::setShowCompleted(bool show) {
    if (m_showCompleted == show)
        return;
    m_showCompleted = show;
    scheduleRebuild();
}

void GoalsScreen::addGoal() {
    detach(runGoalsAdd(QPointer<GoalsScreen>(this), &m_container), kGoalsScreenTag);
}

void GoalsScreen::openGoal(const QString& goalId) {
    // The navigator may be null; then, or with an empty id, nothing is opened.
    if (m_navigator && !goalId.isEmpty())
        m_navigator->push(QStringLiteral("/goals/") + goalId);
}

void GoalsScreen::dropGoal(GoalsSection section, const Goal& goal, qsizetype slot) {
    // The slot is a position in the list as it was last drawn, so it is resolved against the saved
    // list and not against a fresh read, which might already have moved on.
    const QList<Goal>& shown = section == GoalsSection::active ? m_active : m_completed;
    // No result means there is nothing to write: no feedback, no change of sort, no request.
    const std::optional<QStringList> ids = goalIdsAfterDrop(shown, goal.id(), slot);
    if (!ids)
        return;
    selectionFeedback();
    // Cards can be dragged only under the manual sort, but the sort may have changed between the
    // start of the drag and the drop. Without the switch the new order would be stored and not be
    // seen.
    if (!dragAllowed())
        setGoalSortOption(m_container, GoalSortOption::manual);
    // The notifier hands out a pointer to its base type, hence the cast back to the type this
    // provider holds. Owning it lets the write finish after the page closes.
    auto mutations =
        std::static_pointer_cast<GoalMutations>(m_container.read(goalMutationsProvider.notifier()).shared_from_this());
    detach(runGoalsReorder(std::move(mutations), *ids), kGoalsScreenTag);
}

void GoalsScreen::installDelegates() {
    // The handlers made below are run later by row widgets, so those that call the page go through
    // this guarded pointer. The container is captured by reference and must outlive the widgets.
    // Rows of the kinds slot and fill have no delegate here; they bring their own factory in make.
    QPointer<GoalsScreen> self(this);
    ProviderContainer& container = m_container;
    RouteNavigator* navigator = m_navigator;
    m_model->setDelegate(int(GoalsScreenRowKind::header),
                         {.create = [self, &container](QWidget* parent) -> QWidget* {
                              GoalsHeaderRow::Actions actions;
                              actions.onView = [&container](bool grid) {
                                  setGoalsViewMode(container, grid ? QStringLiteral("grid") : QStringLiteral("list"));
                              };
                              actions.onSort = [&container](GoalSortOption option) {
                                  setGoalSortOption(container, option);
                              };
                              actions.onToggleCompleted = [self] {
                                  if (self)
                                      self->setShowCompleted(!self->showsCompleted());
                              };
                              return new GoalsHeaderRow(std::move(actions), parent);
                          },
                          .bind =
                              [](QWidget* w, const GoalsScreenRow& item) {
                                  // Each bind casts to the type its own create returned, so the
                                  // two halves of a delegate must be changed together.
                                  static_cast<GoalsHeaderRow*>(w)->setState(
                                      {.grid = item.grid, .sort = item.sort, .showCompleted = item.showCompleted});
                              }});
    m_model->setDelegate(int(GoalsScreenRowKind::listCard),
                         {.create = [&container, navigator](QWidget* parent) -> QWidget* {
                              return new GoalListCard(container, navigator, parent);
                          },
                          .bind =
                              [](QWidget* w, const GoalsScreenRow& item) {
                                  // The check protects front(), which must not be called on an
                                  // empty list.
                                  if (!item.goals.isEmpty())
                                      static_cast<GoalListCard*>(w)->setGoal(item.goals.front(), item.draggable,
                                                                             item.index);
                              }});
    m_model->setDelegate(int(GoalsScreenRowKind::gridRow),
                         {.create = [&container, navigator](QWidget* parent) -> QWidget* {
                              return new GoalsGridRow(container, navigator, parent);
                          },
                          .bind =
                              [self](QWidget* w, const GoalsScreenRow& item) {
                                  // Copied out because the row is only a reference for the length
                                  // of this call, while the drop handler runs much later.
                                  const GoalsSection section = item.section;
                                  static_cast<GoalsGridRow*>(w)->bind(
                                      item.goals, item.index, item.draggable,
                                      [self, section](const Goal& goal, qsizetype slot) {
                                          if (self)
                                              self->dropGoal(section, goal, slot);
                                      });
                              }});
    m_model->setDelegate(
        int(GoalsScreenRowKind::zone),
        {.create = [&container](QWidget* parent) -> QWidget* { return new GoalDropZone(container, parent); },
         .bind =
             [self](QWidget* w, const GoalsScreenRow& item) {
                 auto* zone = static_cast<GoalDropZone*>(w);
                 zone->setIndex(item.index);
                 // Section and slot are captured by value, and binding the zone to another row
                 // replaces the handler, so a zone reports the place it currently stands for.
                 zone->setOnDrop([self, section = item.section, slot = item.index](const Goal& goal) {
                     if (self)
                         self->dropGoal(section, goal, slot);
                 });
             }});
    m_model->setDelegate(
        int(GoalsScreenRowKind::completedHeader),
        {.create = [](QWidget* parent) -> QWidget* { return new CompletedGoalsHeader(parent); },
         .bind = [](QWidget* w,
                    const GoalsScreenRow& item) { static_cast<CompletedGoalsHeader*>(w)->setCount(item.count); }});
    m_model->setDelegate(
        int(GoalsScreenRowKind::stats),
        {.create = [](QWidget* parent) -> QWidget* { return new GoalCompletionSummary(parent); },
         .bind = [](QWidget* w,
                    const GoalsScreenRow& item) { static_cast<GoalCompletionSummary*>(w)->setValues(item.stats); }});
    m_model->setDelegate(int(GoalsScreenRowKind::spacer), {.create = [](QWidget* parent) -> QWidget* {
                                                               auto* w = new QWidget(parent);
                                                               // A spacer is pure distance, so mouse events pass
                                                               // through it to the widget beneath. Its bind is
                                                               // empty because the row carries nothing but a
                                                               // height.
                                                               w->setAttribute(Qt::WA_TransparentForMouseEvents);
                                                               return w;
                                                           },
                                                           .bind = {}});
}

void GoalsScreen::scheduleRebuild() {
    // Requests that come while one is waiting are dropped: the waiting pass reads the latest state
    // anyway.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        // rebuildNow may have done the work and cleared the flag in the meantime; then this turn
        // has nothing left to do. With the page as context object, Qt drops the call if the page
        // is destroyed first.
        if (m_rebuildPending)
            rebuild();
    });
}

void GoalsScreen::rebuildNow() {
    rebuild();
}

void GoalsScreen::showLoading() {
    m_stack->showLoading([] { return new LoadingPlaceholder(QStringLiteral("Goals")); });
}

void GoalsScreen::showError(std::exception_ptr error) {
    // The retry captures the container rather than the page, so it does not depend on the page's
    // lifetime. Invalidating the provider makes it load again, and the listener brings the result
    // back here.
    ProviderContainer* container = &m_container;
    const auto retry = [container] { container->invalidate(goalsProvider); };
    m_stack->showError(error, retry, QStringLiteral("goalsErrorView"));
}

void GoalsScreen::appendSection(QVector<GoalsScreenRow>& rows, GoalsSection section, const QList<Goal>& goals,
                                bool grid, bool draggable) {
    const QString prefix = section == GoalsSection::active ? QStringLiteral("active:") : QStringLiteral("done:");
    if (grid) {
        // Steps by pairs: five goals give rows at 0, 2 and 4, and mid() returns just the one goal
        // left for the last.
        for (int i = 0; i < goals.size(); i += 2) {
            GoalsScreenRow row;
            row.kind = GoalsScreenRowKind::gridRow;
            row.section = section;
            row.index = i;
            row.draggable = draggable;
            row.goals = goals.mid(i, 2);
            // The key names both goals of the pair, so a row whose pair changes, even by a mere
            // swap, is a different row.
            row.key = QStringLiteral("grid:") + prefix + goals[i].id() +
                      (i + 1 < goals.size() ? QStringLiteral("|") + goals[i + 1].id() : QString());
            rows.append(std::move(row));
        }
        return;
    }
    const auto zone = [&](const QString& after, int slot) {
        GoalsScreenRow z;
        z.kind = GoalsScreenRowKind::zone;
        z.section = section;
        // A zone is named after the goal above it, and the first has an empty name. The section
        // prefix keeps the first zones of the two sections apart.
        z.key = QStringLiteral("zone:") + prefix + after;
        z.index = slot;
        return z;
    };
    // The slot before the first card, which the loop below cannot supply. Together n goals have n
    // + 1 slots: three goals give 0 before the first card and 1, 2, 3 after the cards, seven rows
    // in all. An empty section gets no zone.
    if (draggable && !goals.isEmpty())
        rows.append(zone(QString(), 0));
    for (int i = 0; i < goals.size(); ++i) {
        GoalsScreenRow row;
        row.kind = GoalsScreenRowKind::listCard;
        row.section = section;
        row.key = goals[i].id(); // ids hold no ':', so they never meet the other keys
        row.index = i;
        row.draggable = draggable;
        row.goals = {goals[i]};
        rows.append(std::move(row));
        if (draggable)
            rows.append(zone(goals[i].id(), i + 1));
    }
}

void GoalsScreen::rebuild() {
    // Cleared first, so a change reported while the rows are being built can schedule another
    // pass, and so the early returns below leave no stale flag behind.
    m_rebuildPending = false;
    const auto& state = m_container.read(goalsProvider);
    // A list loaded once stays on screen when a later read fails; a list never loaded shows the error.
    if (state.hasError() && !state.hasValue() && !state.isLoading()) {
        showError(state.error());
        return;
    }
    // A reload keeps the rows it found until its answer comes (the derived lists are empty meanwhile).
    if (state.isLoading() && state.hasValue() && m_stack->state() == BodyState::data)
        return;
    // Reached on the first load, and on a reload that starts while no rows are on screen, for
    // example after a retry from the error view.
    if (!state.hasValue() || state.isLoading()) {
        showLoading();
        return;
    }
    // Saved together with the rows built from them, since dropGoal resolves slots against these
    // lists. The early returns above touch neither, so lists and rows keep matching.
    m_active = m_container.read(activeGoalsProvider);
    m_completed = m_container.read(completedGoalsProvider);
    const bool grid = isGridMode();
    const GoalSortOption sort = m_container.read(goalSortProvider(goalsListSortId()));
    const bool draggable = sort == GoalSortOption::manual;
    QPointer<GoalsScreen> self(this);

    QVector<GoalsScreenRow> rows;
    // Room for the longest case, a draggable list with both sections: six fixed rows, one leading
    // zone per section, and a card and a zone per goal. Three active and two completed goals need
    // 6 + 7 + 5 = 18, which is 8 + 2 * 5.
    rows.reserve(8 + 2 * (m_active.size() + m_completed.size()));
    GoalsScreenRow header;
    header.kind = GoalsScreenRowKind::header;
    header.key = QStringLiteral("page:header");
    header.grid = grid;
    header.sort = sort;
    header.showCompleted = m_showCompleted;
    rows.append(std::move(header));

    GoalsScreenRow add;
    add.kind = GoalsScreenRowKind::slot;
    add.key = QStringLiteral("slot:add");
    // Runs when the list wants the widget, not now, and the button's handler later still, so both
    // levels hold the guarded pointer.
    add.make = [self]() -> QWidget* {
        return new AddGoalButton([self] {
            if (self)
                self->addGoal();
        });
    };
    rows.append(std::move(add));
    GoalsScreenRow gap;
    gap.kind = GoalsScreenRowKind::spacer;
    gap.key = QStringLiteral("page:gap");
    gap.height = 8;
    rows.append(std::move(gap));

    // The empty message stands in only while completed goals are hidden. Once they are shown, the
    // page goes on to the sections even without an active goal.
    if (m_active.isEmpty() && !m_showCompleted) {
        GoalsScreenRow fill;
        fill.kind = GoalsScreenRowKind::fill;
        fill.key = QStringLiteral("page:empty");
        fill.height = 240;
        fill.make = []() -> QWidget* {
            auto* empty =
                new EmptyState({.icon = 0xF07B,
                                .title = QStringLiteral("No active goals"),
                                .subtitle = QStringLiteral("Tap \"+ Add a goal\" to start tracking your progress")});
            empty->setObjectName(QStringLiteral("goalsEmptyState"));
            return empty;
        };
        rows.append(std::move(fill));
    } else {
        appendSection(rows, GoalsSection::active, m_active, grid, draggable);
        // Header and figures are left out along with the section, so no heading stands over an
        // empty list and the figures are not computed for no goals.
        if (m_showCompleted && !m_completed.isEmpty()) {
            GoalsScreenRow h;
            h.kind = GoalsScreenRowKind::completedHeader;
            h.key = QStringLiteral("header:completed");
            h.count = m_completed.size();
            rows.append(std::move(h));
            GoalsScreenRow strip;
            strip.kind = GoalsScreenRowKind::stats;
            strip.key = QStringLiteral("header:stats");
            // The figures are worked out here and stored in the row, so sameContent can compare
            // them and the delegate has only to hand them over.
            strip.stats = GoalCompletionSummary::valuesFor(m_completed, *m_container.read(goalClockProvider),
                                                           *m_container.read(timezoneServiceProvider));
            rows.append(std::move(strip));
            appendSection(rows, GoalsSection::completed, m_completed, grid, draggable);
        }
    }
    GoalsScreenRow end;
    end.kind = GoalsScreenRowKind::spacer;
    end.key = QStringLiteral("page:end");
    end.height = bottomSpace;
    rows.append(std::move(end));

    m_model->setItems(std::move(rows));
    // The rows are in the model before the stack switches, so the list appears already filled;
    // when data is on screen already, no switch is made.
    if (m_stack->state() != BodyState::data)
        m_stack->showData();
}

} // namespace korvella
