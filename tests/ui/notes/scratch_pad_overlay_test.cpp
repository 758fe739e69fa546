// The scratch pad overlay: the card's geometry and drag, the backdrop, and popping the pad out into its window.
#include "features/editor/engine/editor_autosaver.h"
#include "features/editor/engine/unified_editor_controller.h"
#include "features/notes/scratch_pad_body.h"
#include "features/notes/scratch_pad_overlay.h"
#include "support/log_capture.h"
#include "support/scratch_pad_view_rig.h"

#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

TEST(ScratchPadOverlayGeometry, SizesAndCentresTheCardWithinItsClamps) {
    struct SizeCase {
        QSize window;
        int inset;
        QSize card;
    };
    // The card takes 85 % of the window, at most 900 by 800. For a height of 200 that would be
    // 170, which is raised to 200. The inset comes off the height before the percentage: 600 - 300
    // leaves 300, and 85 % of that is 255, while the width stays at 680.
    const SizeCase cases[] = {
        {{1920, 1080}, 0, {900, 800}}, // both at their maximum
        {{800, 600}, 0, {680, 510}},   // 85 %
        {{400, 200}, 0, {340, 200}},   // never lower than 200
        {{800, 600}, 300, {680, 255}}, // the keyboard's room only
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.window.width());
        EXPECT_EQ(scratchPadCardSize(c.window, c.inset), c.card);
    }
    // Half of what is left over on each axis: (1920 - 900) / 2 = 510 and (1080 - 800) / 2 = 140.
    EXPECT_EQ(scratchPadCentredPosition({1920, 1080}, {900, 800}), QPointF(510, 140));
}

TEST(ScratchPadOverlayGeometry, AKeyboardLiftsTheCardButNotAboveTheTop) {
    // The arguments are the position, the window, the inset and the card's height. The keyboard
    // leaves 600 - 200 = 400, so a card of 255 can start at 145 at the lowest. The second card
    // ends at 355 and stays; the third would need -100 and stops at 0. With no inset nothing
    // moves, even when the card reaches below the window.
    EXPECT_EQ(scratchPadKeyboardLifted({50, 300}, {800, 600}, 200, 255), QPointF(50, 145));
    EXPECT_EQ(scratchPadKeyboardLifted({50, 100}, {800, 600}, 200, 255), QPointF(50, 100));
    EXPECT_EQ(scratchPadKeyboardLifted({50, 300}, {800, 600}, 500, 200), QPointF(50, 0));
    EXPECT_EQ(scratchPadKeyboardLifted({50, 300}, {800, 600}, 0, 800), QPointF(50, 300));
}

TEST(ScratchPadOverlayGeometry, DragsKeepAHundredPixelsInsideAndTheTopInReach) {
    struct DragCase {
        const char* name;
        QPointF delta;
        QPointF at;
    };
    // The limits follow from a card 900 wide in a window of 1920 by 1080. At x = -800 its last 100
    // pixels show, at x = 1820 its first 100, and at y = 980 its top 100. Upwards it stops at 0,
    // because the title it is dragged by is at the top.
    const DragCase cases[] = {
        {"a little", {10, 20}, {520, 160}},    {"far left", {-5000, 0}, {-800, 140}},
        {"far right", {5000, 0}, {1820, 140}}, {"far up", {0, -5000}, {510, 0}},
        {"far down", {0, 5000}, {510, 980}},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scratchPadDraggedPosition({510, 140}, c.delta, 900, {1920, 1080}), c.at);
    }
}

struct ScratchPadOverlayRig {
    explicit ScratchPadOverlayRig(QSize size = QSize(1920, 1080)) {
        QWidget* window = rig.makeWindow(size);
        // Set by hand, as the rig creates the overlay itself. Hiding changes this value but does
        // not remove the overlay here, so tests read `visible()` and delete the overlay themselves
        // where that matters.
        rig.container.read(scratchPadVisibilityProvider.notifier()).setTrue();
        overlay = new ScratchPadOverlay(rig.container, window);
        window->show();
        rig.settle();
    }
    test::ScratchPadViewRig rig;
    // A guarded pointer: it turns null when the overlay is deleted, so testing it shows whether
    // the overlay still exists.
    QPointer<ScratchPadOverlay> overlay;
};

TEST(ScratchPadOverlay, CentresTheCardAndMovesItByItsTitle) {
    ScratchPadOverlayRig r;
    EXPECT_EQ(r.overlay->geometry(), QRect(0, 0, 1920, 1080));
    EXPECT_EQ(r.overlay->cardGeometry(), QRect(510, 140, 900, 800));

    QWidget* title = r.overlay->titleView();
    EXPECT_EQ(title->cursor().shape(), Qt::SizeAllCursor);
    const QPoint from = title->rect().center();
    QTest::mousePress(title, Qt::LeftButton, {}, from);
    // A move names no button as its cause but carries the left one as held down, which is what
    // makes it a drag. The distance is far beyond both limits, so the card ends at the clamped
    // corner (-800, 0).
    QMouseEvent move(QEvent::MouseMove, QPointF(from) + QPointF(-4000, -4000),
                     title->mapToGlobal(QPointF(from) + QPointF(-4000, -4000)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(title, &move);
    QTest::mouseRelease(title, Qt::LeftButton, {}, from);
    EXPECT_EQ(r.overlay->cardGeometry().topLeft(), QPoint(-800, 0));
}

TEST(ScratchPadOverlay, ABackdropClickHidesAtOnceAndTheSaveFinishesInTeardown) {
    ScratchPadOverlayRig r;
    ScratchPadBody* body = r.overlay->body();
    ASSERT_TRUE(body->controller());
    EditorState& state = body->controller()->editorState();
    Transaction typing;
    typing.insertText({0}, 0, QStringLiteral("buy milk"));
    state.apply(typing);
    r.rig.settle();
    ASSERT_TRUE(body->autosaver()->isPending());

    // A click on the card stays on the card.
    QTest::mouseClick(r.overlay->card(), Qt::LeftButton, {}, QPoint(400, 700));
    EXPECT_TRUE(r.rig.visible());
    // The card starts at (510, 140), so this point is on the backdrop.
    QTest::mouseClick(r.overlay, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(r.rig.visible());
    EXPECT_TRUE(r.rig.server->pad.puts.isEmpty()) << "hidden at once, not after a save";

    delete r.overlay; // as the main frame removes it
    r.rig.settle();
    // The debounce never ran out, so this save comes from the removal of the panel.
    ASSERT_EQ(r.rig.server->pad.puts.size(), 1);
    EXPECT_EQ(scratchPadStoredPlainText(r.rig.server->pad.stored), QStringLiteral("buy milk"));
}

TEST(ScratchPadOverlay, PopOutBringsAnExistingWindowForwardAndHides) {
    ScratchPadOverlayRig r;
    // The running window is recognised by the kind in its argument. Its id stands for a window
    // that was started earlier.
    r.rig.host->windows = {{QStringLiteral("7"), QStringLiteral(R"({"kind":"scratch_pad"})")}};
    ASSERT_TRUE(r.overlay->body()->popOutButton());
    QTest::mouseClick(r.overlay->body()->popOutButton(), Qt::LeftButton);
    r.rig.settle();
    EXPECT_EQ(r.rig.host->windows.size(), 1) << "no second window";
    ASSERT_EQ(r.rig.host->invocations.size(), 1);
    EXPECT_EQ(r.rig.host->invocations.first().method, QStringLiteral("korvella_focus"));
    EXPECT_FALSE(r.rig.visible());
}

TEST(ScratchPadOverlay, PopOutSavesFirstThenStartsTheWindow) {
    ScratchPadOverlayRig r;
    EditorState& state = r.overlay->body()->controller()->editorState();
    Transaction typing;
    typing.insertText({0}, 0, QStringLiteral("for the window"));
    state.apply(typing);
    r.rig.settle();
    // The timers are not advanced in this test, so the stored text shows that popping out sends
    // the pending save itself.
    r.overlay->popOut();
    r.rig.settle();
    EXPECT_EQ(scratchPadStoredPlainText(r.rig.server->pad.stored), QStringLiteral("for the window"));
    ASSERT_EQ(r.rig.host->windows.size(), 1);
    EXPECT_EQ(r.rig.host->windows.first().windowArgument,
              QStringLiteral(R"({"kind":"scratch_pad","alwaysOnTop":true,"payload":{}})"));
    EXPECT_FALSE(r.rig.visible());
}

TEST(ScratchPadOverlay, ARefusedWindowLeavesThePadHere) {
    test::ScopedLogCapture log;
    ScratchPadOverlayRig r;
    r.rig.host->createError = QStringLiteral("cannot start");
    r.overlay->popOut();
    r.rig.settle();
    EXPECT_TRUE(log.containsPart(QStringLiteral("[SEC] createWindow failed: cannot start")));
    // The pad is hidden once a window has taken over. After a refusal it has to stay, or the user
    // would be left with no pad at all.
    EXPECT_TRUE(r.rig.visible());
    EXPECT_TRUE(r.overlay);
}

TEST(ScratchPadOverlay, CloseHidesAfterTheSave) {
    ScratchPadOverlayRig r;
    // The rig sets no close callback of its own, so the hiding comes from how the overlay connects
    // the body's close to the visibility.
    QTest::mouseClick(r.overlay->body()->closeButton(), Qt::LeftButton);
    r.rig.settle();
    EXPECT_FALSE(r.rig.visible());
}

} // namespace
} // namespace korvella
