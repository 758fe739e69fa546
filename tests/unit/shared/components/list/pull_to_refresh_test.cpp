/*
 * Drives pull-to-refresh with synthetic mouse drags on a scroll area and counts how often the
 * refresh callback runs. The rig ties together the area, the object under test and the counter,
 * and the cases cover the trigger distance, an area that is already scrolled and an area deleted
 * first.
 */
#include "shared/components/list/pull_to_refresh.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

void drag(QWidget* on, int distance) {
    const QPointF from(50, 10);
    const QPointF to(50, 10 + distance);
    QMouseEvent press(QEvent::MouseButtonPress, from, on->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(on, &press);
    // A move event carries no button of its own; the held button goes in the buttons argument,
    // which is how Qt reports a drag.
    QMouseEvent move(QEvent::MouseMove, to, on->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(on, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, on->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(on, &release);
}

struct Rig {
    Rig(int contentHeight) {
        area = new QScrollArea;
        auto* content = new QLabel(QStringLiteral("rows"));
        content->setFixedSize(200, contentHeight);
        area->setWidget(content);
        area->resize(220, 300);
        area->show();
        // Lets the pending show and layout events run, so the scroll bar has its range before a
        // test sets a value.
        QApplication::processEvents();
        pull = std::make_unique<PullToRefresh>(area, [this] { ++refreshes; });
    }
    // The body runs before the members are destroyed, so the area goes first and pull has to
    // survive it.
    ~Rig() { delete area; }
    QScrollArea* area;
    std::unique_ptr<PullToRefresh> pull;
    int refreshes = 0;
};

TEST(PullToRefreshTest, ADragFromTheTopRefreshesOnceItIsFarEnough) {
    Rig rig(100);
    const struct {
        int distance;
        // The counts are running totals, because the cases share one rig: 127 is just short, 128
        // triggers, and the upward drag adds nothing.
        int refreshes;
    } cases[] = {{60, 0}, {127, 0}, {128, 1}, {400, 2}, {-80, 2}};
    for (const auto& c : cases) {
        drag(rig.area->viewport(), c.distance);
        EXPECT_EQ(rig.refreshes, c.refreshes) << c.distance;
        EXPECT_EQ(rig.pull->pullDistance(), 0) << "released: " << c.distance;
    }
}

TEST(PullToRefreshTest, AScrolledAreaIsNotPulled) {
    Rig rig(2000);
    rig.area->verticalScrollBar()->setValue(200);
    drag(rig.area->viewport(), 400);
    EXPECT_EQ(rig.refreshes, 0);
}

TEST(PullToRefreshTest, OutlivingItsAreaItDoesNothing) {
    Rig rig(100);
    QWidget other;
    other.resize(100, 100);
    other.show();
    delete rig.area;
    // Keeps the rig's destructor from deleting the area a second time.
    rig.area = nullptr;
    drag(&other, 400);
    EXPECT_EQ(rig.refreshes, 0);
    EXPECT_EQ(rig.pull->pullDistance(), 0);
}

} // namespace
} // namespace korvella
