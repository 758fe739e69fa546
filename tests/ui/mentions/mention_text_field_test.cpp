/*
 * Types key events into a mention field and checks its text, its mention ranges and the overlay it
 * opens. "@" starts a search whose hits show in a popup, while "#" and "!" open panels that hand a
 * tag or a priority to a callback and take the trigger text out. Time stands still until a test
 * advances the manual timers, so the delays before a search and after losing the focus are exact.
 * The fixture's make() must run before a test types or reads the field. A table at the end runs
 * single edits against token ranges.
 */
#include "core/state/provider_container.h"
#include "features/mentions/mention_suggestion_popup.h"
#include "features/mentions/mention_text_field.h"
#include "features/tasks/priority_views.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/utils/text_controller.h"
#include "support/fake_mention_search.h"
#include "support/manual_timers.h"
#include "support/qt_printers.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace korvella {
namespace {

using test::FakeMentionSearch;
using test::mentionHit;

// A window that sees every key its children let pass.
class KeyWitness : public QWidget {
public:
    // Qt passes a key on to the parent when the child ignores it, so a key in this list was not
    // used up by the field.
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys << event->key(); }
};

// A "#" panel standing in for the tag list: it records the queries it is given and picks a fixed tag.
struct FakeTagPanel {
    // The first entry after an opening is the query the panel was opened with; later ones come
    // through setQuery.
    QStringList queries;
    int moves = 0;
    // Both callbacks are filled when the field opens the panel and are empty before that, so a
    // test must type "#" before calling one.
    std::function<void(const Tag&)> onTag;
    std::function<void(const QString&)> onCreate;

    MentionTriggerPanels panels() {
        // Only the tag panel is replaced; the other triggers keep their standard panels, which is
        // how the "!" test reaches the real priorities.
        MentionTriggerPanels out = MentionTriggerPanels::standard();
        out.tags = [this](ProviderContainer&, const QString& query, std::function<void(const Tag&)> tag,
                          std::function<void(const QString&)> create) {
            queries << query;
            onTag = std::move(tag);
            onCreate = std::move(create);
            MentionTriggerPanel panel;
            panel.widget = new QWidget;
            panel.widget->setObjectName(QStringLiteral("fakeTagPanel"));
            panel.widget->setFixedHeight(80);
            panel.setQuery = [this](const QString& q) { queries << q; };
            panel.next = [this] { ++moves; };
            // The pick ignores the query: whatever was typed, the field receives the tag t1 named
            // "work".
            panel.choose = [this] {
                const DateTime at = DateTime::utc(2026, 1, 1);
                onTag(Tag(
                    {.id = QStringLiteral("t1"), .name = QStringLiteral("work"), .createdAt = at, .updatedAt = at}));
            };
            return panel;
        };
        return out;
    }
};

class MentionTextFieldTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeMentionSearch> search = std::make_shared<FakeMentionSearch>();
    // A delay on these timers ends only when a test calls advance().
    ManualTimers timers;
    ProviderContainer container{
        {mentionSearchProvider.overrideWithValue(search), mentionTimersProvider.overrideWithValue(&timers)}};
    KeyWitness window;
    TextController controller;
    MentionTextField* field = nullptr;
    // The lists passed to onMentionsChanged, oldest first, so back() is the latest report.
    QList<QList<MentionToken>> reported;
    QList<Tag> tags;
    QList<TaskPriority> priorities;
    int submitted = 0;
    FakeTagPanel tagPanel;

    void SetUp() override {
        // One hit without an alias and one with: a pick of the first inserts "Ann Lee", a pick of
        // the second inserts "ACME" instead of "Acme".
        search->answerAtOnce = QList<SearchResult>{mentionHit("p1", "person", "Ann Lee"),
                                                   mentionHit("o1", "organization", "Acme", QStringLiteral("ACME"))};
    }

    // Replaces any onMentionsChanged and onSubmitted in the options with the fixture's recorders.
    // Call it once per test, since a widget can hold only one layout.
    MentionTextField* make(MentionTextField::Options options = {}) {
        options.onMentionsChanged = [this](const QList<MentionToken>& t) { reported << t; };
        options.onSubmitted = [this] { ++submitted; };
        field = new MentionTextField(container, &controller, nullptr, std::move(options), &window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        // The stretch takes the spare height, so the field stays at the top with room below it for
        // the popup.
        layout->addStretch();
        window.resize(480, 400);
        window.show();
        window.activateWindow();
        // A widget gets the keyboard focus only in an active window, so activation is awaited
        // before setFocus().
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        field->input()->setFocus();
        return field;
    }

    // Location is enabled but gets no callback, unlike tags and priorities. A trigger without its
    // callback stays text, as a later test shows for "#".
    MentionTextField* makeWithPanels() {
        MentionTextField::Options options;
        options.triggers = {.enableHash = true, .enablePriority = true, .enableLocation = true};
        options.onTagSelected = [this](const Tag& t) { tags << t; };
        options.onPrioritySelected = [this](TaskPriority p) { priorities << p; };
        options.panels = tagPanel.panels();
        return make(std::move(options));
    }

    // keyClicks sends one key at a time, so the field handles every letter as its own edit.
    void type(const QString& text) { QTest::keyClicks(field->input(), text); }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(field->input(), k, mods); }
    QString text() const { return field->text(); }
};

TEST_F(MentionTextFieldTest, TypingAtShowsTheSuggestionsAndAPickBecomesAMention) {
    make();
    type(QStringLiteral("Call @ac"));
    ASSERT_NE(field->suggestionPopup(), nullptr);
    EXPECT_TRUE(field->suggestionPopup()->showsLoading());
    // No time passes while typing, so "@", "a" and "c" lead to a single search with the final
    // query once the 150 ms are over.
    timers.advance(150ms);
    ASSERT_EQ(search->calls.size(), 1);
    EXPECT_EQ(search->calls.back().query, QStringLiteral("ac"));
    ASSERT_EQ(field->suggestionPopup()->rows().size(), 2);
    EXPECT_TRUE(field->suggestionPopup()->rows()[0]->isSelected());
    // Under the field, 8 pixels lower, 320 wide; the field keeps the focus.
    const QRect card = OverlayHost::of(&window)->topOverlay()->contentGeometry();
    EXPECT_EQ(card.topLeft(), field->mapTo(&window, QPoint(0, field->height() + 8)));
    EXPECT_EQ(card.width(), 320);
    EXPECT_TRUE(field->input()->hasFocus());

    key(Qt::Key_Down);
    EXPECT_TRUE(field->suggestionPopup()->rows()[1]->isSelected());
    key(Qt::Key_Return);
    // The alias is what a pick inserts; Enter went to the pick, not to the form.
    EXPECT_EQ(text(), QStringLiteral("Call @ACME "));
    EXPECT_EQ(controller.text(), text());
    // "Call " is 5 long, "@ACME" 5 and the blank 1, so the caret ends at 11.
    EXPECT_EQ(field->lineEdit()->cursorPosition(), 11);
    EXPECT_EQ(submitted, 0);
    EXPECT_EQ(field->suggestionPopup(), nullptr);
    ASSERT_EQ(reported.size(), 1);
    ASSERT_EQ(reported.back().size(), 1);
    // The range starts at the "@" and its end is exclusive: 5 to 10, without the trailing blank.
    EXPECT_EQ(reported.back()[0].start, 5);
    EXPECT_EQ(reported.back()[0].end, 10);
    EXPECT_EQ(reported.back()[0].id, QStringLiteral("o1"));
}

TEST_F(MentionTextFieldTest, TokensFollowOrdinaryEditsAndBackspaceTakesAWholeMention) {
    make();
    type(QStringLiteral("@an"));
    timers.advance(150ms);
    key(Qt::Key_Tab);
    ASSERT_EQ(text(), QStringLiteral("@Ann Lee "));
    type(QStringLiteral("today"));
    key(Qt::Key_Home);
    type(QStringLiteral("Lunch "));
    ASSERT_EQ(text(), QStringLiteral("Lunch @Ann Lee today"));
    ASSERT_EQ(field->mentions().size(), 1);
    // The mention was at 0 to 8; the 6 characters of "Lunch " put before it move it to 6 to 14.
    EXPECT_EQ(field->mentions()[0].start, 6);
    EXPECT_EQ(field->mentions()[0].end, 14);
    EXPECT_EQ(reported.back(), field->mentions()); // the moved ranges were reported

    // Backspace right after the mention's trailing blank takes the mention and the blank.
    field->lineEdit()->setCursorPosition(15);
    // The mention ends at 14 and its blank is the character at 14, so a caret at 15 is just past
    // it. Characters 6 to 15 go, and "Lunch " meets "today".
    key(Qt::Key_Backspace);
    EXPECT_EQ(text(), QStringLiteral("Lunch today"));
    EXPECT_TRUE(field->mentions().isEmpty());
    EXPECT_TRUE(reported.back().isEmpty());
}

TEST_F(MentionTextFieldTest, TypingInsideAMentionDropsIt) {
    make();
    type(QStringLiteral("@an"));
    timers.advance(150ms);
    key(Qt::Key_Return);
    // Position 3 lies inside the range 0 to 8. The letter goes in as typed and the text stays;
    // only the token is lost.
    field->lineEdit()->setCursorPosition(3);
    type(QStringLiteral("x"));
    EXPECT_EQ(text(), QStringLiteral("@Anxn Lee "));
    EXPECT_TRUE(field->mentions().isEmpty());
    EXPECT_TRUE(reported.back().isEmpty());
}

// A selection switches off the whole-mention delete. The blank at 8 lies outside the range 0 to 8,
// so deleting it leaves the mention intact.
TEST_F(MentionTextFieldTest, BackspaceWithASelectionIsTheInputs) {
    make();
    type(QStringLiteral("@an"));
    timers.advance(150ms);
    key(Qt::Key_Return);
    field->lineEdit()->setSelection(8, 1); // the blank
    key(Qt::Key_Backspace);
    EXPECT_EQ(text(), QStringLiteral("@Ann Lee"));
    EXPECT_EQ(field->mentions().size(), 1);
}

TEST_F(MentionTextFieldTest, ATapOnARowPicksIt) {
    make();
    // A bare "@" with an empty query is enough to open the list.
    type(QStringLiteral("@"));
    timers.advance(150ms);
    ASSERT_NE(field->suggestionPopup(), nullptr);
    auto* row = field->suggestionPopup()->rows()[0];
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    EXPECT_EQ(text(), QStringLiteral("@Ann Lee "));
}

TEST_F(MentionTextFieldTest, EscapeClosesTheListFirstAndThenReachesTheWindow) {
    make();
    type(QStringLiteral("@a"));
    timers.advance(150ms);
    ASSERT_NE(field->suggestionPopup(), nullptr);
    // The open list uses up the first Escape; with the list gone, the second one travels up to the
    // window.
    key(Qt::Key_Escape);
    EXPECT_EQ(field->suggestionPopup(), nullptr);
    EXPECT_FALSE(window.keys.contains(Qt::Key_Escape));
    key(Qt::Key_Escape);
    EXPECT_TRUE(window.keys.contains(Qt::Key_Escape));
}

TEST_F(MentionTextFieldTest, EnterWithNoSuggestionsIsLeftToTheInput) {
    search->answerAtOnce = QList<SearchResult>{};
    make();
    type(QStringLiteral("@zz"));
    timers.advance(150ms);
    ASSERT_NE(field->suggestionPopup(), nullptr);
    EXPECT_TRUE(field->suggestionPopup()->showsEmpty());
    // With no row to pick, the popup leaves Enter alone and the field submits.
    key(Qt::Key_Return);
    EXPECT_EQ(submitted, 1);
}

TEST_F(MentionTextFieldTest, ABlankAfterTheQueryClosesTheList) {
    make();
    type(QStringLiteral("@a"));
    ASSERT_NE(field->suggestionPopup(), nullptr);
    type(QStringLiteral(" "));
    EXPECT_EQ(field->suggestionPopup(), nullptr);
    // Well past the 150 ms search delay: closing the list must also have called off the waiting
    // search.
    timers.advance(300ms);
    EXPECT_TRUE(search->calls.isEmpty());
}

TEST_F(MentionTextFieldTest, TheCallersNewTextCarriesTheTokensAlong) {
    make();
    type(QStringLiteral("@an"));
    timers.advance(150ms);
    key(Qt::Key_Return);
    // The mention's text now sits 3 characters further on, so its token moves from 0 to 3. The
    // empty text further down has no place for it, and the token is dropped.
    controller.setText(QStringLiteral("Hi @Ann Lee "));
    EXPECT_EQ(text(), QStringLiteral("Hi @Ann Lee "));
    ASSERT_EQ(field->mentions().size(), 1);
    EXPECT_EQ(field->mentions()[0].start, 3);
    controller.setText(QString());
    EXPECT_TRUE(field->mentions().isEmpty());
}

TEST_F(MentionTextFieldTest, LosingTheFocusClosesTheListAfterAMoment) {
    make();
    auto* other = new QLineEdit(&window);
    window.layout()->addWidget(other);
    other->show(); // a layout shows a new child only on a later turn of the event loop
    type(QStringLiteral("@a"));
    ASSERT_NE(field->suggestionPopup(), nullptr);
    // Focus moves at once only to a visible widget, hence the show() above. The list stays open
    // until the 50 ms delay has run.
    other->setFocus();
    EXPECT_NE(field->suggestionPopup(), nullptr);
    timers.advance(50ms);
    EXPECT_EQ(field->suggestionPopup(), nullptr);
}

TEST_F(MentionTextFieldTest, HashOpensTheTagPanelWhichFiltersAndChooses) {
    makeWithPanels();
    type(QStringLiteral("Plan #wo"));
    ASSERT_EQ(field->openPanelKind(), std::optional(MentionTriggerKind::hash));
    type(QStringLiteral("r"));
    // "#" opens the panel with an empty query, and each later letter sends the query as it then
    // stands.
    EXPECT_EQ(tagPanel.queries,
              (QStringList{QString(), QStringLiteral("w"), QStringLiteral("wo"), QStringLiteral("wor")}));
    key(Qt::Key_Down);
    EXPECT_EQ(tagPanel.moves, 1);
    // Choosing removes "#wor", from 5 on, and keeps the text before it.
    key(Qt::Key_Return);
    EXPECT_EQ(text(), QStringLiteral("Plan "));
    ASSERT_EQ(tags.size(), 1);
    EXPECT_EQ(tags[0].id(), QStringLiteral("t1"));
    EXPECT_FALSE(field->hasOverlay());
    EXPECT_EQ(submitted, 0);
}

TEST_F(MentionTextFieldTest, ACreatedTagArrivesAsADraft) {
    makeWithPanels();
    type(QStringLiteral("#garden"));
    // Calls the create callback as a panel would. The draft has a name but an empty id, and the
    // trigger text goes as it does for a picked tag.
    tagPanel.onCreate(QStringLiteral("garden"));
    EXPECT_EQ(text(), QString());
    ASSERT_EQ(tags.size(), 1);
    EXPECT_EQ(tags[0].id(), QString());
    EXPECT_EQ(tags[0].name(), QStringLiteral("garden"));
}

TEST_F(MentionTextFieldTest, EscapeOrATapOutsideTakesTheTriggerTextOut) {
    makeWithPanels();
    type(QStringLiteral("a #wo b"));
    field->lineEdit()->setCursorPosition(5);
    type(QStringLiteral("r")); // reopens the panel for "#wor"
    ASSERT_EQ(field->openPanelKind(), std::optional(MentionTriggerKind::hash));
    // Takes out "#wor", 2 to 6, and leaves the blanks on both sides of it, hence two in a row.
    key(Qt::Key_Escape);
    EXPECT_EQ(text(), QStringLiteral("a  b"));
    EXPECT_FALSE(field->hasOverlay());
    EXPECT_TRUE(tags.isEmpty());

    type(QStringLiteral("#x"));
    ASSERT_TRUE(field->hasOverlay());
    // dismiss() plays the part of the tap outside. "#x" went in between the two blanks, so the
    // text returns to what it was.
    OverlayHost::of(&window)->topOverlay()->dismiss();
    EXPECT_EQ(text(), QStringLiteral("a  b"));
}

TEST_F(MentionTextFieldTest, ATriggerWithoutItsCallbackStaysText) {
    MentionTextField::Options options;
    // The trigger is on and a panel is supplied, but onTagSelected is missing, and that alone
    // keeps the overlay shut.
    options.triggers = {.enableHash = true};
    options.panels = tagPanel.panels();
    make(std::move(options));
    type(QStringLiteral("#wo"));
    EXPECT_FALSE(field->hasOverlay());
    EXPECT_EQ(text(), QStringLiteral("#wo"));
}

TEST_F(MentionTextFieldTest, BangOpensThePrioritiesAndTheLettersPickOne) {
    makeWithPanels();
    type(QStringLiteral("Pay rent !h"));
    ASSERT_EQ(field->openPanelKind(), std::optional(MentionTriggerKind::priority));
    // The letter h has narrowed the choice to high, so Enter picks it and "!h" leaves the text.
    key(Qt::Key_Return);
    EXPECT_EQ(priorities, QList<TaskPriority>{TaskPriority::high});
    EXPECT_EQ(text(), QStringLiteral("Pay rent "));
}

TEST_F(MentionTextFieldTest, AnAtAfterAPanelReplacesIt) {
    makeWithPanels();
    type(QStringLiteral("#wo @a"));
    EXPECT_EQ(field->openPanelKind(), std::nullopt);
    EXPECT_NE(field->suggestionPopup(), nullptr);
    // The suggestion list takes the place of the tag panel and does not stack on it.
    EXPECT_EQ(OverlayHost::of(&window)->openOverlays().size(), 1);
}

TEST_F(MentionTextFieldTest, AMultiLineFieldTakesMentionsToo) {
    MentionTextField::Options options;
    options.multiLine = true;
    options.minLines = 2;
    options.maxLines = 5;
    make(std::move(options));
    ASSERT_NE(field->plainEdit(), nullptr);
    type(QStringLiteral("Notes for @an"));
    timers.advance(150ms);
    // With the list open, Enter picks even in a field where it would otherwise break the line.
    key(Qt::Key_Return);
    EXPECT_EQ(text(), QStringLiteral("Notes for @Ann Lee "));
    ASSERT_EQ(field->mentions().size(), 1);
    key(Qt::Key_Return); // no trigger: a new line
    type(QStringLiteral("x"));
    EXPECT_EQ(text(), QStringLiteral("Notes for @Ann Lee \nx"));
    EXPECT_EQ(field->mentions().size(), 1);
}

// ---- every kind of edit keeps the tokens on their text ---------------------------------------------------------

MentionToken fieldToken(const char* name, int start) {
    const QString n = QString::fromUtf8(name);
    // The range covers the "@" and the name, end exclusive: Ann at 3 ends at 3 + 1 + 3 = 7.
    // Lengths count UTF-16 units, as QString does.
    return {QStringLiteral("p-") + n,  QStringLiteral("person"), n, start,
            start + 1 + int(n.size()), MentionTriggerType::At};
}

// type and callerText use the argument of the table row; the other edits ignore it.
enum class FieldEdit { type, backspace, forwardDelete, callerText, escape };

// A field holding `text` with `tokens` and the caret at `caret`; after one edit it must show `expectedText` with
// `expectedTokens` (also the last list reported) and the caret at `expectedCaret`.
struct FieldEditCase {
    const char* name;
    QString text;
    QList<MentionToken> tokens;
    int caret;
    FieldEdit edit;
    QString argument;
    QString expectedText;
    QList<MentionToken> expectedTokens;
    // Not checked for callerText, so the value has no effect there.
    int expectedCaret;
};

class MentionFieldEdits : public MentionTextFieldTest, public ::testing::WithParamInterface<FieldEditCase> {};

TEST_P(MentionFieldEdits, KeepTheTokensOnTheirText) {
    const FieldEditCase& c = GetParam();
    makeWithPanels();
    // Text first, then tokens, then caret: the ranges need their text in place, and a later text
    // change could move the tokens or the caret.
    controller.setText(c.text);
    field->setMentions(c.tokens);
    field->lineEdit()->setCursorPosition(c.caret);
    switch (c.edit) {
    case FieldEdit::type:
        type(c.argument);
        break;
    case FieldEdit::backspace:
        key(Qt::Key_Backspace);
        break;
    case FieldEdit::forwardDelete:
        key(Qt::Key_Delete);
        break;
    case FieldEdit::callerText:
        controller.setText(c.argument);
        break;
    case FieldEdit::escape:
        // Nothing is typed in this case, so the setup with the caret behind "#wo" must already
        // have opened the panel. Without it, Escape would have nothing to take out.
        ASSERT_TRUE(field->hasOverlay()) << c.name;
        key(Qt::Key_Escape);
        break;
    }
    EXPECT_EQ(text(), c.expectedText) << c.name;
    EXPECT_EQ(field->mentions(), c.expectedTokens) << c.name;
    // The text controller holds the tokens used for drawing, and they must agree with the list the
    // field gives out.
    EXPECT_EQ(field->textController().tokens(), c.expectedTokens) << c.name << ": the drawn tokens";
    if (c.expectedTokens != c.tokens) {
        ASSERT_FALSE(reported.isEmpty()) << c.name;
        EXPECT_EQ(reported.back(), c.expectedTokens) << c.name;
    }
    if (c.edit != FieldEdit::callerText) {
        EXPECT_EQ(field->caret(), c.expectedCaret) << c.name;
    }
}

// Positions count from 0. In the third row, Bo is at 8 to 11 with its blank at 11, so Backspace at
// 12 removes 8 to 12, leaves Ann at 3 and puts the caret at 8. In the last row, dismissing takes
// out "#wo", 0 to 3, and the mention moves from 4 to 1. The final lambda names the tests case0,
// case1 and so on, since a GoogleTest name allows no blanks or punctuation, which the row names
// contain.
INSTANTIATE_TEST_SUITE_P(
    Table, MentionFieldEdits,
    ::testing::Values(FieldEditCase{"typing before a mention moves it",
                                    "@Ann x",
                                    {fieldToken("Ann", 0)},
                                    0,
                                    FieldEdit::type,
                                    "Hi ",
                                    "Hi @Ann x",
                                    {fieldToken("Ann", 3)},
                                    3},
                      FieldEditCase{"typing between two mentions moves only the second",
                                    "@Ann and @Bo",
                                    {fieldToken("Ann", 0), fieldToken("Bo", 9)},
                                    9,
                                    FieldEdit::type,
                                    "so ",
                                    "@Ann and so @Bo",
                                    {fieldToken("Ann", 0), fieldToken("Bo", 12)},
                                    12},
                      FieldEditCase{"Backspace after a moved mention's blank deletes that mention",
                                    "Hi @Ann @Bo x",
                                    {fieldToken("Ann", 3), fieldToken("Bo", 8)},
                                    12,
                                    FieldEdit::backspace,
                                    "",
                                    "Hi @Ann x",
                                    {fieldToken("Ann", 3)},
                                    8},
                      FieldEditCase{"Backspace after a letter before a mention only moves it",
                                    "ab @Ann",
                                    {fieldToken("Ann", 3)},
                                    2,
                                    FieldEdit::backspace,
                                    "",
                                    "a @Ann",
                                    {fieldToken("Ann", 2)},
                                    1},
                      FieldEditCase{"Delete before a mention moves it back",
                                    "a  @Ann",
                                    {fieldToken("Ann", 3)},
                                    1,
                                    FieldEdit::forwardDelete,
                                    "",
                                    "a @Ann",
                                    {fieldToken("Ann", 2)},
                                    1},
                      FieldEditCase{"Delete of the mention's first character drops it",
                                    "a @Ann",
                                    {fieldToken("Ann", 2)},
                                    2,
                                    FieldEdit::forwardDelete,
                                    "",
                                    "a Ann",
                                    {},
                                    2},
                      FieldEditCase{"the caller's text with words put before carries the mention",
                                    "@Ann x",
                                    {fieldToken("Ann", 0)},
                                    0,
                                    FieldEdit::callerText,
                                    "Call @Ann x",
                                    "Call @Ann x",
                                    {fieldToken("Ann", 5)},
                                    0},
                      FieldEditCase{"the caller's text with the name changed drops it",
                                    "@Ann x",
                                    {fieldToken("Ann", 0)},
                                    0,
                                    FieldEdit::callerText,
                                    "@Bnn x",
                                    "@Bnn x",
                                    {},
                                    0},
                      FieldEditCase{"dismissing a tag panel before a mention takes its text out and moves the mention",
                                    "#wo @Ann",
                                    {fieldToken("Ann", 4)},
                                    3,
                                    FieldEdit::escape,
                                    "",
                                    " @Ann",
                                    {fieldToken("Ann", 1)},
                                    0}),
    [](const ::testing::TestParamInfo<FieldEditCase>& info) { return "case" + std::to_string(info.index); });

} // namespace
} // namespace korvella
