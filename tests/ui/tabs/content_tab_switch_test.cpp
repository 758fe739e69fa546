/*
 * Drives a two-tab switch through a hand-advanced clock and checks what it draws and what it
 * reports. The fixture plays the owning screen: config() hands the stored selection to the switch,
 * onSelect writes the reported tab back, and setConfig() closes the loop. Two timelines run side
 * by side: the controller's animation decides when a choice is reported, while the indicator, lift
 * and placement easings only affect drawing. A test therefore has to advance time past the
 * relevant duration before checking an end state.
 */
#include "shared/components/tabs/content_tab_switch.h"
#include "shared/components/tabs/tab_controller.h"
#include "shared/utils/motion_settings.h"
#include "support/manual_frame_time.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

struct TabOrderCase {
    const char* defaultTab;
    ContentTab first;
};
class ContentTabOrder : public ::testing::TestWithParam<TabOrderCase> {};
// With two tabs, order[1] differing from order[0] proves that both are present. The position
// lookup is the inverse of indexing, so looking up order[1] gives 1.
TEST_P(ContentTabOrder, PutsNotesFirstOnlyForTheTextNotes) {
    const auto order = contentTabOrder(QString::fromUtf8(GetParam().defaultTab));
    EXPECT_EQ(order[0], GetParam().first);
    EXPECT_NE(order[1], order[0]);
    EXPECT_EQ(contentTabPosition(order, order[1]), 1);
}
// The match is exact: "Notes" with a capital falls back to tasks first, as do an empty and an
// unknown value.
INSTANTIATE_TEST_SUITE_P(Defaults, ContentTabOrder,
                         ::testing::Values(TabOrderCase{"notes", ContentTab::notes},
                                           TabOrderCase{"tasks", ContentTab::tasks},
                                           TabOrderCase{"Notes", ContentTab::tasks},
                                           TabOrderCase{"", ContentTab::tasks},
                                           TabOrderCase{"board", ContentTab::tasks}));

// A screen that owns the selection: it stores what the switch reports and rebuilds the switch with it.
class ContentTabSwitchTest : public testing::ManualFrameTime {
protected:
    // The selection is stored first because config() reads it. Sizing to the hint gives tabRect()
    // real geometry, which the click and drag tests turn into positions.
    void make(ContentTab selected, const QString& defaultTab) {
        selectedTab = selected;
        tabs = std::make_unique<ContentTabSwitch>(config(defaultTab));
        tabs->resize(tabs->sizeHint());
        tabs->show();
    }
    // Reads selectedTab at the time of the call, so a test can change the field and call this
    // again to act as a screen that rebuilds.
    ContentTabSwitch::Config config(const QString& defaultTab) {
        ContentTabSwitch::Config c;
        c.selectedTab = selectedTab;
        c.defaultTab = defaultTab;
        c.onSelect = [this](ContentTab tab) {
            reported.push_back(tab);
            selectedTab = tab;
        };
        return c;
    }
    // The extra 50 ms carries the clock past the end, so the final step is included.
    void finishAnimation() { advance(TabController::kAnimationMs + 50); }

    ContentTab selectedTab = ContentTab::tasks;
    std::vector<ContentTab> reported;
    // Declared last and so destroyed first: the callback held by the switch captures the fixture
    // and writes to the members above.
    std::unique_ptr<ContentTabSwitch> tabs;
};

TEST_F(ContentTabSwitchTest, StartsOnTheSelectedTabInTheDefaultTabsOrder) {
    // Notes come first here, so the selected tasks tab sits in slot 1 and the controller starts at
    // index 1 without a report.
    make(ContentTab::tasks, QStringLiteral("notes"));
    EXPECT_EQ(tabs->tabOrder()[0], ContentTab::notes);
    EXPECT_EQ(tabs->controller()->index(), 1);
    EXPECT_EQ(tabs->controller()->length(), 2);
    EXPECT_FALSE(tabs->dragState().draggedTab);
    EXPECT_EQ(tabs->dragState().offset, 0);
    EXPECT_FALSE(tabs->dragState().pastThreshold);
    EXPECT_TRUE(reported.empty());
}

TEST_F(ContentTabSwitchTest, ATapReportsOnceWhenTheAnimationHasEnded) {
    make(ContentTab::tasks, QStringLiteral("tasks"));
    // With tasks as the default, slot 1 is notes.
    QTest::mouseClick(tabs.get(), Qt::LeftButton, {}, tabs->tabRect(1).center().toPoint());
    EXPECT_TRUE(tabs->controller()->indexIsChanging());
    EXPECT_TRUE(reported.empty()) << "nothing while the animation runs";
    advance(100);
    EXPECT_TRUE(reported.empty());
    finishAnimation();
    EXPECT_EQ(reported, std::vector<ContentTab>{ContentTab::notes});
    // The screen rebuilds with what it stored: no change, nothing more.
    tabs->setConfig(config(QStringLiteral("tasks")));
    finishAnimation();
    // The stored tab is already the controller's index, so the rebuild starts no animation and the
    // count stays at one.
    EXPECT_EQ(reported.size(), 1u);
    EXPECT_EQ(selectedTab, ContentTab::notes);
}

TEST_F(ContentTabSwitchTest, ASelectionByTheScreenAnimatesThereAndReportsThatSameTab) {
    make(ContentTab::tasks, QStringLiteral("tasks"));
    // Written directly, not through onSelect, so the next config asks for index 1 while the
    // controller is still at 0.
    selectedTab = ContentTab::notes; // a keyboard shortcut of the screen
    tabs->setConfig(config(QStringLiteral("tasks")));
    EXPECT_EQ(tabs->controller()->index(), 1);
    EXPECT_TRUE(tabs->controller()->indexIsChanging());
    EXPECT_TRUE(reported.empty());
    finishAnimation();
    // The screen's own change comes back through onSelect too, so a handler must accept the value
    // it already holds.
    EXPECT_EQ(reported, std::vector<ContentTab>{ContentTab::notes});
}

TEST_F(ContentTabSwitchTest, AChangeWithoutAnimationReportsAtOnce) {
    make(ContentTab::tasks, QStringLiteral("tasks"));
    // setIndex() jumps instead of animating, so the report is there before the clock has moved.
    tabs->controller()->setIndex(1);
    EXPECT_EQ(reported, std::vector<ContentTab>{ContentTab::notes});
}

TEST_F(ContentTabSwitchTest, ANewDefaultTabReplacesTheControllerAndReportsNothing) {
    make(ContentTab::tasks, QStringLiteral("tasks"));
    // QPointer becomes null when its object is deleted, which lets the test tell a disposed
    // controller from a deleted one.
    QPointer<TabController> old = tabs->controller();
    EXPECT_EQ(old->listenerCount(), 1);
    // The selection is still tasks, but its slot changes from 0 to 1. The new controller starts
    // there directly, since moving a slot is not a new choice.
    tabs->setConfig(config(QStringLiteral("notes")));
    EXPECT_EQ(tabs->tabOrder()[0], ContentTab::notes);
    EXPECT_NE(tabs->controller(), old.data());
    EXPECT_EQ(tabs->controller()->index(), 1);
    EXPECT_FALSE(tabs->controller()->indexIsChanging());
    // Disposal and removal of the listener happen inside setConfig(); the object itself lives on
    // until its deferred delete is delivered.
    ASSERT_TRUE(old);
    EXPECT_TRUE(old->isDisposed());
    EXPECT_EQ(old->listenerCount(), 0);
    // Deferred deletes wait for an event loop, and none runs here, so they are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(old) << "disposed";
    // Gives a late report the time to show up before checking that there was none.
    finishAnimation();
    EXPECT_TRUE(reported.empty());
}

TEST_F(ContentTabSwitchTest, TheSameDefaultKeepsTheControllerAndReleaseDisposesIt) {
    make(ContentTab::notes, QStringLiteral("tasks"));
    QPointer<TabController> controller = tabs->controller();
    tabs->setConfig(config(QStringLiteral("tasks")));
    EXPECT_EQ(tabs->controller(), controller.data());
    // Destroying the switch detaches its listener at once, while the controller stays until the
    // deferred delete below.
    tabs.reset();
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->listenerCount(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(controller);
}

TEST_F(ContentTabSwitchTest, TheKeysMoveBetweenTheTabs) {
    make(ContentTab::tasks, QStringLiteral("tasks"));
    tabs->setFocus();
    QTest::keyClick(tabs.get(), Qt::Key_Right);
    // Each move is run to its end before the next key, so both tabs are reported, in order.
    finishAnimation();
    QTest::keyClick(tabs.get(), Qt::Key_Left);
    finishAnimation();
    EXPECT_EQ(reported, (std::vector<ContentTab>{ContentTab::notes, ContentTab::tasks}));
}

TEST_F(ContentTabSwitchTest, TheIndicatorTakes200MsWhileTheChoiceWaitsForTheControllersEnd) {
    make(ContentTab::tasks, QStringLiteral("tasks"));
    EXPECT_EQ(tabs->indicatorPosition(), 0.0);
    tabs->tapTab(1);
    advance(ContentTabSwitch::kIndicatorMs / 2);
    EXPECT_GT(tabs->indicatorPosition(), 0.0);
    EXPECT_LT(tabs->indicatorPosition(), 1.0);
    // The two halves plus 10 ms pass the indicator's end but not the controller's, so the
    // underline has arrived while the choice is still unreported.
    advance(ContentTabSwitch::kIndicatorMs / 2 + 10);
    EXPECT_NEAR(tabs->indicatorPosition(), 1.0, 1e-9);
    EXPECT_TRUE(reported.empty());
    finishAnimation();
    EXPECT_EQ(reported, std::vector<ContentTab>{ContentTab::notes});
}

TEST_F(ContentTabSwitchTest, ADraggedTabFollowsAtOnceWhileTheOtherEasesIntoItsSlotAndBack) {
    make(ContentTab::tasks, QStringLiteral("tasks"));
    // Drags are given in pixels and tabLeft() answers in slot widths, so 0.3 * slot reads back as
    // 0.3.
    const double slot = tabs->tabRect(0).width();
    tabs->beginTabDrag(0);
    tabs->moveTabDrag(0.3 * slot);
    EXPECT_NEAR(tabs->tabLeft(ContentTab::tasks), 0.3, 1e-9);
    EXPECT_EQ(tabs->tabLeft(ContentTab::notes), 1.0) << "before the threshold the other tab stays";
    advance(ContentTabSwitch::kLiftMs / 2);
    EXPECT_GT(tabs->tabScale(ContentTab::tasks), 1.0);
    EXPECT_LT(tabs->tabScale(ContentTab::tasks), 1.05);
    advance(ContentTabSwitch::kLiftMs);
    EXPECT_NEAR(tabs->tabScale(ContentTab::tasks), 1.05, 1e-9);
    EXPECT_EQ(tabs->tabScale(ContentTab::notes), 1.0);

    // Moves add up: 0.3 + 0.2 puts the dragged tab at 0.5, now past the threshold, and the other
    // tab starts easing from slot 1 to slot 0.
    tabs->moveTabDrag(0.2 * slot);
    ASSERT_TRUE(tabs->dragState().pastThreshold);
    EXPECT_NEAR(tabs->tabLeft(ContentTab::tasks), 0.5, 1e-9);
    advance(ContentTabSwitch::kPlaceMs / 2);
    EXPECT_GT(tabs->tabLeft(ContentTab::notes), 0.0);
    EXPECT_LT(tabs->tabLeft(ContentTab::notes), 1.0);
    advance(ContentTabSwitch::kPlaceMs);
    EXPECT_NEAR(tabs->tabLeft(ContentTab::notes), 0.0, 1e-9);

    // Released: both ease back into the slots of the order, from where they were drawn.
    tabs->endTabDrag();
    // No time has passed since the release, so the tab must still be drawn at 0.5; a jump here
    // would be visible.
    EXPECT_NEAR(tabs->tabLeft(ContentTab::tasks), 0.5, 1e-9);
    advance(ContentTabSwitch::kPlaceMs / 2);
    EXPECT_GT(tabs->tabLeft(ContentTab::tasks), 0.0);
    EXPECT_LT(tabs->tabLeft(ContentTab::tasks), 0.5);
    advance(ContentTabSwitch::kPlaceMs);
    // Dropping past the threshold does not reorder: tasks returns to slot 0 and notes to slot 1.
    EXPECT_NEAR(tabs->tabLeft(ContentTab::tasks), 0.0, 1e-9);
    EXPECT_NEAR(tabs->tabLeft(ContentTab::notes), 1.0, 1e-9);
    EXPECT_NEAR(tabs->tabScale(ContentTab::tasks), 1.0, 1e-9);
}

TEST_F(ContentTabSwitchTest, ANewOrderEasesTheTabsOverAndReducedMotionJumps) {
    make(ContentTab::tasks, QStringLiteral("tasks"));
    tabs->setConfig(config(QStringLiteral("notes")));
    EXPECT_EQ(tabs->indicatorPosition(), 1.0) << "the underline stays with its tab";
    // The order has changed, but the tab is drawn from its old slot until the clock moves.
    EXPECT_EQ(tabs->tabLeft(ContentTab::tasks), 0.0);
    advance(ContentTabSwitch::kPlaceMs + 10);
    EXPECT_NEAR(tabs->tabLeft(ContentTab::tasks), 1.0, 1e-9);
    EXPECT_NEAR(tabs->tabLeft(ContentTab::notes), 0.0, 1e-9);

    // The setting belongs to a shared instance, so the values are read into locals and it is
    // switched back before the checks. The clock is not advanced in between, so each value must
    // already be final.
    MotionSettings::instance().setDisableAnimations(true);
    tabs->setConfig(config(QStringLiteral("tasks")));
    const double tasksLeft = tabs->tabLeft(ContentTab::tasks);
    tabs->tapTab(1);
    const double indicator = tabs->indicatorPosition();
    // Slot 1 is notes again after the default went back to tasks, hence the scale is read for
    // notes.
    tabs->beginTabDrag(1);
    const double scale = tabs->tabScale(ContentTab::notes);
    tabs->endTabDrag();
    MotionSettings::instance().setDisableAnimations(false);
    EXPECT_EQ(tasksLeft, 0.0);
    EXPECT_EQ(indicator, 1.0);
    EXPECT_DOUBLE_EQ(scale, 1.05);
}

} // namespace
} // namespace korvella
