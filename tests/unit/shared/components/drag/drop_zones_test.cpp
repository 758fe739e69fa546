/*
 * Drives the drop widgets through drags in a shown window, with animation time moved on by hand. A
 * test puts its widgets in the fixture's layout, shows the window, starts a DragSession and steers
 * it with moveTo and then dropAt, Escape or cancel. Hovering and callbacks are checked straight
 * after a move, while heights, lines and highlights are checked once settle has advanced the clock
 * by the animation's length. A zone takes tasks and hands over its index, a section slot leaves
 * its active state to its host, and a location target refuses items already in its project.
 */
#include "core/state/provider_container.h"
#include "shared/components/drag/drag_controller.h"
#include "shared/components/drag/dragged_task.h"
#include "shared/components/drag/location_drop_target.h"
#include "shared/components/drag/optimistic_drag_target.h"
#include "shared/components/drag/section_insertion_slot.h"
#include "shared/components/list/virtual_list_model.h"
#include "shared/components/list/virtual_list_view.h"
#include "support/manual_frame_time.h"
#include "support/task_fixtures.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace korvella;
using korvella::test::makeTask;

namespace {

Task taskIn(const QString& id, std::optional<QString> projectId) {
    return makeTask(id).copyWith({.projectId = std::move(projectId)});
}

Note noteIn(const QString& id, std::optional<QString> projectId) {
    Note::Fields f;
    f.id = id;
    f.projectId = std::move(projectId);
    f.createdAt = DateTime::utc(2026, 1, 1, 9);
    f.updatedAt = DateTime::utc(2026, 1, 1, 9);
    return Note(std::move(f));
}

QPixmap zoneCard() {
    QPixmap image(40, 20);
    image.fill(Qt::red);
    return image;
}

// The container is declared before the window, so the window and the child widgets that refer to
// the container are destroyed first. The window owns the layout, which is why the raw pointer
// needs no delete.
class DropZones : public korvella::testing::ManualFrameTime {
protected:
    void SetUp() override {
        ManualFrameTime::SetUp();
        window.resize(300, 400);
        layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    // Call this after the widgets are added. The stretch goes last and takes up the spare height
    // of the 400 px window; without it the layout could spread that height over zones and rows,
    // and the exact height checks would fail.
    void showWindow() {
        layout->addStretch();
        window.show();
        QApplication::setActiveWindow(&window);
    }
    // Brings state, time and geometry up to date in that order: provider changes first, then the
    // animation clock, then the posted layout requests that the new heights cause. With 0 ms the
    // clock stands still and only pending work is done.
    void settle(int ms = 0) {
        container.flush();
        if (ms)
            advance(ms);
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    // Gives global coordinates, which the drag calls work in. The point comes from the geometry of
    // the moment, so take it again after a zone has opened or closed and pushed its neighbours.
    QPoint centre(QWidget* w) const { return w->mapToGlobal(w->rect().center()); }
    // Publishes the task in draggedTaskProvider before the session starts and clears it when the
    // session ends. The tests read the provider after a drop and after Escape to see that both
    // endings emit the signal.
    DragSession* dragTask(const Task& task, QPoint at) {
        container.read(draggedTaskProvider.notifier()).setState(task);
        DragSession* drag = DragController::of(&window)->start(&window, DragPayload::of(task), zoneCard(), at);
        QObject::connect(drag, &DragSession::ended, &window,
                         [this] { container.read(draggedTaskProvider.notifier()).setState(std::nullopt); });
        return drag;
    }

    ProviderContainer container;
    QWidget window;
    QVBoxLayout* layout = nullptr;
};

TEST_F(DropZones, ZonesStayAtRestUntilADraggedTaskComesOverOneAndHandTheirIndexOnDrop) {
    struct Drop {
        qsizetype rows;
        int zone;
    };
    // Zone 0 stands above the first row, zone n below the last of n rows.
    for (const Drop d : {Drop{3, 0}, Drop{3, 3}, Drop{1, 1}}) {
        QList<OptimisticDragTarget*> zones;
        // Lives for one pass of the loop, so an earlier drop can't satisfy the check of a later
        // one. The zones hold a reference to it and are deleted at the end of the same pass.
        std::optional<std::pair<QString, int>> accepted;
        // Runs one step past the rows, because n rows need n + 1 zones. With 3 rows the layout is
        // zone 0, row 0, zone 1, row 1, zone 2, row 2, zone 3.
        for (int i = 0; i <= d.rows; ++i) {
            zones << new OptimisticDragTarget(
                container, i,
                [&](const Task& t, int index) {
                    accepted = {t.id(), index};
                },
                &window);
            layout->addWidget(zones.back());
            if (i < d.rows)
                layout->addWidget(new QLabel(QStringLiteral("row %1").arg(i), &window));
        }
        showWindow();
        settle();
        for (OptimisticDragTarget* z : zones)
            EXPECT_EQ(z->height(), OptimisticDragTarget::restHeight) << "no drag: every zone is 8 px";

        OptimisticDragTarget* target = zones.at(d.zone);
        // The drag starts at the bottom edge of the window, in the stretch below the last zone, so
        // no zone is under it yet.
        DragSession* drag = dragTask(makeTask(QStringLiteral("t")), window.mapToGlobal(QPoint(150, 399)));
        settle(16);
        for (OptimisticDragTarget* z : zones) {
            EXPECT_EQ(z->zoneHeight(), OptimisticDragTarget::restHeight) << "a drag alone opens nothing";
            EXPECT_FALSE(z->isHovering());
        }
        // The hover flag has to change within the move itself, before any time passes. The height
        // follows only after the whole animation has run.
        drag->moveTo(centre(target));
        EXPECT_TRUE(target->isHovering());
        settle(OptimisticDragTarget::animationDuration.count());
        EXPECT_EQ(target->height(), OptimisticDragTarget::openHeight) << "zone " << d.zone;
        EXPECT_DOUBLE_EQ(target->lineHeight(), 3.0);
        for (OptimisticDragTarget* z : zones) {
            if (z != target) {
                EXPECT_EQ(z->zoneHeight(), OptimisticDragTarget::restHeight);
            }
        }

        // The drop calls the zone's callback and ends the hover at once, so both are checked
        // before time moves on. The index is the one given to the constructor: 3 for the last zone
        // under three rows.
        drag->dropAt(centre(target));
        ASSERT_TRUE(accepted) << "zone " << d.zone;
        EXPECT_EQ(*accepted, std::make_pair(QStringLiteral("t"), d.zone));
        EXPECT_FALSE(target->isHovering());
        settle(OptimisticDragTarget::animationDuration.count());
        EXPECT_EQ(target->height(), OptimisticDragTarget::restHeight);
        EXPECT_EQ(target->lineHeight(), 0.0);
        EXPECT_FALSE(container.read(draggedTaskProvider));

        // All passes share the fixture's window, so it must be emptied before the next one. The
        // layout also holds the stretch, whose item has no widget; deleting that null pointer does
        // nothing.
        window.hide();
        while (QLayoutItem* item = layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
    }
}

TEST_F(DropZones, LeavingAZoneClosesItAndACancelledDragDropsNothing) {
    int accepted = 0;
    auto* zone = new OptimisticDragTarget(
        container, 0, [&](const Task&, int) { ++accepted; }, &window);
    layout->addWidget(zone);
    auto* row = new QLabel(QStringLiteral("row"), &window);
    layout->addWidget(row);
    showWindow();
    // The drag starts right over the zone, so the zone has to open without any move.
    DragSession* drag = dragTask(makeTask(QStringLiteral("t")), centre(zone));
    settle(OptimisticDragTarget::animationDuration.count());
    EXPECT_EQ(zone->height(), OptimisticDragTarget::openHeight);
    // By now the open zone has pushed the row down, and centre() takes the row's new place.
    drag->moveTo(centre(row));
    EXPECT_FALSE(zone->isHovering());
    settle(OptimisticDragTarget::animationDuration.count());
    EXPECT_EQ(zone->height(), OptimisticDragTarget::restHeight);
    drag->moveTo(centre(zone));
    // Escape comes while the zone is hovered again, the case where a cancel could be mistaken for
    // a drop. The zone must close and the counter must stay at 0.
    QTest::keyClick(drag, Qt::Key_Escape);
    settle(OptimisticDragTarget::animationDuration.count());
    EXPECT_EQ(accepted, 0);
    EXPECT_FALSE(zone->isHovering());
    EXPECT_EQ(zone->height(), OptimisticDragTarget::restHeight);
    EXPECT_FALSE(container.read(draggedTaskProvider));
}

// Asks acceptsDrag directly, with no drag running. The last payload is a string with the same text
// as the task's id, which shows that the type of the payload decides and not its content.
TEST_F(DropZones, AZoneTakesTasksOnly) {
    auto* zone = new OptimisticDragTarget(container, 0, {}, &window);
    EXPECT_TRUE(zone->acceptsDrag(DragPayload::of(makeTask(QStringLiteral("t")))));
    EXPECT_FALSE(zone->acceptsDrag(DragPayload::of(noteIn(QStringLiteral("n"), std::nullopt))));
    EXPECT_FALSE(zone->acceptsDrag(DragPayload::of(QStringLiteral("t"))));
}

// Rows and zones as rows of one long list: zone i before row i, a last zone after the last row.
class ZonedModel : public VirtualListModel {
public:
    ZonedModel(ProviderContainer& container, int tasks)
        : container(container)
        , tasks(tasks) {}
    ProviderContainer& container;
    int tasks;
    int bound = 0;
    std::optional<int> accepted;
    // Even rows are zones and odd rows are labels, with one more zone at the end. Three tasks
    // would give 7 rows: zones at 0, 2, 4 and 6, labels at 1, 3 and 5.
    int rowCount() const override { return 2 * tasks + 1; }
    int rowKind(int row) const override { return row % 2; }
    // A widget is made for a kind and not for a certain row, so the zone gets 0 as a placeholder
    // index. bindRow must set the real one before a drop can report it.
    QWidget* createRow(int kind, QWidget* parent) override {
        if (kind == 0)
            return new OptimisticDragTarget(
                container, 0, [this](const Task&, int index) { accepted = index; }, parent);
        auto* label = new QLabel(parent);
        label->setFixedHeight(30);
        return label;
    }
    // Halving the row gives the same number for a zone and the label below it: rows 6 and 7 both
    // give 3. The counter lets a test see whether the list binds rows again.
    void bindRow(QWidget* w, int row) override {
        ++bound;
        if (auto* zone = qobject_cast<OptimisticDragTarget*>(w))
            zone->setIndex(row / 2);
        else
            static_cast<QLabel*>(w)->setText(QString::number(row / 2));
    }
};

TEST_F(DropZones, AZoneOpeningInALongListMovesOnlyTheRowsBelowIt) {
    ZonedModel model(container, 10000);
    auto* list = new VirtualListView(&window);
    layout->addWidget(list);
    list->setModel(&model);
    showWindow();
    settle();
    const int zoneRow = 6; // zone 3
    EXPECT_EQ(list->rowRect(zoneRow).height(), OptimisticDragTarget::restHeight);
    EXPECT_EQ(list->rowRect(zoneRow + 1).height(), 30);
    auto* zone = qobject_cast<OptimisticDragTarget*>(list->widgetForRow(zoneRow));
    ASSERT_TRUE(zone);
    const QRect before = list->rowRect(zoneRow + 1);
    const QRect above = list->rowRect(zoneRow - 1);
    // Forgets the binds made while the list was first filled, so that the count below covers the
    // opening of the zone alone.
    model.bound = 0;

    DragSession* drag = dragTask(makeTask(QStringLiteral("t")), centre(zone));
    settle(OptimisticDragTarget::animationDuration.count());
    EXPECT_EQ(list->rowRect(zoneRow).height(), OptimisticDragTarget::openHeight);
    // The row below moves down by exactly the height the zone gained, while the row above keeps
    // its whole rectangle.
    EXPECT_EQ(list->rowRect(zoneRow + 1).top(),
              before.top() + OptimisticDragTarget::openHeight - OptimisticDragTarget::restHeight);
    EXPECT_EQ(list->rowRect(zoneRow - 1), above);
    EXPECT_EQ(model.bound, 0) << "opening a zone binds no row again";
    drag->dropAt(centre(zone));
    // Row 6 was created with index 0 and bound to 6 / 2, so 3 proves that the drop uses the bound
    // index.
    EXPECT_EQ(model.accepted, 3);
    settle(OptimisticDragTarget::animationDuration.count());
    EXPECT_EQ(list->rowRect(zoneRow + 1), before);

    // A drag held near the bottom edge scrolls the list.
    drag = dragTask(makeTask(QStringLiteral("t")), list->viewport()->mapToGlobal(QPoint(100, 100)));
    EXPECT_EQ(list->scrollOffset(), 0);
    // Four pixels above the bottom edge is close enough to scroll. One move gives one step at
    // once, with no time advanced.
    drag->moveTo(list->viewport()->mapToGlobal(QPoint(100, list->viewport()->height() - 4)));
    EXPECT_EQ(list->scrollOffset(), DragSession::autoScrollStep);
    drag->cancel();
}

TEST_F(DropZones, ASectionSlotCallsItsHostAndGrowsWhileTheHostSaysItIsActive) {
    QStringList heard;
    // Declared before it is built because the callbacks capture it by reference. They run during a
    // drag, when the pointer has been set.
    SectionInsertionSlot* slot = nullptr;
    slot = new SectionInsertionSlot(
        [&] {
            heard << QStringLiteral("enter");
            slot->setActive(true);
        },
        [&] {
            heard << QStringLiteral("leave");
            slot->setActive(false);
        },
        [&](const Task& t) { heard << QStringLiteral("drop ") + t.id(); }, &window);
    layout->addWidget(slot);
    auto* card = new QLabel(QStringLiteral("card"), &window);
    layout->addWidget(card);
    showWindow();
    settle();
    // The widget's height includes a margin above and below the slot, at rest and when active
    // alike.
    EXPECT_EQ(slot->height(), SectionInsertionSlot::restHeight + 2 * SectionInsertionSlot::margin);
    EXPECT_EQ(slot->lineHeight(), 0.0);

    DragSession* drag = dragTask(makeTask(QStringLiteral("t")), centre(card));
    drag->moveTo(centre(slot));
    EXPECT_EQ(heard, QStringList{"enter"});
    settle(SectionInsertionSlot::animationDuration.count());
    EXPECT_EQ(slot->height(), SectionInsertionSlot::activeHeight + 2 * SectionInsertionSlot::margin);
    EXPECT_DOUBLE_EQ(slot->lineHeight(), 3.0);
    drag->moveTo(centre(card));
    EXPECT_EQ(heard, (QStringList{"enter", "leave"}));
    drag->moveTo(centre(slot));
    drag->dropAt(centre(slot));
    // The host hears "leave" before the drop, so it has already made the slot inactive when it
    // handles the task. A host that keeps the target in its own state must not clear that state on
    // leave if the drop still needs it.
    EXPECT_EQ(heard, (QStringList{"enter", "leave", "enter", "leave", "drop t"})) << "leave first, then the drop";
    settle(SectionInsertionSlot::animationDuration.count());
    EXPECT_FALSE(slot->isActive());
    EXPECT_EQ(slot->height(), SectionInsertionSlot::restHeight + 2 * SectionInsertionSlot::margin);
}

TEST_F(DropZones, ASidebarProjectTakesItemsOfOtherPlacesAndRefusesItsOwn) {
    struct Case {
        const char* what;
        DragPayload payload;
        bool taken;
    };
    // An item is refused when its project is the target's own. A missing project differs from "p1"
    // and is taken, and a payload that is neither a task nor a note is refused.
    const Case cases[] = {
        {"a task of the project itself", DragPayload::of(taskIn(QStringLiteral("t"), QStringLiteral("p1"))), false},
        {"a task of another project", DragPayload::of(taskIn(QStringLiteral("t"), QStringLiteral("p2"))), true},
        {"an Inbox task", DragPayload::of(taskIn(QStringLiteral("t"), std::nullopt)), true},
        {"a note of the project itself", DragPayload::of(noteIn(QStringLiteral("n"), QStringLiteral("p1"))), false},
        {"a note of no project", DragPayload::of(noteIn(QStringLiteral("n"), std::nullopt)), true},
        {"something else", DragPayload::of(42), false},
    };
    QStringList dropped;
    auto* entry = new QLabel(QStringLiteral("Project one"));
    auto* target = new LocationDropTarget(
        entry, QStringLiteral("p1"), [&](const Task& t, const QString& p) { dropped << t.id() + " -> " + p; },
        [&](const Note& n, const QString& p) { dropped << n.id() + " -> " + p; }, &window);
    layout->addWidget(target);
    auto* outside = new QLabel(QStringLiteral("elsewhere"), &window);
    layout->addWidget(outside);
    showWindow();
    for (const Case& c : cases) {
        dropped.clear();
        // Starts the session directly, since dragTask handles tasks only and these payloads also
        // include notes and a number.
        DragSession* drag = DragController::of(&window)->start(&window, c.payload, zoneCard(), centre(outside));
        // The pointer is aimed at the label inside the target, and the target is the one that must
        // react to it.
        drag->moveTo(centre(entry));
        EXPECT_EQ(target->isHovering(), c.taken) << c.what;
        settle(LocationDropTarget::animationDuration.count());
        EXPECT_EQ(target->highlight(), c.taken ? 1.0 : 0.0) << c.what;
        drag->dropAt(centre(entry));
        EXPECT_FALSE(target->isHovering()) << c.what;
        const auto* task = c.payload.as<Task>();
        const auto* note = c.payload.as<Note>();
        // The id stays empty for the number 42. That does no harm to the check below, because a
        // refused payload expects an empty list.
        const QString id = task ? task->id() : note ? note->id() : QString();
        EXPECT_EQ(dropped, c.taken ? QStringList{id + " -> p1"} : QStringList()) << c.what;
        settle(LocationDropTarget::animationDuration.count());
        EXPECT_EQ(target->highlight(), 0.0) << c.what;
    }
}

} // namespace
