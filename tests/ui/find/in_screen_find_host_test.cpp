/*
 * Drives the find bar of one screen the way a user would, with real key and mouse events, and
 * checks what comes out in three places: the shared find state, the bar's widgets and the row
 * marks. The fake screen supplies the rows and records each reveal; the host sits between it and
 * the provider container. The fixture shows and focuses a fresh screen before each test, and its
 * input helpers run the event loop afterwards, so expectations read settled results. State is read
 * straight from the container under the same key the host was given, so the two must stay equal.
 */
#include "core/state/provider_container.h"
#include "shared/components/find/in_screen_find.h"
#include "shared/components/find/in_screen_find_bar.h"
#include "shared/components/find/in_screen_find_host.h"
#include "shared/utils/focus_node.h"
#include "shared/utils/text_controller.h"
#include "support/qt_printers.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QShortcut>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

// A screen of plain rows: its collect matches titles, its rows show the marks the host hands out.
class FakeFindScreen : public QWidget {
public:
    // Strong focus policy lets the screen itself hold the keyboard focus, which the tests need
    // before the bar is open and again after it closes. The reveal callback logs "id@index", where
    // the index is the row's place in the whole list, not among the matches: the second match for
    // "milk" is logged as "Oat milk@2".
    FakeFindScreen(ProviderContainer& container, QStringList titles, QWidget* parent = nullptr)
        : QWidget(parent)
        , titles(std::move(titles)) {
        setFocusPolicy(Qt::StrongFocus);
        auto* column = new QVBoxLayout(this);
        host = new InScreenFindHost(container, this, QStringLiteral("project_p1"),
                                    [this](const QString& query) { return collect(query); });
        column->addWidget(host->bar());
        column->addStretch(1);
        host->setReveal(
            [this](const QString& id, int index) { revealed << id + QLatin1Char('@') + QString::number(index); });
        QObject::connect(host, &InScreenFindHost::marksChanged, this, [this] { ++rebinds; });
    }

    // Every row is listed in itemIds, but matchIds stays empty for a blank or all-space query,
    // because an empty string is contained in any title and would otherwise match every row.
    // Titles double as ids, so they must be distinct for marks and reveals to tell rows apart.
    FindItems collect(const QString& query) const {
        FindItems items;
        const QString q = query.trimmed().toLower();
        for (const QString& t : titles) {
            items.itemIds << t;
            if (!q.isEmpty() && t.toLower().contains(q))
                items.matchIds << t;
        }
        return items;
    }

    // '.', 'm' or 'c' per row.
    QString marks() const {
        QString out;
        for (const QString& t : titles) {
            const FindMark m = host->marks().markOf(t);
            out += m == FindMark::current ? 'c' : m == FindMark::match ? 'm' : '.';
        }
        return out;
    }

    QStringList titles;
    InScreenFindHost* host = nullptr;
    QStringList revealed;
    int rebinds = 0;
};

// Tests share the seven titles set up here, so their counts depend on them: "milk" is in four,
// "butter" in two and "tea" in none. Changing a title means working out the expected marks again.
class InScreenFindHostTest : public ::testing::Test {
protected:
    void SetUp() override { makeScreen(); }

    // The window is activated and focused explicitly, since key events go to the focus widget and
    // the tests expect the focus to return to the screen.
    void makeScreen() {
        screen = std::make_unique<FakeFindScreen>(
            container, QStringList{"Milk", "Bread", "Oat milk", "Butter", "Milkshake", "Coffee", "Buttermilk"});
        screen->resize(600, 400);
        screen->show();
        QApplication::setActiveWindow(screen.get());
        screen->setFocus();
        settle();
    }

    // Handling one event can post another, so a few passes are made instead of one. It doesn't
    // wait for time to pass; the tooltip test has to use qWait for that.
    static void settle() {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }

    InScreenFindState state() { return container.read(inScreenFindProvider(QStringLiteral("project_p1"))); }
    InScreenFindBar* bar() { return screen->host->bar(); }
    QLineEdit* field() { return bar()->field(); }
    // Sends the key to whatever has the focus, falling back to the screen, so a second call also
    // works while the field is focused.
    void openWithKeys(Qt::KeyboardModifier modifier = Qt::ControlModifier) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : screen.get();
        QTest::keyClick(target, Qt::Key_F, modifier);
        settle();
    }
    // The event loop runs once after the whole text, not between characters. The no-results test
    // leans on this: "t" alone already matches "Oat milk". Text goes to the field directly,
    // whether or not it has the focus.
    void type(const char* text) {
        QTest::keyClicks(field(), QString::fromUtf8(text));
        settle();
    }
    // Unlike type(), this needs some widget to have the focus, as there is no fallback; tests open
    // the bar first.
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), k, modifiers);
        settle();
    }
    void click(QWidget* w) {
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }

    // Declared before the screen so that it is destroyed after it: the screen hands this container
    // to its host by reference.
    ProviderContainer container;
    std::unique_ptr<FakeFindScreen> screen;
};

TEST_F(InScreenFindHostTest, ControlFOpensTheBarAndFocusesTheField) {
    EXPECT_FALSE(bar()->isVisible());
    openWithKeys();
    EXPECT_TRUE(state().isOpen);
    EXPECT_TRUE(bar()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), field());
    EXPECT_TRUE(screen->host->focusNode()->hasFocus());
    EXPECT_EQ(field()->placeholderText(), QStringLiteral("Find in this list…"));
    EXPECT_EQ(bar()->statusText(), QString()) << "a blank field shows no status";
    EXPECT_FALSE(bar()->previousButton()->isEnabled());
    EXPECT_FALSE(bar()->nextButton()->isEnabled());
    EXPECT_TRUE(bar()->closeButton()->isEnabled());
    EXPECT_EQ(screen->marks(), QStringLiteral(".......")) << "a blank query marks nothing";
    EXPECT_TRUE(screen->revealed.isEmpty()) << "a blank query does not scroll";
}

TEST_F(InScreenFindHostTest, MetaFOpensTooAndTheTooltipsNameTheKeys) {
    openWithKeys(Qt::MetaModifier);
    EXPECT_TRUE(state().isOpen);
    EXPECT_EQ(bar()->previousButton()->toolTip(), QStringLiteral("Previous (Shift+Enter)"));
    EXPECT_EQ(bar()->nextButton()->toolTip(), QStringLiteral("Next (Enter)"));
    EXPECT_EQ(bar()->closeButton()->toolTip(), QStringLiteral("Close (Esc)"));
}

TEST_F(InScreenFindHostTest, TypingCountsMarksAndRevealsTheFirstMatch) {
    openWithKeys();
    type("milk");
    // The fields are open flag, query, current index and match count. The index counts from zero
    // while the status text counts from one, so index 0 of 4 reads "1 of 4".
    EXPECT_EQ(state(), (InScreenFindState{true, QStringLiteral("milk"), 0, 4}));
    EXPECT_EQ(bar()->statusText(), QStringLiteral("1 of 4"));
    EXPECT_EQ(screen->marks(), QStringLiteral("c.m.m.m"));
    EXPECT_EQ(screen->host->marks().query(), QStringLiteral("milk"));
    EXPECT_EQ(screen->host->textController()->text(), QStringLiteral("milk"));
    ASSERT_FALSE(screen->revealed.isEmpty());
    EXPECT_EQ(screen->revealed.last(), QStringLiteral("Milk@0"));
    EXPECT_TRUE(bar()->previousButton()->isEnabled());
    EXPECT_TRUE(bar()->nextButton()->isEnabled());
}

TEST_F(InScreenFindHostTest, EnterAndShiftEnterStepAndWrap) {
    openWithKeys();
    type("milk");
    // From index 0 the keys walk 1, 2, 3, then wrap to 0, and Shift+Enter wraps back to 3.
    key(Qt::Key_Return);
    EXPECT_EQ(state().currentMatchIndex, 1);
    EXPECT_EQ(bar()->statusText(), QStringLiteral("2 of 4"));
    EXPECT_EQ(screen->marks(), QStringLiteral("m.c.m.m"));
    EXPECT_EQ(screen->revealed.last(), QStringLiteral("Oat milk@2"));
    key(Qt::Key_Enter); // the keypad's Enter too
    key(Qt::Key_Return);
    EXPECT_EQ(state().currentMatchIndex, 3);
    key(Qt::Key_Return);
    EXPECT_EQ(state().currentMatchIndex, 0) << "from the last match, next goes to the first";
    key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(state().currentMatchIndex, 3) << "from the first match, previous goes to the last";
    EXPECT_EQ(bar()->statusText(), QStringLiteral("4 of 4"));
    EXPECT_EQ(field()->text(), QStringLiteral("milk")) << "Shift+Enter never reaches the field";
    EXPECT_EQ(screen->revealed.last(), QStringLiteral("Buttermilk@6"));
}

TEST_F(InScreenFindHostTest, TheArrowButtonsStepAndANewQueryStartsAtTheFirst) {
    openWithKeys();
    type("butter");
    // "butter" matches Butter and Buttermilk, so next gives 1, the first previous gives 0 and the
    // second wraps to 1. Adding "m" leaves only Buttermilk, and the index has to drop to 0 to stay
    // inside the single match.
    click(bar()->nextButton());
    EXPECT_EQ(state().currentMatchIndex, 1);
    click(bar()->previousButton());
    click(bar()->previousButton());
    EXPECT_EQ(state().currentMatchIndex, 1);
    field()->setFocus();
    type("m");
    EXPECT_EQ(state(), (InScreenFindState{true, QStringLiteral("butterm"), 0, 1}));
    EXPECT_EQ(bar()->statusText(), QStringLiteral("1 of 1"));
}

TEST_F(InScreenFindHostTest, NoMatchesSayNoResultsAndStepNowhere) {
    openWithKeys();
    type("tea");
    EXPECT_EQ(state(), (InScreenFindState{true, QStringLiteral("tea"), 0, 0}));
    EXPECT_EQ(bar()->statusText(), QStringLiteral("No results"));
    EXPECT_FALSE(bar()->previousButton()->isEnabled());
    EXPECT_FALSE(bar()->nextButton()->isEnabled());
    key(Qt::Key_Return);
    key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(state().currentMatchIndex, 0);
    EXPECT_EQ(screen->marks(), QStringLiteral("......."));
    // "t" and "te" do match rows on the way to "tea", so an empty log also shows that half-typed
    // queries didn't scroll the list.
    EXPECT_TRUE(screen->revealed.isEmpty());
    // Emptying the field leaves no status at all.
    for (int i = 0; i < 3; ++i)
        key(Qt::Key_Backspace);
    EXPECT_EQ(bar()->statusText(), QString());
}

TEST_F(InScreenFindHostTest, EscapeClosesClearsAndGivesTheFocusBack) {
    openWithKeys();
    type("milk");
    key(Qt::Key_Return);
    key(Qt::Key_Escape);
    // Closing resets everything to the default state, query and index included, rather than just
    // hiding the bar.
    EXPECT_EQ(state(), InScreenFindState{});
    EXPECT_FALSE(bar()->isVisible());
    EXPECT_EQ(field()->text(), QString());
    EXPECT_EQ(screen->host->textController()->text(), QString());
    EXPECT_EQ(QApplication::focusWidget(), screen.get());
    EXPECT_EQ(screen->marks(), QStringLiteral("......."));
    EXPECT_EQ(screen->host->marks().query(), QString());
    // Opened again, it starts empty.
    openWithKeys();
    EXPECT_EQ(state(), (InScreenFindState{true, QString(), 0, 0}));
    EXPECT_EQ(field()->text(), QString());
}

TEST_F(InScreenFindHostTest, EscapeInTheFieldBeatsAnEscapeShortcutAroundIt) {
    int shortcutRuns = 0;
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), screen.get());
    // This context makes the shortcut active for the screen and its children, the field among
    // them. Qt offers a key to the focus widget before running a shortcut, so zero runs means the
    // field claimed Escape first.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(escape, &QShortcut::activated, screen.get(), [&shortcutRuns] { ++shortcutRuns; });
    openWithKeys();
    type("milk");
    key(Qt::Key_Escape);
    EXPECT_EQ(state(), InScreenFindState{});
    EXPECT_EQ(shortcutRuns, 0);
}

TEST_F(InScreenFindHostTest, TheCloseButtonCloses) {
    openWithKeys();
    type("milk");
    click(bar()->closeButton());
    EXPECT_EQ(state(), InScreenFindState{});
    EXPECT_FALSE(bar()->isVisible());
}

TEST_F(InScreenFindHostTest, ControlFOnAnOpenBarKeepsItsQueryAndPosition) {
    openWithKeys();
    type("milk");
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    // Moves the focus out of the field so the next Ctrl+F comes from the screen, as when the user
    // has clicked back into the list. Two Enter presses left the index at 2, and reopening must
    // not reset it.
    screen->setFocus();
    openWithKeys();
    EXPECT_EQ(state(), (InScreenFindState{true, QStringLiteral("milk"), 2, 4}));
    EXPECT_EQ(field()->text(), QStringLiteral("milk"));
    EXPECT_EQ(QApplication::focusWidget(), field());
}

TEST_F(InScreenFindHostTest, RowsThatGoShrinkTheCountAndClampTheIndex) {
    openWithKeys();
    type("milk");
    for (int i = 0; i < 3; ++i)
        key(Qt::Key_Return);
    ASSERT_EQ(state().currentMatchIndex, 3);
    // Changing the titles tells the host nothing; refresh() makes it collect again with the same
    // query. Index 3 of 4 is then past the end of the two matches left, so it is clamped to 1 and
    // the mark moves to "Oat milk". With no matches it falls to 0.
    screen->titles = QStringList{"Milk", "Bread", "Oat milk"};
    screen->host->refresh();
    settle();
    EXPECT_EQ(state(), (InScreenFindState{true, QStringLiteral("milk"), 1, 2}));
    EXPECT_EQ(bar()->statusText(), QStringLiteral("2 of 2"));
    EXPECT_EQ(screen->marks(), QStringLiteral("m.c"));
    screen->titles = QStringList{"Bread"};
    screen->host->refresh();
    settle();
    EXPECT_EQ(state(), (InScreenFindState{true, QStringLiteral("milk"), 0, 0}));
    EXPECT_EQ(bar()->statusText(), QStringLiteral("No results"));
}

TEST_F(InScreenFindHostTest, LeavingTheScreenDropsItsFindState) {
    openWithKeys();
    type("milk");
    // The old screen has to go before the new one is built. Calling makeScreen() alone would
    // construct the second while the first still existed, both using the same key. The container
    // lives on throughout, so a cleared state here comes from the screen leaving.
    screen.reset();
    settle();
    makeScreen();
    EXPECT_EQ(state(), InScreenFindState{});
    EXPECT_FALSE(bar()->isVisible());
    EXPECT_EQ(field()->text(), QString());
}

TEST_F(InScreenFindHostTest, AnArrowsTooltipWaitsFourHundredMilliseconds) {
    openWithKeys();
    type("milk");
    // The tooltip is global to the application, so one left over from earlier would spoil the
    // check that none is visible yet.
    QToolTip::hideText();
    QTest::mouseMove(bar()->nextButton());
    // Half the delay must show nothing; the second wait brings the total to one and a half delays,
    // leaving slack for a slow timer.
    QTest::qWait(FindBarIconButton::kTooltipDelayMs / 2);
    EXPECT_FALSE(QToolTip::isVisible());
    QTest::qWait(FindBarIconButton::kTooltipDelayMs);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Next (Enter)"));
    QToolTip::hideText();
}

TEST_F(InScreenFindHostTest, KeysOutsideTheScreenDoNotOpenIt) {
    // A separate top-level window, not a child of the screen, so its key events don't pass through
    // the screen's widgets.
    QWidget other;
    other.resize(200, 100);
    other.show();
    QApplication::setActiveWindow(&other);
    other.setFocus();
    settle();
    QTest::keyClick(&other, Qt::Key_F, Qt::ControlModifier);
    settle();
    EXPECT_FALSE(state().isOpen);
}

} // namespace
} // namespace korvella
