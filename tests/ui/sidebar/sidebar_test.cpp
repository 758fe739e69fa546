/*
 * Checks the sidebar's destination rows and the drop slots used for reordering. Rows are clicked
 * and keyed with a fake navigator that writes down where it was sent, and a grabbed picture
 * confirms the selected look. Drop slots are driven by drag sessions moved to global points, with
 * frame time stepped by hand for the fading line.
 */
#include "shared/components/drag/drag_controller.h"
#include "shared/components/sidebar/reorder_drop_slot.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/sidebar/sidebar_destination_row.h"
#include "shared/components/theme/app_colors.h"
#include "support/manual_frame_time.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using Destination = SidebarDestinationRow::Destination;

// go() records the bare location while push() and replace() add a prefix, so a bare "/today" in
// the list also proves which call was made.
struct FakeNavigator : RouteNavigator {
    QStringList went;
    void go(const QString& location) override { went << location; }
    void push(const QString& location) override { went << QStringLiteral("push ") + location; }
    void replace(const QString& location) override { went << QStringLiteral("replace ") + location; }
    bool canPop() const override { return false; }
    void pop() override {}
    QString location() const override { return {}; }
};

// A count of 0 is still read out, as "Today, 0 items"; a missing count adds nothing. The order is
// label, selection, count.
TEST(SidebarRowLabel, ReadsLabelSelectedAndCount) {
    const struct {
        Destination destination;
        const char* expected;
    } cases[] = {
        {{0, 0, QStringLiteral("Inbox"), QStringLiteral("/inbox"), true, std::nullopt}, "Inbox, Selected"},
        {{0, 0, QStringLiteral("Today"), QStringLiteral("/today"), false, 0}, "Today, 0 items"},
        {{0, 0, QStringLiteral("Today"), QStringLiteral("/today"), true, 12}, "Today, Selected, 12 items"},
        {{0, 0, QStringLiteral("Notes"), QStringLiteral("/notes"), false, std::nullopt}, "Notes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SidebarDestinationRow::accessibleLabel(c.destination), QString::fromUtf8(c.expected));
}

TEST(SidebarRow, TapAndEnterGoToTheRouteEvenWhenCurrent) {
    FakeNavigator nav;
    SidebarDestinationRow row({0xE88A, 0xE88A, QStringLiteral("Today"), QStringLiteral("/today"), true, 3}, &nav);
    row.resize(240, 36);
    row.show();
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(120, 18));
    QTest::keyClick(&row, Qt::Key_Return);
    // One entry comes from the click and one from the Return key, although the row is already
    // marked as current.
    EXPECT_EQ(nav.went, (QStringList{QStringLiteral("/today"), QStringLiteral("/today")}));
    EXPECT_EQ(row.accessibleName(), QStringLiteral("Today, Selected, 3 items"));

    // Selected: the accent bar left of the box and the soft accent behind the row.
    const QImage shot = row.grab().toImage();
    // The row is 36 high, so y 18 is its middle, where the bar is drawn; y 3 below falls inside
    // the 8 px gap.
    EXPECT_EQ(shot.pixelColor(1, 18), accentColor);
    EXPECT_NE(shot.pixelColor(1, 3), accentColor); // the bar stops 8 px short of the top
    EXPECT_EQ(shot.pixelColor(200, 4), AppColors::light().accentSoft);
}

// A payload type of its own: the slots are created for it, and a drag carrying a plain QString is
// refused in the last part of the test.
struct DropSlotArea {
    QString id;
};

class DropSlots : public testing::ManualFrameTime {
protected:
    // Drags start, move and drop at global points, so the local centre is mapped first.
    static QPoint centreOf(QWidget* w) { return w->mapToGlobal(w->rect().center()); }
};

TEST_F(DropSlots, OnlyTheSlotUnderTheItemLightsAndADropReportsItsIndex) {
    QWidget list;
    auto* layout = new QVBoxLayout(&list);
    QList<std::pair<QString, int>> accepted;
    // Starts as true so that the false expected at the end can come only from the callback, which
    // reads the slot's state at the moment of the drop.
    bool hoveringDuringAccept = true;
    QList<ReorderDropSlot*> dropSlots;
    for (int i = 0; i <= 3; ++i) {
        auto* slot = ReorderDropSlot::of<DropSlotArea>(
            i,
            [&, i](const DropSlotArea& item, int index) {
                hoveringDuringAccept = dropSlots[i]->hovering();
                accepted.append({item.id, index});
            },
            16);
        dropSlots << slot;
        layout->addWidget(slot);
    }
    // A neutral area without a slot, where drags begin and where one can leave the slots again.
    auto* outside = new QWidget(&list);
    outside->setFixedHeight(30);
    layout->addWidget(outside);
    list.resize(300, 200);
    list.show();
    auto drag = [&] {
        return DragController::of(&list)->start(&list, DragPayload::of(DropSlotArea{QStringLiteral("area-7")}),
                                                QPixmap(10, 10), centreOf(outside));
    };

    DragSession* moving = drag();
    moving->moveTo(centreOf(dropSlots[0]));
    EXPECT_TRUE(dropSlots[0]->hovering());
    moving->moveTo(centreOf(dropSlots[1]));
    EXPECT_FALSE(dropSlots[0]->hovering());
    EXPECT_TRUE(dropSlots[1]->hovering());
    advance(100);
    EXPECT_EQ(dropSlots[1]->lineOpacity(), 1.0);
    moving->moveTo(centreOf(outside));
    for (auto* slot : dropSlots)
        EXPECT_FALSE(slot->hovering());
    // This drop goes to slot 0 while no slot is lit, and the next drag drops on slot 3 without
    // moving first: dropAt() finds its target by itself.
    moving->dropAt(centreOf(dropSlots[0]));
    drag()->dropAt(centreOf(dropSlots[3]));
    EXPECT_EQ(accepted, (QList<std::pair<QString, int>>{{"area-7", 0}, {"area-7", 3}}));
    EXPECT_FALSE(hoveringDuringAccept); // cleared before the move runs

    DragSession* other = DragController::of(&list)->start(&list, DragPayload::of(QStringLiteral("x")), QPixmap(10, 10),
                                                          centreOf(outside));
    other->moveTo(centreOf(dropSlots[2]));
    EXPECT_FALSE(dropSlots[2]->hovering()) << "a slot takes only its own kind";
    other->dropAt(centreOf(dropSlots[2]));
    EXPECT_EQ(accepted.size(), 2);
}

} // namespace
} // namespace korvella
