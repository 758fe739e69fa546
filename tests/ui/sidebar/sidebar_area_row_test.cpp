/*
 * Checks the parts of the sidebar's project and area rows from the inside out: the progress
 * fraction and its ring, the count text, the trailing block, then the area row's label, look and
 * behaviour. Pure functions are run through tables of cases. The row itself is tested by the
 * SidebarAreaRowView fixture, which plays its owner: the row reports through its actions, and for
 * hover and drag start the fixture copies state(), changes a flag and hands it back with
 * setState(). Each action also adds an entry to the heard list, so the tests can check the order
 * of what happened.
 */
#include "shared/components/drag/drag_controller.h"
#include "shared/components/drag/drop_target.h"
#include "shared/components/sidebar/project_progress_ring.h"
#include "shared/components/sidebar/sidebar_add_button.h"
#include "shared/components/sidebar/sidebar_area_row.h"
#include "shared/components/sidebar/sidebar_count_text.h"
#include "shared/components/sidebar/sidebar_project_trailing.h"
#include "shared/utils/color_utils.h"
#include "support/manual_frame_time.h"
#include "support/shell_fakes.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// The share is completed / total, held at 2/3 while anything is open: 9 of 10 would be 0.9 and
// gives 2/3, whereas 1 of 3 stays as it is. A total of 0 must not be divided by.
TEST(ProgressFraction, ShowsTheDoneShareButAtMostTwoThirdsUntilAllAreDone) {
    const struct {
        qint64 completed, total;
        double fraction;
    } cases[] = {
        {0, 0, 0.0},                           // no tasks: an empty outline
        {0, 4, 0.0},                           // nothing done
        {1, 3, 1.0 / 3.0},                     // the plain share below two thirds
        {2, 3, 2.0 / 3.0},  {3, 4, 2.0 / 3.0}, // three quarters is held at two thirds
        {9, 10, 2.0 / 3.0}, {10, 10, 1.0},     // every task done: full
        {5, 3, 1.0},                           // counts that disagree (more done than there are) show full, not more
        {-1, 3, 0.0},                          // a negative count shows empty
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(progressFraction(c.completed, c.total), c.fraction) << c.completed << " of " << c.total;
}

// Selection beats the project's own colour. Without it, a text that is no hex colour counts the
// same as none at all.
TEST(ProjectProgressRing, ColourByStateAndTheProjectsColourText) {
    const AppColors& colors = AppColors::light();
    const struct {
        std::optional<QString> color;
        bool selected;
        QColor expected;
    } cases[] = {
        {QStringLiteral("#6B9DAE"), true, accentColor},
        {QStringLiteral("#6B9DAE"), false, QColor(0x6B, 0x9D, 0xAE)},
        {std::nullopt, false, colors.textSecondary},
        {QStringLiteral("purple"), false, colors.textSecondary}, // a colour name is not hex: not black
        {QStringLiteral("#12"), false, colors.textSecondary},
    };
    for (const auto& c : cases) {
        ProjectProgressRing::Spec spec;
        spec.color = c.color;
        spec.selected = c.selected;
        EXPECT_EQ(ProjectProgressRing::colorFor(spec, colors), c.expected) << c.color.value_or("none").toStdString();
    }
}

TEST(ProjectProgressRing, FillsFromTheBottomUpToItsFraction) {
    // Reads the fill from a picture of the ring: in the middle column, x = 12 of 24, it counts the
    // dark pixels of rows 2 to 21, twenty in all. The colour is black, so a red value under 40
    // marks the fill.
    const auto filledRows = [](qint64 completed, qint64 total) {
        ProjectProgressRing ring({QStringLiteral("#000000"), false, completed, total, 24});
        const QImage shot = ring.grab().toImage();
        int rows = 0;
        for (int y = 2; y < 22; ++y)
            rows += shot.pixelColor(12, y).red() < 40 ? 1 : 0; // the fill is the black itself, the outline faint
        return rows;
    };
    EXPECT_EQ(filledRows(0, 0), 0) << "an empty outline";
    // 3 of 4 is drawn as two thirds, about 13 or 14 of the 20 rows; the bounds of 11 to 17 leave
    // room for smoothing, yet keep it apart from full.
    const int twoThirds = filledRows(3, 4);
    EXPECT_GT(twoThirds, 10);
    EXPECT_LT(twoThirds, 18);
    EXPECT_GE(filledRows(4, 4), 19) << "full";
}

TEST(SidebarCountText, ShowsTheNumberInFull) {
    SidebarCountText count(250, QColor());
    EXPECT_EQ(count.text(), QStringLiteral("250"));
    EXPECT_GT(count.sizeHint().width(), SidebarCountText(7, QColor()).sizeHint().width());
}

// The trailing block of a project row: ring and count, or the add button in their place while hovered.
TEST(SidebarProjectTrailing, RingAndCountGiveWayToTheAddButtonWhileHovered) {
    // Hovering swaps the ring and count for the add button just when there is one; without it, as
    // in the third case, both stay. A count of 0 and a missing count both hide the number and
    // leave the ring.
    const struct {
        std::optional<int> count;
        bool withAdd, hovered;
        bool indicator, countShown, add;
    } cases[] = {
        {3, true, false, true, true, false},
        {3, true, true, false, false, true},
        {3, false, true, true, true, false},
        {0, true, false, true, false, false},
        {std::nullopt, false, false, true, false, false},
    };
    for (const auto& c : cases) {
        auto* add = c.withAdd ? new SidebarAddButton(QStringLiteral("Add sub-project"), {}) : nullptr;
        SidebarProjectTrailing trailing(new ProjectProgressRing({}), c.count, QColor(), add);
        trailing.setHovered(c.hovered);
        EXPECT_EQ(trailing.showsIndicator(), c.indicator) << c.count.value_or(-1) << c.withAdd << c.hovered;
        EXPECT_EQ(trailing.showsCount(), c.countShown) << c.count.value_or(-1) << c.withAdd << c.hovered;
        EXPECT_EQ(trailing.showsAddButton(), c.add) << c.count.value_or(-1) << c.withAdd << c.hovered;
    }
    EXPECT_EQ(SidebarProjectTrailing(nullptr, 250, QColor()).countText()->text(), QStringLiteral("250"));
}

// The id is fixed as a1, so a click on the row must lead to /areas/a1. Projects get p0, p1 and so
// on, and the colour key is left out altogether when none is given.
AreaWithProjects rowArea(const char* name, int projects, std::optional<QString> color = std::nullopt) {
    Json list = Json::array();
    for (int i = 0; i < projects; ++i)
        list.push_back({{"id", "p" + std::to_string(i)}, {"name", "Project"}, {"area_id", "a1"}});
    Json json{{"id", "a1"}, {"name", name}, {"projects", list}};
    if (color)
        json["color"] = color->toStdString();
    return AreaWithProjects::fromJson(json);
}

// The label is built from parts: Selected appears for a selected area, and the projects part drops
// out at 0.
TEST(SidebarAreaRow, LabelNamesTheAreaItsSelectionAndProjects) {
    const struct {
        const char* name;
        int projects;
        bool selected;
        const char* label;
    } cases[] = {
        {"Home", 1, true, "Home, Area, Selected, 1 projects"},
        {"Work", 3, false, "Work, Area, 3 projects"},
        {"Empty", 0, false, "Empty, Area"},
    };
    for (const auto& c : cases) {
        SidebarAreaRow::State state{rowArea(c.name, c.projects)};
        state.selected = c.selected;
        EXPECT_EQ(SidebarAreaRow::accessibleLabel(state), QString::fromUtf8(c.label));
    }
}

// Selection comes before hover and the area's own colour: the first case has all three and shows
// the accent. With neither selection nor hover the background is an invalid QColor, and a colour
// that cannot be read falls back to the secondary text colour.
TEST(SidebarAreaRow, LookBySelectionHoverAndColour) {
    const AppColors& colors = AppColors::dark();
    const struct {
        bool selected, hovered;
        std::optional<QString> color;
        SidebarAreaRow::Look look;
    } cases[] = {
        {true, true, QStringLiteral("#8CA381"), {withOpacity(accentColor, 0.10), accentColor, 700}},
        {false,
         true,
         QStringLiteral("#8CA381"),
         {withOpacity(colors.textPrimary, 0.03), QColor(0x8C, 0xA3, 0x81), 600}},
        {false, false, std::nullopt, {QColor(), colors.textSecondary, 600}},
        {false, false, QStringLiteral("teal"), {QColor(), colors.textSecondary, 600}},
    };
    for (const auto& c : cases) {
        SidebarAreaRow::State state{rowArea("Home", 1, c.color)};
        state.selected = c.selected;
        state.hovered = c.hovered;
        EXPECT_EQ(SidebarAreaRow::lookFor(state, colors), c.look) << c.selected << c.hovered;
    }
}

class SidebarAreaRowView : public testing::ManualFrameTime {
protected:
    void make(SidebarAreaRow::State state) {
        SidebarAreaRow::Actions actions;
        actions.onHoverChanged = [this](bool on) {
            heard << (on ? QStringLiteral("hover") : QStringLiteral("leave"));
            SidebarAreaRow::State next = row->state();
            next.hovered = on;
            row->setState(next);
        };
        // The dragging flag set here is not cleared again: the two drag endings below are only
        // logged.
        actions.onDragStarted = [this] {
            heard << QStringLiteral("drag started");
            SidebarAreaRow::State next = row->state();
            next.dragging = true;
            row->setState(next);
        };
        actions.onDragCompleted = [this] { heard << QStringLiteral("drag completed"); };
        actions.onDragCancelled = [this] { heard << QStringLiteral("drag cancelled"); };
        actions.onToggleExpanded = [this] { heard << QStringLiteral("toggle"); };
        actions.onContextMenu = [this](QPoint at) { heard << QStringLiteral("menu %1,%2").arg(at.x()).arg(at.y()); };
        actions.onAddProject = [this] { heard << QStringLiteral("add project"); };
        // The window is the parent and deletes the row, so the fixture keeps a plain pointer.
        row = new SidebarAreaRow(std::move(state), std::move(actions), &navigator, &window);
        row->setGeometry(10, 10, 260, SidebarAreaRow::kHeight);
        window.resize(400, 200);
        window.show();
    }
    void hover(bool on) {
        if (on) {
            QEnterEvent enter(QPointF(100, 16), QPointF(100, 16), row->mapToGlobal(QPointF(100, 16)));
            QApplication::sendEvent(row, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(row, &leave);
        }
        // Enough frame time for the fades to finish, so the tests can compare opacities with
        // exactly 0 and 1.
        advance(200);
    }
    void click(QWidget* w, QPoint at) { QTest::mouseClick(w, Qt::LeftButton, {}, at); }

    QWidget window;
    test::RecordingNavigator navigator;
    SidebarAreaRow* row = nullptr;
    QStringList heard;
};

TEST_F(SidebarAreaRowView, AnAreaWithoutProjectsHasNoChevronButItsAddButtonShowsOnHover) {
    make({rowArea("Home", 0)});
    EXPECT_FALSE(row->chevron()->isVisible());
    EXPECT_FALSE(row->showsCount());
    // Opacity 0 alone would still catch clicks, so the button is also made transparent to the
    // mouse and they fall through to the row.
    EXPECT_EQ(row->addButton()->opacity(), 0);
    EXPECT_TRUE(row->addButton()->testAttribute(Qt::WA_TransparentForMouseEvents)) << "invisible, still in place";
    hover(true);
    EXPECT_EQ(row->addButton()->opacity(), 1);
    EXPECT_FALSE(row->addButton()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(row->addButton()->isVisible());
}

TEST_F(SidebarAreaRowView, TheCountGivesWayToAddProjectWhileHovered) {
    SidebarAreaRow::State state{rowArea("Work", 2)};
    state.openCount = 5;
    make(state);
    EXPECT_TRUE(row->chevron()->isVisible());
    EXPECT_TRUE(row->showsCount());
    EXPECT_EQ(row->handleOpacity(), 0);
    hover(true);
    EXPECT_FALSE(row->showsCount());
    EXPECT_EQ(row->addButton()->opacity(), 1);
    EXPECT_EQ(row->handleOpacity(), 1);
    EXPECT_TRUE(row->handleTakesPointer());
    hover(false);
    EXPECT_TRUE(row->showsCount());
    EXPECT_EQ(row->addButton()->opacity(), 0);
    EXPECT_EQ(heard, (QStringList{"hover", "leave"}));
}

TEST_F(SidebarAreaRowView, EachPartOfTheRowDoesItsOwnThing) {
    make({rowArea("Work", 2)});
    // Needed first: until the row is hovered the add button lets the pointer through.
    hover(true);
    click(row, QPoint(120, 16));
    EXPECT_EQ(navigator.went, QStringList{"/areas/a1"});
    click(row->chevron(), row->chevron()->rect().center());
    click(row->addButton(), row->addButton()->rect().center());
    EXPECT_EQ(navigator.went, QStringList{"/areas/a1"}) << "the chevron and the add button do not navigate";
    QTest::mousePress(row, Qt::RightButton, {}, QPoint(60, 16));
    // The menu position is reported in screen coordinates, so the expected entry is mapped the
    // same way.
    const QPoint at = row->mapToGlobal(QPoint(60, 16));
    EXPECT_EQ(heard,
              (QStringList{"hover", "toggle", "add project", QStringLiteral("menu %1,%2").arg(at.x()).arg(at.y())}));
    // The fixture logs the toggle without changing the state, so the row is still expanded and the
    // chevron still offers to collapse it.
    EXPECT_EQ(row->chevron()->accessibleName(), QStringLiteral("Collapse Work"));
}

// Takes any area the drag carries.
class AreaSlot : public QWidget, public DropTarget {
public:
    using QWidget::QWidget;
    std::optional<AreaDragData> took;
    // as() gives a null pointer for a payload of another type, so the pointer itself is the
    // answer.
    bool acceptsDrag(const DragPayload& payload) const override { return payload.as<AreaDragData>(); }
    void dropped(const DragPayload& payload, QPoint) override { took = *payload.as<AreaDragData>(); }
};

TEST_F(SidebarAreaRowView, TheHandleLiftsTheAreaOnTheFirstMoveAndTheDropEndsIt) {
    auto* slot = new AreaSlot(&window);
    slot->setGeometry(10, 120, 260, 8);
    make({rowArea("Home", 1)});
    hover(true);
    QWidget* handle = row->dragHandle();
    ASSERT_FALSE(handle->testAttribute(Qt::WA_TransparentForMouseEvents));
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(8, 16));
    // One pixel each way from the press at (8, 16) is enough: the handle has no drag distance to
    // pass.
    QMouseEvent move(QEvent::MouseMove, QPointF(9, 17), handle->mapToGlobal(QPointF(9, 17)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    DragSession* drag = DragController::of(row)->active();
    ASSERT_TRUE(drag);
    EXPECT_EQ(*drag->payload().as<AreaDragData>(), (AreaDragData{QStringLiteral("a1"), QStringLiteral("Home")}));
    // The fixture has handed back the dragging flag by now; the fade to half opacity still needs
    // frame time to run.
    advance(200);
    EXPECT_DOUBLE_EQ(row->rowOpacity(), 0.5);
    EXPECT_FALSE(handle->isVisible()) << "its place stays empty while dragged";
    // The slot is 8 pixels high at y = 120 in the window, so (20, 4) is inside it and well clear
    // of the row.
    drag->moveTo(slot->mapToGlobal(QPoint(20, 4)));
    drag->dropAt(slot->mapToGlobal(QPoint(20, 4)));
    ASSERT_TRUE(slot->took);
    EXPECT_EQ(heard, (QStringList{"hover", "drag started", "drag completed"}));
}

TEST_F(SidebarAreaRowView, ADragReleasedOutsideAnySlotIsCancelled) {
    make({rowArea("Home", 1)});
    hover(true);
    row->startDrag(row->mapToGlobal(QPoint(8, 16)));
    DragSession* drag = DragController::of(row)->active();
    ASSERT_TRUE(drag);
    // This point lies within the 400 x 200 window but off the row, and the test has put no slot
    // there, so nothing can take the area.
    drag->dropAt(window.mapToGlobal(QPoint(380, 180)));
    EXPECT_EQ(heard, (QStringList{"hover", "drag started", "drag cancelled"}));
}

TEST_F(SidebarAreaRowView, TheHandleIgnoresThePointerUnlessTheRowIsHoveredAndStill) {
    make({rowArea("Home", 1)});
    // No hover has happened, so the handle is still in its resting state and lets the pointer
    // through.
    EXPECT_TRUE(row->dragHandle()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // A press where the hidden handle sits reaches the row: it opens the area.
    click(row, QPoint(SidebarAreaRow::kHandleOutset + 4, 16));
    EXPECT_EQ(navigator.went, QStringList{"/areas/a1"});
}

} // namespace
} // namespace korvella
