// The quick-add modal offscreen: what it shows as the title is typed, Escape's order, Enter, tabs and chips.
#include "core/time/zone_provider.h"
#include "features/mentions/mention_text_field.h"
#include "features/projects/location_suggestion_popup.h"
#include "features/quick_add/quick_add_modal.h"
#include "features/quick_add/quick_add_providers.h"
#include "features/quick_add/quick_add_title.h"
#include "features/tasks/priority_views.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/text/mention_text_controller.h"
#include "shared/components/theme/theme.h"
#include "support/fake_mention_search.h"
#include "support/location_fixtures.h"
#include "support/manual_timers.h"
#include "support/pending_result.h"
#include "support/project_overrides.h"
#include "support/task_view_rig.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// A parser of three fixed phrases, so these tests hold whatever else the real grammar reads.
QuickAddParseResult fixedParse(const QString& text) {
    // Every phrase found adds a token and a cut over the same half-open range, and the title is
    // what the cuts leave. "Water plants tomorrow" gives a token from 13 to 21 and the title
    // "Water plants".
    QuickAddParseResult::Fields r;
    QList<TitleCut> cuts;
    const auto find = [&](const char* phrase, NaturalLanguageTokenType kind, std::optional<DateTime> value) {
        // Takes the first occurrence wherever it stands, even inside a longer word; a missing
        // phrase gives -1 and leaves tokens and cuts untouched.
        const int at = int(text.indexOf(QLatin1String(phrase)));
        if (at < 0)
            return false;
        const int end = at + int(qstrlen(phrase));
        r.tokens.append(QuickAddToken(
            {.text = QString::fromLatin1(phrase), .start = at, .end = end, .kind = kind, .value = value}));
        cuts.append({at, end});
        return true;
    };
    if (find("tomorrow", NaturalLanguageTokenType::date, DateTime::local(2026, 3, 10))) {
        r.date = DateTime::local(2026, 3, 10);
    }
    if (find("every week", NaturalLanguageTokenType::recurrence, std::nullopt)) {
        r.recurrence =
            RecurrenceHint({.frequency = RecurrenceFrequencyHint::weekly, .text = QStringLiteral("every week")});
    }
    // The ending is checked before find is called, because find adds a token and a cut as it runs.
    // In the other order a "p1" in mid-sentence would be cut from the title without setting a
    // priority.
    if (text.endsWith(QLatin1String(" p1")) && find("p1", NaturalLanguageTokenType::priority, std::nullopt))
        r.priority = PriorityHint::high;
    r.title = cleanTitle(text, cuts, {}).text;
    return QuickAddParseResult(std::move(r));
}

// Home keeps Renovation; Work keeps a project with the same letters inside a later word.
QList<AreaWithProjects> quickAddModalAreas() {
    // Work comes first here although the slash test expects Home on top, so that test can tell
    // ranking by match from plain source order.
    return {test::locationArea("work", "Work", "#3366CC", nullptr,
                               {test::locationTree("office", "Office renovation", nullptr)}),
            test::locationArea("home", "Home", nullptr, nullptr, {test::locationTree("reno", "Renovation", nullptr)})};
}

// The server's answer to a create: the body with the server's members, once the test lets it through.
QCoro::Task<HttpResponse> heldCreate(test::PendingResult<void>* gate, HttpRequest request) {
    // The request is taken by value so that the coroutine's own frame keeps it across this wait; a
    // reference could dangle once the handler has returned. The gate is a bare pointer and has to
    // outlive the request.
    co_await gate->wait();
    // Echoing the body back means the task that lands in the list carries what the modal sent, so
    // tests can check the request through the list. A request without data becomes an empty
    // object.
    Json task = request.data.value_or(Json::object());
    task["created_at"] = "2026-03-09T12:00:00.000Z";
    task["updated_at"] = "2026-03-09T12:00:00.000Z";
    task["version"] = 1;
    co_return test::FakeTransport::answer(201, task);
}

// Holds one window, a provider container with a fixed clock and a transport whose answers wait at
// a gate. A test calls open() first, since type() and key() go to the modal it stores, and calls
// gate.resolve() when a create should finish.
class QuickAddModalTest : public ::testing::Test {
protected:
    // The scope is set on the window before anything opens in it, so widgets placed there later
    // can find the test's container.
    QuickAddModalTest() {
        setProviderScope(&window, rig.container);
        window.resize(900, 700);
        window.show();
        rig.rig.transport->setHandler([this](const HttpRequest& request) -> QCoro::Task<HttpResponse> {
            if (request.method == QLatin1String("POST")) {
                // Counted when the request arrives, before the gate opens, so a test can check the
                // number of creates while a submission is still pending.
                ++creates;
                sent = request.data.value_or(Json::object());
            }
            return heldCreate(&gate, request);
        });
    }

    // Opens the modal through the same function the app offers and returns once the first events
    // have run. The finished signal is connected before those events, so an early close would not
    // be missed.
    QuickAddModal& open(QuickAddModalInputs inputs = {}) {
        QuickAddModalOptions options;
        // The parser is copied at this moment, so readTitlesForReal() has to be called before
        // open(); a later change does not reach a modal that is already showing.
        options.parse = parser;
        overlay = showQuickAddModal(rig.container, &window, inputs, std::move(options));
        connect();
        QApplication::processEvents();
        modal = qobject_cast<QuickAddModal*>(overlay->content());
        return *modal;
    }
    void connect() {
        // The overlay is also the context object, so the connection ends with it. The result is
        // copied into the fixture because the overlay and modal may be gone by the time a test
        // looks.
        QObject::connect(overlay, &Overlay::finished, overlay, [this](const QVariant& result, bool dismissed) {
            finished = true;
            this->dismissed = dismissed;
            this->result = result;
        });
    }
    void type(const QString& text) {
        // Keys go in one at a time, so the modal sees each unfinished text on the way, such as
        // "every mon" before "every month". Several tests below depend on that.
        QTest::keyClicks(modal->titleInput(), text);
        QApplication::processEvents();
    }
    // With no target the key goes to the title. It is sent straight to that widget, not to
    // whichever one has the focus.
    void key(Qt::Key k, QWidget* to = nullptr, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(to ? to : modal->titleInput(), k, modifiers);
        QApplication::processEvents();
    }

    // The content of the open overlay of type W (the "!" and "/" lists under the title).
    template <class W> W* openPanel() const {
        // Being const, this method sees the window as const while the host lookup wants a mutable
        // widget, hence the cast. The first match is returned, or null when no such panel is open,
        // which tests also use to prove that a list has closed.
        for (Overlay* o : OverlayHost::of(const_cast<QWidget*>(static_cast<const QWidget*>(&window)))->openOverlays())
            if (auto* panel = qobject_cast<W*>(o->content()))
                return panel;
        return nullptr;
    }
    // The real reading of the title, at the rig's clock in Berlin.
    void readTitlesForReal() { parser = quickAddParserFor(rig.container); }

    // The "#" list stands in for the tag picker: the test makes its choice through the callback it was given.
    MentionTriggerPanels fakePanels() {
        // Starting from the standard panels leaves the "!" and "/" lists real; the "#" entry alone
        // is replaced.
        MentionTriggerPanels panels = MentionTriggerPanels::standard();
        panels.tags = [this](ProviderContainer&, const QString&, std::function<void(const Tag&)> onTag,
                             std::function<void(const QString&)>) {
            // Empty until a "#" has opened the list, so a test should check chooseTag before
            // calling it: calling an empty std::function throws.
            chooseTag = std::move(onTag);
            MentionTriggerPanel panel;
            panel.widget = new QWidget;
            panel.widget->setFixedHeight(40);
            return panel;
        };
        return panels;
    }

    // Member order matters here. The search, the timers and chooseTag are used by the rig's
    // overrides, so they are declared before it, and the zone is set before the rig is built. The
    // window comes after the rig and is therefore destroyed first, while the container still
    // exists.
    ScopedLocalZone zone{"Europe/Berlin"};
    std::shared_ptr<test::FakeMentionSearch> search = std::make_shared<test::FakeMentionSearch>();
    ManualTimers mentionTimers;
    std::function<void(const Tag&)> chooseTag;
    // The clock stands at 12:00 UTC on Monday 9 March 2026, which is 13:00 in Berlin, so
    // "tomorrow" is 10 March.
    test::TaskViewRig rig{QList<Task>{},
                          {},
                          DateTime::utc(2026, 3, 9, 12),
                          {mentionSearchProvider.overrideWithValue(search),
                           mentionTimersProvider.overrideWithValue(&mentionTimers),
                           mentionTriggerPanelsProvider.overrideWithValue(fakePanels()),
                           test::areasWithProjectsOverride(quickAddModalAreas())}};
    std::function<QuickAddParseResult(const QString&)> parser = fixedParse;
    test::PendingResult<void> gate;
    int creates = 0;
    Json sent; // the body of the last create
    QWidget window;
    // These pointers turn null when the overlay and modal are deleted, whereas the three plain
    // values below stay readable after the close.
    QPointer<Overlay> overlay;
    QPointer<QuickAddModal> modal;
    bool finished = false;
    bool dismissed = false;
    QVariant result;
};

// With three kinds read from the title, Escape takes back one per press and does not touch the
// typed text; a fourth press closes the modal.
TEST_F(QuickAddModalTest, EscapeDismissesTheDateThenTheRuleThenThePriorityThenCloses) {
    open();
    EXPECT_TRUE(rig.container.read(quickAddModalVisibilityProvider));
    type(QStringLiteral("Call tomorrow every week p1"));
    EXPECT_EQ(modal->pillLabels(), (QStringList{"Tomorrow", "every week", "High"}));
    EXPECT_EQ(modal->titleController()->highlights().size(), 3);

    // The pills that remain after the first, second and third press.
    const QStringList left[] = {{"every week", "High"}, {"High"}, {}};
    for (const QStringList& pills : left) {
        key(Qt::Key_Escape);
        // This is an ASSERT because the next line uses the modal, which may no longer exist if
        // Escape closed it too early.
        ASSERT_FALSE(finished);
        EXPECT_EQ(modal->pillLabels(), pills);
    }
    EXPECT_EQ(modal->state().dueDate(), std::nullopt);
    EXPECT_FALSE(modal->previewShown());
    EXPECT_TRUE(modal->titleController()->highlights().isEmpty()) << "a dismissed kind is no longer highlighted";

    // After the first dismissal a newly typed date changes nothing.
    type(QStringLiteral(" tomorrow"));
    // The parser still finds "tomorrow" in this text and returns the date, so the due date stays
    // empty only because the modal remembers the dismissal.
    EXPECT_EQ(modal->state().dueDate(), std::nullopt);

    // Nothing is left to take back, so this press closes. The close counts as a dismissal, sends
    // no request and frees the visibility flag for the next trigger.
    key(Qt::Key_Escape);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(dismissed);
    EXPECT_FALSE(rig.container.read(quickAddModalVisibilityProvider));
    EXPECT_EQ(creates, 0);
}

// The gate holds the first request open, so the second Enter falls in the middle of a submission,
// which is where a duplicate task could arise.
TEST_F(QuickAddModalTest, EnterTwiceCreatesOneTaskAndClosesWithTheResult) {
    open();
    type(QStringLiteral("Water plants tomorrow"));
    EXPECT_TRUE(modal->submitEnabled());
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    EXPECT_TRUE(modal->state().submitting());
    EXPECT_FALSE(modal->submitEnabled());
    EXPECT_EQ(creates, 1);

    // Lets the held answer through; the modal closes while the events that follow are processed.
    gate.resolve();
    QApplication::processEvents();
    EXPECT_EQ(creates, 1);
    EXPECT_TRUE(finished);
    // A successful create ends with the result true and not as a dismissal, which lets a caller
    // tell it from Escape.
    EXPECT_FALSE(dismissed);
    EXPECT_EQ(result, QVariant(true));
    ASSERT_EQ(rig.container.read(tasksProvider.notifier()).currentList().size(), 1);
    const Task created = rig.container.read(tasksProvider.notifier()).currentList().first();
    EXPECT_EQ(created.title(), QStringLiteral("Water plants"));
    // Midnight on 10 March in Berlin is 23:00 UTC on the 9th. Sending that instant would shift the
    // task by a day, so the calendar day is carried over instead.
    EXPECT_EQ(created.dueDate(), DateTime::utc(2026, 3, 10)) << "an all-day date travels as UTC midnight";
    const std::optional<Toast> toast = rig.container.read(toastProvider);
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->message(), QStringLiteral("Task added to Inbox"));
}

// Shift+Enter leaves a task's title for its description, and plain Enter does the same for a note;
// neither may send a create.
TEST_F(QuickAddModalTest, EnterAndShiftEnterMoveTheFocusWhereTheyShould) {
    open();
    type(QStringLiteral("Idea"));
    key(Qt::Key_Return, modal->titleInput(), Qt::ShiftModifier);
    EXPECT_TRUE(modal->descriptionInput()->hasFocus());
    EXPECT_EQ(creates, 0);

    modal->setItemType(QuickAddItemType::note);
    // The focus has to return to the title first, or the check below would pass on the focus left
    // by the Shift+Enter step.
    modal->titleInput()->setFocus();
    key(Qt::Key_Return);
    EXPECT_TRUE(modal->descriptionInput()->hasFocus()) << "a note's Enter goes on to the content";
    EXPECT_EQ(creates, 0);
}

// Changing the type hides the task parts but clears nothing, so the date, the priority and the
// typed phrases are still there for a switch back.
TEST_F(QuickAddModalTest, TheNoteTabKeepsTheDraftAndHidesTheTaskParts) {
    open();
    type(QStringLiteral("Call tomorrow p1"));
    ASSERT_TRUE(modal->previewShown());
    EXPECT_EQ(modal->chipAccessibleNames(),
              (QStringList{"Change schedule", "Priority: High, tap to change", "Add tags", "Set location"}));

    modal->setItemType(QuickAddItemType::note);
    EXPECT_FALSE(modal->previewShown());
    EXPECT_FALSE(modal->chipsShown()) << "a note without a location shows no chips row";
    EXPECT_EQ(modal->submitLabel(), QStringLiteral("Add note"));
    EXPECT_EQ(modal->titleInput()->placeholderText(), QStringLiteral("Note title"));
    // Read from the state, because the pills and chips that would show it are hidden for a note.
    EXPECT_EQ(modal->state().dueDate(), DateTime::local(2026, 3, 10));
    EXPECT_EQ(modal->state().priority(), TaskPriority::high);
    EXPECT_EQ(modal->titleInput()->text(), QStringLiteral("Call tomorrow p1"));
}

TEST_F(QuickAddModalTest, ANoteInAProjectShowsOnlyItsLocationChip) {
    // The preset project makes the chip say "Change location"; without a location, as in the test
    // above, it says "Set location".
    open({.projectId = QStringLiteral("p1"), .itemType = QuickAddItemType::note});
    EXPECT_TRUE(modal->chipsShown());
    EXPECT_EQ(modal->chipAccessibleNames(), (QStringList{"Change location"}));
}

TEST_F(QuickAddModalTest, SubmitStaysDisabledForSpacesOnly) {
    open();
    EXPECT_FALSE(modal->submitEnabled());
    type(QStringLiteral("   "));
    EXPECT_FALSE(modal->submitEnabled());
    // Enter does not go through the button, so it needs the same check on the title as the
    // button's enabled state.
    key(Qt::Key_Return);
    EXPECT_EQ(creates, 0);
    EXPECT_FALSE(finished);
}

TEST_F(QuickAddModalTest, ATriggerOpensNoSecondModalWhileOneShows) {
    open();
    // The count is compared before and after, so the test holds however many overlays one open
    // modal accounts for.
    const auto before = OverlayHost::of(&window)->openOverlays().size();
    quickAddHandler({})(&window, {});
    EXPECT_EQ(OverlayHost::of(&window)->openOverlays().size(), before);
}

// A timeline slot hands its day and time; a day's add button its day alone.
TEST_F(QuickAddModalTest, APresetTimeOfDayOpensWithThatDueTime) {
    // Minute 0 and no minute at all give the same due value, midnight on 10 March, and differ only
    // in hasTime. A plain truth test on the minute's value would lose the midnight slot. Half past
    // two is minute 870.
    const struct {
        const char* name;
        std::optional<int> minuteOfDay;
        DateTime due;
        bool hasTime;
    } cases[] = {
        {"date only", std::nullopt, DateTime::local(2026, 3, 10), false},
        {"half past two", 14 * 60 + 30, DateTime::local(2026, 3, 10, 14, 30), true},
        {"the midnight slot", 0, DateTime::local(2026, 3, 10), true},
    };
    for (const auto& c : cases) {
        QuickAddPresets presets;
        presets.date = Date::fromYmd(2026, 3, 10);
        presets.minuteOfDay = c.minuteOfDay;
        // Opened through the trigger's handler instead of open(), so the fixture's overlay and
        // modal stay null and the modal is looked up in the host.
        quickAddHandler({})(&window, presets);
        QApplication::processEvents();
        const auto open = OverlayHost::of(&window)->openOverlays();
        ASSERT_FALSE(open.isEmpty()) << c.name;
        auto* shown = qobject_cast<QuickAddModal*>(open.last()->content());
        ASSERT_NE(shown, nullptr) << c.name;
        EXPECT_EQ(shown->state().dueDate(), std::optional<DateTime>(c.due)) << c.name;
        EXPECT_EQ(shown->state().hasTime(), c.hasTime) << c.name;
        // The modal has to go before the next case, because a trigger opens no second one while
        // the first shows.
        open.last()->dismiss();
        QApplication::processEvents();
    }
}

TEST_F(QuickAddModalTest, TheTitleTakesTheTextColourOfTheWindowsTheme) {
    // The modal is made before it is in the window; the window's theme is the dark one.
    Theme::install(&window, Theme::dark());
    QuickAddModal& m = open();
    EXPECT_EQ(m.titleInput()->palette().color(QPalette::Text), Theme::dark().colors.textPrimary);
    type(QStringLiteral("Call tomorrow"));
    // Checked again after typing, since a recognised phrase adds highlights and neither they nor
    // the update may replace the theme's colour.
    EXPECT_EQ(m.titleInput()->palette().color(QPalette::Text), Theme::dark().colors.textPrimary);
}

TEST_F(QuickAddModalTest, AMentionPickedInTheTitleIsCreatedAsALink) {
    // The fake answers at once, but the field asks for suggestions through its timers, so the list
    // appears only after the test moves them forward.
    search->answerAtOnce = QList<SearchResult>{test::mentionHit("p1", "person", "Ann Lee")};
    open();
    type(QStringLiteral("Call @an"));
    mentionTimers.advance(std::chrono::milliseconds(150));
    ASSERT_NE(modal->titleField()->suggestionPopup(), nullptr);
    key(Qt::Key_Return); // picks; a list that shows takes Enter before the modal
    EXPECT_EQ(creates, 0);
    EXPECT_EQ(modal->titleInput()->text(), QStringLiteral("Call @Ann Lee "));
    // The title shows plain text; the link itself is kept in the state as a range, which has to
    // follow later edits.
    ASSERT_EQ(modal->state().titleMentions().size(), 1);

    key(Qt::Key_Home);
    type(QStringLiteral("Please "));
    ASSERT_EQ(modal->state().titleMentions().size(), 1);
    // "Call " puts the mention at 5, and the seven characters of "Please " move it to 12.
    EXPECT_EQ(modal->state().titleMentions()[0].start, 12) << "the link moved with the words typed before it";

    key(Qt::Key_End);
    // No list is open any more, so this Enter reaches the modal and submits.
    key(Qt::Key_Return);
    gate.resolve();
    QApplication::processEvents();
    ASSERT_EQ(rig.container.read(tasksProvider.notifier()).currentList().size(), 1);
    // On sending, the range is written out as a link with its kind and id, and the space left
    // after the pick is trimmed.
    EXPECT_EQ(rig.container.read(tasksProvider.notifier()).currentList().first().title(),
              QStringLiteral("Please Call [@Ann Lee](person:p1)"));
}

// Choosing a tag removes the typed "#wo" from the title and puts the id in the state, so the tag
// is not also part of the task's name.
TEST_F(QuickAddModalTest, ATagChosenInATasksTitleIsSelectedOnceAndANotesTitleTakesOnlyMentions) {
    open();
    const DateTime at = DateTime::utc(2026, 3, 1);
    const Tag work({.id = QStringLiteral("t9"), .name = QStringLiteral("work"), .createdAt = at, .updatedAt = at});
    type(QStringLiteral("Report #wo"));
    ASSERT_EQ(modal->titleField()->openPanelKind(), std::optional(MentionTriggerKind::hash));
    ASSERT_TRUE(chooseTag);
    chooseTag(work);
    QApplication::processEvents();
    EXPECT_EQ(modal->titleInput()->text(), QStringLiteral("Report "));
    EXPECT_EQ(modal->state().tagIds(), QStringList{QStringLiteral("t9")});

    // Calls the modal directly with the tag it already has, without going through the list again.
    modal->selectTag(work);
    QApplication::processEvents();
    EXPECT_EQ(modal->state().tagIds(), QStringList{QStringLiteral("t9")}) << "a tag already selected stays once";

    modal->setItemType(QuickAddItemType::note);
    // The same three trigger characters that open lists in a task's title stay ordinary text in a
    // note's.
    type(QStringLiteral("#x !h /in"));
    EXPECT_FALSE(modal->titleField()->hasOverlay());
    EXPECT_EQ(modal->titleInput()->text(), QStringLiteral("Report #x !h /in"));
}

TEST_F(QuickAddModalTest, TheDescriptionTakesMentionsOnly) {
    search->answerAtOnce = QList<SearchResult>{test::mentionHit("n1", "note", "Plan")};
    open();
    modal->descriptionInput()->setFocus();
    // Typed straight into the description, since type() writes to the title. The "#x" comes first
    // to show that it opens nothing and survives the later pick.
    QTest::keyClicks(modal->descriptionInput(), QStringLiteral("see #x @pl"));
    mentionTimers.advance(std::chrono::milliseconds(150));
    // With the list open, Tab picks the entry; it neither inserts a tab nor moves the focus on.
    QTest::keyClick(modal->descriptionInput(), Qt::Key_Tab);
    EXPECT_EQ(modal->descriptionInput()->toPlainText(), QStringLiteral("see #x @Plan "));
    ASSERT_EQ(modal->state().descriptionMentions().size(), 1);
    EXPECT_EQ(modal->state().descriptionMentions()[0].id, QStringLiteral("n1"));
}

// "!2" at the end is a marker the title already states: the list marks it, and Enter adds the task with it
// instead of picking an entry and leaving the modal open for the next line to run into this one.
TEST_F(QuickAddModalTest, TheExclamationListMarksTheTypedPriorityAndEnterAddsTheTask) {
    readTitlesForReal();
    open();
    // The marked row counts from zero, so "!1" marks row 0 and "!3" row 2.
    const struct {
        const char* marker;
        int marked;
    } markers[] = {{"!1", 0}, {"!2", 1}, {"!3", 2}};
    for (const auto& m : markers) {
        // One modal serves the three markers; clearing the title gives each a fresh start.
        modal->titleInput()->clear();
        type(QStringLiteral("Buy milk ") + QString::fromLatin1(m.marker));
        auto* menu = openPanel<PriorityTriggerMenu>();
        ASSERT_NE(menu, nullptr) << m.marker;
        EXPECT_EQ(menu->highlighted(), m.marked) << m.marker;
    }
    // The last marker typed was "!3", so low is set although nothing was picked from the list.
    EXPECT_EQ(modal->state().priority(), TaskPriority::low) << "the typed marker already set it";

    // A letter is not a marker: Enter picks from the list and the modal stays.
    modal->titleInput()->clear();
    type(QStringLiteral("Buy milk !m"));
    key(Qt::Key_Return);
    EXPECT_EQ(creates, 0);
    EXPECT_FALSE(finished);
    EXPECT_EQ(modal->titleInput()->text(), QStringLiteral("Buy milk "));
    // The "m" marks medium, and picking it removes "!m" from the title.
    EXPECT_EQ(modal->state().priority(), TaskPriority::medium);

    modal->titleInput()->clear();
    type(QStringLiteral("Buy bread !2"));
    // "!2" is already a complete marker, so the open list lets this Enter through and a single
    // press adds the task.
    key(Qt::Key_Return);
    EXPECT_EQ(creates, 1);
    EXPECT_EQ(openPanel<PriorityTriggerMenu>(), nullptr);
    gate.resolve();
    QApplication::processEvents();
    EXPECT_TRUE(finished);
    // The title goes out without its marker, and the priority travels in its own field.
    EXPECT_EQ(sent.value("title", std::string()), "Buy bread");
    EXPECT_EQ(sent.value("priority", std::string()), "medium");
}

// "/Reno" marks the project it starts, in front of the area shown above it and of a project with the letters
// further in; Enter files the task there.
TEST_F(QuickAddModalTest, TheSlashListMarksTheBestMatchFirst) {
    open();
    type(QStringLiteral("Fix roof /Reno"));
    auto* list = openPanel<LocationSuggestionPopup>();
    ASSERT_NE(list, nullptr);
    QStringList labels;
    for (const LocationSuggestion& entry : list->entries())
        labels << entry.label;
    // Home leads because its project starts with the typed letters, while Office renovation has
    // them in a later word. Area rows stay above their projects, so the best match is row 1 and
    // not row 0.
    EXPECT_EQ(labels, (QStringList{"Home", "Renovation", "Work", "Office renovation"}));
    EXPECT_EQ(list->selectedIndex(), 1);

    // The first Enter picks and removes "/Reno"; the second, with the list closed, submits.
    key(Qt::Key_Return);
    EXPECT_EQ(modal->state().projectId(), std::optional<QString>(QStringLiteral("reno")));
    // Picking a project sets the project alone, without its area.
    EXPECT_EQ(modal->state().areaId(), std::nullopt);
    EXPECT_EQ(modal->titleInput()->text(), QStringLiteral("Fix roof "));
    EXPECT_EQ(creates, 0);
    key(Qt::Key_Return);
    EXPECT_EQ(creates, 1);
    EXPECT_EQ(sent.value("project_id", std::string()), "reno");
    gate.resolve();
    QApplication::processEvents();
    EXPECT_TRUE(finished);
}

// Typed key by key from a day's page, "every mon" passes for a Monday on the way to "every month": the page's
// day stays, and the pill and chip say so.
TEST_F(QuickAddModalTest, APresetDayOutlastsWordsThatPassForDatesWhileTyping) {
    readTitlesForReal();
    // The preset day is 9 March, the rig's own today and itself a Monday.
    open({.projectId = QStringLiteral("p1"), .dueDate = DateTime::local(2026, 3, 9)});
    type(QStringLiteral("Pay rent every mon"));
    EXPECT_TRUE(modal->state().dateFromParse()) << "a Monday stands in for the moment";
    // Completes "every month on the 1st". With that the reading no longer holds a date, and the
    // preset has to come back instead of leaving the due date empty.
    type(QStringLiteral("th on the 1st"));
    EXPECT_EQ(modal->state().dueDate(), DateTime::local(2026, 3, 9));
    EXPECT_TRUE(modal->state().dateFromPreset());
    EXPECT_FALSE(modal->state().hasTime());
    // One pill for the rule and none for a date, because the day comes from the page and not from
    // the words.
    EXPECT_EQ(modal->pillLabels(), (QStringList{"every month on the 1st"}));
    EXPECT_EQ(modal->chipAccessibleNames().first(), QStringLiteral("Change schedule"));

    key(Qt::Key_Return);
    ASSERT_EQ(creates, 1);
    EXPECT_EQ(sent.value("title", std::string()), "Pay rent");
    EXPECT_EQ(DateTime::parse(sent.value("due_date", std::string())), DateTime::utc(2026, 3, 9));
    EXPECT_EQ(sent.value("project_id", std::string()), "p1");
    ASSERT_TRUE(sent.contains("recurrence"));
    // The default of 0 makes a missing month_day fail the comparison.
    EXPECT_EQ(sent["recurrence"].value("month_day", 0), 1);
    gate.resolve();
    QApplication::processEvents();
    EXPECT_TRUE(finished);
}

// "at 3" is this afternoon until it has passed, then tomorrow night: the pill says which.
TEST_F(QuickAddModalTest, TheDatePillSaysWhichDayAndTimeATimeAloneMeans) {
    readTitlesForReal();
    open(); // 13:00 in Berlin
    // At 13:00 the next three o'clock is 15:00 the same day.
    type(QStringLiteral("Call Ann at 3"));
    EXPECT_EQ(modal->pillLabels(), (QStringList{"Today, 3 PM"}));

    rig.clock.set(DateTime::utc(2026, 3, 9, 15)); // 16:00 in Berlin
    // The space changes the text, so the title is read again with the new clock. At 16:00 the
    // afternoon hour has passed, and the next three o'clock is 03:00 on the 10th.
    type(QStringLiteral(" "));
    EXPECT_EQ(modal->pillLabels(), (QStringList{"Tomorrow, 3 AM"}));
    EXPECT_EQ(modal->state().dueDate(), DateTime::local(2026, 3, 10, 3, 0));
}

} // namespace
} // namespace korvella
