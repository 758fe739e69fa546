#include "shared/components/sidebar/reorder_drop_slot.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/sidebar/sidebar_destination_row.h"
#include "shared/components/theme/app_colors.h"
#include "support/manual_frame_time.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using Destination = SidebarDestinationRow::Destination;

struct FakeNavigator : RouteNavigator {
    QStringList went;
    void go(const QString& location) override { went << location; }
    void push(const QString& location) override { went << QStringLiteral("push ") + location; }
    void replace(const QString& location) override { went << QStringLiteral("replace ") + location; }
    bool canPop() const override { return false; }
    void pop() override {}
    QString location() const override { return {}; }
};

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
    EXPECT_EQ(nav.went, (QStringList{QStringLiteral("/today"), QStringLiteral("/today")}));
    EXPECT_EQ(row.accessibleName(), QStringLiteral("Today, Selected, 3 items"));

    // Selected: the accent bar left of the box and the soft accent behind the row.
    const QImage shot = row.grab().toImage();
    EXPECT_EQ(shot.pixelColor(1, 18), accentColor);
    EXPECT_NE(shot.pixelColor(1, 3), accentColor); // the bar stops 8 px short of the top
    EXPECT_EQ(shot.pixelColor(200, 4), AppColors::light().accentSoft);
}

class DropSlots : public testing::ManualFrameTime {
protected:
    static constexpr const char* kMime = "application/x-korvella-area";
    QMimeData* payload(const char* format, const QByteArray& id) {
        auto* data = new QMimeData;
        data->setData(QString::fromLatin1(format), id);
        return data;
    }
    void enter(QWidget* slot, QMimeData* data) {
        QDragEnterEvent e(QPoint(10, 4), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(slot, &e);
    }
    void leave(QWidget* slot) {
        QDragLeaveEvent e;
        QApplication::sendEvent(slot, &e);
    }
    void drop(QWidget* slot, QMimeData* data) {
        QDropEvent e(QPointF(10, 4), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(slot, &e);
    }
};

TEST_F(DropSlots, OnlyTheSlotUnderTheItemLightsAndADropReportsItsIndex) {
    QWidget list;
    auto* layout = new QVBoxLayout(&list);
    QList<std::pair<QByteArray, int>> accepted;
    bool hoveringDuringAccept = true;
    QList<ReorderDropSlot*> dropSlots;
    for (int i = 0; i <= 3; ++i) {
        auto* slot = new ReorderDropSlot(
            QString::fromLatin1(kMime), i,
            [&, i](const QByteArray& item, int index) {
                hoveringDuringAccept = dropSlots[i]->hovering();
                accepted.append({item, index});
            },
            16);
        dropSlots << slot;
        layout->addWidget(slot);
    }
    list.show();
    std::unique_ptr<QMimeData> data(payload(kMime, "area-7"));

    enter(dropSlots[0], data.get());
    leave(dropSlots[0]);
    enter(dropSlots[1], data.get());
    EXPECT_FALSE(dropSlots[0]->hovering());
    EXPECT_TRUE(dropSlots[1]->hovering());
    advance(100);
    EXPECT_EQ(dropSlots[1]->lineOpacity(), 1.0);
    leave(dropSlots[1]);
    for (auto* slot : dropSlots)
        EXPECT_FALSE(slot->hovering());

    enter(dropSlots[0], data.get());
    drop(dropSlots[0], data.get());
    enter(dropSlots[3], data.get());
    drop(dropSlots[3], data.get());
    EXPECT_EQ(accepted, (QList<std::pair<QByteArray, int>>{{"area-7", 0}, {"area-7", 3}}));
    EXPECT_FALSE(hoveringDuringAccept); // cleared before the move runs

    std::unique_ptr<QMimeData> other(payload("text/plain", "x"));
    enter(dropSlots[2], other.get());
    EXPECT_FALSE(dropSlots[2]->hovering());
}

} // namespace
} // namespace korvella
