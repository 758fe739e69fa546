/*
 * Drives a real find bar with simulated keys and clicks over a document in the test notation, and
 * checks its counter, the selection, the edited text and the dismiss callback. The tests call
 * open() first, since it creates the state and the bar that the other helpers use. Typed text is
 * searched after a debounce, which settle() runs out on the manual timers, so nothing waits in
 * real time.
 */
#include "features/editor/find/editor_find_bar.h"
#include "support/editor_notation.h"
#include "support/manual_timers.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// A find bar over a document, in a shown window, with the debounce on manual time.
class EditorFindBarTest : public ::testing::Test {
protected:
    // Only the document part of the notation is used, so a caret or selection mark in it would
    // have no effect here.
    void open(const char* document, bool showReplace = false) {
        state = std::make_unique<EditorState>(test::parseNotation(QString::fromUtf8(document)).document);
        // A raw pointer is enough: the window is the bar's parent and deletes it.
        bar = new EditorFindBar(
            *state, showReplace, [this] { ++dismissed; }, timers, Clock::system(), &window);
        window.resize(640, 200);
        window.show();
        // Handles the events that showing the window has queued, before keys and clicks are sent
        // to the bar.
        QApplication::processEvents();
    }
    void type(const char* text) { QTest::keyClicks(bar->findField(), QString::fromUtf8(text)); }
    void settle() { timers.advance(std::chrono::milliseconds(EditorFindBar::kSearchDebounceMs)); }
    QString doc() const { return test::notation(state->document()); }

    ManualTimers timers;
    QWidget window;
    std::unique_ptr<EditorState> state;
    EditorFindBar* bar = nullptr;
    int dismissed = 0;
};

TEST_F(EditorFindBarTest, SearchesOnceTypingPausesAndCounts) {
    open("p:cat Cat\nb:a cat");
    EXPECT_EQ(bar->counterText(), QString());
    type("ca");
    EXPECT_TRUE(bar->searchService().matches().empty()) << "searched before the pause";
    // One millisecond short of the debounce nothing may be searched yet; this pins the wait from
    // below, and settle() pins it from above.
    timers.advance(std::chrono::milliseconds(EditorFindBar::kSearchDebounceMs - 1));
    EXPECT_TRUE(bar->searchService().matches().empty());
    type("t");
    settle();
    EXPECT_EQ(bar->counterText(), QStringLiteral("1 of 3"));
    EXPECT_EQ(bar->searchService().query(), QStringLiteral("cat")) << "only the latest text is searched";
    // The first match is also selected: block 0, offsets 0 to 3.
    EXPECT_EQ(state->selection(), (EditorSelection{{{0}, 0}, {{0}, 3}}));

    // Cat drops out, so two of the three matches remain. The counter is read without settle(), so
    // the toggle has to search at once.
    QTest::mouseClick(bar->matchCaseToggle(), Qt::LeftButton);
    EXPECT_TRUE(bar->matchCaseToggle()->isChecked());
    EXPECT_EQ(bar->counterText(), QStringLiteral("1 of 2"));

    // Enter goes from 1 to 2 and then wraps to the first match; Shift+Enter goes back from 1 and
    // wraps to the last.
    QTest::keyClick(bar->findField(), Qt::Key_Return);
    EXPECT_EQ(bar->counterText(), QStringLiteral("2 of 2"));
    QTest::keyClick(bar->findField(), Qt::Key_Return);
    EXPECT_EQ(bar->counterText(), QStringLiteral("1 of 2"));
    QTest::keyClick(bar->findField(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(bar->counterText(), QStringLiteral("2 of 2"));

    // An empty field gives an empty counter, not "No results", which is for a query that finds
    // nothing.
    bar->findField()->clear();
    settle();
    EXPECT_EQ(bar->counterText(), QString());
}

TEST_F(EditorFindBarTest, InvalidPatternReadsNoResultsAndSaysWhy) {
    open("p:(a)");
    QTest::mouseClick(bar->regexToggle(), Qt::LeftButton);
    // A lone "(" is an unclosed group and does not compile. The counter reads as if nothing
    // matched, and patternInvalid() tells the two situations apart.
    type("(");
    settle();
    EXPECT_EQ(bar->counterText(), QStringLiteral("No results"));
    EXPECT_TRUE(bar->searchService().patternInvalid());
    // The field now holds "(a)", a valid group that matches just the letter, once.
    type("a)");
    settle();
    EXPECT_EQ(bar->counterText(), QStringLiteral("1 of 1"));
}

TEST_F(EditorFindBarTest, ReplacesThroughTheFieldAndTheButtons) {
    open("p:red-blue and green-gold", true);
    ASSERT_TRUE(bar->replaceShown());
    QTest::mouseClick(bar->regexToggle(), Qt::LeftButton);
    type("(\\w+)-(\\w+)");
    // Replace right after typing: the held search runs first.
    QTest::keyClicks(bar->replaceField(), QStringLiteral("\\2 \\1"));
    // Replaces the current match only: red-blue becomes "blue red", which has no hyphen left to
    // match, so the counter drops to one.
    QTest::keyClick(bar->replaceField(), Qt::Key_Return);
    EXPECT_EQ(doc(), QStringLiteral("p:blue red and green-gold"));
    EXPECT_EQ(bar->counterText(), QStringLiteral("1 of 1"));
    QTest::mouseClick(bar->replaceAllButton(), Qt::LeftButton);
    EXPECT_EQ(doc(), QStringLiteral("p:blue red and gold green"));
    EXPECT_EQ(bar->counterText(), QStringLiteral("No results"));
    // The single replacement made before is a step of its own and stays.
    state->undo();
    EXPECT_EQ(doc(), QStringLiteral("p:blue red and green-gold")) << "Replace all is one undo step";
}

TEST_F(EditorFindBarTest, ReplaceRowToggleAndClosing) {
    open("p:find me");
    EXPECT_FALSE(bar->replaceShown());
    EXPECT_EQ(bar->replaceToggle()->toolTip(), QStringLiteral("Replace"));
    QTest::mouseClick(bar->replaceToggle(), Qt::LeftButton);
    EXPECT_TRUE(bar->replaceShown());
    EXPECT_TRUE(bar->replaceField()->isVisible());
    EXPECT_EQ(bar->replaceToggle()->toolTip(), QStringLiteral("Hide replace"));

    type("me");
    settle();
    ASSERT_TRUE(bar->searchService().highlight());
    QTest::keyClick(bar->replaceField(), Qt::Key_Escape);
    EXPECT_EQ(dismissed, 1);
    EXPECT_FALSE(bar->searchService().highlight());
    // In "find me" the match covers offsets 5 to 7, and closing leaves a caret at its end.
    EXPECT_EQ(state->selection(), EditorSelection::caret({0}, 7));
    QTest::mouseClick(bar->closeButton(), Qt::LeftButton);
    EXPECT_EQ(dismissed, 1) << "closes once";
}

} // namespace
} // namespace korvella
