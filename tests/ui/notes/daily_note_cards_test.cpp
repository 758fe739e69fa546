/*
 * Checks the two daily note cards against one rig that serves today's note, its preferences and a
 * fake clock. A test prepares the rig, loads it, adds cards to the shared window and settles, then
 * reads their state or clicks them and looks at the recorded routes. Data set on the rig before
 * loading decides what the cards first see, while later changes have to reach widgets that already
 * exist. Animation time is manual, so a fold moves only when a test advances the scheduler. The
 * final test edits in the panel and follows the save back to a card.
 */
#include "features/notes/daily_note_cards.h"
#include "features/notes/daily_note_panel.h"
#include "features/notes/daily_note_preferences.h"
#include "features/notes/note_panel_session.h"
#include "features/tasks/task_list_rows.h"
#include "shared/components/animation/frame_scheduler.h"
#include "shared/components/hooks/list_slot_hooks.h"
#include "shared/components/icon/icon_view.h"
#include "shared/components/scope/provider_scope.h"
#include "support/daily_note_view_rig.h"
#include "support/shell_fakes.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <tuple>

namespace korvella {
namespace {

using test::todaysDailyNote;

// ---- the "Last edited" text

struct EditedAgoCase {
    // Age of the edit; a negative value puts the edit after the current time.
    qint64 seconds;
    const char* expected;
};

class TodayNoteEditedAgo : public ::testing::TestWithParam<EditedAgoCase> {};

// Both times are passed in, so no real clock is involved. An age of 60 puts the edit at 11:59
// against a current time of 12:00 and must read "1m ago".
TEST_P(TodayNoteEditedAgo, FollowsTheUnits) {
    const DateTime now = DateTime::utc(2026, 3, 9, 12);
    const DateTime edited =
        DateTime::fromMicrosecondsSinceEpoch(now.microsecondsSinceEpoch() - GetParam().seconds * 1000000, true);
    EXPECT_EQ(TodayNoteCard::relativeEditedTime(now, edited), QString::fromLatin1(GetParam().expected));
}

// The values sit around the unit borders and show rounding down: 59 seconds is still "just now",
// and 13 days is one week while 14 days is two. An edit in the future also reads "just now".
INSTANTIATE_TEST_SUITE_P(Units, TodayNoteEditedAgo,
                         ::testing::Values(EditedAgoCase{30, "just now"}, EditedAgoCase{59, "just now"},
                                           EditedAgoCase{-120, "just now"}, EditedAgoCase{60, "1m ago"},
                                           EditedAgoCase{59 * 60, "59m ago"}, EditedAgoCase{23 * 3600, "23h ago"},
                                           EditedAgoCase{6 * 86400, "6d ago"}, EditedAgoCase{13 * 86400, "1w ago"},
                                           EditedAgoCase{14 * 86400, "2w ago"}));

// ---- the cards over a signed-in container

// Today's daily note `note` served to both cards, shown in a window as the lists and the notes screen show them.
class DailyNoteCardsTest : public ::testing::Test {
protected:
    explicit DailyNoteCardsTest(QList<Note> notes = {todaysDailyNote(QStringLiteral("Went for a run"),
                                                                     {QStringLiteral("Went for a run")})})
        : rig(std::move(notes)) {
        window.resize(700, 500);
        setProviderScope(&window, rig.container());
        // The card helpers add to window.layout(), so the layout has to exist before they run.
        new QVBoxLayout(&window);
    }
    // Animations move only when a test advances them.
    void SetUp() override { FrameScheduler::instance().setManualTime(true); }
    // The scheduler is a shared instance, so manual time would carry over into later tests if it
    // were left on.
    void TearDown() override { FrameScheduler::instance().setManualTime(false); }
    void load() { rig.load(); }
    // One round can set off work for the next, hence the repeats. Deferred deletes are sent
    // explicitly because Qt holds back deleteLater() while no event loop is running.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            rig.state.settle();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // The card becomes a child of the window, which deletes it, so tests don't delete the returned
    // pointer.
    TodayNoteCard* todayCard(bool collapsible) {
        auto* card = new TodayNoteCard(rig.container(), &navigator, collapsible, &window);
        window.layout()->addWidget(card);
        window.show();
        settle();
        return card;
    }
    DailyNoteCard* dailyCard() {
        auto* card = new DailyNoteCard(rig.container(), &navigator, &window);
        window.layout()->addWidget(card);
        window.show();
        settle();
        return card;
    }
    void click(QWidget* widget) {
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
        settle();
    }
    void setEnabled(bool on) {
        // Changing the stored value is not enough for cards already on screen: the notifier loads
        // it again, and runSync waits for that before the widgets settle.
        rig.preferences["daily_note_enabled"] = on;
        runSync(rig.container().read(dailyNoteEnabledProvider.notifier()).load());
        settle();
    }

    // The order matters, because members are destroyed in reverse: the window and the cards in it
    // go before the navigator and the rig they were built on.
    test::DailyNoteViewRig rig;
    test::RecordingNavigator navigator;
    QWidget window;
};

TEST_F(DailyNoteCardsTest, TakeNoRoomWhileTheDailyNoteIsOff) {
    rig.preferences["daily_note_enabled"] = false;
    load();
    auto* today = todayCard(false);
    auto* daily = dailyCard();
    // Applied with the cards already built, so the switch has to reach live widgets, and turning
    // it on again has to give them their room back.
    setEnabled(false);
    EXPECT_FALSE(listSlotTakesSpace(today));
    EXPECT_EQ(today->heightForWidth(400), 0);
    EXPECT_FALSE(listSlotTakesSpace(daily));
    EXPECT_EQ(daily->sizeHint().height(), 0);
    setEnabled(true);
    EXPECT_TRUE(listSlotTakesSpace(today));
    EXPECT_GT(today->heightForWidth(400), 0);
    EXPECT_TRUE(listSlotTakesSpace(daily));
}

TEST_F(DailyNoteCardsTest, ANoteWithTextShowsItsPreviewEditTimeAndDot) {
    load();
    auto* today = todayCard(false);
    auto* daily = dailyCard();
    EXPECT_TRUE(today->hasText());
    EXPECT_EQ(today->preview()->text(), QStringLiteral("Went for a run"));
    EXPECT_FALSE(today->preview()->isPrompt());
    // Edited at 11:00, the rig's clock says 12:00.
    EXPECT_EQ(today->lastEditedText(), QStringLiteral("Last edited 1h ago"));
    EXPECT_TRUE(daily->showsDot());
    EXPECT_EQ(daily->dayLabel(), QStringLiteral("Today"));
    EXPECT_FALSE(daily->showsRing());
}

TEST_F(DailyNoteCardsTest, PreviewKeepsToThreeLines) {
    load();
    auto* today = todayCard(false);
    // Set straight on the preview to get five lines against a limit of three. The third must end
    // in an ellipsis to show that text was cut.
    today->preview()->setText(QStringLiteral("one\ntwo\nthree\nfour\nfive"), false);
    const QStringList lines = today->preview()->linesAt(300);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("one"));
    EXPECT_TRUE(lines[2].endsWith(QChar(0x2026))) << lines[2].toStdString();
}

// Whatever the daily note holds that has no text: the prompt, no time, no dot.
struct BlankDailyNoteCase {
    // Becomes the test's name suffix, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    // Without a value the note has no content at all, which is a different case from content made
    // of blanks.
    std::optional<QString> content;
    // Handed to todaysDailyNote() apart from the content, so a document whose lines are blank can
    // be covered too.
    QStringList lines;
};

class DailyNoteCardsBlank : public DailyNoteCardsTest, public ::testing::WithParamInterface<BlankDailyNoteCase> {
protected:
    // GetParam() can be used this early because gtest keeps the parameter in a static, set before
    // the fixture is constructed. The parameter base itself is constructed only after
    // DailyNoteCardsTest.
    DailyNoteCardsBlank()
        : DailyNoteCardsTest({todaysDailyNote(GetParam().content, GetParam().lines)}) {}
};

TEST_P(DailyNoteCardsBlank, ShowTheWritingPromptWithoutTimeOrDot) {
    load();
    auto* today = todayCard(false);
    auto* daily = dailyCard();
    EXPECT_FALSE(today->hasText());
    EXPECT_TRUE(today->preview()->isPrompt());
    EXPECT_EQ(today->preview()->text(), QStringLiteral("Tap to start writing…"));
    EXPECT_TRUE(today->lastEditedText().isEmpty());
    EXPECT_FALSE(daily->showsDot());
    // The panel gets the same note, so it has to agree with the cards on what counts as blank.
    auto* panel = new DailyNotePanel(rig.container(), &navigator, &window);
    window.layout()->addWidget(panel);
    settle();
    EXPECT_EQ(panel->mode(), DailyNotePanel::Mode::prompt);
}

INSTANTIATE_TEST_SUITE_P(Notes, DailyNoteCardsBlank,
                         ::testing::Values(BlankDailyNoteCase{"Spaces", QStringLiteral("  \n\t "), {}},
                                           BlankDailyNoteCase{"Nothing", std::nullopt, {}},
                                           BlankDailyNoteCase{
                                               "BlankDocument", QStringLiteral(" "), {QStringLiteral("   ")}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DailyNoteCardsTest, CompactCardFoldsWithTheChevronAndIgnoresTapsWhileFolded) {
    load();
    auto* card = todayCard(true);
    ASSERT_NE(card->chevron(), nullptr);
    EXPECT_EQ(card->openArrow(), nullptr);
    EXPECT_FALSE(card->collapsed());
    // Height while unfolded, kept for comparison once the fold has run.
    const int open = card->heightForWidth(600);

    click(card->chevron());
    EXPECT_TRUE(rig.container().read(dailyNoteCollapsedProvider));
    EXPECT_TRUE(card->collapsed());
    EXPECT_TRUE(navigator.went.isEmpty()) << "the chevron opens nothing";
    // Time is manual here, so the fold needs this push before the card's height can shrink.
    FrameScheduler::instance().advance(std::chrono::milliseconds(250));
    settle();
    EXPECT_LT(card->heightForWidth(600), open);
    click(card);
    EXPECT_TRUE(navigator.went.isEmpty()) << "a folded card opens nothing";

    click(card->chevron());
    EXPECT_FALSE(card->collapsed());
    click(card);
    EXPECT_EQ(navigator.went, QStringList{QStringLiteral("push /notes/daily")});
}

// In a day list the card sits in a card slot: its edges keep the page's margin while the list's column spans the
// page (a compact window, or a wide one narrowed by a docked panel), and none while the column has room beside it.
TEST_F(DailyNoteCardsTest, InItsListTheCardKeepsThePageMarginWhileTheColumnSpansThePage) {
    load();
    // Each tuple holds collapsible, the window width, whether the column spans the page, and the
    // expected margin. At width 900 the margin follows the spans flag alone: 0 without it, 16 with
    // it.
    for (const auto& [collapsible, windowWidth, spans, margin] :
         {std::tuple{true, 400, true, 16}, std::tuple{false, 400, true, 16}, std::tuple{false, 900, false, 0},
          std::tuple{false, 900, true, 16}}) {
        SCOPED_TRACE(::testing::Message() << collapsible << " " << windowWidth << " " << spans);
        auto* column = new QWidget(&window);
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        setListColumnSpansPage(column, spans);
        // Created without a parent, since the slot takes it in. Deleting the column at the end of
        // the round then removes slot and card too, so the next case starts with an empty window.
        auto* card = new TodayNoteCard(rig.container(), &navigator, collapsible);
        auto* slot = new ListSlotFrame(card, ListSlotShape::card);
        layout->addWidget(slot);
        window.layout()->addWidget(column);
        window.resize(windowWidth, 600);
        window.show();
        settle();
        EXPECT_EQ(slot->sideMargin(), margin);
        EXPECT_EQ(card->geometry().left(), margin);
        // QRect::right() is left + width - 1, hence the extra 1: in a slot 400 wide with margin 16
        // the card ends at 383.
        EXPECT_EQ(card->geometry().right(), slot->width() - 1 - margin);
        // Climbs from the preview to the card's direct child, whose geometry is in the card's own
        // coordinates. If the preview were not inside the card, the loop would end on null and the
        // assert would stop the test.
        QWidget* content = card->preview()->parentWidget();
        while (content && content->parentWidget() != card)
            content = content->parentWidget();
        ASSERT_TRUE(content);
        EXPECT_EQ(content->geometry().left(), 0) << "the card draws no margin of its own";
        EXPECT_EQ(content->geometry().width(), card->width());
        delete column;
    }
}

TEST_F(DailyNoteCardsTest, WideCardShowsTheOpenArrowAndNeverFolds) {
    load();
    // Set before the card is built: the wide card must ignore the folded state that the compact
    // card obeys.
    rig.container().read(dailyNoteCollapsedProvider.notifier()).set(true);
    auto* card = todayCard(false);
    EXPECT_EQ(card->chevron(), nullptr);
    ASSERT_NE(card->openArrow(), nullptr);
    EXPECT_FALSE(card->collapsed());
    click(card);
    EXPECT_EQ(navigator.went, QStringList{QStringLiteral("push /notes/daily")});
}

TEST_F(DailyNoteCardsTest, TapsOpenNothingBeforeTheNoteLoaded) {
    // The hold has to be in place before listen() starts the request. This test listens itself
    // instead of calling load(), and keeps the subscription in the rig so that it outlasts this
    // statement.
    rig.holdDaily = true;
    rig.daily = rig.container().listen(dailyNoteProvider, [](const auto&) {});
    settle();
    auto* today = todayCard(false);
    auto* daily = dailyCard();
    // Loading: the card shows as for a note without text, the other its ring.
    EXPECT_TRUE(listSlotTakesSpace(today));
    EXPECT_TRUE(today->preview()->isPrompt());
    EXPECT_TRUE(daily->showsRing());
    click(today);
    click(daily);
    EXPECT_TRUE(navigator.went.isEmpty());

    // Lets the held answer through. The ring must go, and the same click that did nothing before
    // now opens the note.
    rig.dailyHeld.resolve();
    settle();
    EXPECT_FALSE(daily->showsRing());
    click(daily);
    EXPECT_EQ(navigator.went, QStringList{QStringLiteral("push /notes/daily")});
}

TEST_F(DailyNoteCardsTest, NoNoteForTodayLeavesTheTodayCardOut) {
    // Emptied before loading, so there is no note for today. The today card gives up its room,
    // while the other card can still be clicked but opens nothing.
    rig.dailyByDate.clear();
    load();
    auto* today = todayCard(false);
    auto* daily = dailyCard();
    EXPECT_FALSE(listSlotTakesSpace(today));
    EXPECT_FALSE(daily->showsDot());
    click(daily);
    EXPECT_TRUE(navigator.went.isEmpty());
}

TEST_F(DailyNoteCardsTest, KeyboardOpensTheNote) {
    load();
    auto* card = dailyCard();
    QTest::keyClick(card, Qt::Key_Return);
    settle();
    EXPECT_EQ(navigator.went, QStringList{QStringLiteral("push /notes/daily")});
}

TEST_F(DailyNoteCardsTest, ASaveInThePanelReachesTheCards) {
    load();
    auto* today = todayCard(false);
    auto* panel = new DailyNotePanel(rig.container(), &navigator, &window);
    window.layout()->addWidget(panel);
    settle();
    panel->startEditing();
    settle();
    ASSERT_TRUE(panel->session().editing());
    UnifiedEditorController* editor = panel->session().editor();
    // Goes in at offset 0 of the first node, ahead of the existing text, so the card's preview
    // must begin with it.
    editor->editorState().apply(Transaction().insertText({0}, 0, QStringLiteral("Slept well. ")));
    // Both forms are taken while editing lasts, to compare with what is stored and previewed after
    // stopEditing().
    const QString typed = editor->toJsonString();
    const QString plain = editor->toPlainText();
    // Moves the fake timers on so that a save waiting on them can run without real delay.
    rig.state.timers.advance(std::chrono::milliseconds(1500));
    settle();
    rig.state.clock.advanceSeconds(120);
    panel->stopEditing();
    settle();
    // A single PUT is allowed, so the timers and stopEditing() together must write the text just
    // once.
    ASSERT_EQ(rig.state.server.writeLines(), QStringList{QStringLiteral("PUT /notes/daily")});
    EXPECT_EQ(rig.dailyNote()->contentDelta(), typed);
    EXPECT_TRUE(today->preview()->text().startsWith(QStringLiteral("Slept well.")))
        << today->preview()->text().toStdString();
    EXPECT_EQ(panel->mode(), DailyNotePanel::Mode::preview);
    EXPECT_EQ(panel->previewDocument()->toPlainText(), plain);
}

} // namespace
} // namespace korvella
