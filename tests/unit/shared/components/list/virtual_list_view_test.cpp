/*
 * Exercises a list view that makes widgets just for the rows near the viewport and reuses them
 * while scrolling. A counting model supplies numbered rows and records how many widgets were made
 * and at what width they were bound, so the tests can tell recycling and rebinding from mere
 * correct looks. Model edits change the data first and then emit the signal, since the view reads
 * the model when it responds. Most tests share a fixture that puts animation on a manual clock;
 * the last one builds its own unsized view.
 */
#include "shared/components/animation/frame_scheduler.h"
#include "shared/components/list/virtual_list_model.h"
#include "shared/components/list/virtual_list_view.h"

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

using namespace korvella;
using namespace std::chrono_literals;

namespace {

// A row that shows its number and reports its height through sizeHint, so the list has to measure it.
class NumberRow : public QLabel {
public:
    using QLabel::QLabel;
    // Changing this does not notify the list by itself; it takes effect when the row is measured.
    int height = 30;
    bool current = false;
    int binds = 0;
    QSize sizeHint() const override { return {100, height}; }
};

class NumberModel : public VirtualListModel {
public:
    explicit NumberModel(int n)
        : values(size_t(n)) {
        for (int i = 0; i < n; ++i)
            values[size_t(i)] = i;
    }
    std::vector<int> values;
    // Receives the row's value, not its index, so a row keeps its height when it moves.
    std::function<int(int)> heightOf = [](int) { return 30; };
    int created = 0;
    bool focusableRows = false;
    QList<int> boundWidths;

    int rowCount() const override { return int(values.size()); }
    QWidget* createRow(int, QWidget* parent) override {
        ++created;
        auto* row = new NumberRow(parent);
        if (focusableRows)
            row->setFocusPolicy(Qt::StrongFocus);
        return row;
    }
    void bindRow(QWidget* w, int row) override {
        auto* r = static_cast<NumberRow*>(w);
        r->setText(QString::number(values[size_t(row)]));
        ++r->binds;
        // Records the width at the moment of binding, since a height measured at another width
        // could be wrong for rows that wrap.
        boundWidths.append(w->width());
        r->height = heightOf(values[size_t(row)]);
    }
    void setRowCurrent(QWidget* w, bool current) override { static_cast<NumberRow*>(w)->current = current; }
    int estimatedRowHeight() const override { return 30; }
    bool canMoveRow(int) const override { return true; }
    // The target index counts after the row is taken out: moving 1 to 4 in 0, 1, 2, 3, 4, 5 gives
    // 0, 2, 3, 4, 1, 5. The signal comes last, when the values already have their new order.
    void moveRow(int from, int to) override {
        const int v = values[size_t(from)];
        values.erase(values.begin() + from);
        values.insert(values.begin() + to, v);
        emit rowMoved(from, to);
    }
    // Gives -1 for a row without a widget, so a match with a non-negative number also proves that
    // the row has one.
    int shown(VirtualListView& list, int row) const {
        auto* w = static_cast<NumberRow*>(list.widgetForRow(row));
        return w ? w->text().toInt() : -1;
    }
};

class VirtualListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Animations now move only when a test advances the clock, so results do not depend on
        // machine speed.
        FrameScheduler::instance().setManualTime(true);
        list.resize(300, 300);
        list.show();
        // Keyboard focus needs an active window; the focus tests rely on this.
        QApplication::setActiveWindow(&list);
    }
    // The scheduler is a shared instance, so manual time must not leak into later tests.
    void TearDown() override { FrameScheduler::instance().setManualTime(false); }

    // Outlives the model of each test, which is a local of the test body and is destroyed before
    // this member.
    VirtualListView list;
};

TEST_F(VirtualListTest, ScrollingTenThousandRowsKeepsTheWidgetCountBoundedAndRowsCorrect) {
    NumberModel model(10000);
    // Wheel turns must act at once here, because nothing in this test advances the manual clock.
    list.setSmoothScrolling(false);
    list.setModel(&model);
    // Ten rows of 30 fill the viewport, plus the overscan above and below, plus two for rows cut
    // off at the edges.
    const int screenful = 300 / 30 + 2 * VirtualListView::overscanPixels / 30 + 2;
    int most = 0;
    for (int step = 0; step < 400; ++step) {
        // Eight notches a turn, at 100 pixels a notch, make 800 pixels; 400 turns ask for 320000,
        // more than the 300000 of content, so the loop ends at the bottom.
        QWheelEvent wheel(QPointF(50, 50), list.mapToGlobal(QPointF(50, 50)), {}, QPoint(0, -120 * 8), Qt::NoButton, {},
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(list.viewport(), &wheel);
        most = std::max(most, list.rowWidgetCount());
        const auto [first, last] = list.visibleRange();
        for (int r = first; r <= last; ++r)
            ASSERT_EQ(model.shown(list, r), r);
    }
    EXPECT_LE(most, screenful);
    // Counts widgets ever made, not just those alive at once, so it fails if rows are thrown away
    // and created anew instead of reused.
    EXPECT_LE(model.created, screenful);
    EXPECT_DOUBLE_EQ(list.scrollOffset(), 300000 - list.viewport()->height());
    // An offset far past the end is clamped to the last full viewport.
    list.scrollTo(1e12);
    EXPECT_EQ(list.visibleRange().second, 9999);
    EXPECT_EQ(list.rowRect(9999).bottom(), 299); // the last row ends at the viewport's bottom edge
}

TEST_F(VirtualListTest, VariableHeightsAreMeasuredAndGivenHeightsWin) {
    NumberModel model(50);
    model.heightOf = [](int v) { return v % 2 ? 60 : 20; };
    list.setModel(&model);
    // Row 0 is 20 tall and row 1 is 60, so row 2 starts at 80. With the estimate of 30 alone it
    // would start at 60.
    EXPECT_EQ(list.rowRect(1), QRect(0, 20, list.viewport()->width(), 60));
    EXPECT_EQ(list.rowRect(2).top(), 80);

    struct Given : NumberModel {
        using NumberModel::NumberModel;
        // These heights differ from the 30 that the widgets' sizeHint reports, so the checks can
        // tell which source was used.
        std::optional<int> rowHeight(int row, int) const override { return row == 0 ? 100 : 25; }
    } given(5);
    list.setModel(&given);
    EXPECT_EQ(list.rowRect(0).height(), 100);
    EXPECT_EQ(list.rowRect(1).top(), 100);
    EXPECT_EQ(list.contentHeight(), 100 + 4 * 25);
}

TEST_F(VirtualListTest, RowsTallerThanTheEstimateAreBoundOnlyUntilTheViewportIsFull) {
    NumberModel model(100);
    model.heightOf = [](int) { return 60; }; // twice the estimate
    list.setModel(&model);
    const int viewport = list.viewport()->height();
    const auto [first, last] = list.visibleRange();
    EXPECT_EQ(first, 0);
    EXPECT_GE(list.rowRect(last).bottom() + 1, viewport) << "the viewport is full";
    // Going by the estimate, 300 pixels would need ten rows, but five of 60 fill them. The
    // overscan is counted once, as nothing lies above the first row.
    EXPECT_LE(model.created, (viewport + VirtualListView::overscanPixels) / 60 + 2) << "no rows bound past it";
}

struct KeyCase {
    const char* name;
    int start;
    Qt::Key key;
    int expected;
};

TEST_F(VirtualListTest, KeyboardMovesTheCurrentRowAndKeepsItOnScreen) {
    NumberModel model(1000);
    list.setModel(&model);
    list.setFocus(Qt::TabFocusReason);
    const KeyCase cases[] = {
        {"down", 0, Qt::Key_Down, 1},           {"up", 5, Qt::Key_Up, 4},
        {"up at the top", 0, Qt::Key_Up, 0},    {"home", 500, Qt::Key_Home, 0},
        {"end", 3, Qt::Key_End, 999},           {"down at the end", 999, Qt::Key_Down, 999},
        {"page down", 0, Qt::Key_PageDown, 10}, {"page up", 100, Qt::Key_PageUp, 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        list.setCurrentRow(c.start);
        // Created after the starting row is set, so it counts just the change made by the key
        // press.
        QSignalSpy changed(&list, &VirtualListView::currentRowChanged);
        QTest::keyClick(&list, c.key);
        EXPECT_EQ(list.currentRow(), c.expected);
        // A key that cannot move any further, such as Up on row 0, must not emit the signal.
        EXPECT_EQ(changed.size(), c.start == c.expected ? 0 : 1);
        const QRect r = list.rowRect(c.expected);
        // rowRect is relative to the viewport, so these two bounds mean that the row is fully
        // visible.
        EXPECT_GE(r.top(), 0);
        EXPECT_LE(r.bottom(), list.viewport()->height() - 1);
        auto* w = static_cast<NumberRow*>(list.widgetForRow(c.expected));
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->current);
    }
    QSignalSpy activated(&list, &VirtualListView::rowActivated);
    QTest::keyClick(&list, Qt::Key_Return);
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated[0][0].toInt(), list.currentRow());
}

TEST_F(VirtualListTest, FocusableRowsFollowTheKeyboardAndARecycledFocusedRowGivesFocusBack) {
    NumberModel model(200);
    model.focusableRows = true;
    list.setModel(&model);
    list.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&list, Qt::Key_Down);
    QWidget* focused = QApplication::focusWidget();
    EXPECT_EQ(focused, list.widgetForRow(list.currentRow()));
    // The row does not handle arrows itself: they reach the list.
    QTest::keyClick(focused, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), list.widgetForRow(list.currentRow()));
    // Row 100 is now at the top, far from the focused row near the start.
    list.scrollTo(3000); // the focused row scrolls away and is recycled
    EXPECT_EQ(QApplication::focusWidget(), &list);
}

TEST_F(VirtualListTest, InsertingAboveKeepsTheVisibleRowsStill) {
    NumberModel model(100);
    list.setModel(&model);
    list.scrollTo(600); // row 20 at the top
    ASSERT_EQ(model.shown(list, 20), 20);
    const int topBefore = list.rowRect(20).top();
    model.values.insert(model.values.begin(), {-1, -2, -3});
    emit model.rowsInserted(0, 3);
    EXPECT_EQ(model.shown(list, 23), 20);
    // Row 23 starts at 690 in the content, so for it to look still the scroll offset has to grow
    // by the inserted 90 pixels.
    EXPECT_EQ(list.rowRect(23).top(), topBefore);
    model.values.erase(model.values.begin(), model.values.begin() + 3);
    emit model.rowsRemoved(0, 3);
    EXPECT_EQ(model.shown(list, 20), 20);
    EXPECT_EQ(list.rowRect(20).top(), topBefore);
}

// A row inserted or removed among the shown ones binds only the rows that come into view: the others keep
// their widgets, so a row's animation (a completion's collapse) runs on undisturbed.
TEST_F(VirtualListTest, AnInsertOrRemovalKeepsTheOtherShownRowsAsTheyAre) {
    NumberModel model(100);
    list.setModel(&model);
    list.scrollTo(600); // row 20 at the top
    // before[i] is the widget that shows value 20 + i, whatever row it has later.
    QList<NumberRow*> before;
    for (int row = 20; row <= 24; ++row)
        before.append(static_cast<NumberRow*>(list.widgetForRow(row)));
    const auto bindsOf = [](const QList<NumberRow*>& rows) {
        QList<int> binds;
        for (const NumberRow* r : rows)
            binds.append(r->binds);
        return binds;
    };
    const QList<int> bindsBefore = bindsOf(before);
    for (int width : model.boundWidths)
        EXPECT_EQ(width, list.viewport()->width()) << "a row is bound at the width it shows at";

    model.values.insert(model.values.begin() + 22, -1);
    emit model.rowsInserted(22, 1);
    EXPECT_EQ(list.widgetForRow(20), before[0]);
    EXPECT_EQ(list.widgetForRow(21), before[1]);
    EXPECT_EQ(model.shown(list, 22), -1);
    // Value 22 has moved down one row and must have brought its widget along.
    EXPECT_EQ(list.widgetForRow(23), before[2]);
    EXPECT_EQ(list.widgetForRow(25), before[4]);
    EXPECT_EQ(bindsOf(before), bindsBefore);

    // Removes value 21 and the inserted -1, so value 22 moves up to row 21 and value 24 to row 23.
    model.values.erase(model.values.begin() + 21, model.values.begin() + 23);
    emit model.rowsRemoved(21, 2);
    EXPECT_EQ(list.widgetForRow(20), before[0]);
    EXPECT_EQ(list.widgetForRow(21), before[2]);
    EXPECT_EQ(model.shown(list, 21), 22);
    EXPECT_EQ(model.shown(list, 23), 24);
    // The widget of value 21 has lost its row and may be reused, so just the survivors' bind
    // counts are compared.
    EXPECT_EQ(before[2]->binds, bindsBefore[2]);
    EXPECT_EQ(before[4]->binds, bindsBefore[4]);
    for (int row = list.visibleRange().first; row <= list.visibleRange().second; ++row)
        EXPECT_EQ(model.shown(list, row), model.values[size_t(row)]) << row;
}

TEST_F(VirtualListTest, ARowThatGrowsOnItsOwnIsMeasuredAgainAloneFromInsideIt) {
    NumberModel model(100);
    list.setModel(&model);
    auto* row = static_cast<NumberRow*>(list.widgetForRow(3));
    ASSERT_TRUE(row);
    auto* inner = new QWidget(row);
    const QRect above = list.rowRect(2);
    const int belowTop = list.rowRect(4).top();
    const int created = model.created;
    row->height = 70;
    // The call is static and gets a child of the row, so the row and its list have to be found
    // from the widget's parents.
    VirtualListView::rowSizeChanged(inner);
    EXPECT_EQ(list.rowRect(3).height(), 70);
    // The row grew from 30 to 70, and the rows below shift by the difference of 40.
    EXPECT_EQ(list.rowRect(4).top(), belowTop + 40);
    EXPECT_EQ(list.rowRect(2), above);
    EXPECT_EQ(model.created, created);
    QWidget outside;
    VirtualListView::rowSizeChanged(&outside); // not in a list: nothing
    VirtualListView::rowSizeChanged(nullptr);
}

TEST_F(VirtualListTest, DragReorderMovesTheRowToTheDropIndex) {
    NumberModel model(20);
    list.setModel(&model);
    QSignalSpy finished(&list, &VirtualListView::dragFinished);
    // Press on row 1 and drag it below row 4 (the rows let presses through).
    QWidget* vp = list.viewport();
    // With rows of 30, y = 45 is in row 1, and y = 140 is in the lower half of row 4, which spans
    // 120 to 149.
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(50, 45));
    QMouseEvent move(QEvent::MouseMove, QPointF(50, 140), vp->mapToGlobal(QPointF(50, 140)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(vp, &move);
    ASSERT_TRUE(list.isDragging());
    // The drop index names a gap counted with the dragged row still in place: 5 is the gap below
    // row 4. Taking row 1 out first shifts that gap, so the move ends at index 4.
    EXPECT_EQ(list.dropIndex(), 5);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(50, 140));
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished[0][0].toInt(), 1);
    EXPECT_EQ(finished[0][1].toInt(), 4);
    EXPECT_EQ(model.values[4], 1);
    EXPECT_EQ(model.shown(list, 4), 1);
    EXPECT_EQ(model.shown(list, 1), 2);
}

TEST_F(VirtualListTest, WheelScrollsSmoothlyOnTheFrameClockAndStopsAtTheEnds) {
    NumberModel model(100);
    list.setModel(&model);
    QWheelEvent down(QPointF(50, 50), list.mapToGlobal(QPointF(50, 50)), {}, QPoint(0, -120), Qt::NoButton, {},
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(list.viewport(), &down);
    EXPECT_EQ(list.scrollOffset(), 0); // nothing moves before a frame
    FrameScheduler::instance().advance(48ms);
    // One notch is worth 100 pixels, and after 48 ms the animation must be partway there.
    EXPECT_GT(list.scrollOffset(), 0);
    EXPECT_LT(list.scrollOffset(), 100);
    FrameScheduler::instance().advance(200ms);
    EXPECT_DOUBLE_EQ(list.scrollOffset(), 100);

    QWheelEvent up(QPointF(50, 50), list.mapToGlobal(QPointF(50, 50)), {}, QPoint(0, 120 * 5), Qt::NoButton, {},
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(list.viewport(), &up);
    FrameScheduler::instance().advance(300ms);
    // Five notches up ask for 500 pixels from an offset of 100, so the target is clamped to 0.
    EXPECT_DOUBLE_EQ(list.scrollOffset(), 0);
    // At the top an upward turn is left to an outer scroll view.
    QApplication::sendEvent(list.viewport(), &up);
    EXPECT_FALSE(up.isAccepted());
}

} // namespace

TEST(VirtualListUnplaced, RowsFilledBeforeTheViewHasASizeAreBoundOnceWhenItIsLaidOut) {
    // As a page builds its list before it is put in the window: filled first, sized and shown after.
    NumberModel model(50);
    QWidget page;
    auto* list = new VirtualListView(&page);
    list->setModel(&model);
    EXPECT_EQ(model.created, 0) << "no rows for a view that has no size yet";
    list->setGeometry(0, 0, 280, 150);
    page.resize(280, 150);
    page.show();
    QApplication::processEvents();
    ASSERT_GT(list->rowWidgetCount(), 0);
    // More bindings than created widgets would mean that rows were filled at one size and again at
    // another.
    EXPECT_EQ(model.boundWidths.size(), model.created) << "each shown row bound once";
    // At the width it was laid out at (its scroll bar may narrow it after), never at a default one.
    for (int width : model.boundWidths)
        EXPECT_EQ(width, 280);
}
