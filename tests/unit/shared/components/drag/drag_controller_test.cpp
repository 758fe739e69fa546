/*
 * Exercises a drag from start to end inside a window: which drop target is hovered, what each
 * target hears, and how the session finishes. A DragController is found from any widget of a
 * window and holds that window's active DragSession. The session is a widget that carries the
 * payload and image, follows the pointer through moveTo, offers the payload to the targets under
 * it, and emits ended with whether it was dropped. RecordingTarget logs the calls it gets so their
 * order can be compared.
 */
#include "shared/components/drag/drag_controller.h"
#include "shared/components/drag/drop_target.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace korvella;

namespace {

// A target that takes payloads of one type (ints whose value passes `takes`) and writes down what it heard.
class RecordingTarget : public QWidget, public DropTarget {
public:
    explicit RecordingTarget(QString name, QWidget* parent = nullptr)
        : QWidget(parent)
        , name(std::move(name)) {}
    QString name;
    std::function<bool(int)> takes = [](int) { return true; };
    QStringList heard;
    std::optional<int> droppedValue;
    QPoint droppedAt;

    // as<int>() gives null for a payload of another type, so the pointer is tested before takes
    // sees the value.
    bool acceptsDrag(const DragPayload& payload) const override {
        const int* value = payload.as<int>();
        return value && takes(*value);
    }
    void dragEntered(const DragPayload&) override { heard << QStringLiteral("enter"); }
    void dragLeft() override { heard << QStringLiteral("leave"); }
    void dropped(const DragPayload& payload, QPoint localPos) override {
        heard << QStringLiteral("drop");
        // The payload is dereferenced without a null test, which relies on dropped() being called
        // only after acceptsDrag() has said yes to the same payload.
        droppedValue = *payload.as<int>();
        droppedAt = localPos;
    }
};

QPixmap card() {
    QPixmap image(40, 20);
    image.fill(Qt::red);
    return image;
}

// A window with two targets side by side and an inner target inside the right one.
class DragControllerTest : public ::testing::Test {
protected:
    // Positions in the tests follow from this layout: inner sits at (50, 50) in right, which
    // starts at x 200, so it covers x 250 to 350 and y 50 to 150 of the window. The window is the
    // Qt parent of these widgets and deletes them, so the fixture has no teardown of its own.
    void SetUp() override {
        window.resize(400, 200);
        left = new RecordingTarget(QStringLiteral("left"), &window);
        left->setGeometry(0, 0, 200, 200);
        right = new RecordingTarget(QStringLiteral("right"), &window);
        right->setGeometry(200, 0, 200, 200);
        inner = new RecordingTarget(QStringLiteral("inner"), right);
        inner->setGeometry(50, 50, 100, 100);
        source = new QWidget(&window);
        source->setGeometry(0, 0, 10, 10);
        window.show();
        QApplication::setActiveWindow(&window);
    }
    QPoint global(QWidget* w, QPoint local) const { return w->mapToGlobal(local); }
    // The controller is looked up through source, so this helper can't be called once a test has
    // deleted that widget.
    DragSession* start(DragPayload payload, QPoint globalPos) {
        return DragController::of(source)->start(source, std::move(payload), card(), globalPos);
    }

    QWidget window;
    RecordingTarget* left = nullptr;
    RecordingTarget* right = nullptr;
    RecordingTarget* inner = nullptr;
    QWidget* source = nullptr;
};

TEST_F(DragControllerTest, TargetsHearEnterLeaveAndTheDropWithThePayloadAndTheirOwnPosition) {
    DragSession* drag = start(DragPayload::of(7), global(left, {10, 10}));
    ASSERT_EQ(DragController::of(&window)->active(), drag);
    // The spy is attached after start(), which is early enough because ended is emitted only when
    // the drag finishes.
    QSignalSpy ended(drag, &DragSession::ended);
    EXPECT_EQ(left->heard, QStringList{"enter"}) << "the start position counts as the first move";
    EXPECT_EQ(drag->hoveredWidget(), left);

    drag->moveTo(global(left, {20, 10}));
    EXPECT_EQ(left->heard, QStringList{"enter"}) << "moving inside a target enters it once";
    drag->moveTo(global(right, {10, 10}));
    EXPECT_EQ(left->heard, (QStringList{"enter", "leave"}));
    EXPECT_EQ(right->heard, QStringList{"enter"});
    drag->moveTo(global(inner, {5, 5}));
    EXPECT_EQ(right->heard, (QStringList{"enter", "leave"})) << "the innermost accepting target takes the hover";
    EXPECT_EQ(inner->heard, QStringList{"enter"});

    // The release is sent to the session widget, not to the target beneath it, so the point is
    // mapped from the screen into the session's own coordinates. The session then has to translate
    // it into inner's, where it reads (30, 40) again.
    QTest::mouseRelease(drag, Qt::LeftButton, {}, drag->mapFromGlobal(global(inner, {30, 40})));
    EXPECT_EQ(inner->heard, (QStringList{"enter", "drop"})) << "a drop is not also a leave";
    EXPECT_EQ(inner->droppedValue, 7);
    EXPECT_EQ(inner->droppedAt, QPoint(30, 40));
    ASSERT_EQ(ended.count(), 1);
    EXPECT_TRUE(ended.at(0).at(0).toBool());
    EXPECT_FALSE(DragController::of(&window)->active());
    EXPECT_FALSE(left->droppedValue || right->droppedValue);
}

TEST_F(DragControllerTest, ARefusingTargetIsSkippedForTheOneAroundIt) {
    inner->takes = [](int v) { return v != 3; };
    DragSession* drag = start(DragPayload::of(3), global(inner, {5, 5}));
    EXPECT_TRUE(inner->heard.isEmpty()) << "a refusing target is not lit";
    EXPECT_EQ(drag->hoveredWidget(), right);
    drag->dropAt(global(inner, {5, 5}));
    EXPECT_FALSE(inner->droppedValue);
    EXPECT_EQ(right->droppedValue, 3);
    // The drop point is handed over in the receiver's coordinates: (5, 5) in inner is (55, 55) in
    // right, because inner is offset by (50, 50).
    EXPECT_EQ(right->droppedAt, QPoint(55, 55));
}

TEST_F(DragControllerTest, APayloadOfAnotherTypeFindsNoTarget) {
    // The pointer is over left, but the payload is a QString, so acceptsDrag() fails on its type
    // before the value matters. The later drop ends the session with false.
    DragSession* drag = start(DragPayload::of(QStringLiteral("seven")), global(left, {10, 10}));
    QSignalSpy ended(drag, &DragSession::ended);
    EXPECT_FALSE(drag->hoveredWidget());
    drag->dropAt(global(left, {10, 10}));
    EXPECT_TRUE(left->heard.isEmpty());
    ASSERT_EQ(ended.count(), 1);
    EXPECT_FALSE(ended.at(0).at(0).toBool());
}

TEST_F(DragControllerTest, EndingWithoutADropLeavesTheHoveredTargetAndEndsOnce) {
    struct Case {
        const char* how;
        std::function<void(DragSession*)> end;
    };
    // Each way of ending must look the same to the hovered target and to listeners: one leave, one
    // ended with false, and no drop. The last case ends the first drag indirectly, by starting a
    // second one in the same window.
    const Case cases[] = {
        {"escape", [](DragSession* d) { QTest::keyClick(d, Qt::Key_Escape); }},
        {"cancel", [](DragSession* d) { d->cancel(); }},
        {"released outside the window", [this](DragSession* d) { d->dropAt(window.mapToGlobal(QPoint(-50, -50))); }},
        {"another drag started",
         [this](DragSession*) { DragController::of(source)->start(source, DragPayload::of(1), card(), {}); }},
    };
    for (const Case& c : cases) {
        // The targets live through all the cases, so the log of the previous round has to be
        // cleared first.
        left->heard.clear();
        DragSession* drag = start(DragPayload::of(5), global(left, {10, 10}));
        QSignalSpy ended(drag, &DragSession::ended);
        c.end(drag);
        EXPECT_EQ(left->heard, (QStringList{"enter", "leave"})) << c.how;
        ASSERT_EQ(ended.count(), 1) << c.how;
        EXPECT_FALSE(ended.at(0).at(0).toBool()) << c.how;
        EXPECT_FALSE(left->droppedValue) << c.how;
        // The session is still used after it has ended, so it must not be deleted on the spot when
        // it emits ended. Both calls have to be ignored: the spy stays at one and left gets no
        // value.
        drag->dropAt(global(left, {10, 10}));
        drag->cancel();
        EXPECT_EQ(ended.count(), 1) << c.how << ": an ended drag takes nothing more";
        EXPECT_FALSE(left->droppedValue) << c.how;
        // The case that started another drag leaves that one active. It is cancelled here so that
        // the next round begins with no session.
        if (DragSession* other = DragController::of(source)->active())
            other->cancel();
        EXPECT_FALSE(DragController::of(source)->active()) << c.how;
        // A session that kept the mouse grab after ending would go on taking the window's mouse
        // events.
        EXPECT_NE(QWidget::mouseGrabber(), drag) << c.how;
    }
}

TEST_F(DragControllerTest, TheDragOutlivesItsSourceAndAHoveredTargetThatGoes) {
    DragSession* drag = start(DragPayload::of(9), global(inner, {5, 5}));
    // Deleting a child also removes it from its Qt parent, so the window will not delete it a
    // second time. The session must notice on its own that its source is gone and report null.
    delete source;
    source = nullptr;
    EXPECT_FALSE(drag->source());
    delete inner;
    inner = nullptr;
    EXPECT_FALSE(drag->hovered());
    // The point (60, 60) lay inside inner until its deletion, so the hover must now fall to right.
    drag->moveTo(global(right, {60, 60}));
    EXPECT_EQ(drag->hoveredWidget(), right);
    drag->dropAt(global(right, {60, 60}));
    EXPECT_EQ(right->droppedValue, 9);
}

TEST_F(DragControllerTest, AWindowClosedMidDragStillEndsIt) {
    auto other = std::make_unique<QWidget>();
    other->resize(100, 100);
    auto* target = new RecordingTarget(QStringLiteral("target"), other.get());
    target->setGeometry(0, 0, 100, 100);
    other->show();
    // The receiver is a separate object that outlives the window, so the connection still works
    // while the window is being destroyed. The optional tells a drag that never ended from one
    // that ended with false.
    QObject observer;
    std::optional<bool> endedWith;
    DragSession* drag =
        DragController::of(target)->start(target, DragPayload::of(1), card(), target->mapToGlobal(QPoint(5, 5)));
    QObject::connect(drag, &DragSession::ended, &observer, [&](bool dropped) { endedWith = dropped; });
    EXPECT_EQ(target->heard, QStringList{"enter"});
    // Destroying the window deletes the target too, so its log can be read only before this point.
    other.reset();
    EXPECT_EQ(endedWith, false);
}

TEST_F(DragControllerTest, EachWindowHasItsOwnController) {
    QWidget other;
    // The lookup goes by the window a widget belongs to: left and the nested inner share one
    // controller, while this child gets the one for its own window.
    auto* child = new QWidget(&other);
    EXPECT_EQ(DragController::of(left), DragController::of(&window));
    EXPECT_EQ(DragController::of(inner), DragController::of(&window));
    EXPECT_NE(DragController::of(child), DragController::of(&window));
    start(DragPayload::of(1), global(left, {1, 1}));
    EXPECT_TRUE(DragController::of(&window)->active());
    EXPECT_FALSE(DragController::of(child)->active());
    DragController::of(&window)->active()->cancel();
}

TEST_F(DragControllerTest, TheImageFollowsThePointerAtItsHotSpot) {
    DragSession* centred = start(DragPayload::of(1), global(left, {100, 100}));
    // With no hot spot given, the 40 by 20 card is centred on the pointer: 100 minus 20 is 80, and
    // 100 minus 10 is 90.
    EXPECT_EQ(centred->geometry(), QRect(80, 90, 40, 20));
    auto* drag =
        DragController::of(source)->start(source, DragPayload::of(1), card(), global(left, {100, 100}), QPoint(5, 10));
    drag->moveTo(global(right, {0, 0}));
    // The start of right is (200, 0) in the window, and taking off the hot spot (5, 10) gives
    // (195, -10). The image may stick out above the window.
    EXPECT_EQ(drag->pos(), QPoint(195, -10));
    drag->cancel();
}

TEST_F(DragControllerTest, APointerNearTheEdgeOfAScrollingAreaScrollsIt) {
    auto* area = new QScrollArea(left);
    area->setGeometry(0, 0, 200, 200);
    auto* content = new RecordingTarget(QStringLiteral("content"));
    content->setMinimumSize(180, 2000);
    area->setWidget(content);
    // A child added to a window that is already visible stays hidden until it is shown itself.
    area->show();
    QScrollBar* bar = area->verticalScrollBar();
    DragSession* drag = start(DragPayload::of(1), global(area->viewport(), {50, 100}));
    EXPECT_EQ(bar->value(), 0) << "the middle does not scroll";
    // Four pixels from the bottom edge is close enough to scroll, and a single move scrolls by
    // exactly one step. The next move, near the top, takes that step back.
    drag->moveTo(global(area->viewport(), {50, area->viewport()->height() - 4}));
    EXPECT_EQ(bar->value(), DragSession::autoScrollStep);
    drag->moveTo(global(area->viewport(), {50, 4}));
    EXPECT_EQ(bar->value(), 0);
    drag->moveTo(global(area->viewport(), {50, 4}));
    EXPECT_EQ(bar->value(), 0) << "nothing past the top";
    drag->cancel();
}

} // namespace
