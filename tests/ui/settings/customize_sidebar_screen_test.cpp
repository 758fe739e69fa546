/*
 * Opens the page for customizing the sidebar over a shell container with test stores, flips items
 * by row or switch and compares three things: the page, the config provider and the writes sent.
 * open() loads the config and clears earlier puts before it builds the screen, so the counts cover
 * the test's own flips. Flips take effect through the event loop, so tests settle before they read
 * results.
 */
#include "app/shell/customize_sidebar_screen.h"
#include "app/shell/sidebar_config.h"
#include "features/scheduling/schedule_controls.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using SI = SidebarItem;

// A fixed number of rounds, so that an event posted while another is handled gets its turn too.
void settleSidebarPage() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class CustomizeSidebar : public ::testing::Test {
protected:
    void open() {
        runSync(config().load());
        shell.repository->puts.clear();
        screen = std::make_unique<CustomizeSidebarScreen>(*shell.container, &navigator);
        screen->resize(480, 1400);
        screen->show();
        settleSidebarPage();
    }
    SidebarConfigNotifier& config() { return shell.container->read(sidebarConfigProvider.notifier()); }
    // What the config says; the row's switch tells what the page shows. The two are checked side
    // by side.
    bool visible(SI item) { return shell.container->read(sidebarConfigProvider).isItemVisible(item); }
    void TearDown() override {
        screen.reset();
        settleSidebarPage();
    }

    test::ShellContainer shell;
    test::RecordingNavigator navigator;
    std::unique_ptr<CustomizeSidebarScreen> screen;
};

// The expected defaults, used both for a fresh account and for the state after a reset.
const QList<SI> kDefaultShown{SI::tomorrow, SI::next7Days, SI::someday, SI::completed, SI::savedFilters};

TEST_F(CustomizeSidebar, AFreshAccountShowsTheFiveDefaultsOnAndNeverOffersLookingBack) {
    open();
    QList<SI> order;
    for (SidebarItemRow* row : screen->rows()) {
        order << row->item();
        EXPECT_EQ(row->toggleSwitch()->isOn(), kDefaultShown.contains(row->item())) << sidebarItemName(row->item());
    }
    EXPECT_EQ(order,
              (QList<SI>{SI::tomorrow, SI::next7Days, SI::calendar, SI::goals, SI::habits, SI::someday, SI::completed,
                         SI::statistics, SI::savedFilters, SI::notes, SI::people, SI::organizations, SI::graph}));
    // No row exists for this item, so rowFor() gives null.
    EXPECT_FALSE(screen->rowFor(SI::memories));
}

TEST_F(CustomizeSidebar, ARowTapAndASwitchChangeBothFlipAndEachSendsOneWrite) {
    open();
    screen->rowFor(SI::notes)->click();
    settleSidebarPage();
    EXPECT_TRUE(visible(SI::notes));
    EXPECT_TRUE(screen->rowFor(SI::notes)->toggleSwitch()->isOn());

    // The switch sits inside a row that can be tapped itself. If its click also counted as a row
    // tap, the item would flip twice and end where it began.
    screen->rowFor(SI::tomorrow)->toggleSwitch()->click();
    settleSidebarPage();
    EXPECT_FALSE(visible(SI::tomorrow));
    EXPECT_FALSE(screen->rowFor(SI::tomorrow)->toggleSwitch()->isOn());
    EXPECT_EQ(shell.store->getBool(QStringLiteral("sidebar_item_tomorrow")), false);

    ASSERT_EQ(shell.repository->puts.size(), 2u);
    // Each write carries just the item that changed, not the whole config.
    EXPECT_EQ(shell.repository->puts[0], (Json{{"sidebar_config", {{"item_notes", true}}}}));
    EXPECT_EQ(shell.repository->puts[1], (Json{{"sidebar_config", {{"item_tomorrow", false}}}}));
}

TEST_F(CustomizeSidebar, TwoQuickFlipsEndAsTheRowStarted) {
    open();
    SidebarItemRow* row = screen->rowFor(SI::goals);
    row->click();
    // There is no settling in between, so the second flip has to build on the first: off, on, off.
    // Starting again from the old state would leave it on.
    row->click();
    settleSidebarPage();
    EXPECT_FALSE(visible(SI::goals));
    EXPECT_FALSE(row->toggleSwitch()->isOn());
}

TEST_F(CustomizeSidebar, AFailedWriteShowsTheFlipUndoneOnThePage) {
    open();
    // Makes the coming write fail. The item is off by default, so after the undo both the config
    // and the row must say off.
    shell.repository->putOutcomes = {test::FakeUserRepository::Outcome::fail};
    screen->rowFor(SI::habits)->click();
    settleSidebarPage();
    EXPECT_FALSE(visible(SI::habits));
    EXPECT_FALSE(screen->rowFor(SI::habits)->isShown());
}

TEST_F(CustomizeSidebar, ResetTurnsTheDefaultFiveOnAndTheRestOffInOneWrite) {
    open();
    // Tomorrow and saved filters go off while notes, graph and statistics go on, so the reset has
    // to correct both kinds.
    for (SI item : {SI::tomorrow, SI::savedFilters, SI::notes, SI::graph, SI::statistics})
        screen->rowFor(item)->click();
    settleSidebarPage();
    shell.repository->puts.clear();
    screen->resetButton()->click();
    settleSidebarPage();
    for (SidebarItemRow* row : screen->rows())
        EXPECT_EQ(row->isShown(), kDefaultShown.contains(row->item())) << sidebarItemName(row->item());
    ASSERT_EQ(shell.repository->puts.size(), 1u);
    EXPECT_EQ(shell.repository->puts[0], (Json{{"sidebar_config", SidebarConfig::defaults().toJson()}}));
}

} // namespace
} // namespace korvella
