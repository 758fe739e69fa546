/*
 * Checks that the watcher reports which share of its height the scroll area's viewport shows, from
 * 0.0 to 1.0. A fixture places it inside a scrolled widget and collects the reported values; the
 * test then scrolls, resizes and hides, and lets events run before reading the last value.
 */
#include "shared/components/layout/visibility_watcher.h"
#include "support/qt_printers.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// Several passes, because handling one event can post another that a later pass picks up.
void settleWatcher() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// A 100-pixel view 300 pixels down a scroll area 200 pixels tall.
struct WatcherInScrollArea {
    WatcherInScrollArea() {
        // With no frame or scroll bars the viewport is as tall as the area, which keeps the shares
        // exact.
        area.setFrameShape(QFrame::NoFrame);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.resize(400, 200);
        auto* content = new QWidget();
        content->resize(400, 1000);
        watcher = new VisibilityWatcher(
            QStringLiteral("w"), new QWidget(), [this](double f) { reports << f; }, content);
        watcher->setGeometry(0, 300, 400, 100);
        area.setWidget(content);
        area.show();
        settleWatcher();
    }
    QScrollArea area;
    VisibilityWatcher* watcher = nullptr;
    QList<double> reports;
};

TEST(VisibilityWatcher, ReportsTheShareItsViewportShowsOnScrollResizeAndHide) {
    WatcherInScrollArea w;
    EXPECT_EQ(w.reports, QList<double>{0.0});

    w.area.verticalScrollBar()->setValue(150); // rows 150 to 350 shown: half of the view
    settleWatcher();
    EXPECT_EQ(w.reports.last(), 0.5);

    w.area.resize(400, 250); // rows 150 to 400: all of it
    settleWatcher();
    EXPECT_EQ(w.reports.last(), 1.0);

    const qsizetype before = w.reports.size();
    // Both calls repeat the current values, so the number of reports must stay the same.
    w.watcher->resize(400, 100); // no change, no report
    w.area.verticalScrollBar()->setValue(150);
    settleWatcher();
    EXPECT_EQ(w.reports.size(), before);

    w.watcher->hide();
    settleWatcher();
    EXPECT_EQ(w.reports.last(), 0.0);
    w.watcher->show();
    settleWatcher();
    EXPECT_EQ(w.reports.last(), 1.0);
}

} // namespace
} // namespace korvella
