// Every kind of anchored popover, opened from each edge of windows large and small: its card lies inside the window,
// and the header of a card cut to the window stays in view while only its body scrolls.
#include "core/time/zone_provider.h"
#include "features/goals/goal_picker.h"
#include "features/goals/goal_providers.h"
#include "features/projects/location_picker.h"
#include "features/projects/project_providers.h"
#include "features/scheduling/deadline_picker.h"
#include "features/scheduling/jump_to_day.h"
#include "features/scheduling/schedule_controls.h"
#include "features/scheduling/schedule_dialog.h"
#include "features/tags/tag_selector_popover.h"
#include "features/task_detail/task_detail_field_actions.h"
#include "features/tasks/priority_views.h"
#include "shared/components/menus/context_menu.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/popover_frame.h"
#include "shared/components/pickers/month_date_picker.h"
#include "shared/components/scope/provider_scope.h"
#include "support/location_fixtures.h"
#include "support/project_overrides.h"
#include "support/qt_printers.h"
#include "support/tag_overrides.h"
#include "support/task_view_rig.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace korvella {
namespace {

// Opens each kind of anchored popover through its real entry point and checks where the card
// lands. The fixture owns a window, a container with fixed data and a bare anchor widget; open()
// turns a kind into the matching call and hands back the overlay. A test sizes the window, places
// the anchor, opens, calls settle() and then compares the overlay's geometry with the window's.
// The first test sweeps kinds, spots and sizes and clears up after each opening, while the other
// two look closely at a single card.
std::string pplRect(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

Goal pplGoal(const char* id, const char* title) {
    Goal::Fields f;
    f.id = QString::fromLatin1(id);
    f.userId = QStringLiteral("u1");
    f.title = QString::fromLatin1(title);
    f.createdAt = DateTime::utc(2026, 1, 1);
    f.updatedAt = f.createdAt;
    return Goal(std::move(f));
}

// The kinds of anchored popover, each opened against `anchor` in `window`.
enum class PplKind { deadline, deadlineAtTap, schedule, jumpToDay, tags, priority, goal, location, contextMenu };

// Names a kind for the failure trace. The switch has no default, so a compiler that warns about
// unhandled enumerators can point at a new kind; the empty string is reached only by a value
// outside the enum.
const char* pplKindName(PplKind kind) {
    switch (kind) {
    case PplKind::deadline:
        return "deadline";
    case PplKind::deadlineAtTap:
        return "deadlineAtTap";
    case PplKind::schedule:
        return "schedule";
    case PplKind::jumpToDay:
        return "jumpToDay";
    case PplKind::tags:
        return "tags";
    case PplKind::priority:
        return "priority";
    case PplKind::goal:
        return "goal";
    case PplKind::location:
        return "location";
    case PplKind::contextMenu:
        return "contextMenu";
    }
    return "";
}

class PopoverPlacement : public ::testing::Test {
protected:
    // The anchor is a child of the window, so its geometry is in window coordinates and Qt deletes
    // it with the window.
    PopoverPlacement() {
        setProviderScope(&window, rig.container);
        anchor = new QWidget(&window);
    }
    // Dismisses whatever is still open, such as after an ASSERT that left a test early, and lets
    // the closing run while the window and the container are still alive; members are destroyed
    // only after this body.
    ~PopoverPlacement() override {
        for (Overlay* o : OverlayHost::of(&window)->openOverlays())
            o->dismiss();
        settle();
    }
    // Flushing the container can post events, and handling events can change providers again, so
    // the two alternate. Six rounds is a fixed bound: it does not wait for a slow timer or
    // animation to end.
    void settle() {
        for (int i = 0; i < 6; ++i) {
            rig.container.flush();
            QApplication::processEvents();
        }
    }
    Overlay* top() { return OverlayHost::of(&window)->topOverlay(); }

    // Opens `kind` against the anchor (or at the anchor's centre for the kinds opened at a point).
    Overlay* open(PplKind kind) {
        // For an anchor at 860,300 of 120x28 this is 919,313. It is a window point, so the calls
        // that want a screen point map it first.
        const QPoint centre = anchor->geometry().center();
        switch (kind) {
        case PplKind::deadline:
            return showDeadlinePicker(anchor, Date::fromYmd(2026, 3, 12), rig.clock, {});
        case PplKind::deadlineAtTap: {
            // The full-page task's side section: the card drops from the tap.
            const PickerPlacement placement = pickerPlacement(centre, false, window.size());
            // This picker returns a task instead of an overlay. A QCoro task runs at once up to
            // its first suspension, so the card is looked up as the top overlay; if none had
            // opened, the caller's null check would fail.
            running.emplace(discard(
                defaultTaskDetailPickers().deadline(anchor, rig.container, Date::fromYmd(2026, 3, 12), placement)));
            return top();
        }
        case PplKind::schedule: {
            ScheduleDialogRequest request;
            request.anchor = anchor->geometry();
            request.initialDate = DateTime::utc(2026, 3, 10, 17);
            // A time together with a duration is what the scrolling test below counts on when it
            // asserts showsDuration().
            request.hasTime = true;
            request.durationMinutes = 30;
            request.reminderOffsets = {15};
            return openScheduleDialog(anchor, request, ScheduleDialogEnvironment::of(rig.container), {});
        }
        case PplKind::jumpToDay: {
            auto* button = new JumpToDayButton(std::nullopt, {}, rig.clock, &window);
            // The button has two owners, this pointer and the parent window. That works because
            // `extra` is destroyed before `window`, and a deleted child takes itself off its
            // parent's list.
            extra.reset(button);
            button->move(anchor->pos());
            button->show();
            return button->open();
        }
        case PplKind::tags:
            return showTagSelectorPopover(anchor, rig.container, {}, {});
        case PplKind::priority:
            return showPriorityMenu(anchor, TaskPriority::none, {});
        case PplKind::goal:
            return showGoalPicker(anchor, rig.container, std::nullopt, {});
        case PplKind::location:
            running.emplace(discardLocation(
                showAreaProjectMenu(rig.container, anchor, window.mapToGlobal(centre), std::nullopt, std::nullopt)));
            return top();
        case PplKind::contextMenu: {
            QList<ContextMenuEntry> entries;
            for (int i = 0; i < 12; ++i)
                entries << contextMenuItem(0xE3C9, QStringLiteral("Entry %1").arg(i), QString::number(i));
            return showContextMenuAt(anchor, window.mapToGlobal(centre), entries, {});
        }
        }
        return nullptr;
    }
    // Drops the result so that one Task<> member can hold pickers of different result types. The
    // task is taken by value and therefore lives in this coroutine's frame while it is suspended.
    template <typename T> static QCoro::Task<> discard(QCoro::Task<T> task) { co_await std::move(task); }
    static QCoro::Task<> discardLocation(QCoro::Task<std::optional<LocationChoice>> task) { co_await std::move(task); }

    // Declared first, so the zone is in force before the rig is built and until the other members
    // are gone.
    ScopedLocalZone zone{QByteArrayLiteral("UTC")};
    // The rig gets noon UTC on 9 March 2026, so the dates in open(), 10 and 12 March, lie one and
    // three days later. The overrides hand over finished data, so the pickers have no loading
    // phase to wait for.
    test::TaskViewRig rig{
        {},
        {},
        DateTime::utc(2026, 3, 9, 12),
        {test::projectsOverride(AsyncValue<QList<Project>>::data({})),
         test::areasWithProjectsOverride(AsyncValue<QList<AreaWithProjects>>::data(test::locationAreas())),
         activeGoalsProvider.overrideWithValue(QList<Goal>{pplGoal("g1", "Run a marathon"), pplGoal("g2", "Read")}),
         test::tagsFrom({test::makeTag("work", "work"), test::makeTag("home", "home")})}};
    // Declared after the rig so that it is destroyed first: widgets that refer to the container go
    // before the container does.
    QWidget window;
    QWidget* anchor = nullptr;
    std::optional<QCoro::Task<>> running;
    std::unique_ptr<QWidget> extra;
};

// Where the anchor sits in the window: at each corner, each edge's middle and the centre.
enum class PplSpot { topLeft, topRight, bottomLeft, bottomRight, left, right, top, bottom, centre };

// Places a 120x28 anchor flush with the window's edges. In a 620x320 window right is 500 and
// bottom 292, so bottomRight covers pixels up to 619,319, and centre starts at 250,146.
QRect pplAnchorAt(PplSpot spot, QSize window) {
    const QSize size(120, 28);
    const int right = window.width() - size.width();
    const int bottom = window.height() - size.height();
    const int midX = right / 2;
    const int midY = bottom / 2;
    switch (spot) {
    case PplSpot::topLeft:
        return {QPoint(0, 0), size};
    case PplSpot::topRight:
        return {QPoint(right, 0), size};
    case PplSpot::bottomLeft:
        return {QPoint(0, bottom), size};
    case PplSpot::bottomRight:
        return {QPoint(right, bottom), size};
    case PplSpot::left:
        return {QPoint(0, midY), size};
    case PplSpot::right:
        return {QPoint(right, midY), size};
    case PplSpot::top:
        return {QPoint(midX, 0), size};
    case PplSpot::bottom:
        return {QPoint(midX, bottom), size};
    case PplSpot::centre:
        return {QPoint(midX, midY), size};
    }
    return {};
}

TEST_F(PopoverPlacement, EveryKindOpensInsideTheWindowFromEachEdgeAndAtSmallSizes) {
    const QSize windows[] = {{1280, 800}, {800, 600}, {640, 420}, {620, 320}, {480, 360}};
    const PplSpot spots[] = {PplSpot::topLeft,     PplSpot::topRight, PplSpot::bottomLeft,
                             PplSpot::bottomRight, PplSpot::left,     PplSpot::right,
                             PplSpot::top,         PplSpot::bottom,   PplSpot::centre};
    // Kept by hand next to the enum: a new kind is swept only once it is listed here. Five sizes,
    // nine spots and nine kinds make 405 openings.
    const PplKind kinds[] = {PplKind::deadline,  PplKind::deadlineAtTap, PplKind::schedule,
                             PplKind::jumpToDay, PplKind::tags,          PplKind::priority,
                             PplKind::goal,      PplKind::location,      PplKind::contextMenu};
    window.show();
    for (const QSize size : windows) {
        window.resize(size);
        settle();
        for (const PplSpot spot : spots) {
            anchor->setGeometry(pplAnchorAt(spot, size));
            for (const PplKind kind : kinds) {
                // The spot is printed as its enum number, counted from 0: spot 3 is bottomRight
                // and spot 8 is centre.
                SCOPED_TRACE(::testing::Message() << pplKindName(kind) << " at spot " << int(spot) << " in "
                                                  << size.width() << "x" << size.height());
                Overlay* overlay = open(kind);
                settle();
                ASSERT_NE(overlay, nullptr);
                ASSERT_TRUE(overlay->isOpen());
                const QRect frame = overlay->contentGeometry();
                // QRect::contains accepts shared edges, so a card may touch the window's border
                // but not cross it by a pixel.
                EXPECT_TRUE(window.rect().contains(frame)) << pplRect(frame);
                // The content is as large as its card: nothing of it hangs past the card's edge.
                EXPECT_EQ(overlay->content()->size(), frame.size());
                // A card with a header keeps its close button in the window.
                if (auto* card = qobject_cast<PopoverFrame*>(overlay->content()); card && card->header()) {
                    const QRect header(card->header()->mapTo(&window, QPoint(0, 0)), card->header()->size());
                    EXPECT_TRUE(window.rect().contains(header)) << pplRect(header);
                }
                // The order matters: the overlay closes and its work drains first, and only then
                // do the task and the button it was opened from go. A leftover overlay could also
                // be taken for the next one by top().
                overlay->dismiss();
                settle();
                running.reset();
                extra.reset();
            }
        }
    }
}

TEST_F(PopoverPlacement, AScheduleTallerThanTheWindowScrollsItsBodyUnderAHeaderThatStaysPut) {
    // The anchor below covers rows 160 to 187, which leaves 160 pixels above it and 192 below,
    // little room for the schedule card on either side.
    window.resize(900, 380);
    window.show();
    anchor->setGeometry(100, 160, 120, 28);
    settle();
    Overlay* overlay = open(PplKind::schedule);
    settle();
    ASSERT_NE(overlay, nullptr);
    auto* dialog = overlay->content()->findChild<ScheduleDialog*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->showsDuration());
    const QRect frame = overlay->contentGeometry();
    EXPECT_TRUE(window.rect().contains(frame)) << pplRect(frame);
    // Proves that the card really was cut: it is shorter than the height the dialog asks for at
    // this width.
    EXPECT_LT(frame.height(), dialog->heightForWidth(dialog->width()));
    QScrollBar* bar = dialog->bodyScroll()->verticalScrollBar();
    // With a maximum of 0 the scroll below would move nothing, and an unmoved header would prove
    // nothing.
    ASSERT_GT(bar->maximum(), 0);
    const auto closeRect = [&] {
        return QRect(dialog->closeButton()->mapTo(&window, QPoint(0, 0)), dialog->closeButton()->size());
    };
    const QRect before = closeRect();
    EXPECT_TRUE(frame.contains(before)) << pplRect(before);
    bar->setValue(bar->maximum());
    settle();
    // The body moved, the header (title, "Clear", close) did not.
    EXPECT_EQ(closeRect(), before);
    // isVisibleTo() only tells that the button is not hidden; it says nothing about clipping,
    // hence the geometry check that follows.
    EXPECT_TRUE(dialog->clearButton()->isVisibleTo(dialog));
    const QRect clear(dialog->clearButton()->mapTo(&window, QPoint(0, 0)), dialog->clearButton()->size());
    EXPECT_TRUE(frame.contains(clear)) << pplRect(clear);
}

TEST_F(PopoverPlacement, TheFullPageDeadlineCardAtTheRightEdgeShowsTheWholeWeekAndItsHeader) {
    window.resize(1000, 700);
    window.show();
    // The side section's deadline tile at the right edge of the page.
    anchor->setGeometry(860, 300, 120, 28);
    settle();
    Overlay* overlay = open(PplKind::deadlineAtTap);
    settle();
    ASSERT_NE(overlay, nullptr);
    auto* card = qobject_cast<DeadlinePicker*>(overlay->content());
    ASSERT_NE(card, nullptr);
    const QRect frame = overlay->contentGeometry();
    EXPECT_EQ(frame.width(), 300);
    // QRect::right() is the last pixel inside, so an 8 pixel margin in a 1000 pixel window gives
    // 991 and the card spans 692 to 991. Started at the tap's x of 919, it would have run to 1218.
    EXPECT_EQ(frame.right(), 1000 - 8 - 1);
    const QRect close(card->closeButton()->mapTo(&window, QPoint(0, 0)), card->closeButton()->size());
    const QRect clear(card->clearButton()->mapTo(&window, QPoint(0, 0)), card->clearButton()->size());
    EXPECT_TRUE(frame.contains(close)) << pplRect(close);
    EXPECT_TRUE(frame.contains(clear)) << pplRect(clear);
    // The calendar's full rectangle is compared, so a last weekday column pushed past the card's
    // edge would fail here.
    const QRect month(card->calendar()->mapTo(&window, QPoint(0, 0)), card->calendar()->size());
    EXPECT_TRUE(frame.contains(month)) << pplRect(month);
}

} // namespace
} // namespace korvella
