/*
 * Opens the page for customizing the bottom bar over a shell container with test stores, and
 * checks that adding, removing, dragging and resetting keep the page and the stored order in step.
 * open() sets a start order, forgets the write this caused and builds the screen, so the recorded
 * puts belong to the test's own steps. After each step the event loop is run before slots,
 * provider or puts are read.
 */
#include "app/shell/bottom_bar_config.h"
#include "app/shell/customize_bottom_bar_screen.h"
#include "shared/components/drag/drag_controller.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using BarDest = NavDestinationId;
using Order = QList<NavDestinationId>;

// Runs several rounds because handling one event can post another, for instance a changed order
// that then rebuilds the rows.
void settleBottomBarPage() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class CustomizeBottomBar : public ::testing::Test {
protected:
    // The order of steps matters. Loading comes before setOrder() so that it cannot replace the
    // start order, and the puts are cleared after both. A second call in one test replaces the
    // earlier screen.
    void open(const Order& start) {
        runSync(config().load());
        runSync(config().setOrder(start));
        shell.repository->puts.clear();
        screen = std::make_unique<CustomizeBottomBarScreen>(*shell.container, &navigator);
        screen->resize(480, 1400);
        screen->show();
        settleBottomBarPage();
    }
    BottomBarConfig& config() { return shell.container->read(bottomBarConfigProvider.notifier()); }
    // The configured order; shownSlots() gives what the page displays. Tests compare both where
    // the two could drift apart.
    Order bar() { return shell.container->read(bottomBarConfigProvider).items; }
    QList<BottomBarSlotRow*> slotRows() const { return screen->slotList()->slotRows(); }
    // Null means that the destination is not on offer, which tests use to check that it has moved
    // into the bar.
    BottomBarItemRow* availableRow(BarDest destination) const {
        for (BottomBarItemRow* row : screen->availableRows())
            if (row->destination() == destination)
                return row;
        return nullptr;
    }
    Order shownSlots() const {
        Order shown;
        for (BottomBarSlotRow* row : slotRows())
            shown << row->destination();
        return shown;
    }
    // Drags slot `from` by its handle and drops it at the list's `y`.
    void dragSlot(int from, int y) {
        BottomBarSlotRow* row = slotRows()[from];
        QTest::mousePress(row, Qt::LeftButton, {}, row->handleRect().center());
        // The press alone has to start the drag. From here on the session is steered directly,
        // with no further mouse events.
        DragSession* drag = DragController::of(row)->active();
        ASSERT_TRUE(drag) << "the handle starts a drag at once";
        BottomBarSlotList* list = screen->slotList();
        // The session takes global positions, so the list's own y is mapped first. The x is the
        // middle of the list.
        const QPoint at = list->mapToGlobal(QPoint(list->width() / 2, y));
        drag->moveTo(at);
        drag->dropAt(at);
        settleBottomBarPage();
    }
    // A point of the list between the centres of slot `index - 1` and slot `index`.
    int yBefore(int index) const {
        const auto rows = slotRows();
        // No slot comes before the first one, so the point lies just inside its upper edge.
        if (index == 0)
            return rows[0]->geometry().top() + 2;
        // Two pixels past the previous slot's last row of pixels: a slot from 0 to 47 gives 49. An
        // index equal to the number of slots gives a point below the last one.
        return rows[index - 1]->geometry().bottom() + 2;
    }
    // The screen goes first and the leftover events run next, while the container and navigator it
    // was given still exist.
    void TearDown() override {
        screen.reset();
        settleBottomBarPage();
    }

    test::ShellContainer shell;
    test::RecordingNavigator navigator;
    std::unique_ptr<CustomizeBottomBarScreen> screen;
};

TEST_F(CustomizeBottomBar, TheLimitsShowInTheCounterTheRemoveButtonsAndTheAvailableRows) {
    struct Case {
        Order start;
        const char* counter;
        bool removable;
        bool addable;
    };
    // The lower limit, a bar between the limits and the upper limit: 2 slots can only grow, 3 can
    // go both ways and 5 can only shrink.
    for (const Case& c : {Case{{BarDest::today, BarDest::inbox}, "2 / 5", false, true},
                          Case{{BarDest::today, BarDest::inbox, BarDest::notes}, "3 / 5", true, true},
                          Case{{BarDest::today, BarDest::inbox, BarDest::notes, BarDest::goals, BarDest::habits},
                               "5 / 5",
                               true,
                               false}}) {
        open(c.start);
        EXPECT_EQ(screen->counterText(), QString::fromLatin1(c.counter));
        EXPECT_EQ(shownSlots(), c.start);
        for (BottomBarSlotRow* row : slotRows()) {
            EXPECT_EQ(row->objectName(),
                      QStringLiteral("enabled-") + QString::fromLatin1(navDestinations::of(row->destination()).name));
            EXPECT_EQ(row->removeButton()->isEnabled(), c.removable);
            EXPECT_EQ(row->removeButton()->toolTip(),
                      c.removable ? QStringLiteral("Remove from bar") : QStringLiteral("At least 2 slots required"));
        }
        // A destination is either in the bar or on offer, so the two lists together make up the
        // full set.
        EXPECT_EQ(screen->availableRows().size(), navDestinationCount - c.start.size());
        for (BottomBarItemRow* row : screen->availableRows())
            EXPECT_EQ(row->isAddEnabled(), c.addable);
    }
}

TEST_F(CustomizeBottomBar, AtTheLimitsRemoveAndAddDoNothing) {
    open({BarDest::today, BarDest::inbox});
    // The button is disabled with two slots, so the click must leave the bar as it is.
    QTest::mouseClick(slotRows()[0]->removeButton(), Qt::LeftButton);
    settleBottomBarPage();
    EXPECT_EQ(bar(), (Order{BarDest::today, BarDest::inbox}));

    open({BarDest::today, BarDest::inbox, BarDest::notes, BarDest::goals, BarDest::habits});
    // This calls the row's click() directly, so the row or page has to refuse a sixth slot,
    // whatever the mouse would have done.
    availableRow(BarDest::people)->click();
    settleBottomBarPage();
    EXPECT_EQ(bar(), (Order{BarDest::today, BarDest::inbox, BarDest::notes, BarDest::goals, BarDest::habits}));
    // Not even the unchanged order is written.
    EXPECT_TRUE(shell.repository->puts.empty());
}

TEST_F(CustomizeBottomBar, AddPutsADestinationAtTheEndAndRemoveTakesItOut) {
    open({BarDest::today, BarDest::inbox, BarDest::notes});
    availableRow(BarDest::goals)->click();
    settleBottomBarPage();
    EXPECT_EQ(shownSlots(), (Order{BarDest::today, BarDest::inbox, BarDest::notes, BarDest::goals}));
    EXPECT_FALSE(availableRow(BarDest::goals)) << "it leaves the available list";
    EXPECT_EQ(screen->counterText(), QStringLiteral("4 / 5"));
    // back() on an empty list is undefined, so the test stops here if nothing was written.
    ASSERT_FALSE(shell.repository->puts.empty());
    // The whole order is sent, not just the added destination, and the local store below keeps the
    // same names as JSON text.
    EXPECT_EQ(shell.repository->puts.back(),
              (Json{{"sidebar_config", {{"bottombar_order", {"today", "inbox", "notes", "goals"}}}}}));
    EXPECT_EQ(shell.store->getString(QString::fromLatin1(BottomBarConfig::localKey)),
              QStringLiteral(R"(["today","inbox","notes","goals"])"));

    // Index 1 is inbox, which then has to turn up among the available rows again.
    QTest::mouseClick(slotRows()[1]->removeButton(), Qt::LeftButton);
    settleBottomBarPage();
    EXPECT_EQ(shownSlots(), (Order{BarDest::today, BarDest::notes, BarDest::goals}));
    EXPECT_TRUE(availableRow(BarDest::inbox));
}

TEST_F(CustomizeBottomBar, DraggingASlotByItsHandleReordersTheBar) {
    const Order four{BarDest::today, BarDest::inbox, BarDest::notes, BarDest::aiChat};
    open(four);
    // Below the third slot is index 3 before the slot is taken out: it lands third.
    dragSlot(0, yBefore(3));
    // Taking out slot 0 shifts the rest up, so insertion index 3 becomes 2: inbox, notes, today,
    // aiChat.
    EXPECT_EQ(shownSlots(), (Order{BarDest::inbox, BarDest::notes, BarDest::today, BarDest::aiChat}));
    ASSERT_EQ(shell.repository->puts.size(), 1u);

    // Onto the first slot's upper half: the last slot goes first.
    dragSlot(3, yBefore(0));
    // Moving up needs no such shift, because the target lies before the slot that is taken out.
    EXPECT_EQ(shownSlots(), (Order{BarDest::aiChat, BarDest::inbox, BarDest::notes, BarDest::today}));
    EXPECT_EQ(bar(), shownSlots());
}

TEST_F(CustomizeBottomBar, ADropInPlaceStoresNothingAndOneJustBelowStoresTheSameOrderAgain) {
    const Order four{BarDest::today, BarDest::inbox, BarDest::notes, BarDest::aiChat};
    open(four);
    // Slot 1 dropped before index 1 has the same source and target, so the move ends before
    // anything is stored.
    dragSlot(1, yBefore(1));
    EXPECT_EQ(bar(), four);
    EXPECT_TRUE(shell.repository->puts.empty()) << "equal indexes store nothing";

    // Index 2 becomes 1 once the slot is out, so the order comes out equal, but the indexes
    // differed and one write goes out.
    dragSlot(1, yBefore(2));
    EXPECT_EQ(bar(), four);
    EXPECT_EQ(shell.repository->puts.size(), 1u) << "from i to i + 1 stores the same order again";
}

TEST_F(CustomizeBottomBar, ResetRestoresTheDefaultBarWhateverWasThere) {
    // Five destinations that are not in the default bar, so no slot can be right by being left
    // over.
    open({BarDest::habits, BarDest::goals, BarDest::people, BarDest::calendar, BarDest::graph});
    screen->resetButton()->click();
    settleBottomBarPage();
    EXPECT_EQ(shownSlots(),
              (Order{BarDest::today, BarDest::inbox, BarDest::notes, BarDest::aiChat, BarDest::settings}));
    QStringList labels;
    for (BottomBarSlotRow* row : slotRows())
        labels << row->accessibleName();
    EXPECT_EQ(labels, (QStringList{"Today", "Inbox", "Notes", "AI Chat", "Settings"}));
    // The reset is one write of the finished order, not one for each slot.
    EXPECT_EQ(shell.repository->puts.size(), 1u);
}

} // namespace
} // namespace korvella
