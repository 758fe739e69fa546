/*
 * Checks the widgets that frame a page: how they measure and place their content, which page a
 * scroll offset maps to, where the back button leads and which page owns keyboard scrolling. There
 * is no shared fixture; each test builds its own widgets and passes in the scroll bar, navigator
 * or registry they work with, then reads the results from those or from the geometry.
 */
#include "shared/components/frames/detail_back_button.h"
#include "shared/components/frames/greeting_heading.h"
#include "shared/components/frames/page_dots.h"
#include "shared/components/frames/page_scaffold.h"
#include "shared/components/frames/page_scroll_registry.h"
#include "shared/components/frames/sheet_frame.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/sidebar/route_navigator.h"

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// A narrow panel breaks the wrapping heading between words and gives it the height of every line; the plain one
// keeps one line whatever its width.
TEST(GreetingHeadingTest, WrapsBetweenWordsOnlyWhenAsked) {
    GreetingHeading plain(QStringLiteral("Good afternoon"), QStringLiteral("Bartholomew"));
    GreetingHeading wrapping(QStringLiteral("Good afternoon"), QStringLiteral("Bartholomew"));
    wrapping.setWordWrap(true);
    EXPECT_FALSE(plain.hasHeightForWidth());
    EXPECT_TRUE(wrapping.hasHeightForWidth());
    EXPECT_EQ(wrapping.text(), QStringLiteral("Good afternoon, Bartholomew"));
    // Sizes are derived from the unwrapped heading, so the test holds for whatever font is in use.
    // Half the width forces a second line, and a quarter puts each of the three words on its own
    // line. The height tolerance is one pixel per line for rounding: three lines of 20 may come to
    // 57 to 63.
    const int oneLine = plain.sizeHint().height();
    const int wide = plain.sizeHint().width() + 20;
    const struct { int width, lines; } cases[] = {{wide, 1}, {wide / 2 + 10, 2}, {wide / 4, 3}};
    for (const auto& c : cases) {
        wrapping.resize(c.width, wrapping.heightForWidth(c.width));
        plain.resize(c.width, plain.sizeHint().height());
        EXPECT_EQ(wrapping.lineCount(), c.lines) << c.width;
        EXPECT_NEAR(wrapping.heightForWidth(c.width), c.lines * oneLine, c.lines) << c.width;
        EXPECT_EQ(plain.lineCount(), 1) << c.width;
        EXPECT_EQ(plain.heightForWidth(c.width), oneLine) << c.width;
    }
}

TEST(PageDotsTest, RoundsTheOffsetToAPageWithinRange) {
    // Offset over page width is rounded, then kept within the pages: 450/300 is 1.5 and gives 2,
    // 447/300 gives 1, 5000/300 is cut to the last page, 3, and -40 gives 0. A page width of 0
    // can't be divided by, and the result is the 1 passed as the last argument.
    const struct {
        double offset, pageWidth;
        int count, expected;
    } cases[] = {{1.5 * 300, 300, 4, 2}, {1.49 * 300, 300, 4, 1}, {5000, 300, 4, 3}, {-40, 300, 4, 0}, {900, 0, 4, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(PageDots::pageFor(c.offset, c.pageWidth, c.count, 1), c.expected) << c.offset;

    QScrollBar bar(Qt::Horizontal);
    // The range must come before setValue, which clamps to it; with the default maximum of 99, 450
    // would never be reached.
    bar.setRange(0, 2000);
    // A single page needs no dots, so the widget takes up no room in a layout.
    PageDots single(&bar, 1, 300);
    EXPECT_EQ(single.sizeHint(), QSize(0, 0));
    EXPECT_EQ(single.maximumHeight(), 0);
    PageDots dots(&bar, 4, 300);
    bar.setValue(450);
    EXPECT_EQ(dots.current(), 2);
}

// Records the navigation calls in order; history alone decides whether going back is possible.
struct Navigator : RouteNavigator {
    bool history = false;
    QStringList log;
    void go(const QString& l) override { log << QStringLiteral("go ") + l; }
    bool canPop() const override { return history; }
    void pop() override { log << QStringLiteral("pop"); }
    void push(const QString& l) override { log << QStringLiteral("push ") + l; }
    void replace(const QString& l) override { log << QStringLiteral("replace ") + l; }
    QString location() const override { return {}; }
};

TEST(DetailBackButtonTest, CallbackThenHistoryThenFallbackElseNothing) {
    Navigator nav;
    int own = 0;
    const auto press = [](DetailBackButton& b) { QTest::mouseClick(&b, Qt::LeftButton); };
    DetailBackButton withCallback([&] { ++own; }, &nav);
    DetailBackButton bare({}, &nav);
    DetailBackButton withFallback({}, &nav, QStringLiteral("/archive"));
    for (auto* b : {&withCallback, &bare, &withFallback})
        b->show();
    press(withCallback);
    press(bare); // nothing to go back to, no fallback: nothing happens
    press(withFallback);
    // The same fallback button is pressed again with history present, and now pops: history wins
    // over the fallback route. The callback button adds nothing to the log, as its callback
    // replaces navigation altogether.
    nav.history = true;
    press(withFallback);
    EXPECT_EQ(own, 1);
    EXPECT_EQ(nav.log, (QStringList{QStringLiteral("go /archive"), QStringLiteral("pop")}));
    EXPECT_EQ(bare.toolTip(), QStringLiteral("Back"));
}

TEST(PageScaffoldTest, LatestShownPageTakesKeyboardScrollingAndGivesItBack) {
    PageScrollRegistry registry;
    // Pages are on the heap so the test can delete them one at a time and watch the registry fall
    // back to the page before, then to null.
    auto* first = new PageScaffold(new QLabel(QStringLiteral("one")), &registry);
    first->resize(800, 400);
    first->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(registry.current(), first->scrollArea());

    auto* second = new PageScaffold(new QLabel(QStringLiteral("two")), &registry);
    second->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(registry.current(), second->scrollArea());
    delete second;
    QCoreApplication::processEvents();
    EXPECT_EQ(registry.current(), first->scrollArea());
    delete first;
    QCoreApplication::processEvents();
    EXPECT_EQ(registry.current(), nullptr);
}

TEST(PageScaffoldTest, ColumnIsAtMost720AndWheelStopsAtTheTop) {
    PageScrollRegistry registry;
    // Taller than the 400 pixel page, so there is something to scroll.
    auto* tall = new QWidget;
    tall->setMinimumHeight(2000);
    PageScaffold page(tall, &registry);
    page.resize(1200, 400);
    page.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(page.column()->width(), 720);
    // One pixel of tolerance covers integer centring: in a 1200 wide viewport the column spans 240
    // to 959, whose centre is 599, not 600.
    EXPECT_NEAR(page.column()->geometry().center().x(), page.scrollArea()->viewport()->width() / 2, 1);

    QScrollBar* bar = page.scrollArea()->verticalScrollBar();
    // The event goes to the viewport, where a scroll area receives its wheel input. Negative
    // values scroll down, and a delta of 120 is expected to move exactly 120 pixels.
    const auto wheel = [&](int dy) {
        QWheelEvent e(QPointF(600, 200), page.mapToGlobal(QPointF(600, 200)), QPoint(0, dy), QPoint(0, dy),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(page.scrollArea()->viewport(), &e);
    };
    wheel(120); // upwards at the very top
    EXPECT_EQ(bar->value(), 0);
    wheel(-120);
    EXPECT_EQ(bar->value(), 120);
}

TEST(SheetFrameTest, HandleThenGapThenContent) {
    auto* content = new QLabel(QStringLiteral("What's new"));
    SheetFrame frame(content);
    frame.show();
    EXPECT_EQ(frame.handle()->size(), QSize(36, 4));
    EXPECT_EQ(frame.handle()->y(), 12);
    // Top gap, handle height, then the gap below the handle: the content starts at 28.
    EXPECT_EQ(content->y(), 12 + 4 + 12);
    // QRect's centre rounds down for an even width, hence the -1: in a 100 wide frame the handle
    // covers 32 to 67, with its centre at 49.
    EXPECT_EQ(frame.handle()->geometry().center().x(), frame.width() / 2 - 1);
}

} // namespace
} // namespace korvella
