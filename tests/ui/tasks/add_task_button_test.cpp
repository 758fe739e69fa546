/*
 * Checks a round add-task button placed over a window: at which widths it shows, where it sits,
 * when a list selection hides it, and what a click or the Return key opens. The fixture replaces
 * the clock, timers and quick-add handler in the container, so a click that counts ends as one
 * entry in opened. Each test calls show() once, then changes the window width, the location or the
 * selection and looks at the button again. After a selection change the tests flush the container
 * and run the event loop before they look.
 */
#include "core/state/provider_container.h"
#include "features/tasks/add_task_button.h"
#include "features/tasks/task_providers.h"
#include "shared/components/hooks/quick_add_hook.h"
#include "shared/utils/list_selection.h"
#include "support/manual_frame_time.h"
#include "support/manual_time.h"
#include "support/shell_fakes.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

class AddTaskButtonTest : public testing::ManualFrameTime {
protected:
    AddTaskButtonTest()
        : container{taskClockProvider.overrideWithValue(static_cast<const Clock*>(&time.clock)),
                    taskTimersProvider.overrideWithValue(static_cast<TimerFactory*>(&time.timers)),
                    quickAddHandlerProvider.overrideWithValue(
                        QuickAddHandler([this](QWidget*, const QuickAddPresets& p) { opened << p; }))} {}

    AddTaskButton& show(int width, const QString& location = QStringLiteral("/tasks/inbox")) {
        nav.at = location;
        window.resize(width, 700);
        button = new AddTaskButton(container, &nav, &window);
        window.show();
        QApplication::processEvents();
        return *button;
    }
    void resizeTo(int width) {
        window.resize(width, 700);
        QApplication::processEvents();
    }
    QPoint centre() const { return button->circle().center().toPoint(); }

    // Declaration order matters here. The container holds pointers into time, so time comes first;
    // the window comes after the container, so it is destroyed earlier and takes its child button
    // with it while the container still exists.
    test::ManualTime time{DateTime::utc(2026, 3, 8, 12)};
    test::RecordingNavigator nav;
    QList<QuickAddPresets> opened;
    ProviderContainer container;
    QWidget window;
    AddTaskButton* button = nullptr;
};

TEST_F(AddTaskButtonTest, ShowsBelowSixHundredAtTheBottomRightAndHidesFromSixHundred) {
    AddTaskButton& b = show(599);
    ASSERT_TRUE(b.isVisible());
    EXPECT_EQ(b.accessibleName(), QStringLiteral("Add task"));
    // circle() is in the button's own coordinates, so pos() moves it into the window's.
    // QRect::right() is the last pixel inside, hence the + 1: at width 599 the edge is at 579, 20
    // from the side.
    const QRect circle = b.circle().translated(b.pos()).toRect();
    EXPECT_EQ(circle.size(), QSize(56, 56));
    EXPECT_EQ(circle.right() + 1, 599 - 20);
    EXPECT_EQ(circle.bottom() + 1, 700 - 56 - 16);

    resizeTo(600);
    EXPECT_FALSE(b.isVisible());
    resizeTo(400);
    EXPECT_TRUE(b.isVisible());
    EXPECT_EQ(b.circle().translated(b.pos()).toRect().right() + 1, 400 - 20) << "follows the window";
}

TEST_F(AddTaskButtonTest, HidesWhileAnyListSelects) {
    AddTaskButton& b = show(400);
    auto& selections = container.read(listSelectionsProvider.notifier());
    selections.startSelection(QStringLiteral("someday"), QStringLiteral("task"), QStringLiteral("t1"));
    container.flush();
    QApplication::processEvents();
    EXPECT_FALSE(b.isVisible());
    selections.clearSelection(QStringLiteral("someday"));
    container.flush();
    QApplication::processEvents();
    EXPECT_TRUE(b.isVisible());
}

TEST_F(AddTaskButtonTest, OpensQuickAddPresetByTheLocation) {
    // The expected presets are listed as area, due date, project. Of these pages only today's
    // presets a date; tomorrow's gives nothing, like the inbox.
    const struct {
        const char* location;
        QuickAddPresets expected;
    } cases[] = {
        {"/tasks/today", {std::nullopt, time.clock.today(), std::nullopt}},
        {"/tasks/inbox", {}},
        {"/tasks/tomorrow", {}},
        {"/projects/p1", {std::nullopt, std::nullopt, QStringLiteral("p1")}},
        {"/areas/a1", {QStringLiteral("a1"), std::nullopt, std::nullopt}},
    };
    AddTaskButton& b = show(400);
    for (const auto& c : cases) {
        opened.clear();
        // The button already exists here, so these cases pass only if it reads the location at
        // click time, not when it is built.
        nav.at = QString::fromLatin1(c.location);
        QTest::mouseClick(&b, Qt::LeftButton, {}, centre());
        ASSERT_EQ(opened.size(), 1) << c.location;
        EXPECT_EQ(opened.front(), c.expected) << c.location;
    }
    opened.clear();
    b.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&b, Qt::Key_Return);
    EXPECT_EQ(opened.size(), 1) << "the keyboard opens it too";
}

TEST_F(AddTaskButtonTest, APressShrinksItAndDraggingAwayRestoresItWithoutOpening) {
    AddTaskButton& b = show(400);
    QTest::mousePress(&b, Qt::LeftButton, {}, centre());
    advance(100);
    EXPECT_DOUBLE_EQ(b.scale(), AddTaskButton::pressedScale);

    // A move during a press has no button of its own but lists the left one as held. The point (2,
    // 2) is in the widget's corner, outside the circle.
    QMouseEvent away(QEvent::MouseMove, QPointF(2, 2), b.mapToGlobal(QPointF(2, 2)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&b, &away);
    advance(100);
    EXPECT_DOUBLE_EQ(b.scale(), 1.0);
    QTest::mouseRelease(&b, Qt::LeftButton, {}, centre());
    EXPECT_TRUE(opened.isEmpty()) << "a cancelled press opens nothing, even released over the button";

    // A press outside the circle, in the shadow's room, is no press.
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(opened.isEmpty());
}

} // namespace
} // namespace korvella
