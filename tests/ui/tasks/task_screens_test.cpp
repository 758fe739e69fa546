/*
 * Checks the task list screens as whole widgets: tasks and stored list choices go in, and the rows
 * and header the screen ends up with are compared as one line of text each. ScreenRig builds the
 * surroundings in a fixed zone and at a fixed time, open() shows a screen on it and lets the fake
 * answers arrive, and describe() and headerText() turn the result into strings that a table of
 * ScreenCase values or a single test compares. Screens hold references into the rig, so the rig is
 * built first and must outlive them. After an action whose effect arrives through events, settle()
 * has to run before the result is read.
 */
#include "core/storage/preferences_store.h"
#include "core/time/zone_provider.h"
#include "data/preferences/list_preferences.h"
#include "data/session/session_providers.h"
#include "data/sync/sync_providers.h"
#include "features/calendar/event_agenda.h"
#include "features/tasks/completed_tasks_screen.h"
#include "features/tasks/completing_task_ids.h"
#include "features/tasks/inbox_screen.h"
#include "features/tasks/next7_days_screen.h"
#include "features/tasks/someday_screen.h"
#include "features/tasks/task_list_rows.h"
#include "features/tasks/task_lists.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/task_row.h"
#include "features/tasks/task_screen_labels.h"
#include "features/tasks/today_screen.h"
#include "features/tasks/tomorrow_screen.h"
#include "shared/components/detail_panel/detail_panel_state.h"
#include "shared/components/frames/page_header.h"
#include "shared/components/frames/page_scroll_registry.h"
#include "shared/components/hooks/list_slot_hooks.h"
#include "shared/components/hooks/scheduling_hooks.h"
#include "shared/components/list/pull_to_refresh.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/page_states/empty_state.h"
#include "shared/components/page_states/error_state_view.h"
#include "shared/components/page_states/loading_placeholder.h"
#include "shared/components/rows/keyboard_row.h"
#include "shared/components/sections/collapsible_section_header.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/utils/list_selection.h"
#include "support/fake_secure_store.h"
#include "support/machine_zone.h"
#include "support/manual_timers.h"
#include "support/pending_result.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"
#include "support/task_fixtures.h"
#include "support/user_zones.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

namespace korvella {
namespace {

using test::makeTask;

// Wednesday 11 March 2026, 10:00 in Berlin.
const DateTime kNow = DateTime::utc(2026, 3, 11, 9);

// Takes the day as UTC midnight, the form in which due dates are compared as calendar days here,
// so due("a", 3, 11) is due on 11 March whatever zone the rig runs in. The year is fixed to that
// of kNow.
Task due(const char* id, int month, int day, TaskPriority priority = TaskPriority::none, qint64 order = 0) {
    return makeTask(QString::fromLatin1(id), order)
        .copyWith({.dueDate = DateTime::utc(2026, month, day), .priority = priority});
}
// Leaves the due date untouched unless one is given, which matters to Someday: doneAt("x", kNow)
// counts there as an undated finished task, while the same call with a date does not.
Task doneAt(const char* id, const DateTime& at, std::optional<DateTime> dueDate = std::nullopt) {
    Task t = makeTask(QString::fromLatin1(id)).copyWith({.completedAt = at});
    // A second copyWith, because naming dueDate in the first would set the field in the case
    // without a date too.
    if (dueDate)
        t = t.copyWith({.dueDate = *dueDate});
    return t;
}

// Records go, push and replace in the same list, so a test sees where the screen went but not by
// which of the three. canPop() is false, which tells a screen that there is no page to go back to.
struct ScreenNavigator final : RouteNavigator {
    void go(const QString& location) override { went << location; }
    void push(const QString& location) override { went << location; }
    void replace(const QString& location) override { went << location; }
    bool canPop() const override { return false; }
    void pop() override {}
    QString location() const override { return {}; }
    QStringList went;
};

// A container whose task lists are answered by a fake server, at a fixed time in a fixed zone.
class ScreenRig {
public:
    using Choices = QList<std::pair<QString, ListPreferenceValue>>;
    // The short form for tests at kNow in Berlin. A completedTotal of -1 means "as many as were
    // given"; a value of 0 or more is sent as it stands, which lets the paging test claim 250
    // tasks while it supplies two.
    ScreenRig(QList<Task> active, QList<Task> completed, Choices choices = {}, qint64 completedTotal = -1,
              bool completedMore = false)
        : ScreenRig(QByteArrayLiteral("Europe/Berlin"), kNow, std::move(active), std::move(completed),
                    std::move(choices), completedTotal, completedMore) {}
    // The machine and the user in `zoneId` at `now`.
    ScreenRig(const QByteArray& zoneId, DateTime now, QList<Task> active, QList<Task> completed, Choices choices = {},
              qint64 completedTotal = -1, bool completedMore = false)
        : zone(zoneId)
        , clock(now)
        , stored(prefs, choices) {
        // The lists are captured by value because the requests come later, when a screen opens,
        // and by then the constructor's arguments are gone. The handler has to be set before
        // open() for the same reason.
        rig.transport->setHandler([active, completed, completedTotal,
                                   completedMore](const HttpRequest& request) -> QCoro::Task<HttpResponse> {
            // Requests for other paths still succeed, with an empty object, so an extra request
            // made by a screen does not turn into an error state in a test about task rows.
            if (request.pathPart() != QLatin1String("/tasks"))
                co_return test::FakeTransport::answer(200, Json::object());
            // The two lists share one path and differ in the query: with status=completed among
            // the parameters the finished tasks are sent, in any other case the active ones.
            bool completedQuery = false;
            for (const auto& [name, value] : request.queryParameters)
                completedQuery |= name == QLatin1String("status") && value == QLatin1String("completed");
            Json list = Json::array();
            for (const Task& t : completedQuery ? completed : active)
                list.push_back(t.toJson());
            // The answer for finished tasks also carries the paging fields. With two tasks and
            // completedTotal at -1 the total becomes 2; with 250 it stays 250 although the list
            // holds two.
            if (completedQuery)
                co_return test::FakeTransport::answer(
                    200, Json{{"tasks", list},
                              {"total", completedTotal >= 0 ? completedTotal : qint64(completed.size())},
                              {"has_more", completedMore}});
            co_return test::FakeTransport::answer(200, Json{{"tasks", list}});
        });
    }
    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse. The zone comes first so that what follows is built in it, and the container comes
    // after the repository rig, clock, timers and preferences because it is given their addresses
    // or contents, and so is gone before them.
    ScopedLocalZone zone{QByteArrayLiteral("Europe/Berlin")};
    test::TaskRepositoryRig rig;
    ManualClock clock{kNow};
    ManualTimers timers;
    QTemporaryDir prefsDir;
    PreferencesStore prefs{prefsDir.path()};
    // The list choices, stored before the container starts as a restart finds them.
    struct Stored {
        // Works through its constructor alone: as a member between prefs and container it writes
        // the choices at the one moment when the store exists and the container does not. Moving
        // it below the container would let the container start without them.
        Stored(PreferencesStore& store, const Choices& choices) {
            for (const auto& [key, value] : choices) {
                // A choice is either text, such as a sort or a filter, or a switch. A value that
                // is not a QString must be a bool, since std::get throws for anything else.
                if (const auto* text = std::get_if<QString>(&value))
                    store.setString(QStringLiteral("list_pref_") + key, *text);
                else
                    store.setBool(QStringLiteral("list_pref_") + key, std::get<bool>(value));
            }
        }
    } stored;
    // The global refresh a pull runs: counted, and held until the test lets it end.
    int refreshes = 0;
    // Starts unresolved, so a refresh stays running until the test calls resolve(). That gives the
    // test a stretch of time in which to look at the spinner.
    std::shared_ptr<test::PendingResult<void>> refreshGate = std::make_shared<test::PendingResult<void>>();
    ProviderContainer container{taskRepositoryProvider.overrideWithValue(rig.repository),
                                taskClockProvider.overrideWithValue(&clock),
                                taskTimersProvider.overrideWithValue(&timers),
                                listPreferencesStoreProvider.overrideWithValue(&prefs),
                                secureStorageProvider.overrideWithValue(std::make_shared<test::FakeSecureStore>()),
                                globalRefreshProvider.overrideWithValue(GlobalRefresh{[this]() -> QCoro::Task<> {
                                    // Counted before the wait, so a second refresh begun while the
                                    // first is still held would show at once as 2. The test for
                                    // joined pulls depends on this.
                                    ++refreshes;
                                    return refreshGate->wait();
                                }})};
    ScreenNavigator navigator;
};

// Lets the fake server answer and the screen rebuild.
void settle() {
    // One pass is not enough, since handling an answer can post further events, such as a rebuild
    // and then a layout, which a later pass picks up. The passes handle what is pending and do not
    // wait for time to go by, so a timed effect will not show up here.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// What the list shows, row by row: "#TITLE 3" for a header with its count, "@Day Mar 12 2" for a day
// heading, task ids, "~" for a drop zone, "!" + message for a message row, "+" for a load-more row, "·" for a
// text row, "[empty: title]" for an empty state, "_" for a spacer.
QString describe(ListScreenFrame& screen) {
    // Reads the model and not the painted widgets, so rows outside the visible part are included.
    // The empty state is the exception, as its title has to be taken from the row's widget. Beyond
    // the marks listed above, "<key>" stands for a slot row and "{key}" for an external one.
    QStringList out;
    for (const TaskListItem& item : screen.model()->items()) {
        switch (item.kind) {
        case TaskListRowKind::task:
        case TaskListRowKind::draggableTask:
            // The "x" in front marks the completed style and is not part of the id: a finished
            // task d reads "xd", and one whose id is x reads "xx".
            out << (item.completedStyle ? QStringLiteral("x") : QString()) + item.task->id();
            break;
        case TaskListRowKind::sectionHeader:
            // Upper case here comes from this function, so a test for "#TODAY 2" does not check
            // the letters of the title itself. A header without a count prints no number, which
            // differs from a count of 0.
            out << QStringLiteral("#") + item.title.toUpper() +
                       (item.count ? QLatin1Char(' ') + QString::number(*item.count) : QString());
            break;
        case TaskListRowKind::dayHeader:
            out << QStringLiteral("@") + item.title + QLatin1Char(' ') + item.subtitle + QLatin1Char(' ') +
                       QString::number(item.count.value_or(0));
            break;
        case TaskListRowKind::zone:
            out << QStringLiteral("~");
            break;
        case TaskListRowKind::message:
            out << QStringLiteral("!") + item.subtitle;
            break;
        case TaskListRowKind::loadMore:
            out << QStringLiteral("+") + item.title;
            break;
        case TaskListRowKind::text:
            out << QStringLiteral("\u00b7") + item.title;
            break;
        case TaskListRowKind::fill: {
            // The row is looked up again by its key because the loop goes over items and has no
            // row number. A widget that is not an EmptyState prints as "?", which makes the
            // comparison fail with a readable text in place of a crash.
            const int row = screen.model()->indexOfKey(item.key);
            auto* empty = qobject_cast<EmptyState*>(screen.list()->widgetForRow(row));
            QString title = empty ? empty->content().title : QStringLiteral("?");

            // Today draws its title from a pool, so which one appears is not fixed. Any title of
            // the pool is replaced by the same words, and the expected rows can then be written
            // down.
            for (const auto& [poolTitle, message] : TodayScreen::emptyMessages())
                if (title == poolTitle)
                    title = QStringLiteral("one of today's");
            out << QStringLiteral("[empty: ") + title + QLatin1Char(']');
            break;
        }
        case TaskListRowKind::spacer:
            out << QStringLiteral("_");
            break;
        case TaskListRowKind::slot:
            out << QStringLiteral("<") + item.key + QLatin1Char('>');
            break;
        case TaskListRowKind::external:
            out << QStringLiteral("{") + item.key + QLatin1Char('}');
            break;
        }
    }
    return out.join(QLatin1Char(' '));
}

// The part with the done count is added for a total of at least 1. "Today | Wednesday, Mar 11 | 1
// of 4" has it, while Tomorrow's header ends after the date. A missing subtitle still leaves the "
// | " behind the title.
QString headerText(ListScreenFrame& screen) {
    const auto& h = screen.header();
    QString s = h.title + QStringLiteral(" | ") + h.subtitle.value_or(QString());
    if (h.totalCount && *h.totalCount >= 1)
        s += QStringLiteral(" | ") + QString::number(h.doneCount.value_or(0)) + QStringLiteral(" of ") +
             QString::number(*h.totalCount);
    return s;
}

// The screen keeps references to the rig's container and navigator, so the result must be
// destroyed before the rig. Tests get this by declaring the rig first, as locals are destroyed in
// reverse order.
template <class Screen> std::unique_ptr<Screen> open(ScreenRig& r) {
    auto screen = std::make_unique<Screen>(r.container, &r.navigator);
    // Sized before it is shown, so the first layout already happens at 480 by 900 and no later
    // resize mixes into the result.
    screen->resize(480, 900);
    screen->show();
    settle();
    return screen;
}

// One line of a table for runCase(). The lists are what the server holds, the next three fields
// are the choices stored before the start, and header and rows are the exact texts expected from
// headerText() and describe(). The strings must not be null, because runCase() looks at their
// first character.
struct ScreenCase {
    const char* name;
    QList<Task> active;
    QList<Task> completed;
    const char* sort;   // "" for the default
    const char* filter; // "" for all
    bool showCompleted;
    const char* header;
    const char* rows;
};

// GoogleTest prints a parameter with this operator when a case fails; without it the report would
// show the raw bytes of the struct. It has to stay in the namespace of ScreenCase to be found.
std::ostream& operator<<(std::ostream& os, const ScreenCase& c) {
    return os << c.name;
}

// The list's key is joined to the name of the choice, and the rig puts its own prefix in front, so
// the sort of Today is stored as "list_pref_task_sort_today". The key given here must therefore be
// the one the screen itself reads, or the choice has no effect and the case runs with the
// defaults.
template <class Screen> void runCase(const ScreenCase& c, const QString& listKey) {
    ScreenRig::Choices choices;
    // Defaults are tested by storing nothing at all, not by storing the default's name. The same
    // holds for showCompleted: false leaves the switch unset.
    if (*c.sort)
        choices.append({QStringLiteral("task_sort_") + listKey, QString::fromLatin1(c.sort)});
    if (*c.filter)
        choices.append({QStringLiteral("task_priority_filter_") + listKey, QString::fromLatin1(c.filter)});
    if (c.showCompleted)
        choices.append({QStringLiteral("show_completed_") + listKey, true});
    ScreenRig r(c.active, c.completed, choices);
    auto screen = open<Screen>(r);
    EXPECT_EQ(headerText(*screen).toStdString(), c.header);
    EXPECT_EQ(describe(*screen).toStdString(), c.rows);
}

// Today: overdue 9 Mar (b), due today (a, c), completed today (d) and yesterday (e).
const QList<Task> kTodayActive{due("a", 3, 11, TaskPriority::high, 1), due("b", 3, 9, TaskPriority::low, 2),
                               due("c", 3, 11, TaskPriority::medium, 3), due("f", 3, 12)};
// Only d belongs to today, which gives the "1 of 4" of the header: a, b and c are open, d is done,
// and f, due tomorrow, and e, finished yesterday, are left out.
const QList<Task> kTodayDone{doneAt("d", DateTime::utc(2026, 3, 11, 8), DateTime::utc(2026, 3, 11)),
                             doneAt("e", DateTime::utc(2026, 3, 10, 8), DateTime::utc(2026, 3, 10))};

// An empty fixture: it exists to give the parameterised tests a suite name, and each case builds
// its own rig in runCase().
class TodayScreenCases : public ::testing::TestWithParam<ScreenCase> {};
TEST_P(TodayScreenCases, ShowsGroupsCountsAndEmptyStates) {
    runCase<TodayScreen>(GetParam(), QStringLiteral("today"));
}
// Filters change the rows but not the header: with "high" only a is left under Today, and the
// header still says 1 of 4. In manual order a group of n tasks has n + 1 drop zones, so two tasks
// give three. Finished tasks count as content when they are shown; when they are hidden the same
// data gives the empty view. Cases are named by their index because test names must be unique and
// cannot hold spaces, and two of the names here are equal.
INSTANTIATE_TEST_SUITE_P(
    Cases, TodayScreenCases,
    ::testing::Values(ScreenCase{"by priority", kTodayActive, kTodayDone, "", "", false,
                                 "Today | Wednesday, Mar 11 | 1 of 4", "#OVERDUE 1 b #TODAY 2 a c _"},
                      ScreenCase{"manual order has drop zones", kTodayActive, kTodayDone, "manual", "", false,
                                 "Today | Wednesday, Mar 11 | 1 of 4", "#OVERDUE 1 ~ b ~ #TODAY 2 ~ a ~ c ~ _"},
                      ScreenCase{"completed shown", kTodayActive, kTodayDone, "", "", true,
                                 "Today | Wednesday, Mar 11 | 1 of 4", "#OVERDUE 1 b #TODAY 2 a c _ #COMPLETED 1 xd _"},
                      ScreenCase{"a filter that hides everything", kTodayActive, kTodayDone, "", "high", false,
                                 "Today | Wednesday, Mar 11 | 1 of 4", "#TODAY 1 a _"},
                      ScreenCase{"a filter that hides everything", kTodayActive, kTodayDone, "", "low", false,
                                 "Today | Wednesday, Mar 11 | 1 of 4", "#OVERDUE 1 b _"},
                      ScreenCase{"no match",
                                 {due("a", 3, 11, TaskPriority::high)},
                                 {},
                                 "",
                                 "low",
                                 false,
                                 "Today | Wednesday, Mar 11 | 0 of 1",
                                 "!No low priority tasks for today. _"},
                      ScreenCase{"only completed, shown",
                                 {},
                                 kTodayDone,
                                 "",
                                 "",
                                 true,
                                 "Today | Wednesday, Mar 11 | 1 of 1",
                                 "_ #COMPLETED 1 xd _"},
                      ScreenCase{"only completed, hidden: the empty view",
                                 {},
                                 kTodayDone,
                                 "",
                                 "",
                                 false,
                                 "Today | Wednesday, Mar 11 | 1 of 1",
                                 "[empty: one of today's]"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The one task is due tomorrow, so Today is empty and its empty view is row 0. Title and subtitle
// are both checked against the index the screen reports, which proves that they come from the same
// entry of the pool.
TEST(TodayScreen, TheEmptyViewDrawsOneMessageOfThePool) {
    ScreenRig r({due("f", 3, 12)}, {});
    auto screen = open<TodayScreen>(r);
    ASSERT_GE(screen->emptyMessageIndex(), 0);
    auto* empty = qobject_cast<EmptyState*>(screen->list()->widgetForRow(0));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->content().title, TodayScreen::emptyMessages()[screen->emptyMessageIndex()].first);
    EXPECT_EQ(*empty->content().subtitle, TodayScreen::emptyMessages()[screen->emptyMessageIndex()].second);
}

// The habits due today have their place after the day's groups, and above the empty view on a day without tasks.
TEST(TodayScreen, TheHabitsGroupShowsWithAndWithoutTasks) {
    for (const bool withTasks : {true, false}) {
        ScreenRig r(withTasks ? kTodayActive : QList<Task>{}, {});
        // The hook is set on this rig's container before the screen opens, so the first build
        // already finds it. Each pass of the loop has a new rig and must set it again.
        r.container.read(listSlotHooksProvider)->habits = [](ProviderContainer&, bool, std::function<void()>,
                                                             QWidget* parent) -> QWidget* {
            return new QLabel(QStringLiteral("Habits"), parent);
        };
        auto screen = open<TodayScreen>(r);
        // With tasks the slot comes after the last group and before the closing spacer. Without
        // tasks it comes first, and the empty view still follows, so the habits do not count as
        // tasks.
        EXPECT_EQ(describe(*screen), withTasks ? QStringLiteral("#OVERDUE 1 b #TODAY 2 a c <slot:habits:0> _")
                                               : QStringLiteral("<slot:habits:0> [empty: one of today's]"));
    }
}

// The daily note card leaves Today and Tomorrow only while the docked panel shows beside them; hiding the panel
// brings the card back into the list.
TEST(TodayScreen, TheDailyNoteCardShowsUnlessThePanelShowsItBeside) {
    // The four combinations of docked and visible. The card goes away for docked and visible
    // together; a panel that is visible but not docked leaves it in the list.
    const struct {
        bool docked;
        bool visible;
        bool card;
    } cases[] = {{false, true, true}, {true, true, false}, {true, false, true}, {false, false, true}};
    for (const auto& c : cases) {
        ScreenRig r(kTodayActive, {});
        r.container.read(listSlotHooksProvider)->dailyNoteCard = [](ProviderContainer&, bool,
                                                                    QWidget* parent) -> QWidget* {
            return new QLabel(QStringLiteral("Today's note"), parent);
        };
        auto today = open<TodayScreen>(r);
        auto tomorrow = open<TomorrowScreen>(r);
        // The panel's state changes after both screens are open, so this checks that a list
        // already on show drops the card or takes it back, and not just that it starts out right.
        r.container.read(detailPanelDockedProvider.notifier()).setState(c.docked);
        if (c.visible)
            r.container.read(detailPanelVisibleProvider.notifier()).setTrue();
        else
            r.container.read(detailPanelVisibleProvider.notifier()).setFalse();
        settle();
        // The casts give both pointers the common base type, which the braced list needs in order
        // to have one element type.
        for (ListScreenFrame* screen :
             {static_cast<ListScreenFrame*>(today.get()), static_cast<ListScreenFrame*>(tomorrow.get())})
            EXPECT_EQ(describe(*screen).contains(QStringLiteral("<slot:daily-note:")), c.card)
                << screen->listKey().toStdString() << " docked " << c.docked << " visible " << c.visible;
    }
}

// A card of another feature drawn out to its box's edges, as the agenda, Looking Back and note cards are.
QWidget* todayEdgeCard(const char* name, QWidget* parent) {
    // The name is how the test finds the card again, and the fixed height leaves the width as the
    // one thing the list's layout decides. The parent owns the card.
    auto* card = new QWidget(parent);
    card->setObjectName(QString::fromLatin1(name));
    card->setFixedHeight(48);
    return card;
}

// Today beside a docked assistant (a page narrower than the list's column) or on a compact window: every card keeps
// the page's margin on both sides, also the real agenda card; with room beside the column the cards take its width.
// The habits group lines up with the task rows and takes the column's width at every size.
TEST(TodayScreen, EveryCardKeepsThePageMarginAtEveryWidth) {
    ScreenRig r(kTodayActive, {});
    ListSlotHooks& hooks = *r.container.read(listSlotHooksProvider);
    // The real card is used for the agenda because its own layout could add or lose a margin. No
    // name is set here: the loop below finds it under the name it gives itself.
    hooks.dayAgenda = [](ProviderContainer&, Date, const QString& emptyText, QWidget* parent) -> QWidget* {
        auto* card = new EventAgendaCard({}, parent);
        card->setContent({}, {}, {}, emptyText);
        return card;
    };
    hooks.lookingBackBar = [](ProviderContainer&, QWidget* parent) { return todayEdgeCard("lookingBack", parent); };
    hooks.dailyNoteCard = [](ProviderContainer&, bool, QWidget* parent) { return todayEdgeCard("note", parent); };
    hooks.habits = [](ProviderContainer&, bool, std::function<void()>, QWidget* parent) {
        return todayEdgeCard("habits", parent);
    };
    // Pages: a phone, a 1280 window beside the sidebar and a 420 assistant, a 1600 one beside a 720 assistant,
    // just under and at the column's 720, and a 1600 window beside a 420 assistant.
    const struct {
        // Below the column's width of 720 the cards keep 16 on each side. From 720 on the column
        // supplies the distance: at 720 it is 0, and at 920 it is (920 - 720) / 2 = 100.
        int page;
        int margin; // the card's edge from the page's, both sides
    } cases[] = {{390, 16}, {600, 16}, {620, 16}, {719, 16}, {720, 0}, {920, 100}};
    // One screen is taken through all the widths, so each step also checks that the cards follow a
    // resize. It is not opened with open(), which would fix the size at 480.
    auto screen = std::make_unique<TodayScreen>(r.container, &r.navigator);
    screen->show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        screen->resize(c.page, 900);
        settle();
        for (const char* name : {"eventAgendaCard", "lookingBack", "note", "habits"}) {
            SCOPED_TRACE(name);
            auto* card = screen->findChild<QWidget*>(QString::fromLatin1(name));
            ASSERT_NE(card, nullptr);
            ASSERT_TRUE(card->isVisibleTo(screen.get()));
            // The card sits several widgets deep, so its position is mapped to the screen before
            // it is compared with the page's edges.
            const QRect box(card->mapTo(screen.get(), QPoint(0, 0)), card->size());
            const int column = std::min(c.page, 720);
            // The habits group fills the column without the card margin. On a page of 600 it
            // starts at (600 - 600) / 2 = 0 while the cards start at 16; on one of 920 both start
            // at 100.
            const int expected = std::string_view(name) == "habits" ? (c.page - column) / 2 : c.margin;
            EXPECT_EQ(box.left(), expected);
            // QRect::right() is the last pixel inside the box, not the one after it, so the page's
            // last pixel is page - 1. For a page of 390 and a margin of 16 the box ends at 373,
            // and 389 - 373 is 16 again.
            EXPECT_EQ(c.page - 1 - box.right(), expected);
        }
    }
}

// A drag down from the top of a list refreshes once the content moved 40 (half the pointer's travel); the
// spinner follows the pull and stays until the refresh completed.
void pullTaskList(QWidget* viewport, int distance) {
    // The whole drag is a single move, sent straight to the viewport, so press, move and release
    // are handled before the function returns. Starting at y = 20, a distance of 80 ends at y =
    // 100.
    const QPointF from(100, 20);
    const QPointF to(100, 20 + distance);
    QMouseEvent press(QEvent::MouseButtonPress, from, viewport->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    // In a move no button changes, so the button is NoButton while the held buttons still contain
    // the left one. Without that the move would be a hover and not a drag. The release is the
    // reverse: the left button changes and none is held.
    QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, viewport->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
}

// The pulls of 78 and 80 stand on either side of the limit: half of them is 39 and 40, so 40
// itself already counts.
TEST(TodayScreen, PullToRefreshTriggersAtFortyAndShowsItsSpinnerUntilDone) {
    ScreenRig r(kTodayActive, {});
    auto screen = open<TodayScreen>(r);
    QWidget* viewport = screen->list()->viewport();
    QWidget* spinner = screen->pullToRefresh()->indicator();
    ASSERT_NE(spinner, nullptr);
    EXPECT_FALSE(spinner->isVisible());
    pullTaskList(viewport, 78); // 39: not far enough
    settle();
    EXPECT_EQ(r.refreshes, 0);
    EXPECT_FALSE(spinner->isVisible());

    pullTaskList(viewport, 80);
    settle();
    EXPECT_EQ(r.refreshes, 1);
    EXPECT_TRUE(spinner->isVisible()) << "up while the refresh runs";
    // While the refresh runs the middle of the spinner rests 40 below the top of the viewport, the
    // same distance that triggers it. One pixel either way is allowed for the rounding of the
    // centre.
    EXPECT_NEAR(spinner->geometry().center().y(), viewport->geometry().top() + 40, 1);
    // This pull goes far past the limit, 100 against 40, so the count staying at 1 is due to the
    // refresh still held by the gate and not to a pull that was too short.
    pullTaskList(viewport, 200); // joins the running one
    settle();
    EXPECT_EQ(r.refreshes, 1);

    // Ends the held refresh. The spinner goes after settle(), as the waiting coroutine has to go
    // on first.
    r.refreshGate->resolve();
    settle();
    EXPECT_FALSE(spinner->isVisible());
}

// The heading keeps its count of 1 while b is gone from the rows, so the count comes from the
// group and not from the rows on show. The accessible name says what a click would do next, so it
// changes from Collapse to Expand.
TEST(TodayScreen, CollapsingOverdueHidesItsRowsAndKeepsItsCount) {
    ScreenRig r(kTodayActive, {});
    auto screen = open<TodayScreen>(r);
    const int header = screen->model()->indexOfKey(QStringLiteral("header:overdue"));
    auto* widget = qobject_cast<CollapsibleSectionHeader*>(screen->list()->widgetForRow(header));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->accessibleName(), QStringLiteral("Collapse Overdue section"));
    QTest::mouseClick(widget, Qt::LeftButton);
    EXPECT_EQ(describe(*screen), QStringLiteral("#OVERDUE 1 #TODAY 2 a c _"));
    // The widget is asked for again, since the list may have given the row another one. The row
    // number still holds because the rows that went away come after this heading.
    widget = qobject_cast<CollapsibleSectionHeader*>(screen->list()->widgetForRow(header));
    EXPECT_EQ(widget->accessibleName(), QStringLiteral("Expand Overdue section"));
}

// The stored filter "low" hides the only task, which has high priority, so row 0 is the message
// with its button. The task's return after the click shows that the button resets the stored
// choice in the running screen.
TEST(TodayScreen, ClearFiltersShowsTheTasksAgain) {
    ScreenRig r({due("a", 3, 11, TaskPriority::high)}, {},
                {{QStringLiteral("task_priority_filter_today"), QStringLiteral("low")}});
    auto screen = open<TodayScreen>(r);
    auto* message = qobject_cast<ListMessageRow*>(screen->list()->widgetForRow(0));
    ASSERT_NE(message, nullptr);
    QTest::mouseClick(message->button(), Qt::LeftButton);
    settle();
    EXPECT_EQ(describe(*screen), QStringLiteral("#TODAY 1 a _"));
}

TEST(TodayScreen, ATapOpensTheTaskAndALongPressStartsSelection) {
    ScreenRig r(kTodayActive, {});
    auto screen = open<TodayScreen>(r);
    const int row = screen->model()->indexOfKey(QStringLiteral("task:a"));
    QWidget* item = screen->list()->widgetForRow(row);
    ASSERT_NE(item, nullptr);
    // The list's row widget is a holder around the TaskRow, so the row has to be searched for
    // among its children.
    auto* taskRow = item->findChild<TaskRow*>();
    ASSERT_NE(taskRow, nullptr);
    EXPECT_EQ(taskRow->task().id(), QStringLiteral("a"));
    EXPECT_TRUE(taskRow->options().showLocation);
    taskRow->open();
    EXPECT_EQ(r.navigator.went, QStringList{QStringLiteral("/tasks/a")});
    screen->longPressTask(QStringLiteral("c"));
    settle();
    EXPECT_TRUE(screen->isSelecting());
    // The same tap that opened a task before now adds to the selection. The ids stand in the order
    // in which they were selected, c before a, not in the order of the list, and the navigator's
    // count stays at 1 because this tap went nowhere.
    screen->tapTask(QStringLiteral("a"));
    EXPECT_EQ(r.container.read(selectedIdsProvider(QStringLiteral("today"))),
              (QStringList{QStringLiteral("c"), QStringLiteral("a")}));
    EXPECT_EQ(r.navigator.went.size(), 1);
}

// The screen in a window after a field, as a page sits in the frame after other controls.
struct TodayInWindow {
    // The window owns the field and the screen as their parent, so the two plain pointers are
    // valid as long as this struct is. It is declared after the rig in the tests, so that the
    // screen goes first.
    explicit TodayInWindow(ScreenRig& r) {
        auto* column = new QVBoxLayout(&window);
        before = new QLineEdit(&window);
        column->addWidget(before);
        screen = new TodayScreen(r.container, &r.navigator, &window);
        column->addWidget(screen, 1);
        window.resize(480, 900);
        window.show();
        // Keyboard focus belongs to the active window. Without this QApplication::focusWidget()
        // could stay null, and the tests send their keys to that widget.
        QApplication::setActiveWindow(&window);
        settle();
    }
    QWidget window;
    QLineEdit* before;
    TodayScreen* screen;
};

TEST(TodayScreen, TabReachesATaskRowWhoseEnterOpensAndSpaceCompletes) {
    ScreenRig r(kTodayActive, {});
    TodayInWindow w(r);
    w.before->setFocus();
    KeyboardRow* reached = nullptr;
    // The number of controls between the field and the first task row is not fixed, so Tab is
    // pressed until a KeyboardRow has the focus. The limit of 12 keeps a broken tab order from
    // looping without end.
    for (int i = 0; i < 12 && !reached; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached = qobject_cast<KeyboardRow*>(QApplication::focusWidget());
    }
    ASSERT_TRUE(reached) << "Tab stops on a task row";
    EXPECT_TRUE(reached->showFocus()) << "with its ring";
    TaskRow* row = nullptr;
    // Climbs from the focused widget to the TaskRow around it. The id is then read from that row,
    // so the test does not depend on which task comes first.
    for (QWidget* at = reached; at && !row; at = at->parentWidget())
        row = qobject_cast<TaskRow*>(at);
    ASSERT_TRUE(row);
    const QString id = row->task().id();
    QTest::keyClick(reached, Qt::Key_Return);
    EXPECT_EQ(r.navigator.went, QStringList{QStringLiteral("/tasks/") + id}) << "Enter opens it";
    QTest::keyClick(reached, Qt::Key_Space);
    // Looks at the set of tasks being completed, which is filled as soon as the key is handled,
    // and so needs no answer from the server.
    EXPECT_TRUE(r.container.read(completingTaskIdsProvider).contains(id)) << "Space completes it";
    // Down moves the keyboard on to the next task row (past a group's heading).
    KeyboardRow* next = reached;
    // Repeats while the focus has not left the first row. If Down lands on something that is not a
    // task row, the cast gives null, the loop ends and the check below fails, so a heading must be
    // skipped and not stopped at.
    for (int i = 0; i < 3 && next == reached; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        next = qobject_cast<KeyboardRow*>(QApplication::focusWidget());
    }
    EXPECT_TRUE(next && next != reached);
}

TEST(TodayScreen, EscapeLeavesSelectionWhereverTheFocusIs) {
    ScreenRig r(kTodayActive, {});
    TodayInWindow w(r);
    struct Case {
        const char* name;
        std::function<void()> focus;
    };
    // Three places where the focus can be while tasks are selected. The last one clears it
    // altogether, as after a click on something that takes no focus.
    const Case cases[] = {
        {"in the list", [&] { w.screen->list()->setFocus(); }},
        {"outside the screen", [&] { w.window.setFocus(); }},
        {"nowhere",
         [&] {
             if (QWidget* f = QApplication::focusWidget())
                 f->clearFocus();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass has to start the selection again, since the one before it ended with Escape.
        w.screen->longPressTask(QStringLiteral("c"));
        settle();
        ASSERT_TRUE(w.screen->isSelecting());
        c.focus();
        // A key needs a receiver: when no widget has the focus it goes to the window, which is
        // where Qt sends keys in that case.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &w.window;
        QTest::keyClick(target, Qt::Key_Escape);
        settle();
        EXPECT_FALSE(w.screen->isSelecting());
    }
    // A field that types keeps its Escape.
    w.screen->longPressTask(QStringLiteral("c"));
    settle();
    // The opposite case: with the focus in a text field the key belongs to the field, and the
    // selection must survive it.
    w.before->setFocus();
    QTest::keyClick(w.before, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(w.screen->isSelecting());
}

TEST(TodayScreen, ACompletionTakesOnlyItsRowAway) {
    ScreenRig r(kTodayActive, {});
    auto screen = open<TodayScreen>(r);
    QWidget* before = screen->list()->widgetForRow(screen->model()->indexOfKey(QStringLiteral("task:c")));
    // Takes the task out of the shared list directly, as happens at the end of a completion. The
    // group's count falls from 2 to 1 with it, while b and c keep their places.
    r.container.read(tasksProvider.notifier()).removeById(QStringLiteral("a"));
    settle();
    EXPECT_EQ(describe(*screen), QStringLiteral("#OVERDUE 1 b #TODAY 1 c _"));
    EXPECT_NE(before, nullptr);
}

TEST(TodayScreen, AnErrorOffersRetry) {
    ScreenRig r({}, {});
    // Scripted before the screen opens, since opening is what sends the request. The one failed
    // answer is enough to put the whole body into its error state.
    r.rig.transport->script({test::FakeTransport::answer(500, Json{{"error", "boom"}})});
    auto screen = open<TodayScreen>(r);
    EXPECT_EQ(screen->bodyState(), ListScreenFrame::BodyState::error);
    EXPECT_NE(qobject_cast<ErrorStateView*>(screen->bodyWidget()), nullptr);
}

// Tomorrow is Thursday 12 March.
class TomorrowScreenCases : public ::testing::TestWithParam<ScreenCase> {};
TEST_P(TomorrowScreenCases, ShowsItsListAndEmptyState) {
    runCase<TomorrowScreen>(GetParam(), QStringLiteral("tomorrow"));
}
// High priority sorts before low, so b precedes a although a comes first in the data, and c, due
// today, is left out. Two things differ from Today: a filter that hides all the open tasks shows
// no message row, and finished tasks alone do not replace the empty view even when they are shown.
// In the second case d stays although it was not given medium priority, so the filter does not
// reach the completed group.
INSTANTIATE_TEST_SUITE_P(Cases, TomorrowScreenCases,
                         ::testing::Values(ScreenCase{"two tasks",
                                                      {due("a", 3, 12, TaskPriority::low),
                                                       due("b", 3, 12, TaskPriority::high), due("c", 3, 11)},
                                                      {},
                                                      "",
                                                      "",
                                                      false,
                                                      "Tomorrow | Thursday, Mar 12",
                                                      "b a _"},
                                           ScreenCase{"a filter that hides all shows nothing in their place",
                                                      {due("a", 3, 12, TaskPriority::high)},
                                                      {doneAt("d", kNow, DateTime::utc(2026, 3, 12))},
                                                      "",
                                                      "medium",
                                                      true,
                                                      "Tomorrow | Thursday, Mar 12",
                                                      "#COMPLETED 1 xd _"},
                                           ScreenCase{"completed alone keep the empty view",
                                                      {},
                                                      {doneAt("d", kNow, DateTime::utc(2026, 3, 12))},
                                                      "",
                                                      "",
                                                      true,
                                                      "Tomorrow | Thursday, Mar 12",
                                                      "[empty: No tasks for tomorrow]"}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

class Next7DaysScreenCases : public ::testing::TestWithParam<ScreenCase> {};
TEST_P(Next7DaysScreenCases, ShowsOneGroupPerDay) {
    runCase<Next7DaysScreen>(GetParam(), QStringLiteral("next7days"));
}
// Counted from Wednesday the 11th, the 12th is Tomorrow, the 13th goes by its weekday and the
// 18th, seven days on, is Next Week. Days without tasks get no heading. A heading counts what the
// filter leaves: with "high" the 13th shows 1, not 2. In manual order each day has its own zones,
// two around a single task.
INSTANTIATE_TEST_SUITE_P(
    Cases, Next7DaysScreenCases,
    ::testing::Values(ScreenCase{"days in order",
                                 {due("a", 3, 12), due("b", 3, 13, TaskPriority::high), due("c", 3, 13),
                                  due("d", 3, 18)},
                                 {},
                                 "",
                                 "",
                                 false,
                                 "Next 7 Days | Mar 11 \u2014 Mar 18",
                                 "@Tomorrow Mar 12 1 a @Friday Mar 13 2 b c @Next Week Mar 18 1 d _"},
                      ScreenCase{"a day whose tasks are all filtered loses its heading",
                                 {due("a", 3, 12), due("b", 3, 13, TaskPriority::high)},
                                 {},
                                 "",
                                 "high",
                                 false,
                                 "Next 7 Days | Mar 11 \u2014 Mar 18",
                                 "@Friday Mar 13 1 b _"},
                      ScreenCase{"manual zones per day",
                                 {due("a", 3, 12), due("b", 3, 13)},
                                 {},
                                 "manual",
                                 "",
                                 false,
                                 "Next 7 Days | Mar 11 \u2014 Mar 18",
                                 "@Tomorrow Mar 12 1 ~ a ~ @Friday Mar 13 1 ~ b ~ _"},
                      ScreenCase{"nothing",
                                 {},
                                 {},
                                 "",
                                 "",
                                 false,
                                 "Next 7 Days | Mar 11 \u2014 Mar 18",
                                 "[empty: No tasks in the next 7 days]"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The subtitle names the first and the last day the list can show, today and the seventh day after it, in the
// user's zone at every moment of the day.
TEST(Next7DaysScreen, TheSubtitleNamesTheDaysShown) {
    // Each instant brings its own zone and its own local date. At many moments that date is not
    // the UTC date, so a screen that took the day from UTC would be one day off in both the
    // subtitle and the rows.
    for (const test::ZoneInstant& at : test::userZoneInstants()) {
        SCOPED_TRACE(at.describe());
        const Date today = Date::fromYmd(at.year, at.month, at.day);
        // A due date is a calendar day kept as UTC midnight. Building it from the local midnight
        // would move it to a neighbouring day in zones away from UTC.
        const auto dueOn = [](const char* id, Date day) {
            return makeTask(QString::fromLatin1(id)).copyWith({.dueDate = DateTime::utcMidnight(day)});
        };
        // The four tasks stand just outside and just inside both ends, at -1, 0, +7 and +8 days.
        // Seeing exactly the two in the middle fixes both limits at once.
        ScreenRig r(at.zone.id(), at.utc(),
                    {dueOn("yesterday", today.addDays(-1)), dueOn("first", today), dueOn("last", today.addDays(7)),
                     dueOn("beyond", today.addDays(8))},
                    {});
        auto screen = open<Next7DaysScreen>(r);
        const QString first = monthDayText(today);
        const QString last = monthDayText(today.addDays(7));
        EXPECT_EQ(headerText(*screen), QStringLiteral("Next 7 Days | ") + first + QStringLiteral(" \u2014 ") + last);
        EXPECT_EQ(describe(*screen), QStringLiteral("@Today ") + first + QStringLiteral(" 1 first @Next Week ") + last +
                                         QStringLiteral(" 1 last _"));
    }
}

// The completed count of the view options and the Completed group: tasks due today through the seventh day after
// it (the 18th), not the day before nor the eighth day.
TEST(Next7DaysScreen, TheCompletedCountRunsFromTodayThroughTheSeventhDay) {
    // All four were finished on the same day, so the due date alone decides which ones count: the
    // 11th and the 18th do, the 10th and the 19th do not.
    const QList<Task> done{doneAt("yesterday", DateTime::utc(2026, 3, 11, 6), DateTime::utc(2026, 3, 10)),
                           doneAt("today", DateTime::utc(2026, 3, 11, 7), DateTime::utc(2026, 3, 11)),
                           doneAt("day7", DateTime::utc(2026, 3, 11, 8), DateTime::utc(2026, 3, 18)),
                           doneAt("day8", DateTime::utc(2026, 3, 11, 8, 30), DateTime::utc(2026, 3, 19))};
    ScreenRig r({due("a", 3, 12)}, done, {{QStringLiteral("show_completed_next7days"), true}});
    auto screen = open<Next7DaysScreen>(r);
    EXPECT_EQ(screen->header().completedCount, 2);
    // Within the group the task finished last comes first: day7 at 08:00 before today at 07:00.
    EXPECT_EQ(describe(*screen), QStringLiteral("@Tomorrow Mar 12 1 a #COMPLETED 2 xday7 xtoday _"));
}

Task undated(const char* id, TaskPriority priority = TaskPriority::none) {
    return makeTask(QString::fromLatin1(id)).copyWith({.priority = priority});
}

class SomedayScreenCases : public ::testing::TestWithParam<ScreenCase> {};
TEST_P(SomedayScreenCases, CountsIdeasAndShowsCompletedUndatedTasks) {
    runCase<SomedayScreen>(GetParam(), QStringLiteral("someday"));
}
// The subtitle counts open tasks without a due date, before the filter: d, due on the 12th, is not
// among the 3 ideas, and a hidden low priority task still makes "1 idea". The completed group
// follows the same rule, so x is listed, as "xx" with its mark, and y is not because it has a due
// date.
INSTANTIATE_TEST_SUITE_P(Cases, SomedayScreenCases,
                         ::testing::Values(ScreenCase{"three ideas",
                                                      {undated("a"), undated("b"), undated("c"), due("d", 3, 12)},
                                                      {},
                                                      "",
                                                      "",
                                                      false,
                                                      "Someday | 3 ideas",
                                                      "a b c _"},
                                           ScreenCase{
                                               "one idea and the completed undated tasks",
                                               {undated("a")},
                                               {doneAt("x", kNow), doneAt("y", kNow, DateTime::utc(2026, 3, 11))},
                                               "",
                                               "",
                                               true,
                                               "Someday | 1 idea",
                                               "a #COMPLETED 1 xx _"},
                                           ScreenCase{"no match",
                                                      {undated("a", TaskPriority::low)},
                                                      {},
                                                      "",
                                                      "high",
                                                      false,
                                                      "Someday | 1 idea",
                                                      "!No high priority tasks in someday. _"},
                                           ScreenCase{"nothing parked",
                                                      {due("d", 3, 12)},
                                                      {},
                                                      "",
                                                      "",
                                                      false,
                                                      "Someday | Nothing parked",
                                                      "[empty: No someday tasks]"}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

class InboxScreenCases : public ::testing::TestWithParam<ScreenCase> {};
TEST_P(InboxScreenCases, CountsItemsAndShowsItsGroups) {
    runCase<InboxScreen>(GetParam(), QStringLiteral("inbox"));
}
// The Inbox holds tasks without a project, so p does not count and the subtitle says 2 items. As
// in Someday the filter leaves that number alone. A finished task by itself gives "Nothing to
// triage" and the empty view, although finished tasks are switched on.
INSTANTIATE_TEST_SUITE_P(
    Cases, InboxScreenCases,
    ::testing::Values(ScreenCase{"tasks",
                                 {undated("a"), undated("b"),
                                  makeTask(QStringLiteral("p")).copyWith({.projectId = QStringLiteral("p1")})},
                                 {},
                                 "",
                                 "",
                                 false,
                                 "Inbox | 2 items",
                                 "#TASKS 2 a b _"},
                      ScreenCase{
                          "manual", {undated("a")}, {}, "manual", "", false, "Inbox | 1 item", "#TASKS 1 ~ a ~ _"},
                      ScreenCase{"no match",
                                 {undated("a", TaskPriority::high)},
                                 {},
                                 "",
                                 "low",
                                 false,
                                 "Inbox | 1 item",
                                 "!No low priority tasks in inbox. _"},
                      ScreenCase{"completed alone keep the empty view",
                                 {},
                                 {doneAt("x", kNow)},
                                 "",
                                 "",
                                 true,
                                 "Inbox | Nothing to triage",
                                 "[empty: Inbox Zero]"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Manual order is needed here, as a drop position has no meaning in a list sorted by priority. The
// task p belongs to a project at first, and the drop both brings it into the inbox and gives it
// its place.
TEST(InboxScreen, ATaskFromElsewhereIsFiledIntoTheInboxAtTheDropPosition) {
    ScreenRig r(
        {undated("a"), undated("b"), makeTask(QStringLiteral("p")).copyWith({.projectId = QStringLiteral("p1")})}, {},
        {{QStringLiteral("task_sort_inbox"), QStringLiteral("manual")}});
    auto screen = open<InboxScreen>(r);
    // Position 2 is p, because the full task list keeps the order in which the server sent the
    // tasks.
    const Task foreign = r.container.read(tasksProvider).valuePtr()->at(2);
    // Positions count the gaps: 0 is before a, 1 is between a and b. The list is passed as it was
    // before the drop, without p, and the result is read anew from the provider afterwards.
    screen->dropTask(r.container.read(inboxTasksProvider), foreign, 1);
    settle();
    EXPECT_EQ(test::taskIds(r.container.read(inboxTasksProvider)),
              (QStringList{QStringLiteral("a"), QStringLiteral("p"), QStringLiteral("b")}));
}

// The registry behaves like a stack: opening Today covers the Inbox, and destroying Today uncovers
// it again. With no screen left the current list is null, so a page key finds nothing to scroll.
TEST(TaskScreenScrolling, TheScreenShownLastIsTheOneThePageKeysScroll) {
    ScreenRig r({undated("a")}, {});
    const auto registry = r.container.read(activeScrollControllerProvider);
    auto inbox = open<InboxScreen>(r);
    EXPECT_EQ(registry->current(), inbox->list());
    auto today = open<TodayScreen>(r);
    EXPECT_EQ(registry->current(), today->list());
    // Destroys the screen, which is what takes its list off the registry; the test does not
    // deregister it by hand.
    today.reset();
    settle();
    EXPECT_EQ(registry->current(), inbox->list()) << "the one under it takes over";
    inbox.reset();
    settle();
    EXPECT_EQ(registry->current(), nullptr);
}

TEST(CompletedDayGroups, GroupByTheDayInTheUsersZone) {
    struct Case {
        const char* zone;
        DateTime completed;
        const char* today;
        const char* label;
    };
    // Times around midnight, where the UTC day and the local day differ. 23:30 UTC on 4 March is
    // 00:30 on the 5th in Berlin, hence Today. 04:59 UTC on 8 March is 23:59 on the 7th in New
    // York, hence Yesterday. On 29 March Berlin's day has 23 hours, so a day found by subtracting
    // 24 hours could miss it.
    const Case cases[] = {
        // 23:30 in Berlin on 4 March is 22:30 UTC: still 4 March although the device already shows the 5th.
        {"Europe/Berlin", DateTime::utc(2026, 3, 4, 22, 30), "2026-03-05", "Yesterday"},
        {"Europe/Berlin", DateTime::utc(2026, 3, 4, 23, 30), "2026-03-05", "Today"},
        {"Europe/Berlin", DateTime::utc(2026, 3, 1, 12), "2026-03-05", "Sun, Mar 1"},
        // The day after the clocks go forward, the day before is still "Yesterday".
        {"Europe/Berlin", DateTime::utc(2026, 3, 29, 0, 30), "2026-03-30", "Yesterday"},
        {"America/New_York", DateTime::utc(2026, 3, 8, 4, 59), "2026-03-08", "Yesterday"},
        // Last year carries the year.
        {"Europe/Berlin", DateTime::utc(2025, 12, 31, 12), "2026-01-02", "Wed, Dec 31, 2025"},
    };
    for (const Case& c : cases) {
        // The zone is set anew for each case and has to be in force before machineZone() is read
        // in the next statement.
        ScopedLocalZone zone{QByteArray(c.zone)};
        const auto groups = groupCompletedByDay({doneAt("t", c.completed)}, *Date::parse(QString::fromLatin1(c.today)),
                                                test::machineZone());
        // An assertion and not an expectation, because reading the first group of an empty list
        // would go out of range.
        ASSERT_EQ(groups.size(), 1) << c.zone;
        EXPECT_EQ(groups[0].label, QString::fromLatin1(c.label)) << c.zone << " " << c.today;
    }
}

// The input is unsorted on purpose, with the oldest task first. Days come newest first, and so do
// the tasks inside a day: 10:00 before 09:00. The task without a completion time has no day to
// belong to and appears in neither group.
TEST(CompletedDayGroups, NewestDayFirstAndTasksWithoutATimeLeftOut) {
    ScopedLocalZone zone{QByteArrayLiteral("UTC")};
    const auto groups = groupCompletedByDay(
        {doneAt("old", DateTime::utc(2026, 3, 1, 9)), makeTask(QStringLiteral("none")),
         doneAt("new", DateTime::utc(2026, 3, 5, 9)), doneAt("newer", DateTime::utc(2026, 3, 5, 10))},
        Date::fromYmd(2026, 3, 5), test::machineZone());
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(test::taskIds(groups[0].tasks), (QStringList{QStringLiteral("newer"), QStringLiteral("new")}));
    EXPECT_EQ(groups[1].label, QStringLiteral("Sun, Mar 1"));
    EXPECT_EQ(test::taskIds(groups[1].tasks), QStringList{QStringLiteral("old")});
}

TEST(TaskScreenLabels, HeaderAndWeekTexts) {
    EXPECT_EQ(formatHeaderDate(Date::fromYmd(2026, 3, 11)), QStringLiteral("Wednesday, Mar 11"));
    // The range ends seven days after its start, here across the end of the year: 28 December plus
    // 7 is 4 January. No year is shown.
    EXPECT_EQ(formatWeekRange(Date::fromYmd(2026, 12, 28)), QStringLiteral("Dec 28 \u2014 Jan 4"));
    const Date today = Date::fromYmd(2026, 2, 26);
    // 26 February 2026 is a Thursday. From two to six days ahead the weekday is enough to tell the
    // days apart; at seven it would be Thursday again, the same name as today's, so the label
    // changes to Next Week.
    const struct {
        int ahead;
        const char* label;
    } days[] = {{0, "Today"}, {1, "Tomorrow"}, {2, "Saturday"}, {6, "Wednesday"}, {7, "Next Week"}, {13, "Next Week"}};
    for (const auto& d : days)
        EXPECT_EQ(next7DayLabel(today.addDays(d.ahead), today), QString::fromLatin1(d.label)) << d.ahead;
    EXPECT_EQ(countLabel(1, QStringLiteral("task"), QStringLiteral("tasks")), QStringLiteral("1 task"));
    // Zero takes the plural, as in the "0 tasks" of English; 1 alone takes the singular.
    EXPECT_EQ(countLabel(0, QStringLiteral("task"), QStringLiteral("tasks")), QStringLiteral("0 tasks"));
}

// The header shows the total the server reports, 250, while each day's heading counts the tasks
// loaded so far. The load-more row sets the two side by side, 2 of 250, and is there because the
// answer said that more follow.
TEST(CompletedTasksScreen, GroupsPagesAndLoadsMore) {
    ScreenRig r({}, {doneAt("a", DateTime::utc(2026, 3, 11, 8)), doneAt("b", DateTime::utc(2026, 3, 10, 8))}, {}, 250,
                true);
    auto screen = open<CompletedTasksScreen>(r);
    EXPECT_EQ(headerText(*screen), QStringLiteral("Completed | 250 tasks"));
    EXPECT_EQ(describe(*screen), QStringLiteral("<filter-bar> #TODAY 1 xa #YESTERDAY 1 xb +Load more (2 of 250) _"));
}

// The day filter's row holds the "Jump to a day" button from the first showing, with room for it in the list.
TEST(CompletedTasksScreen, TheDayFilterBarShowsTheJumpButton) {
    ScreenRig r({}, {doneAt("a", DateTime::utc(2026, 3, 11, 8))});
    // Stands in for the button of another feature. Its fixed size of 32 by 32 gives the row a
    // height to make room for, and its object name is how the test finds it inside the bar.
    r.container.read(schedulingHooksProvider)->jumpToDayButton = [](std::optional<Date>, JumpToDayChosen,
                                                                    QWidget* parent) -> QWidget* {
        auto* button = new QLabel(QStringLiteral("jump"), parent);
        button->setObjectName(QStringLiteral("fakeJump"));
        button->setFixedSize(32, 32);
        return button;
    };
    auto screen = open<CompletedTasksScreen>(r);
    const int row = screen->model()->indexOfKey(QStringLiteral("filter-bar"));
    ASSERT_GE(row, 0);
    QWidget* bar = screen->list()->widgetForRow(row);
    ASSERT_NE(bar, nullptr);
    QWidget* jump = bar->findChild<QWidget*>(QStringLiteral("fakeJump"));
    ASSERT_NE(jump, nullptr);
    EXPECT_TRUE(jump->isVisible());
    // Compares the height the list reserved for the row with the button's own. A row measured
    // before the button was added would be too low and cut it off, even though the button counts
    // as visible.
    EXPECT_GE(screen->list()->rowRect(row).height(), jump->height()) << "the row has room for the button";
}

// With no finished task at all the filter bar is gone too, along with the closing spacer: the
// empty view is the whole list.
TEST(CompletedTasksScreen, NothingFinishedYet) {
    ScreenRig r({}, {});
    auto screen = open<CompletedTasksScreen>(r);
    EXPECT_EQ(headerText(*screen), QStringLiteral("Completed | Nothing finished yet"));
    EXPECT_EQ(describe(*screen), QStringLiteral("[empty: No completed tasks]"));
}

} // namespace
} // namespace korvella
