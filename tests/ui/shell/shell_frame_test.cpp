/*
 * Checks sizes, breakpoints and key shortcuts of the app's main frame by laying out real widgets.
 * frameAt builds a MainFrame of a given width on the fixture's container; the tests then resize
 * it, press keys or change state in the container, and measure the result. An animated state
 * change takes flush() to reach the widgets, advance() to run the animation and processEvents() to
 * settle the layout, in that order. The last tests measure the welcome page and the page header
 * without a frame around them.
 */
#include "app/app_router.h"
#include "app/shell/desktop_sidebar.h"
#include "app/shell/detail_panel.h"
#include "app/shell/main_frame.h"
#include "app/shell/panel_flags.h"
#include "app/shell/title_bar.h"
#include "features/onboarding/welcome_page.h"
#include "shared/components/frames/page_header.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/scope/provider_scope.h"
#include "support/manual_frame_time.h"
#include "support/shell_fakes.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

class ShellFrame : public testing::ManualFrameTime {
protected:
    test::ShellContainer s;
    AppRouter& router() { return *s.container->read(appRouterProvider); }
    // The page and its location are handed to the frame directly, with no navigation of the
    // router. This happens before show(), so the first layout already has a page. The frame must
    // not outlive the fixture, whose container and router it works on.
    std::unique_ptr<MainFrame> frameAt(int width) {
        auto frame = std::make_unique<MainFrame>(*s.container, router());
        frame->resize(width, 800);
        frame->setPage(new PlaceholderPage(QStringLiteral("Today")), QStringLiteral("/tasks/today"));
        frame->show();
        QApplication::processEvents();
        return frame;
    }
};

TEST_F(ShellFrame, TheWideLayoutStartsAtSixHundred) {
    // 600 is the first wide width and 599 the last compact one. In the compact layout the title
    // bar reserves no room for a sidebar, hence the 0.
    auto wide = frameAt(600);
    EXPECT_TRUE(wide->isWide());
    EXPECT_EQ(wide->titleBar()->sidebarBlockWidth(), 260);
    EXPECT_EQ(wide->wideFrame()->sidebar()->width(), 260);
    auto compact = frameAt(599);
    EXPECT_FALSE(compact->isWide());
    EXPECT_TRUE(compact->compactFrame());
    EXPECT_EQ(compact->titleBar()->sidebarBlockWidth(), 0);

    compact->resize(700, 800);
    QApplication::processEvents();
    EXPECT_TRUE(compact->isWide()) << "crossing the breakpoint swaps the layout";
    EXPECT_TRUE(compact->page()) << "and keeps the page";
}

TEST_F(ShellFrame, CollapsingTheSidebarLeavesTheExpandButtonAtEightEight) {
    auto frame = frameAt(1200);
    s.container->read(sidebarStateProvider.notifier()).toggle();
    s.container->flush();
    // Lets the collapse run to its end; measured earlier, the box could still be somewhere between
    // 260 and 0.
    advance(250);
    QApplication::processEvents();
    WideFrame* wide = frame->wideFrame();
    EXPECT_EQ(wide->sidebarBoxWidth(), 0);
    EXPECT_EQ(frame->titleBar()->sidebarBlockWidth(), 0);
    EXPECT_TRUE(wide->expandButton()->isVisible());
    EXPECT_EQ(wide->expandButton()->pos(), QPoint(8, 8));
    EXPECT_EQ(wide->host()->width(), 1200);
    EXPECT_EQ(wide->sidebar()->width(), 260) << "the sidebar keeps its width inside the clipped box";
}

TEST_F(ShellFrame, ThePanelDocksFromElevenHundredOfItsOwnWidth) {
    // Window 1361 with the sidebar shown leaves 1100 for the page area.
    auto frame = frameAt(1361);
    DetailPanelHost* host = frame->wideFrame()->host();
    // 1361 less 260 for the sidebar is 1101, and one more pixel lies outside the host. A window
    // one pixel narrower gives 1099, just below the limit.
    EXPECT_EQ(host->width(), 1100);
    EXPECT_TRUE(host->docked());
    EXPECT_TRUE(isDetailPanelDocked(*s.container));
    frame->resize(1360, 800);
    QApplication::processEvents();
    EXPECT_EQ(host->width(), 1099);
    EXPECT_FALSE(host->docked());
    EXPECT_FALSE(isDetailPanelDocked(*s.container)) << "callers use the host's own measure";
    // With the sidebar collapsed the panel docks at a narrower window.
    frame->resize(1100, 800);
    // With the sidebar shown, a window of 1100 would leave 839 for the host; collapsed, the host
    // gets the full 1100.
    s.container->read(sidebarStateProvider.notifier()).toggle();
    s.container->flush();
    advance(250);
    QApplication::processEvents();
    EXPECT_TRUE(host->docked());
    EXPECT_TRUE(isDetailPanelDocked(*s.container));
}

TEST_F(ShellFrame, CtrlBackslashHidesAndShowsThePanelWithItsContent) {
    auto frame = frameAt(1400);
    DetailPanel::openTask(*s.container, QStringLiteral("t1"));
    s.container->flush();
    QWidget* target = frame->wideFrame();
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Backslash, Qt::ControlModifier);
    EXPECT_FALSE(s.container->read(detailPanelVisibleProvider));
    QTest::keyClick(target, Qt::Key_Backslash, Qt::ControlModifier);
    EXPECT_TRUE(s.container->read(detailPanelVisibleProvider));
    // Visibility and content are separate state: if hiding cleared the task, showing the panel
    // again would bring up an empty one.
    EXPECT_EQ(s.container->read(detailPanelContentProvider), DetailPanelContent::task(QStringLiteral("t1")));
}

// A hidden panel leaves a strip of its own at the right edge, with a tab in its middle; a click shows the panel.
TEST_F(ShellFrame, AHiddenPanelLeavesAHandleThatShowsItAgain) {
    auto frame = frameAt(1400);
    DetailPanelHost* host = frame->wideFrame()->host();
    DetailPanelExpandHandle* handle = host->expandHandle();
    EXPECT_FALSE(handle->isVisible());
    s.container->read(detailPanelVisibleProvider.notifier()).setFalse();
    s.container->flush();
    advance(400);
    QApplication::processEvents();
    ASSERT_TRUE(handle->isVisible());
    // At a window of 1400 the host is 1139 wide, so the strip starts at 1119 and the page may
    // reach 1118. QRect::right() is the last pixel inside, hence the - 1 in the comparison with
    // the page.
    EXPECT_EQ(handle->geometry(), QRect(host->width() - 20, 0, 20, host->height()));
    EXPECT_GE(handle->tabRect().height(), 56);
    EXPECT_TRUE(handle->rect().contains(handle->tabRect()));
    EXPECT_LE(frame->page()->geometry().right(), handle->geometry().left() - 1) << "the page ends where it starts";
    EXPECT_FALSE(handle->toolTip().isEmpty());
    QTest::mouseClick(handle, Qt::LeftButton, {}, handle->tabRect().center());
    s.container->flush();
    EXPECT_TRUE(s.container->read(detailPanelVisibleProvider));
    QApplication::processEvents();
    EXPECT_FALSE(handle->isVisible());
}

TEST_F(ShellFrame, CtrlKAndMetaKOpenTheCommandPalette) {
    for (const auto modifier : {Qt::ControlModifier, Qt::MetaModifier}) {
        // A new frame for each modifier, so an overlay opened by the first key press cannot pass
        // for one opened by the second.
        auto frame = frameAt(1400);
        setProviderScope(frame.get(), *s.container);
        QWidget* target = frame->wideFrame();
        target->setFocus();
        QTest::keyClick(target, Qt::Key_K, modifier);
        Overlay* overlay = OverlayHost::of(frame.get())->topOverlay();
        EXPECT_TRUE(overlay && overlay->isOpen()) << modifier;
    }
}

TEST_F(ShellFrame, TheSidebarListsTheConfiguredRows) {
    auto frame = frameAt(1200);
    s.container->flush();
    // Compared as a whole list, so the order of the rows counts too.
    const QStringList rows = frame->wideFrame()->sidebar()->rowLabels();
    EXPECT_EQ(rows, (QStringList{"Inbox", "Today", "Tomorrow", "Next 7 Days", "Someday", "Completed"}));
}

TEST_F(ShellFrame, TheWelcomePageUsesTwoColumnsFromSevenHundredTwenty) {
    // The page stands alone, so the width that decides is its own, not that of a window with a
    // sidebar.
    WelcomePage page(*s.container, &router());
    page.resize(719, 900);
    page.show();
    QApplication::processEvents();
    EXPECT_EQ(page.cardColumns(), 1);
    EXPECT_EQ(page.sideMargin(), 20);
    page.resize(720, 900);
    QApplication::processEvents();
    EXPECT_EQ(page.cardColumns(), 2);
    EXPECT_EQ(page.sideMargin(), 32);
}

TEST(PageHeaderLayout, StacksBelowThreeHundredEightyOnlyWithARightSide) {
    struct Case {
        std::optional<int> done, total;
        bool withAction;
        int width;
        bool stacked, progress;
    };
    // Progress or an action counts as a right side, and with either one a header of 379 stacks
    // while 380 does not. A total of 0 shows no progress, so in the third case the action alone
    // causes the stacking. With nothing on the right even a width of 100 stays in one row.
    for (const Case& c :
         {Case{3, 8, false, 379, true, true}, Case{3, 8, false, 380, false, true}, Case{3, 0, true, 379, true, false},
          Case{std::nullopt, std::nullopt, false, 100, false, false}}) {
        PageHeader::Fields fields;
        fields.title = QStringLiteral("Today");
        fields.doneCount = c.done;
        fields.totalCount = c.total;
        if (c.withAction)
            fields.action = new QPushButton(QStringLiteral("Add"));
        PageHeader header(std::move(fields));
        header.resize(c.width, 100);
        header.show();
        QApplication::processEvents();
        EXPECT_EQ(header.isStacked(), c.stacked) << c.width;
        EXPECT_EQ(header.hasProgress(), c.progress);
    }
    // 9 of 8 is capped at 1.0 instead of giving 1.125, and a total of 0 gives 0.0 instead of a
    // division by zero.
    EXPECT_EQ(PageProgress::fraction(9, 8), 1.0);
    EXPECT_EQ(PageProgress::fraction(0, 5), 0.0);
    EXPECT_EQ(PageProgress::fraction(3, 0), 0.0);
}

} // namespace
} // namespace korvella
