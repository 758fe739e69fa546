/*
 * Drives the frame of the main window with synthetic mouse input: resizing by the strips along its
 * edges, moving it by the title bar or a page header, and maximising by double click or caption
 * button. FramedWindowRig builds the window, and its drag() sends the events to whatever widget
 * lies under the starting point, so stacking order is tested along with the handling. The expected
 * geometries are counted from the rig's 600 x 400 window at (100, 100). After a change of window
 * state the tests process events before they read the result.
 */
#include "app/shell/main_window.h"
#include "app/shell/title_bar.h"
#include "features/notes/scratch_pad_window_view.h"
#include "shared/components/window/window_frame.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

// The main window as start-up makes it, holding a plain title bar above an empty page, shown at (100, 100) in the
// offscreen platform's 800 x 600 screen. Offscreen windows have no system move or resize, so the drags here take
// the frame's own way (the X11 tests take the window manager's).
struct FramedWindowRig {
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>();
    WindowTitleBar* titleBar = nullptr;

    explicit FramedWindowRig(QWidget* header = nullptr) {
        auto* content = new QWidget();
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        titleBar = new WindowTitleBar(false, content);
        column->addWidget(titleBar);
        // The layout makes the header a child of the content, so a caller hands over a bare new
        // and does not delete it.
        if (header)
            column->addWidget(header);
        column->addStretch(1);
        window->setContent(content);
        window->setGeometry(100, 100, 600, 400);
        window->show();
        // Lets the show and the layout settle, since the tests look up widgets by position
        // straight away.
        QApplication::processEvents();
    }
    QWidget* strip(const char* name) const { return window->findChild<QWidget*>(QString::fromLatin1(name)); }
    // The widget a press at this point of the window reaches.
    QWidget* at(QPoint point) const { return window->childAt(point); }
    TitleBarDragArea* dragArea() const { return titleBar->findChild<TitleBarDragArea*>(); }
    CaptionButtons* captions() const { return titleBar->findChild<CaptionButtons*>(); }
    // A drag from `from` (window coordinates) by `delta`, through whatever widget takes the press there.
    void drag(QPoint from, QPoint delta) const {
        // Looked up once, before the press: the later events go to the same widget even where the
        // point has left it, as they do while a button is held.
        QWidget* target = at(from);
        const QPoint local = target->mapFrom(window.get(), from);
        QTest::mouseMove(target, local);
        QTest::mousePress(target, Qt::LeftButton, {}, local);
        QTest::mouseMove(target, local + delta);
        // If the move has shifted the window, this local point now lies elsewhere on the screen;
        // the expected results still count the delta once.
        QTest::mouseRelease(target, Qt::LeftButton, {}, local + delta);
        QApplication::processEvents();
    }
};

struct EdgeDragCase {
    const char* strip;
    QPoint from; // in the 600 x 400 window
    Qt::CursorShape cursor;
    // On a plain side the part across the strip's axis must have no effect: {-40, 9} on the left
    // strip changes the width and leaves the height at 400.
    QPoint delta;
    QRect expected;
};

class WindowEdgeDrag : public ::testing::TestWithParam<EdgeDragCase> {};

TEST_P(WindowEdgeDrag, ShowsTheResizePointerAndResizesFromThatSide) {
    const EdgeDragCase& c = GetParam();
    FramedWindowRig rig;
    QWidget* under = rig.at(c.from);
    ASSERT_TRUE(under);
    EXPECT_EQ(under->objectName(), QString::fromLatin1(c.strip)) << "the edge lies above the content";
    // The pointer has to hover first, because one strip has several shapes: the left one shows the
    // horizontal arrow at (1, 200) but diagonal ones at (3, 2) and (3, 397).
    QTest::mouseMove(under, under->mapFrom(rig.window.get(), c.from));
    EXPECT_EQ(under->cursor().shape(), c.cursor);
    rig.drag(c.from, c.delta);
    EXPECT_EQ(rig.window->geometry(), c.expected);
}

// The side opposite the drag stays put. Pulling the left edge by -40 moves x from 100 to 60 and
// widens 600 to 640, so the right edge stays at 700. Corners belong to the left and right strips,
// and (598, 390) shows that a corner reaches at least 10 pixels up from the bottom. In the last
// case 400 to the right would leave a width of 200; the minimum of 400 stops x at 700 - 400 = 300.
INSTANTIATE_TEST_SUITE_P(
    SidesAndCorners, WindowEdgeDrag,
    ::testing::Values(EdgeDragCase{"windowResizeLeft", {1, 200}, Qt::SizeHorCursor, {-40, 9}, {60, 100, 640, 400}},
                      EdgeDragCase{"windowResizeRight", {598, 200}, Qt::SizeHorCursor, {50, 9}, {100, 100, 650, 400}},
                      EdgeDragCase{"windowResizeTop", {300, 1}, Qt::SizeVerCursor, {9, 30}, {100, 130, 600, 370}},
                      EdgeDragCase{"windowResizeBottom", {300, 398}, Qt::SizeVerCursor, {9, 60}, {100, 100, 600, 460}},
                      EdgeDragCase{"windowResizeLeft", {3, 2}, Qt::SizeFDiagCursor, {-20, -30}, {80, 70, 620, 430}},
                      EdgeDragCase{"windowResizeRight", {596, 2}, Qt::SizeBDiagCursor, {20, -30}, {100, 70, 620, 430}},
                      EdgeDragCase{"windowResizeLeft", {3, 397}, Qt::SizeBDiagCursor, {-20, 30}, {80, 100, 620, 430}},
                      EdgeDragCase{
                          "windowResizeRight", {598, 390}, Qt::SizeFDiagCursor, {20, 30}, {100, 100, 620, 430}},
                      // The window keeps its minimum size: the opposite sides stay where they are.
                      EdgeDragCase{"windowResizeLeft", {1, 200}, Qt::SizeHorCursor, {400, 0}, {300, 100, 400, 400}}),
    [](const ::testing::TestParamInfo<EdgeDragCase>& info) { return std::to_string(info.index); });

TEST(WindowEdges, StayAboveWhatIsRaisedOverTheContentAndHideWhileMaximised) {
    FramedWindowRig rig;
    auto* layer = new QWidget(rig.window.get());
    layer->setGeometry(rig.window->rect());
    layer->show();
    layer->raise();
    // The layer covers the whole window and was raised last, so the strip is found here only if
    // the frame puts its strips back on top.
    EXPECT_EQ(rig.at(QPoint(1, 200)), rig.strip("windowResizeLeft")) << "an overlay over the page";
    EXPECT_EQ(rig.at(QPoint(300, 200)), layer);

    rig.window->showMaximized();
    QApplication::processEvents();
    EXPECT_FALSE(rig.strip("windowResizeLeft")->isVisible());
    EXPECT_EQ(rig.at(QPoint(1, 200)), layer) << "a maximised window is not resized from its edges";
    rig.window->showNormal();
    QApplication::processEvents();
    EXPECT_TRUE(rig.strip("windowResizeLeft")->isVisible());
    EXPECT_EQ(rig.strip("windowResizeRight")->geometry().right(), rig.window->width() - 1);

    // A window of fixed size is not resized from its edges.
    rig.window->setFixedSize(rig.window->size());
    // Fixing the size at its present value causes no resize, so the strip is still shown and has
    // to refuse by itself, with a plain arrow and a drag that changes nothing.
    QWidget* bottom = rig.strip("windowResizeBottom");
    QTest::mouseMove(bottom, QPoint(300, 2));
    EXPECT_EQ(bottom->cursor().shape(), Qt::ArrowCursor);
    rig.drag(QPoint(300, 398), QPoint(0, 40));
    EXPECT_EQ(rig.window->height(), 400);
    rig.window->setFixedSize(rig.window->width(), 420);
    QApplication::processEvents();
    EXPECT_FALSE(bottom->isVisible()) << "hidden at its next resize";
}

TEST(WindowTitleBarDrag, DoubleClickMaximisesAndRestores) {
    FramedWindowRig rig;
    TitleBarDragArea* area = rig.dragArea();
    QTest::mouseDClick(area, Qt::LeftButton, {}, QPoint(100, 16));
    QApplication::processEvents();
    EXPECT_TRUE(rig.window->isMaximized());
    EXPECT_TRUE(rig.captions()->maximised()) << "the caption shows restore";
    EXPECT_EQ(rig.window->geometry(), QGuiApplication::primaryScreen()->availableGeometry());
    QTest::mouseDClick(area, Qt::LeftButton, {}, QPoint(100, 16));
    QApplication::processEvents();
    EXPECT_FALSE(rig.window->isMaximized());
    EXPECT_FALSE(rig.captions()->maximised());
    EXPECT_EQ(rig.window->geometry(), QRect(100, 100, 600, 400));
}

TEST(WindowTitleBarDrag, MovesTheWindowOnlyOnceThePointerHasMoved) {
    FramedWindowRig rig;
    const QPoint onBar = rig.dragArea()->mapTo(rig.window.get(), QPoint(100, 16));
    rig.drag(onBar, QPoint(2, 1));
    EXPECT_EQ(rig.window->pos(), QPoint(100, 100)) << "under the drag distance a press is a click";
    // Past the threshold the whole distance counts, with nothing taken off for it: 100 + 40 and
    // 100 + 25.
    rig.drag(onBar, QPoint(40, 25));
    EXPECT_EQ(rig.window->pos(), QPoint(140, 125));

    rig.window->showFullScreen();
    QApplication::processEvents();
    const QPoint before = rig.window->pos();
    rig.drag(rig.dragArea()->mapTo(rig.window.get(), QPoint(100, 16)), QPoint(40, 25));
    EXPECT_EQ(rig.window->pos(), before) << "a full-screen window stays";
}

TEST(WindowTitleBarDrag, TheFirstMaximiseClickAfterAClickOnTheBarCounts) {
    FramedWindowRig rig;
    QTest::mouseClick(rig.dragArea(), Qt::LeftButton, {}, QPoint(100, 16));
    CaptionButtons* captions = rig.captions();
    // The caption buttons are 46 wide, so 46 + 23 = 69 is the middle of the second one, and 2 * 46
    // + 23 = 115 further down is the middle of the third.
    const QPoint maximise(46 + 23, 16);
    QTest::mouseClick(captions, Qt::LeftButton, {}, maximise);
    QApplication::processEvents();
    EXPECT_TRUE(rig.window->isMaximized());

    // A press that leaves the button before its release does nothing, as with any push button.
    QTest::mousePress(captions, Qt::LeftButton, {}, maximise);
    QTest::mouseRelease(captions, Qt::LeftButton, {}, QPoint(2 * 46 + 23, 16));
    QApplication::processEvents();
    EXPECT_TRUE(rig.window->isMaximized());
    EXPECT_TRUE(rig.window->isVisible()) << "not closed either";
}

TEST(ScratchPadWindowHeaderDrag, DoubleClickMaximisesAndADragMovesTheWindow) {
    auto* header = new ScratchPadWindowHeader();
    header->setFixedHeight(40);
    FramedWindowRig rig(header);
    QTest::mouseDClick(header, Qt::LeftButton, {}, QPoint(200, 20));
    QApplication::processEvents();
    EXPECT_TRUE(rig.window->isMaximized());
    QTest::mouseDClick(header, Qt::LeftButton, {}, QPoint(200, 20));
    QApplication::processEvents();
    EXPECT_FALSE(rig.window->isMaximized());
    // A page header moves the window just as the title bar does: 100 - 30 = 70 and 100 + 20 = 120.
    rig.drag(header->mapTo(rig.window.get(), QPoint(200, 20)), QPoint(-30, 20));
    EXPECT_EQ(rig.window->pos(), QPoint(70, 120));
}

} // namespace
} // namespace korvella
