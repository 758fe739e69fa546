/*
 * Drives the command palette through its real widgets: keys, clicks and enter events go in, and
 * the tests read back rows, highlight, overlay state, router location and stored recent searches.
 * A table first pins how the typed text picks a mode and filters the commands. The Palette fixture
 * then covers quick actions and commands with recording hooks, one test runs the actual search
 * state on hand-driven timers, and PaletteSearch replaces the search provider with a scripted
 * answer. Provider and timer work finishes through the event loop, so events are processed between
 * an input and the checks that depend on it.
 */
#include "app/app_router.h"
#include "app/shell/command_palette.h"
#include "app/shell/panel_flags.h"
#include "app/theme_mode.h"
#include "core/network/api_error.h"
#include "data/repositories/search_repository.h"
#include "features/search/search_providers.h"
#include "features/search/search_views.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/search/search_field.h"
#include "support/log_capture.h"
#include "support/manual_timers.h"
#include "support/shell_fakes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// A leading ">" selects command mode, and the rest is matched without regard to case or
// surrounding blanks: "> dark" finds one command and ">GO TO" finds three. Blanks alone already
// count as a search, not as idle.
TEST(CommandPaletteText, ModeAndCommandFilter) {
    const struct {
        const char* text;
        PaletteMode mode;
        // Expected labels in display order. Compared in command mode alone; the loop skips the
        // other rows before it gets here.
        QStringList commands;
    } cases[] = {
        {"", PaletteMode::idle, {}},
        {"  ", PaletteMode::search, {}},
        {"dark", PaletteMode::search, {}},
        {">",
         PaletteMode::command,
         {"Toggle Dark Mode", "Go to Favorites", "Go to Calendar", "Go to Knowledge", "Toggle AI Panel"}},
        {"> dark", PaletteMode::command, {"Toggle Dark Mode"}},
        {">   ",
         PaletteMode::command,
         {"Toggle Dark Mode", "Go to Favorites", "Go to Calendar", "Go to Knowledge", "Toggle AI Panel"}},
        {">GO TO", PaletteMode::command, {"Go to Favorites", "Go to Calendar", "Go to Knowledge"}},
        {">zzz", PaletteMode::command, {}},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(palette::modeOf(text), c.mode) << c.text;
        if (c.mode != PaletteMode::command)
            continue;
        QStringList labels;
        for (const PaletteItem& item : palette::matchingCommands(text))
            labels << item.label;
        EXPECT_EQ(labels, c.commands) << c.text;
    }
}

// Opens the palette in a window scoped to a fake shell container. The two create hooks are
// replaced by recorders, so running "Create Task" or "Create Note" leaves a line in `made` instead
// of opening an editor.
class Palette : public ::testing::Test {
protected:
    // Declared before the container whose hooks append to it, so it is built first and outlives
    // them.
    QStringList made;
    test::ShellContainer s{QStringLiteral("u1"),
                           {commandPaletteHooksProvider.overrideWithValue(CommandPaletteHooks{
                               [this](ProviderContainer&, QWidget*, const QString& at) { made << "task at " + at; },
                               [this](ProviderContainer&, QWidget*, const QString& at) { made << "note at " + at; }})}};
    // Declared after the container, so the window and the palette inside it are destroyed while
    // their providers still exist.
    QWidget window;
    void SetUp() override {
        window.resize(1000, 800);
        // The palette finds its container through this scope; in a window without one it does not
        // open, as the last test shows.
        setProviderScope(&window, *s.container);
        window.show();
    }
    // Gives null when no overlay opened or when its content is something else, so callers assert
    // the result before using it.
    QuickFindModal* open() {
        openCommandPalette(&window);
        Overlay* overlay = OverlayHost::of(&window)->topOverlay();
        if (!overlay || !overlay->isOpen())
            return nullptr;
        QApplication::processEvents();
        return qobject_cast<QuickFindModal*>(overlay->content());
    }
    // A top overlay that exists but is no longer open counts as closed.
    bool isOpen() {
        Overlay* overlay = OverlayHost::of(&window)->topOverlay();
        return overlay && overlay->isOpen();
    }
    // Sent straight to the input and handled before this returns, so the caller can check the
    // result at once. `repeat` marks the event as the auto-repeat of a held key.
    static void press(QuickFindModal* modal, Qt::Key key, bool repeat = false) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(modal->field()->input(), &event);
    }
    // One key press per character, so the palette sees each intermediate text; typing "go" after
    // ">" passes through ">g".
    static void type(QuickFindModal* modal, const QString& text) { QTest::keyClicks(modal->field()->input(), text); }
};

TEST_F(Palette, OpensIdleWithTheQuickActionsAndTheFieldFocused) {
    QuickFindModal* modal = open();
    ASSERT_TRUE(modal);
    EXPECT_EQ(modal->mode(), PaletteMode::idle);
    // Later tests reach these rows by position: index 0 creates a task, 1 creates a note, and 4 is
    // the last row.
    EXPECT_EQ(modal->rowLabels(),
              (QStringList{"Create Task", "Create Note", "Go to Today", "Go to Connections", "Open Settings"}));
    EXPECT_EQ(modal->selectedIndex(), 0);
    EXPECT_EQ(modal->width(), 520);
    EXPECT_EQ(modal->height(), 460);
    EXPECT_EQ(QApplication::focusWidget(), modal->field()->input());
    EXPECT_EQ(modal->field()->input()->placeholderText(), QStringLiteral("Search or type > for commands\u2026"));
}

TEST_F(Palette, ArrowsWrapEveryEditResetsTheHighlightAndAHeldKeyDoesNotRepeat) {
    QuickFindModal* modal = open();
    ASSERT_TRUE(modal);
    // With five rows the highlight goes 0 up to 4, down to 0, down to 1; the repeated press then
    // leaves it at 1.
    press(modal, Qt::Key_Up);
    EXPECT_EQ(modal->selectedIndex(), 4) << "Create Task up to Open Settings";
    press(modal, Qt::Key_Down);
    EXPECT_EQ(modal->selectedIndex(), 0) << "Open Settings down to Create Task";
    press(modal, Qt::Key_Down);
    press(modal, Qt::Key_Down, true);
    EXPECT_EQ(modal->selectedIndex(), 1);
    // The highlight stands at 1 here, so the 0 expected below shows a real reset and not the
    // starting value.
    type(modal, QStringLiteral(">"));
    EXPECT_EQ(modal->mode(), PaletteMode::command);
    EXPECT_EQ(modal->selectedIndex(), 0);
    press(modal, Qt::Key_Down);
    type(modal, QStringLiteral("go"));
    EXPECT_EQ(modal->selectedIndex(), 0) << "also when the mode stays";
    EXPECT_EQ(modal->rowLabels(), (QStringList{"Go to Favorites", "Go to Calendar", "Go to Knowledge"}));

    // The field now holds ">gozzz", which matches no command.
    type(modal, QStringLiteral("zzz"));
    EXPECT_EQ(modal->message(), QStringLiteral("No matching commands"));
    EXPECT_EQ(modal->itemCount(), 0);
    // With no rows there is nothing to wrap around: Down must leave the index at 0 and Return must
    // neither run anything nor close the palette.
    press(modal, Qt::Key_Down);
    press(modal, Qt::Key_Return);
    EXPECT_EQ(modal->selectedIndex(), 0);
    EXPECT_TRUE(isOpen()) << "nothing to run";
}

TEST_F(Palette, CommandsAndActionsCloseThePaletteFirstAndRun) {
    // Opens the palette afresh, types `text`, moves down `downs` rows and presses Return. A failed
    // ASSERT in here ends just this helper, not the test that called it.
    auto runByKeys = [this](const QString& text, int downs) {
        QuickFindModal* modal = open();
        ASSERT_TRUE(modal);
        if (!text.isEmpty())
            type(modal, text);
        for (int i = 0; i < downs; ++i)
            press(modal, Qt::Key_Down);
        press(modal, Qt::Key_Return);
        // Checked before any events are processed, so the palette has to close while the key press
        // itself is handled.
        EXPECT_FALSE(isOpen()) << text.toStdString();
        QApplication::processEvents();
    };
    EXPECT_EQ(s.container->read(themeModeProvider), ThemePreference::system);
    // Each run toggles the preference left by the one before: system to dark, then dark to light.
    runByKeys(QStringLiteral("> dark"), 0);
    EXPECT_EQ(s.container->read(themeModeProvider), ThemePreference::dark) << "system becomes dark";
    runByKeys(QStringLiteral(">dark"), 0);
    EXPECT_EQ(s.container->read(themeModeProvider), ThemePreference::light);
    const bool ai = s.container->read(aiPanelProvider);
    // Four steps down from the first of the five commands reach "Toggle AI Panel".
    runByKeys(QStringLiteral(">"), 4);
    EXPECT_NE(s.container->read(aiPanelProvider), ai);

    // Read before the runs, since the hooks must receive the page the palette was opened over.
    const QString location = s.container->read(appRouterProvider)->location();
    runByKeys(QString(), 0);
    runByKeys(QString(), 1);
    EXPECT_EQ(made, (QStringList{"task at " + location, "note at " + location}));

    QuickFindModal* modal = open();
    ASSERT_TRUE(modal);
    EXPECT_TRUE(modal->field()->input()->text().isEmpty()) << "the next opening starts empty";
    press(modal, Qt::Key_Escape);
    EXPECT_FALSE(isOpen());
}

TEST_F(Palette, TheRowUnderThePointerIsTheOneEnterRuns) {
    QuickFindModal* modal = open();
    ASSERT_TRUE(modal);
    QWidget* row = modal->findChild<QWidget*>(QStringLiteral("palette_create_note"));
    ASSERT_TRUE(row);
    // Sent to the row directly, so the test does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(row, &enter);
    EXPECT_EQ(modal->selectedIndex(), 1);
    // Return goes to the text field, not to the row, yet runs the hovered row: pointer and keys
    // move one shared highlight.
    press(modal, Qt::Key_Return);
    ASSERT_EQ(made.size(), 1);
    EXPECT_TRUE(made.first().startsWith(QStringLiteral("note at ")));
}

// The palette over the real search state: the typing pause on hand-driven timers, the server's answer from a
// stand-in repository.
class PaletteServerSearchRepository final : public SearchRepository {
public:
    // The base is given a null pointer; the two searches overridden below do not use it.
    PaletteServerSearchRepository()
        : SearchRepository(nullptr) {}
    QCoro::Task<SearchResponse> keywordSearch(QString query, std::shared_ptr<CancelToken>, bool, QString) override {
        sent << QStringLiteral("keyword:") + query;
        co_return SearchResponse(
            {.results = {SearchResult({.id = "t9", .entityType = "task", .name = "Plan the week"})}, .query = query});
    }
    // The note comes before the task and the answer is marked degraded, which the test reads back
    // as the header order and the notice.
    QCoro::Task<HybridSearchResponse> hybridSearch(QString query, std::shared_ptr<CancelToken>, bool,
                                                   QString) override {
        sent << QStringLiteral("hybrid:") + query;
        co_return HybridSearchResponse(
            {.results = {HybridSearchResult({.id = "n9", .entityType = "note", .title = "Planning notes"}),
                         HybridSearchResult({.id = "t9", .entityType = "task", .title = "Plan the week"})},
             .query = query,
             .strategy = "balanced",
             .degraded = true});
    }
    // One entry per call in call order, prefixed with the kind of search, so a test can tell both
    // how often and which way the palette asked.
    QStringList sent;
};

// Follows one query through the search state: four letters in two bursts, one request once the
// pause is over, then Down and Return to open the second hit.
TEST(PaletteOverTheSearchState, TypingPausesBeforeOneSearchAndEnterOpensTheHitAndRecordsTheQuery) {
    using namespace std::chrono_literals;
    ManualTimers timers;
    auto repository = std::make_shared<PaletteServerSearchRepository>();
    test::ShellContainer s{
        QStringLiteral("u1"),
        {searchTimersProvider.overrideWithValue(&timers),
         searchRepositoryProvider.overrideWithValue(std::static_pointer_cast<SearchRepository>(repository))}};
    // Set before the router is used, so that the task page opened at the end is not replaced by
    // the welcome page. The key ends in the container's user id.
    s.store->setBool(QStringLiteral("onboarding_completed_u1"), true);
    QWidget window;
    window.resize(1000, 800);
    setProviderScope(&window, *s.container);
    window.show();
    openCommandPalette(&window);
    QApplication::processEvents();
    auto* modal = qobject_cast<QuickFindModal*>(OverlayHost::of(&window)->topOverlay()->content());
    ASSERT_TRUE(modal);
    // The hand-driven timers have not moved yet, so this first burst must not send anything,
    // however long the test really takes.
    QTest::keyClicks(modal->field()->input(), QStringLiteral("pl"));
    QApplication::processEvents();
    EXPECT_TRUE(repository->sent.isEmpty()) << "waiting for the pause";
    QTest::keyClicks(modal->field()->input(), QStringLiteral("an"));
    // Moves the timers past the typing pause; with no real waiting the outcome does not depend on
    // the machine's speed.
    timers.advance(300ms);
    QApplication::processEvents();
    QApplication::processEvents();
    // A single entry proves that "pl" was dropped when more letters came and that the hybrid
    // search was the one used.
    EXPECT_EQ(repository->sent, QStringList{"hybrid:plan"});
    EXPECT_EQ(modal->groupHeaders(), (QStringList{"Notes", "Tasks"}));
    EXPECT_EQ(modal->resultNames(), (QStringList{"Planning notes", "Plan the week"}));
    EXPECT_TRUE(modal->findChild<QWidget*>(QStringLiteral("paletteDegraded")));
    EXPECT_EQ(modal->chipLabels(), (QStringList{"Include completed", "Include archived", "Notes", "Tasks"}));
    // Return without this step would open the note, which is the first hit; one step down gives
    // task t9.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(modal->field()->input(), &down);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(modal->field()->input(), &enter);
    QApplication::processEvents();
    EXPECT_EQ(s.container->read(appRouterProvider)->location(), QStringLiteral("/tasks/t9"));
    EXPECT_EQ(s.container->read(recentSearchesProvider), QStringList{"plan"});
}

// What the palette's search answers in these tests: an empty answer for a blank query, as the search does.
struct FakePaletteSearch {
    SearchResponse response;
    // When set, it takes the place of `response` for any query that is not blank.
    std::exception_ptr error;
    // Counts every run, blank queries included. Typing may cause several runs, so tests compare it
    // with a value read just before the action they check.
    int runs = 0;
};

// The shared pointer is held by value, which keeps the fake alive for as long as the task runs.
// Blank queries are answered before the error is looked at, so a prepared failure cannot show up
// until something is typed.
QCoro::Task<SearchResponse> answerPaletteSearch(std::shared_ptr<FakePaletteSearch> fake, QString query) {
    ++fake->runs;
    if (query.trimmed().isEmpty())
        co_return SearchResponse();
    if (fake->error)
        std::rethrow_exception(fake->error);
    co_return fake->response;
}

SearchResult paletteResult(const char* id, const char* kind, const char* name) {
    return SearchResult(
        {.id = QString::fromLatin1(id), .entityType = QString::fromLatin1(kind), .name = QString::fromLatin1(name)});
}

// Opens the palette over a container whose search results come from `fake`. The provider still
// watches the real query and option states, so typing and the option chips lead to new runs as
// they would with a real search.
class PaletteSearch : public ::testing::Test {
protected:
    // Must stay ahead of the container, whose override copies this pointer while it is being
    // built.
    std::shared_ptr<FakePaletteSearch> fake = std::make_shared<FakePaletteSearch>();
    test::ShellContainer s{QStringLiteral("u1"), {searchResultsProvider.overrideWith([fake = fake](Ref& ref) {
                               // The values are not used, but watching them makes a change of
                               // either option run the search again; the option-chip test relies
                               // on that.
                               ref.watch(includeCompletedTasksProvider);
                               ref.watch(includeArchivedProvider);
                               return answerPaletteSearch(fake, ref.watch(searchQueryProvider));
                           })}};
    QWidget window;
    void SetUp() override {
        // Tasks and a note alternate on purpose: grouped by kind the order is A, C, B, while the
        // server's order is A, B, C, so the two cannot be confused.
        fake->response = SearchResponse(
            {.results = {paletteResult("A", "task", "Alpha plan"), paletteResult("B", "note", "Beta plan"),
                         paletteResult("C", "task", "Gamma plan")},
             .query = QStringLiteral("plan")});
        // Past the welcome page, so pushed pages are not sent there.
        s.store->setBool(QStringLiteral("onboarding_completed_u1"), true);
        window.resize(1000, 800);
        setProviderScope(&window, *s.container);
        window.show();
    }
    QuickFindModal* open() {
        openCommandPalette(&window);
        Overlay* overlay = OverlayHost::of(&window)->topOverlay();
        if (!overlay || !overlay->isOpen())
            return nullptr;
        QApplication::processEvents();
        return qobject_cast<QuickFindModal*>(overlay->content());
    }
    bool isOpen() {
        Overlay* overlay = OverlayHost::of(&window)->topOverlay();
        return overlay && overlay->isOpen();
    }
    // Two rounds, because an answer delivered in the first can post the update that redraws the
    // rows.
    static void settle() {
        QApplication::processEvents();
        QApplication::processEvents();
    }
    static void press(QuickFindModal* modal, Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(modal->field()->input(), &event);
    }
    static void type(QuickFindModal* modal, const QString& text) {
        QTest::keyClicks(modal->field()->input(), text);
        settle();
    }
    // Names of the result rows drawn as highlighted. Empty when the selected index lies past the
    // rows shown, which can happen after a kind chip narrows the list.
    static QStringList highlighted(QuickFindModal* modal) {
        QStringList out;
        for (auto* row : modal->findChildren<SearchResultRow*>()) {
            if (row->isHighlighted())
                out << row->result().name();
        }
        return out;
    }
    // Options, kinds and recent searches all use this chip type, so they are told apart by label.
    // Hidden chips are passed over, and null means that none is showing.
    FilterOptionChip* chip(QuickFindModal* modal, const QString& label) {
        for (auto* c : modal->findChildren<FilterOptionChip*>()) {
            if (c->label() == label && c->isVisible())
                return c;
        }
        return nullptr;
    }
    QString location() { return s.container->read(appRouterProvider)->location(); }
    QStringList recent() { return s.container->read(recentSearchesProvider); }
};

TEST_F(PaletteSearch, ResultsAreGroupedByKindWhileTheArrowsFollowTheServersOrder) {
    QuickFindModal* modal = open();
    ASSERT_TRUE(modal);
    type(modal, QStringLiteral("plan"));
    // Headers follow the first hit of each kind: a task leads here, so Tasks come first, whereas
    // the server test above starts with a note and gets Notes first.
    EXPECT_EQ(modal->groupHeaders(), (QStringList{"Tasks", "Notes"}));
    EXPECT_EQ(modal->resultNames(), (QStringList{"Alpha plan", "Beta plan", "Gamma plan"})) << "the flat order";
    EXPECT_EQ(modal->chipLabels(), (QStringList{"Include completed", "Include archived", "Tasks", "Notes"}));
    EXPECT_EQ(modal->itemCount(), 3);
    EXPECT_EQ(highlighted(modal), QStringList{"Alpha plan"});
    // On screen "Gamma plan" stands below "Alpha plan" in the Tasks group, but the highlight moves
    // to the next hit in the server's order.
    press(modal, Qt::Key_Down);
    EXPECT_EQ(highlighted(modal), QStringList{"Beta plan"}) << "from A in Tasks to B in Notes";

    press(modal, Qt::Key_Return);
    EXPECT_FALSE(isOpen());
    EXPECT_EQ(location(), QStringLiteral("/notes/B"));
    EXPECT_EQ(recent(), QStringList{"plan"});
}

TEST_F(PaletteSearch, MoreResultsThanThePanelHoldsScrollWithEveryRowWhole) {
    QList<SearchResult> many;
    for (int i = 0; i < 12; ++i) {
        many << SearchResult({.id = QString::number(i),
                              .entityType = QStringLiteral("task"),
                              .name = QStringLiteral("Plan ") + QString::number(i),
                              .subtitle = QStringLiteral("Travel \u00b7 Personal")});
    }
    fake->response = SearchResponse({.results = many, .query = QStringLiteral("plan")});
    QuickFindModal* modal = open();
    ASSERT_TRUE(modal);
    type(modal, QStringLiteral("plan"));
    const QList<SearchResultRow*> rows = modal->findChildren<SearchResultRow*>();
    ASSERT_EQ(rows.size(), 12);
    // Rows squeezed to fit the panel would be lower than the height their own text needs at this
    // width.
    for (SearchResultRow* row : rows)
        EXPECT_GE(row->height(), row->heightForWidth(row->width())) << row->result().name().toStdString();
    EXPECT_GT(rows.last()->geometry().bottom(), modal->height()) << "the list scrolls";
}

// The highlight is an index into the rows on show. Moved to 2 and then left with a single row, it
// points at nothing until an arrow key brings it back into range.
TEST_F(PaletteSearch, AKindChipNarrowsTheListAndLeavesTheHighlightWhereItWas) {
    QuickFindModal* modal = open();
    ASSERT_TRUE(modal);
    type(modal, QStringLiteral("plan"));
    press(modal, Qt::Key_Down);
    press(modal, Qt::Key_Down);
    EXPECT_EQ(modal->selectedIndex(), 2);
    FilterOptionChip* notes = chip(modal, QStringLiteral("Notes"));
    ASSERT_TRUE(notes);
    QTest::mouseClick(notes, Qt::LeftButton);
    settle();
    // The state holds the entity type "note", not the chip's label "Notes".
    EXPECT_EQ(s.container->read(searchFilterProvider), std::optional<QString>(QStringLiteral("note")));
    EXPECT_EQ(modal->resultNames(), QStringList{"Beta plan"});
    EXPECT_EQ(modal->selectedIndex(), 2) << "not reset by a chip";
    EXPECT_TRUE(highlighted(modal).isEmpty());
    press(modal, Qt::Key_Return);
    EXPECT_TRUE(isOpen()) << "nothing to open at the old position";
    // With one row left, the step from index 2 can land only on "Beta plan".
    press(modal, Qt::Key_Down);
    EXPECT_EQ(highlighted(modal), QStringList{"Beta plan"}) << "an arrow brings it back";
    // Chips are looked up again after each change rather than kept, so the checks do not depend on
    // a widget surviving a rebuild.
    EXPECT_EQ(chip(modal, QStringLiteral("Tasks"))->isSelected(), false);
    EXPECT_TRUE(chip(modal, QStringLiteral("Notes"))->isSelected());
    QTest::mouseClick(chip(modal, QStringLiteral("Notes")), Qt::LeftButton);
    settle();
    EXPECT_EQ(s.container->read(searchFilterProvider), std::nullopt) << "the chip that was on clears the scope";

    // Read after the kind filter has been cleared, so the runs counted from here on belong to the
    // option chip.
    const int runs = fake->runs;
    QTest::mouseClick(chip(modal, QStringLiteral("Include completed")), Qt::LeftButton);
    settle();
    EXPECT_TRUE(s.container->read(includeCompletedTasksProvider));
    EXPECT_GT(fake->runs, runs) << "an option searches again";
}

TEST_F(PaletteSearch, BlanksShowTheChipsAndNoResultsAndOpenNothing) {
    QuickFindModal* modal = open();
    ASSERT_TRUE(modal);
    // Three blanks are a search and not the idle page, but the answer has no hits, so there are no
    // kind chips; the message quotes the text untrimmed.
    type(modal, QStringLiteral("   "));
    EXPECT_EQ(modal->chipLabels(), (QStringList{"Include completed", "Include archived"}));
    EXPECT_EQ(modal->message(), QStringLiteral("No results for \"   \""));
    press(modal, Qt::Key_Return);
    EXPECT_TRUE(isOpen());
    EXPECT_TRUE(recent().isEmpty());
}

// Opens a hit twice, first for "  Plan " and then for "plan". The stored list must end with one
// entry, in the newer spelling, both in the provider and in the store.
TEST_F(PaletteSearch, AQueryWithSpacesAroundIsStoredTrimmedOnceAmongTheRecentSearches) {
    for (int i = 0; i < 2; ++i) {
        QuickFindModal* modal = open();
        ASSERT_TRUE(modal);
        type(modal, i == 0 ? QStringLiteral("  Plan ") : QStringLiteral("plan"));
        // Rows are named after their result's id, so this clicks hit C, the third; a click records
        // the query just as Return does.
        QTest::mouseClick(modal->findChild<SearchResultRow*>(QStringLiteral("searchResult_C")), Qt::LeftButton);
        EXPECT_FALSE(isOpen());
        settle();
    }
    EXPECT_EQ(location(), QStringLiteral("/tasks/C"));
    EXPECT_EQ(recent(), QStringList{"plan"}) << "the same query ignoring case, the newest form first";
    EXPECT_EQ(s.store->getStringList(QStringLiteral("search_recent_queries_u1")), QStringList{"plan"});
}

TEST_F(PaletteSearch, FailuresOfferARetryThatSearchesAgain) {
    const struct {
        std::exception_ptr error;
        const char* message;
    } cases[] = {
        {std::make_exception_ptr(
             ApiError(QStringLiteral("No connection"), std::nullopt, std::nullopt, std::nullopt, false, true)),
         "You're offline \u2014 check your connection."},
        {std::make_exception_ptr(ApiError(QStringLiteral("Server error"), 500)), "Search failed"},
    };
    for (const auto& c : cases) {
        // Set before the opening so that the typed query fails; it is cleared before the retry,
        // which then gets the fixture's three results.
        fake->error = c.error;
        QuickFindModal* modal = open();
        ASSERT_TRUE(modal);
        type(modal, QStringLiteral("plan"));
        EXPECT_EQ(modal->message(), QString::fromUtf8(c.message));
        EXPECT_EQ(modal->itemCount(), 0);
        QWidget* retry = modal->findChild<QWidget*>(QStringLiteral("paletteRetry"));
        ASSERT_TRUE(retry);
        fake->error = nullptr;
        const int runs = fake->runs;
        QTest::mouseClick(retry, Qt::LeftButton);
        settle();
        // Exactly one more run: the retry repeats the query already in the field and nothing has
        // to be typed.
        EXPECT_EQ(fake->runs, runs + 1);
        EXPECT_EQ(modal->resultNames().size(), 3) << "the same query again";
        // Closes the palette so that the next case opens a new one.
        press(modal, Qt::Key_Escape);
    }
}

TEST_F(PaletteSearch, AnAnswerThatMayLackResultsSaysSo) {
    fake->response = SearchResponse(
        {.results = {paletteResult("P", "person", "Plan Person"), paletteResult("X", "widget", "Plan widget")},
         .query = QStringLiteral("plan"),
         .degraded = true});
    test::ScopedLogCapture log;
    QuickFindModal* modal = open();
    ASSERT_TRUE(modal);
    type(modal, QStringLiteral("plan"));
    EXPECT_TRUE(modal->findChild<QWidget*>(QStringLiteral("paletteDegraded")));
    // The kind "widget" has no group of its own and falls under "Other".
    EXPECT_EQ(modal->groupHeaders(), (QStringList{"People", "Other"}));
    QWidget* retry = modal->findChild<QWidget*>(QStringLiteral("paletteDegradedRetry"));
    ASSERT_TRUE(retry);
    const int runs = fake->runs;
    QTest::mouseClick(retry, Qt::LeftButton);
    settle();
    EXPECT_EQ(fake->runs, runs + 1) << "the notice's retry searches again";
    // Moves to "Plan widget", which has no page: Return still closes the palette and records the
    // query, and a log line names the unknown type.
    press(modal, Qt::Key_Down);
    press(modal, Qt::Key_Return);
    EXPECT_FALSE(isOpen());
    EXPECT_TRUE(log.contains(QStringLiteral("QuickFindModal: no detail route for entity type \"widget\"")));
    EXPECT_EQ(recent(), QStringList{"plan"}) << "recorded before the route is looked up";
}

TEST_F(PaletteSearch, WhileTheSearchRunsASpinnerShows) {
    // Uses a container of its own because here the results must stay in the loading state, while
    // the fixture's search answers. The raw and the filtered results are both overridden, so
    // neither can finish.
    test::ShellContainer loading{
        QStringLiteral("u1"),
        {searchResultsProvider.overrideWithValue(AsyncValue<SearchResponse>::loading()),
         filteredSearchResultsProvider.overrideWithValue(AsyncValue<QList<SearchResult>>::loading())}};
    QWidget other;
    other.resize(800, 700);
    setProviderScope(&other, *loading.container);
    other.show();
    openCommandPalette(&other);
    auto* modal = qobject_cast<QuickFindModal*>(OverlayHost::of(&other)->topOverlay()->content());
    ASSERT_TRUE(modal);
    type(modal, QStringLiteral("plan"));
    EXPECT_EQ(modal->mode(), PaletteMode::search) << modal->message().toStdString();
    EXPECT_TRUE(modal->findChild<QWidget*>(QStringLiteral("paletteSpinner")));
    // Not even the two option chips show until there is an answer.
    EXPECT_TRUE(modal->chipLabels().isEmpty());
    EXPECT_EQ(modal->itemCount(), 0);
}

TEST_F(PaletteSearch, RecentQueriesReturnAsChipsAndClearEmptiesThem) {
    s.store->setStringList(QStringLiteral("search_recent_queries_u1"),
                           {QStringLiteral("plan"), QStringLiteral("trip")});
    // The list was written straight to the store, behind the provider's back; invalidating makes
    // the provider read it again instead of keeping what it may already hold.
    s.container->invalidate(recentSearchesProvider);
    settle();
    QuickFindModal* modal = open();
    ASSERT_TRUE(modal);
    settle();
    EXPECT_EQ(recent(), (QStringList{"plan", "trip"}));
    EXPECT_TRUE(modal->findChild<QWidget*>(QStringLiteral("paletteRecent")));
    EXPECT_EQ(modal->rowLabels().size(), 5) << "the quick actions stay below";
    EXPECT_EQ(modal->itemCount(), 5) << "the chips are reached by pointer only";

    FilterOptionChip* plan = chip(modal, QStringLiteral("plan"));
    ASSERT_TRUE(plan);
    QTest::mouseClick(plan, Qt::LeftButton);
    settle();
    EXPECT_EQ(modal->field()->input()->text(), QStringLiteral("plan"));
    // The cursor stands after the last of the four letters, so further typing extends the query.
    EXPECT_EQ(modal->field()->input()->cursorPosition(), 4);
    EXPECT_EQ(modal->mode(), PaletteMode::search);
    EXPECT_EQ(modal->resultNames().size(), 3);

    // Back to the idle page, where the recent chips and their clear button are shown.
    modal->setText(QString());
    settle();
    QWidget* clear = modal->findChild<QWidget*>(QStringLiteral("paletteClearRecent"));
    ASSERT_TRUE(clear);
    QTest::mouseClick(clear, Qt::LeftButton);
    settle();
    EXPECT_TRUE(recent().isEmpty());
    // Clearing removes the key itself rather than storing an empty list.
    EXPECT_FALSE(s.store->contains(QStringLiteral("search_recent_queries_u1")));
    EXPECT_FALSE(modal->findChild<QWidget*>(QStringLiteral("paletteRecent")));
}

TEST_F(PaletteSearch, EveryOpeningStartsWithNoScopeAndBothOptionsOff) {
    // Leaves traces of an earlier search in all four states. Opening has to reset each one, or the
    // new palette would start with a hidden filter or an option already on.
    s.container->read(searchQueryProvider.notifier()).setState(QStringLiteral("left over"));
    s.container->read(searchFilterProvider.notifier()).setState(QStringLiteral("note"));
    s.container->read(includeCompletedTasksProvider.notifier()).setState(true);
    s.container->read(includeArchivedProvider.notifier()).setState(true);
    QuickFindModal* modal = open();
    ASSERT_TRUE(modal);
    settle();
    EXPECT_EQ(s.container->read(searchQueryProvider), QString());
    EXPECT_EQ(s.container->read(searchFilterProvider), std::nullopt);
    EXPECT_FALSE(s.container->read(includeCompletedTasksProvider));
    EXPECT_FALSE(s.container->read(includeArchivedProvider));
    EXPECT_EQ(modal->mode(), PaletteMode::idle);
    EXPECT_EQ(QApplication::focusWidget(), modal->field()->input());
}

// The window has no provider scope and the second call has no widget at all; both must return
// without creating an overlay.
TEST(CommandPaletteOutsideAContainer, OpensNothing) {
    QWidget window;
    window.show();
    openCommandPalette(&window);
    openCommandPalette(nullptr);
    EXPECT_FALSE(OverlayHost::of(&window)->topOverlay());
}

} // namespace
} // namespace korvella
