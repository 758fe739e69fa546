/*
 * Exercises a task row that is dragged by a grip: when the grip shows, how a pull starts a drag
 * session, how the row fades meanwhile, and what a drop hands to its target. The helpers send
 * hand-made events straight to the row's inner widgets, so a drag starts within the call and stays
 * active until the test drops or cancels it. Hovering comes before pulling, because the grip is
 * hidden on a row that isn't hovered. Animations finish through advance() on manual time.
 */
#include "features/tasks/draggable_task_row.h"
#include "shared/components/drag/drag_controller.h"
#include "shared/components/drag/dragged_task.h"
#include "shared/components/drag/optimistic_drag_target.h"
#include "support/qt_printers.h"
#include "ui/tasks/task_row_fixture.h"

#include <QEnterEvent>
#include <QGraphicsEffect>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace korvella {
namespace {

class DraggableRow : public test::TaskRowRig {
protected:
    DraggableTaskRow* makeRow(const Task& task, int top = 0) {
        auto* row = new DraggableTaskRow(container, &window);
        // Bound before it is measured, so heightForWidth() answers for the row with its task. The
        // window owns the row.
        row->bind(task);
        row->setGeometry(0, top, window.width(), row->heightForWidth(window.width()));
        row->show();
        return row;
    }
    static void hover(DraggableTaskRow* row, bool in) {
        if (in) {
            const QPointF at(60, 20);
            QEnterEvent enter(at, row->row()->mapTo(row->window(), at), row->row()->mapToGlobal(at));
            QApplication::sendEvent(row->row(), &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(row->row(), &leave);
        }
    }
    // A press on the grip moved past the drag distance, as a hand does it.
    static void pullGrip(DraggableTaskRow* row, QPoint by = QPoint(0, 30)) {
        QWidget* grip = row->grip();
        const QPointF local = QRectF(grip->rect()).center();
        const QPointF global = grip->mapToGlobal(local);
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(grip, &press);
        // The move is 30 pixels down by default, beyond Qt's usual start distance of 10, and lists
        // the left button as held; without that it would be a plain hover.
        QMouseEvent move(QEvent::MouseMove, local + QPointF(by), global + QPointF(by), Qt::NoButton, Qt::LeftButton,
                         {});
        QApplication::sendEvent(grip, &move);
    }
    DragSession* activeDrag() { return DragController::of(&window)->active(); }
    std::optional<Task> dragged() {
        // The flush lets pending provider changes through before the read, so row state checked
        // after a call to dragged() reflects them too.
        container.flush();
        return container.read(draggedTaskProvider);
    }
    QPoint centre(QWidget* w) const { return w->mapToGlobal(w->rect().center()); }

    Task a = test::makeTask(QStringLiteral("a"));
    Task b = test::makeTask(QStringLiteral("b"));
};

TEST_F(DraggableRow, TheGripShowsOnlyWhileTheRowIsHoveredAndOutsideSelection) {
    load({a});
    DraggableTaskRow* row = makeRow(a);
    EXPECT_FALSE(row->grip()->isVisible()) << "not reachable from outside the row";
    hover(row, true);
    EXPECT_TRUE(row->isHovered());
    EXPECT_TRUE(row->grip()->isVisible());
    EXPECT_EQ(row->grip()->geometry(), DraggableTaskRow::gripRect());
    EXPECT_TRUE(row->row()->options().indented) << "the row leaves the grip its room";
    hover(row, false);
    EXPECT_FALSE(row->grip()->isVisible());

    row->bind(a, {.selectionMode = true});
    hover(row, true);
    EXPECT_FALSE(row->grip()->isVisible()) << "a selecting row is not dragged";
}

TEST_F(DraggableRow, PullingTheGripDragsTheTaskAndTheRowFadesUntilTheDragEnds) {
    load({a});
    DraggableTaskRow* row = makeRow(a);
    hover(row, true);
    pullGrip(row);
    DragSession* drag = activeDrag();
    ASSERT_TRUE(drag);
    ASSERT_TRUE(drag->payload().as<Task>());
    EXPECT_EQ(drag->payload().as<Task>()->id(), a.id());
    ASSERT_TRUE(dragged());
    EXPECT_EQ(dragged()->id(), a.id());
    EXPECT_TRUE(row->isDragging());
    EXPECT_FALSE(row->grip()->isVisible()) << "nothing in the grip's place while dragging";
    advance(int(DraggableTaskRow::fadeDuration.count()));
    EXPECT_DOUBLE_EQ(row->opacity(), 0.5);

    // Cancelling clears the dragged task at once, while the opacity gets a full fade to return to
    // 1.
    drag->cancel();
    EXPECT_FALSE(dragged());
    EXPECT_FALSE(row->isDragging());
    advance(int(DraggableTaskRow::fadeDuration.count()));
    EXPECT_DOUBLE_EQ(row->opacity(), 1.0);
    EXPECT_FALSE(row->graphicsEffect()) << "a row at rest paints without an effect";
}

TEST_F(DraggableRow, ADropOnAZoneHandsTheHostTheTaskAndTheZonesIndex) {
    load({a, b});
    // The 2 is the index this zone stands for. It comes back with the dropped task, so dropping a
    // is written as "a at 2". The window owns the zone.
    auto* zone = new OptimisticDragTarget(
        container, 2,
        [&](const Task& t, int index) { writes << t.id() + QStringLiteral(" at ") + QString::number(index); }, &window);
    zone->setGeometry(0, 300, window.width(), OptimisticDragTarget::restHeight);
    zone->show();
    DraggableTaskRow* row = makeRow(a);
    hover(row, true);
    pullGrip(row);
    ASSERT_TRUE(activeDrag());
    activeDrag()->moveTo(centre(zone));
    EXPECT_TRUE(zone->isHovering());
    activeDrag()->dropAt(centre(zone));
    EXPECT_EQ(writes, QStringList{"a at 2"});
    EXPECT_FALSE(dragged());
    EXPECT_FALSE(activeDrag());
}

TEST_F(DraggableRow, ARecycledRowTakesTheDraggingStateFromItsTask) {
    load({a, b});
    DraggableTaskRow* first = makeRow(a);
    DraggableTaskRow* second = makeRow(b, 100);
    hover(first, true);
    pullGrip(first);
    ASSERT_TRUE(activeDrag());
    // Lets the first row reach half opacity, so that the rebinding below has a fade to undo and a
    // state to hand over.
    advance(int(DraggableTaskRow::fadeDuration.count()));
    EXPECT_FALSE(second->isDragging());
    // The list scrolls: each row shows the other's task.
    first->bind(b);
    second->bind(a);
    EXPECT_FALSE(first->isDragging());
    EXPECT_DOUBLE_EQ(first->opacity(), 1.0) << "at once, not faded back";
    EXPECT_TRUE(second->isDragging());
    EXPECT_DOUBLE_EQ(second->opacity(), 0.5);
    // The row that started the drag goes; the drag ends all the same and clears the dragged task.
    delete first;
    ASSERT_TRUE(activeDrag());
    // The session outlives the row it started from, so cancelling it through the controller still
    // reaches second, which now shows a.
    activeDrag()->cancel();
    EXPECT_FALSE(dragged());
    EXPECT_FALSE(second->isDragging());
}

TEST_F(DraggableRow, TheCardsShadowComesInAfterTheDragStarts) {
    load({a});
    DraggableTaskRow* row = makeRow(a);
    hover(row, true);
    pullGrip(row);
    DragSession* drag = activeDrag();
    ASSERT_TRUE(drag);
    // Just below the card, inside the margin that holds its shadow.
    const auto shadowAlpha = [&] {
        // The image is taken anew on each call because it changes as the shadow comes in. Its
        // pixels are physical: at a device pixel ratio of 2, 10 logical pixels up from the bottom
        // edge are 20 image pixels.
        const QImage image = drag->image().toImage();
        return qAlpha(image.pixel(image.width() / 2, image.height() - int(image.devicePixelRatio() * 10)));
    };
    EXPECT_EQ(shadowAlpha(), 0);
    advance(int(DraggableTaskRow::liftDuration.count()));
    EXPECT_GT(shadowAlpha(), 0);
    EXPECT_EQ(drag->hotSpot(), DraggableTaskRow::dragCard(a, window.width(), &window).hotSpot);
    drag->cancel();
}

TEST_F(DraggableRow, TheDragCardIsMostOfTheWindowAtMost500WideAndHeldByItsGrip) {
    struct Case {
        int window;
        int card;
    };
    // The expected widths follow 85% of the window: 400 gives 340, and 588 gives 499.8, which
    // comes out as 500. At 1200 it would be 1020, so the limit of 500 applies.
    for (const Case c : {Case{400, 340}, Case{588, 500}, Case{1200, 500}}) {
        const DraggableTaskRow::DragCard card = DraggableTaskRow::dragCard(a, c.window, &window);
        const QSize size = card.image.deviceIndependentSize().toSize();
        // The card sits inside a margin that holds its shadow.
        const int margin = (size.width() - c.card) / 2;
        EXPECT_GT(margin, 0) << c.window;
        EXPECT_EQ(size.width() - 2 * margin, c.card) << c.window;
        EXPECT_EQ(card.hotSpot.x(), margin + 16 + 10) << "the pointer holds the grip icon";
        EXPECT_EQ(card.hotSpot.y(), size.height() / 2);
    }
}

} // namespace
} // namespace korvella
