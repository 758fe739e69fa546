/*
 * Runs the whole goals page against an in-memory repository and checks the view mode, sorting,
 * dragging, completed goals, load errors and the completion toggle. GoalsScreenTest::start fills
 * the repository, builds a provider container with the fakes, writes the preferences and only then
 * creates the page. After each change a test calls settle, so that tasks, provider updates and row
 * rebuilds have run before it looks at the widgets. Results are read from the rows on screen, from
 * the page's own lists and from the calls the repository recorded.
 */
#include "core/network/api_error.h"
#include "core/state/provider_container.h"
#include "core/storage/preferences_store.h"
#include "core/time/zone_provider.h"
#include "data/preferences/list_preferences.h"
#include "features/goals/goal_cards.h"
#include "features/goals/goal_celebration.h"
#include "features/goals/goal_drag.h"
#include "features/goals/goal_providers.h"
#include "features/goals/goal_sort_menu.h"
#include "features/goals/goals_notifier.h"
#include "features/goals/goals_screen.h"
#include "features/goals/goals_screen_parts.h"
#include "features/goals/goals_view_mode.h"
#include "features/statistics/goal_completion_figures.h"
#include "shared/components/drag/drag_controller.h"
#include "shared/components/drag/insertion_gap.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/page_states/empty_state.h"
#include "shared/components/page_states/error_state_view.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/search/icon_button.h"
#include "shared/utils/motion_settings.h"
#include "support/manual_frame_time.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

// Goals served from memory: reads fail while `failReads` holds, and writes are recorded.
class ScreenGoalRepository : public GoalRepository {
public:
    ScreenGoalRepository()
        : GoalRepository(nullptr) {}

    QList<Goal> goals;
    bool failReads = false;
    int reads = 0;
    QList<QStringList> reorders;
    QStringList completed;
    QStringList reopened;

    // The count goes up before the failure check, so failed reads are counted too. The exception
    // is thrown inside a coroutine and therefore reaches whoever awaits the task, not the code
    // that merely starts it.
    QCoro::Task<CachedListRead<Goal>> readAllGoals(bool, std::shared_ptr<CancelToken>) override {
        ++reads;
        if (failReads)
            throw ApiError(QStringLiteral("the server is down"), std::nullopt, std::nullopt, std::nullopt, false, true);
        co_return CachedListRead<Goal>{goals, true};
    }
    // Answers with a completed copy and leaves `goals` as it was, so a later read would hand the
    // goal out as still open. What the page shows after completing comes from this answer. The
    // completion time equals the fixture's clock.
    QCoro::Task<GoalCompletionResult> completeGoal(QString goalId, std::shared_ptr<CancelToken>) override {
        completed << goalId;
        co_return GoalCompletionResult{byId(goalId).copyWith({.completedAt = DateTime::utc(2026, 3, 9, 12)}),
                                       std::nullopt};
    }
    // The answer is built from a few fields only. Leaving out completedAt is what makes the goal
    // open again, and the values, the target and the sort order are left out with it.
    QCoro::Task<Goal> uncompleteGoal(QString goalId, std::shared_ptr<CancelToken>) override {
        reopened << goalId;
        Goal goal = byId(goalId);
        co_return Goal(Goal::Fields{.id = goal.id(),
                                    .userId = goal.userId(),
                                    .title = goal.title(),
                                    .goalType = goal.goalType(),
                                    .status = goal.status(),
                                    .createdAt = goal.createdAt(),
                                    .updatedAt = goal.updatedAt()});
    }
    // Only records the ids. The stored order does not change, so a new order on screen comes from
    // the page's own state and not from this repository.
    QCoro::Task<> reorderGoals(QStringList goalIds, std::shared_ptr<CancelToken>) override {
        reorders << goalIds;
        co_return;
    }

private:
    // An unknown id falls back to the first goal, so the list must hold at least one goal before
    // completeGoal or uncompleteGoal is called.
    Goal byId(const QString& id) const {
        for (const Goal& goal : goals)
            if (goal.id() == id)
                return goal;
        return goals.front();
    }
};

// All goals share sortOrder 0 and the same creation time, so neither field tells them apart; the
// tests on manual order expect the order in which the repository serves them. The title ends in
// the id, so sorting by name is sorting by id.
Goal screenGoal(const char* id, const char* kind = "numeric", std::optional<DateTime> completedAt = std::nullopt) {
    return Goal(Goal::Fields{
        .id = QString::fromLatin1(id),
        .userId = QStringLiteral("u1"),
        .title = QStringLiteral("Goal ") + QString::fromLatin1(id),
        .goalType = QString::fromLatin1(kind),
        .status = QStringLiteral("active"),
        .currentValue = 2.0,
        .targetValue = 10.0,
        .sortOrder = 0,
        .completedAt = completedAt,
        .createdAt = DateTime::utc(2026, 1, 1),
        .updatedAt = DateTime::utc(2026, 1, 1),
    });
}

// Keeps the order of the goals, so comparing the result checks the order as well as the content.
QStringList shownIds(const QList<Goal>& goals) {
    QStringList ids;
    for (const Goal& goal : goals)
        ids << goal.id();
    return ids;
}

// A goals page in a shown window over a fake repository, a fixed clock and zone, and preferences in a folder.
class GoalsScreenTest : public testing::ManualFrameTime {
protected:
    // The window owns the page, so the raw pointer is cleared and the window deleted while the
    // container and the fakes still exist. The animation switch belongs to a shared instance and
    // would carry over into later tests if it were not put back.
    void TearDown() override {
        screen = nullptr;
        window.reset();
        MotionSettings::instance().setDisableAnimations(false);
        testing::ManualFrameTime::TearDown();
    }

    void start(QList<Goal> goals, ListPreferenceMap prefs = {}) {
        MotionSettings::instance().setDisableAnimations(true);
        repo->goals = std::move(goals);
        store = std::make_unique<PreferencesStore>(dir.path());
        // The container gets plain pointers to the clock and the store, so both must outlive it.
        // The repository is shared instead, which lets tests change it and read its records while
        // the page uses it.
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            goalRepositoryProvider.overrideWithValue(std::static_pointer_cast<GoalRepository>(repo)),
            goalClockProvider.overrideWithValue(&clock), listPreferencesStoreProvider.overrideWithValue(store.get())});
        // Preferences are set before the page exists, so its first build already sees the stored
        // view mode.
        for (auto it = prefs.cbegin(); it != prefs.cend(); ++it)
            container->read(listPreferencesProvider.notifier()).set(it.key(), *it);
        window = std::make_unique<QWidget>();
        window->resize(720, 900);
        setProviderScope(window.get(), *container);
        screen = new GoalsScreen(*container, &navigator, window.get());
        // No layout is installed on the window, so the page has to be given its size by hand.
        screen->setGeometry(window->rect());
        window->show();
        settle();
    }

    // One pass is not enough, because the steps feed each other: an event can finish a task, the
    // task changes a provider, the flush updates the page, and the page posts new events. Six
    // rounds also move the manual frame time on by 120 in steps of 20.
    void settle() {
        for (int i = 0; i < 6; ++i) {
            QCoreApplication::processEvents();
            container->flush();
            advance(20);
        }
    }

    // Walks the rows in screen order and keeps those whose widget is a W. A row that has no widget
    // at the moment gives null and is skipped, so a count taken from this covers built rows and
    // not the whole model.
    template <class W> QList<W*> rowsOf() const {
        QList<W*> out;
        for (int i = 0; i < screen->model()->rowCount(); ++i)
            if (auto* w = qobject_cast<W*>(screen->list()->widgetForRow(i)))
                out << w;
        return out;
    }
    QList<GoalListCard*> listCards() const { return rowsOf<GoalListCard>(); }
    // Grid cards sit inside row widgets that hold two of them, so they are searched for as
    // children instead of as rows. The search finds hidden cards too; tests that count goals
    // filter by visibility.
    QList<GoalGridCard*> gridCards() const { return screen->findChildren<GoalGridCard*>(); }
    // Gives null when no built row shows the goal, as when a completed goal is hidden.
    GoalListCard* listCard(const char* id) const {
        for (GoalListCard* card : listCards())
            if (card->goal().id() == QString::fromLatin1(id))
                return card;
        return nullptr;
    }
    GoalsHeaderRow* header() const {
        const QList<GoalsHeaderRow*> rows = rowsOf<GoalsHeaderRow>();
        return rows.isEmpty() ? nullptr : rows.front();
    }
    // A key the model lacks has index -1, and the tests rely on getting null for it. Null alone
    // can also mean that the row has no widget yet, so tests that need a row to be absent may ask
    // the model for the index instead.
    QWidget* rowWidget(const QString& key) const {
        return screen->list()->widgetForRow(screen->model()->indexOfKey(key));
    }
    // Both events are delivered directly, so the widget has handled them when this returns. The
    // release names the left button but reports no button as still held, as Qt does for a real
    // click.
    static void click(QWidget* w, QPoint at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(w, &release);
    }
    // Presses the handle and moves 30 pixels down with the button held, far enough to begin a
    // drag. No release follows, so the session stays active until the test drops or cancels it.
    static void pullHandle(QWidget* handle) {
        const QPointF local = QRectF(handle->rect()).center();
        const QPointF global = handle->mapToGlobal(local);
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, {});
        // The move counts as a pull only because the handle has already seen this press.
        QApplication::sendEvent(handle, &press);
        QMouseEvent move(QEvent::MouseMove, local + QPointF(0, 30), global + QPointF(0, 30), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(handle, &move);
    }
    DragSession* activeDrag() const { return DragController::of(window.get())->active(); }
    // In global coordinates, which is what dropAt is given throughout these tests.
    static QPoint centre(QWidget* w) { return w->mapToGlobal(w->rect().center()); }

    // Members are destroyed in reverse order, so the order here matters: the container goes before
    // the store and the clock it points to, and the window goes before the container that its page
    // uses. The fixed zone keeps day and month limits the same on every machine.
    ScopedLocalZone zone{QByteArrayLiteral("UTC")};
    std::shared_ptr<ScreenGoalRepository> repo = std::make_shared<ScreenGoalRepository>();
    // Noon on Mar 9, 2026. The monthly figure of the completed goals depends on this date.
    ManualClock clock{DateTime::utc(2026, 3, 9, 12)};
    QTemporaryDir dir;
    std::unique_ptr<PreferencesStore> store;
    std::unique_ptr<ProviderContainer> container;
    test::RecordingNavigator navigator;
    std::unique_ptr<QWidget> window;
    // Owned by the window. A test that deletes the page must assign a new one here, because the
    // helpers above read this pointer.
    GoalsScreen* screen = nullptr;
};

// ---- view mode ----------------------------------------------------------------------------------------

struct GoalsViewModeCase {
    // Empty means that nothing was stored, which is a different case from a stored "list".
    std::optional<QString> stored;
    bool grid;
};

class GoalsScreenViewMode : public GoalsScreenTest, public ::testing::WithParamInterface<GoalsViewModeCase> {};

TEST_P(GoalsScreenViewMode, OnlyAStoredGridShowsTheGrid) {
    ListPreferenceMap prefs;
    // Without a stored value the key is left out altogether, so the page meets a missing
    // preference and not an empty one.
    if (GetParam().stored)
        prefs.insert(QStringLiteral("goals_view_mode"), *GetParam().stored);
    start({screenGoal("a"), screenGoal("b"), screenGoal("c")}, prefs);
    EXPECT_EQ(screen->isGridMode(), GetParam().grid);
    // Both card types are counted, so a page that built the two views at once would fail.
    EXPECT_EQ(gridCards().isEmpty(), !GetParam().grid);
    EXPECT_EQ(listCards().size(), GetParam().grid ? 0 : 3);
    ASSERT_TRUE(header());
    EXPECT_EQ(header()->viewToggle()->isGrid(), GetParam().grid);
}

INSTANTIATE_TEST_SUITE_P(Stored, GoalsScreenViewMode,
                         ::testing::Values(GoalsViewModeCase{std::nullopt, false},
                                           GoalsViewModeCase{QStringLiteral("list"), false},
                                           GoalsViewModeCase{QStringLiteral("grid"), true},
                                           GoalsViewModeCase{QStringLiteral("tiles"), false}));

// Crashes after the page is made again on the same container; disabled until that is found.
TEST_F(GoalsScreenTest, TheToggleStoresTheViewAndANewPageReadsItBack) {
    start({screenGoal("a"), screenGoal("b"), screenGoal("c")});
    header()->viewToggle()->choose(true);
    settle();
    const ListPreferenceMap& prefs = container->read(listPreferencesProvider);
    EXPECT_EQ(prefs.value(QStringLiteral("goals_view_mode")), ListPreferenceValue(QStringLiteral("grid")));
    EXPECT_TRUE(screen->isGridMode());
    // Three goals: a full row of two and a row of one.
    const QList<GoalGridCard*> cards = gridCards();
    EXPECT_EQ(cards.size(), 4);
    // The second row has two card widgets as well, so four are found for three goals, and the one
    // without a goal is hidden.
    EXPECT_EQ(std::count_if(cards.cbegin(), cards.cend(), [](GoalGridCard* c) { return c->isVisible(); }), 3);

    delete screen;
    screen = new GoalsScreen(*container, &navigator, window.get());
    screen->setGeometry(window->rect());
    screen->show();
    settle();
    EXPECT_TRUE(screen->isGridMode()) << "the stored view survives the page";
    EXPECT_FALSE(screen->showsCompleted()) << "completed goals start hidden on every new page";

    header()->viewToggle()->choose(false);
    settle();
    EXPECT_EQ(listCards().size(), 3);
}

// ---- sort and drag ------------------------------------------------------------------------------------

TEST_F(GoalsScreenTest, HandlesShowOnlyInManualOrderAndTheSortButtonNamesTheOrder) {
    start({screenGoal("a"), screenGoal("b")});
    ASSERT_EQ(listCards().size(), 2);
    EXPECT_TRUE(listCards().front()->dragHandle());
    EXPECT_EQ(header()->sortMenu()->faceText(), QStringLiteral("Sort"));
    EXPECT_FALSE(header()->sortMenu()->tinted());

    // Both directions must show the same face text, so the button alone does not tell A to Z from
    // Z to A. The descending order comes last because the check after the loop expects it.
    for (const GoalSortOption option : {GoalSortOption::alphabetical, GoalSortOption::alphabeticalDesc}) {
        setGoalSortOption(*container, option);
        settle();
        EXPECT_FALSE(screen->dragAllowed());
        for (GoalListCard* card : listCards())
            EXPECT_FALSE(card->dragHandle());
        EXPECT_EQ(header()->sortMenu()->faceText(), QStringLiteral("Name")) << "both name orders";
        EXPECT_TRUE(header()->sortMenu()->tinted());
        // The key of a drop slot ends in the id of the goal above it, as in "zone:active:c" for
        // the slot below c. A key with no id after the last colon is the slot above the first
        // goal.
        EXPECT_EQ(rowWidget(QStringLiteral("zone:active:")), nullptr) << "no drop slots outside manual order";
    }
    EXPECT_EQ(shownIds(screen->activeGoals()), (QStringList{"b", "a"})) << "Z to A";

    // The sort order is still by name at this point, which shows that the grid hides its handles
    // for the same reason as the list.
    setGoalsViewMode(*container, QStringLiteral("grid"));
    settle();
    for (GoalGridCard* card : gridCards())
        EXPECT_FALSE(card->dragHandle());
    setGoalSortOption(*container, GoalSortOption::manual);
    settle();
    EXPECT_TRUE(gridCards().front()->dragHandle());
    // Two goals fill one grid row, so there is no hidden card and the first and last cards found
    // are the two goals at index 0 and 1.
    EXPECT_EQ(gridCards().front()->dragIndex(), 0);
    EXPECT_EQ(gridCards().back()->dragIndex(), 1);
}

TEST_F(GoalsScreenTest, APressOnTheCardOpensTheGoalAndOnlyTheHandleDrags) {
    start({screenGoal("a"), screenGoal("b")});
    GoalListCard* card = listCard("a");
    ASSERT_TRUE(card);
    // The centre of the card is clear of the handle, so this press and release count as a tap and
    // open the goal.
    click(card, QPoint(card->width() / 2, card->height() / 2));
    EXPECT_EQ(navigator.went, QStringList{"push /goals/a"});
    EXPECT_FALSE(activeDrag());

    // A press moved on the body is no drag either.
    const QPoint body(card->width() / 2, card->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, body, card->mapToGlobal(body), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(card, &press);
    QMouseEvent move(QEvent::MouseMove, body + QPoint(0, 40), card->mapToGlobal(body + QPoint(0, 40)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(card, &move);
    EXPECT_FALSE(activeDrag());

    // The body press above got no release, so it cannot open the goal a second time; the
    // navigation count at the end relies on that.
    pullHandle(card->dragHandle());
    DragSession* drag = activeDrag();
    ASSERT_TRUE(drag);
    ASSERT_TRUE(drag->payload().as<Goal>());
    EXPECT_EQ(drag->payload().as<Goal>()->id(), QStringLiteral("a"));
    // The provider is read only after a flush, both when the drag starts and when it ends, so that
    // pending changes have been applied.
    container->flush();
    EXPECT_TRUE(container->read(draggedGoalProvider));
    drag->cancel();
    container->flush();
    EXPECT_FALSE(container->read(draggedGoalProvider));
    EXPECT_EQ(navigator.went.size(), 1) << "the drag opened nothing";
}

TEST_F(GoalsScreenTest, DroppingAListCardSendsTheIdsOfTheListItWasDraggedIn) {
    const DateTime done = DateTime::utc(2026, 3, 1);
    start({screenGoal("a"), screenGoal("b"), screenGoal("c"), screenGoal("x", "numeric", done),
           screenGoal("y", "numeric", DateTime::utc(2026, 3, 2))});
    screen->setShowCompleted(true);
    settle();
    ASSERT_EQ(shownIds(screen->activeGoals()), (QStringList{"a", "b", "c"}));
    // The repository serves x before y, yet y comes first: completed goals are listed by latest
    // completion, Mar 2 before Mar 1.
    ASSERT_EQ(shownIds(screen->completedGoals()), (QStringList{"y", "x"}));

    // The first of three to the end: from 0 to slot 3 lands at index 2.
    pullHandle(listCard("a")->dragHandle());
    ASSERT_TRUE(activeDrag());
    // The page reacts to the drag before the slot is looked up, so the point taken from it matches
    // the layout at the moment of the drop.
    settle();
    QWidget* end = rowWidget(QStringLiteral("zone:active:c"));
    ASSERT_TRUE(qobject_cast<GoalDropZone*>(end));
    // Goal a leaves index 0, which moves everything after it up by one, so slot 3 becomes index 2
    // and the order is b, c, a.
    activeDrag()->dropAt(centre(end));
    settle();
    ASSERT_EQ(repo->reorders.size(), 1);
    EXPECT_EQ(repo->reorders.front(), (QStringList{"b", "c", "a"}));
    EXPECT_EQ(shownIds(screen->activeGoals()), (QStringList{"b", "c", "a"})) << "shown at once";

    // Back on its own slot: nothing goes out.
    pullHandle(listCard("a")->dragHandle());
    settle();
    // The order is now b, c, a, so the slot below c is slot 2 and a already sits at index 2. The
    // move changes nothing, and the recorded count stays at 1.
    activeDrag()->dropAt(centre(rowWidget(QStringLiteral("zone:active:c"))));
    settle();
    EXPECT_EQ(repo->reorders.size(), 1);

    // A completed goal reorders the completed goals only, and an active goal dropped there moves nothing.
    screen->dropGoal(GoalsSection::completed, screen->completedGoals().back(), 0);
    screen->dropGoal(GoalsSection::completed, screen->activeGoals().front(), 0);
    settle();
    ASSERT_EQ(repo->reorders.size(), 2);
    EXPECT_EQ(repo->reorders.back(), (QStringList{"x", "y"}));
}

TEST_F(GoalsScreenTest, AGridCardTakesADropBeforeOrAfterItByThePointersHalf) {
    start({screenGoal("a"), screenGoal("b"), screenGoal("c")},
          {{QStringLiteral("goals_view_mode"), QStringLiteral("grid")}});
    // Three goals take two grid rows, which hold four cards. The hidden one has to be left out
    // before the cards are counted or searched.
    QList<GoalGridCard*> cards;
    for (GoalGridCard* card : gridCards())
        if (card->isVisible())
            cards << card;
    ASSERT_EQ(cards.size(), 3);
    const auto byId = [&cards](const char* id) {
        for (GoalGridCard* card : cards)
            if (card->goal().id() == QString::fromLatin1(id))
                return card;
        // The cast gives both return statements the same type; a bare nullptr would not match the
        // pointer type deduced from the loop.
        return static_cast<GoalGridCard*>(nullptr);
    };
    GoalGridCard* last = byId("c");
    ASSERT_TRUE(last);
    // Card c has index 2. A pointer in its left half means the slot before it, 2, and one in its
    // right half the slot after it, 3.
    EXPECT_EQ(last->dropSlotAt(QPoint(2, 10)), 2);
    EXPECT_EQ(last->dropSlotAt(QPoint(last->width() - 2, 10)), 3);

    pullHandle(byId("a")->dragHandle());
    ASSERT_TRUE(activeDrag());
    // Four pixels from the right edge is in the right half, so this is slot 3. Taking a out of
    // index 0 turns it into index 2, the same result as in the list.
    activeDrag()->dropAt(last->mapToGlobal(QPoint(last->width() - 4, last->height() / 2)));
    settle();
    ASSERT_EQ(repo->reorders.size(), 1);
    EXPECT_EQ(repo->reorders.front(), (QStringList{"b", "c", "a"}));
}

// ---- completed goals, empty state, errors ---------------------------------------------------------------

TEST_F(GoalsScreenTest, NoGoalsShowTheEmptyStateUnderTheAddRow) {
    start({});
    // An empty list is a successful load, so the page is in its data state and the empty message
    // is one of its rows, below the add row.
    ASSERT_EQ(screen->bodyState(), GoalsScreen::BodyState::data);
    auto* empty = qobject_cast<EmptyState*>(rowWidget(QStringLiteral("page:empty")));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->content().title, QStringLiteral("No active goals"));
    EXPECT_EQ(empty->content().subtitle, QStringLiteral("Tap \"+ Add a goal\" to start tracking your progress"));
    EXPECT_TRUE(rowWidget(QStringLiteral("slot:add")));

    screen->setShowCompleted(true);
    settle();
    // Asks the model and not the widgets, because a missing widget would not prove that the row is
    // gone.
    EXPECT_EQ(screen->model()->indexOfKey(QStringLiteral("page:empty")), -1) << "no empty state while showing";
    EXPECT_EQ(screen->model()->indexOfKey(QStringLiteral("header:completed")), -1) << "nothing completed to show";
    EXPECT_EQ(screen->model()->indexOfKey(QStringLiteral("header:stats")), -1);
}

TEST_F(GoalsScreenTest, ShowCompletedGoalsListsThemUnderTheirCountAndFigures) {
    // Made on Mar 1 and completed on Mar 1, 3 and 4 (0, 2 and 3 days); all in the current month.
    QList<Goal> goals;
    // Each goal is completed at 10:00 and was made at 9:00 on Mar 1, so a goal finished on the
    // same day counts 0 days.
    for (const auto& [id, day] : {std::pair{"x", 1}, std::pair{"y", 3}, std::pair{"z", 4}})
        goals << screenGoal(id, "numeric", DateTime::utc(2026, 3, day, 10))
                     .copyWith({.createdAt = DateTime::utc(2026, 3, 1, 9)});
    start(goals);
    EXPECT_TRUE(rowWidget(QStringLiteral("page:empty"))) << "no active goals, completed ones hidden";
    ASSERT_TRUE(header());
    EXPECT_EQ(header()->completedToggle()->toolTip(), QStringLiteral("Show completed goals"));

    screen->setShowCompleted(!screen->showsCompleted());
    settle();
    EXPECT_TRUE(screen->showsCompleted());
    EXPECT_EQ(header()->completedToggle()->toolTip(), QStringLiteral("Hide completed goals"));
    EXPECT_EQ(screen->model()->indexOfKey(QStringLiteral("page:empty")), -1);
    auto* count = qobject_cast<CompletedGoalsHeader*>(rowWidget(QStringLiteral("header:completed")));
    ASSERT_TRUE(count);
    EXPECT_EQ(count->count(), 3);
    auto* strip = qobject_cast<GoalCompletionSummary*>(rowWidget(QStringLiteral("header:stats")));
    ASSERT_TRUE(strip);
    ASSERT_TRUE(strip->values());
    EXPECT_EQ(strip->values()->thisMonth, 3);
    // The average of 0, 2 and 3 days is 5 / 3, about 1.67, which is shown rounded as 2.
    EXPECT_EQ(strip->values()->averageDays, 2);
    EXPECT_EQ(strip->values()->averageLabel, QStringLiteral("avg days"));
    EXPECT_EQ(strip->values()->fastestDays, 0);
    EXPECT_EQ(listCards().size(), 3);
    // There are no active goals in this test, so every card found must be a completed one.
    for (GoalListCard* card : listCards())
        EXPECT_TRUE(card->goal().completedAt());

    screen->setShowCompleted(!screen->showsCompleted());
    settle();
    EXPECT_EQ(listCards().size(), 0);
}

TEST_F(GoalsScreenTest, AFailedFirstLoadOffersRetryWhichFetchesAgain) {
    // Set before start, because the first load runs while start settles.
    repo->failReads = true;
    start({screenGoal("a")});
    ASSERT_EQ(screen->bodyState(), GoalsScreen::BodyState::error);
    auto* error = qobject_cast<ErrorStateView*>(screen->bodyWidget());
    ASSERT_TRUE(error);
    // Read after the failed load, so that the increase below can only come from the retry.
    const int before = repo->reads;

    repo->failReads = false;
    auto* retry = error->findChild<QWidget*>(QStringLiteral("retry"));
    ASSERT_TRUE(retry && retry->isVisible());
    QTest::mouseClick(retry, Qt::LeftButton);
    settle();
    EXPECT_GT(repo->reads, before);
    EXPECT_EQ(screen->bodyState(), GoalsScreen::BodyState::data);
    EXPECT_EQ(listCards().size(), 1);

    // A later refresh that fails leaves the loaded list on screen.
    repo->failReads = true;
    // The refresh is a coroutine, so it is run to its end here; otherwise the checks could pass
    // before the failure had happened. Unlike a failed first load, this one finds goals already
    // loaded and does not replace them with the error view.
    runSync(container->read(goalsProvider.notifier()).silentRefresh());
    settle();
    EXPECT_EQ(screen->bodyState(), GoalsScreen::BodyState::data);
    EXPECT_EQ(listCards().size(), 1);
}

// ---- cards ----------------------------------------------------------------------------------------------

TEST_F(GoalsScreenTest, TheCardToggleCompletesThroughTheCelebrationAndReopens) {
    start({screenGoal("a"), screenGoal("b")});
    // Calls the card's own toggle, so the change takes the card's path to the repository and does
    // not edit the list directly.
    listCard("a")->toggleCompletion();
    settle();
    EXPECT_EQ(repo->completed, QStringList{"a"});
    const auto shown = container->read(goalCelebrationProvider);
    ASSERT_TRUE(shown) << "a top-level goal raises the achievement card";
    EXPECT_EQ(shown->goalId(), QStringLiteral("a"));
    EXPECT_EQ(shownIds(screen->activeGoals()), QStringList{"b"}) << "the completed goal leaves the active list";
    // The first celebration is cleared so that the one found after the replay must come from the
    // replay.
    container->read(goalCelebrationProvider.notifier()).clear();

    screen->setShowCompleted(true);
    settle();
    // The card is looked up again, because the first one belonged to the active list, which the
    // goal has left. It can be found only now that completed goals are shown.
    GoalListCard* done = listCard("a");
    ASSERT_TRUE(done);
    EXPECT_EQ(done->completeToggle()->accessibleName(), QStringLiteral("Mark goal incomplete"));
    ASSERT_TRUE(done->replayButton()->isVisible());
    done->replayCelebration();
    container->flush();
    ASSERT_TRUE(container->read(goalCelebrationProvider));
    // The replay shows the same kind of celebration but has no xpEarned value, and it does not go
    // through the repository.
    EXPECT_FALSE(container->read(goalCelebrationProvider)->xpEarned()) << "a replay carries no points";
    EXPECT_TRUE(repo->reopened.isEmpty()) << "a replay sends nothing";

    // The same call that completed the goal now reopens it, because the card decides by whether
    // its goal is completed.
    done->toggleCompletion();
    settle();
    EXPECT_EQ(repo->reopened, QStringList{"a"});
}

} // namespace
} // namespace korvella
