/*
 * Drives the multi-select widgets (the action bar, the scaffold around a list and the selectable
 * row) against one provider container per test. A test changes the selection through the notifier
 * or by a click, then reads the providers directly and the widgets after settle(), which lets them
 * catch up. Bulk actions made by the fixture record their ids and stay pending until the test
 * resolves or fails the server, so the state during a run can be checked as well as the end.
 */
#include "core/state/provider_container.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/selection/multi_select_action_bar.h"
#include "shared/components/selection/selectable_list_item.h"
#include "shared/components/selection/selection_scaffold.h"
#include "shared/utils/list_selection.h"
#include "shared/utils/motion_settings.h"
#include "support/manual_frame_time.h"
#include "support/pending_result.h"
#include "support/qt_printers.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace korvella {
namespace {

// Widgets are locals of the test bodies, so they are destroyed before the container, which is a
// member of the fixture. Keep it that way: they are built on a reference to it. The base class
// supplies advance(), which moves animation time by hand.
class MultiSelect : public testing::ManualFrameTime {
protected:
    ListSelectionsNotifier& selections() { return container.read(listSelectionsProvider.notifier()); }
    // The flush comes first, so that whatever it posts to Qt is handled by the event round in the
    // same call.
    void settle() {
        container.flush();
        QApplication::processEvents();
    }
    // Gives null when no child has that name. click() checks for this, while the tests that call
    // through the result directly count on the child being there.
    static QWidget* part(QWidget* in, const char* name) { return in->findChild<QWidget*>(QString::fromLatin1(name)); }
    // A failed ASSERT_NE leaves this helper but not the calling test, which runs on without the
    // click.
    static void click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    // An action that records the ids it got and waits for the test to finish it.
    BulkAction pendingAction(QString label) {
        // The ids are recorded before the wait begins, so a test can check them while the action
        // is still running. The lambda holds the fixture, not copies, so received and server are
        // the fixture's own.
        return {.icon = 0xE159, .label = std::move(label), .onPressed = [this](QStringList ids) {
                    received.append(ids);
                    return server.wait();
                }};
    }

    ProviderContainer container;
    // Shared by all actions that pendingAction() makes: one resolve() or fail() ends whichever is
    // waiting.
    test::PendingResult<void> server;
    // One entry per press, so comparing the whole list checks both how often an action ran and
    // with which ids.
    QList<QStringList> received;
};

TEST_F(MultiSelect, BarTextsAndButtonsFollowTheShownSelection) {
    struct Case {
        const char* what;
        QStringList selected;
        QStringList allIds;
        const char* count;
        const char* link;
        // Expected for both action buttons: true as soon as one selected id is among those shown.
        bool enabled;
    };
    // The count covers selected ids that the list shows: "a", "b", "gone" against "a", "b", "c"
    // gives 2, not 3. The link turns to "Deselect all" when no shown id is left unselected, which
    // also holds for a list that shows nothing, although its buttons stay disabled.
    const Case cases[] = {
        {"nothing selected", {}, {"a", "b", "c"}, "0 selected", "Select all", false},
        {"every item", {"c", "a", "b"}, {"a", "b", "c"}, "3 selected", "Deselect all", true},
        {"one fewer", {"a", "b"}, {"a", "b", "c"}, "2 selected", "Select all", true},
        {"a list that shows nothing", {}, {}, "0 selected", "Deselect all", false},
        // As many ids as the list shows, but one of them left it: not everything shown is selected.
        {"an id that left the list", {"a", "b", "gone"}, {"a", "b", "c"}, "2 selected", "Select all", true},
        {"only ids that left the list", {"gone"}, {"a"}, "0 selected", "Select all", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The mode is entered with a first id, so a seed goes in and is taken out again. The mode
        // survives that, and the toggles below then build c.selected from nothing, in its own
        // order.
        selections().startSelection("today", "task", "seed");
        selections().deselectAll("today");
        for (const QString& id : c.selected)
            selections().toggleSelection("today", id);
        if (c.selected.isEmpty())
            selections().deselectAll("today");
        // Built once the selection stands, so the texts come from the bar's first state and no
        // settle() is needed.
        MultiSelectActionBar bar(container, "today", {pendingAction("Complete"), pendingAction("Delete")}, c.allIds);
        EXPECT_EQ(bar.countText(), QString::fromLatin1(c.count));
        EXPECT_EQ(bar.linkText(), QString::fromLatin1(c.link));
        // Buttons are named by their place in the action list: bulkAction0 is "Complete" and
        // bulkAction1 is "Delete".
        EXPECT_EQ(part(&bar, "bulkAction0")->isEnabled(), c.enabled);
        EXPECT_EQ(part(&bar, "bulkAction1")->isEnabled(), c.enabled);
        EXPECT_EQ(part(&bar, "bulkAction1")->toolTip(), "Delete");
    }
}

TEST_F(MultiSelect, SelectAllTakesExactlyTheShownIdsAndDeselectAllStaysInTheMode) {
    // This id is selected but not among the bar's ids. Select all must replace the selection, not
    // add to it, so it has to be gone from the result.
    selections().startSelection("today", "task", "filtered-out");
    MultiSelectActionBar bar(container, "today", {pendingAction("Complete")}, {"a", "b"});
    bar.show();
    click(part(&bar, "selectAllLink"));
    EXPECT_EQ(container.read(selectedIdsProvider("today")), (QStringList{"a", "b"}));
    // The provider has changed at once, as the line above shows, but the bar's text is read after
    // the container has been flushed.
    settle();
    EXPECT_EQ(bar.linkText(), "Deselect all");
    // The same link now does the opposite. An empty selection keeps the mode on here, whereas
    // tapping the last selected row off ends it, as the row test below shows.
    click(part(&bar, "selectAllLink"));
    EXPECT_TRUE(container.read(isSelectingProvider("today")));
    EXPECT_TRUE(container.read(selectedIdsProvider("today")).isEmpty());
    settle();
    EXPECT_EQ(bar.countText(), "0 selected");
    click(part(&bar, "exitSelection"));
    EXPECT_FALSE(container.read(isSelectingProvider("today")));
}

TEST_F(MultiSelect, AnActionRunsOnTheShownSelectionWhileTheBarShowsProcessing) {
    // Selected in the order b, gone, a. The action gets b, a: the id that is not shown is dropped
    // and the order of selection is kept, not the order of the list.
    selections().startSelection("today", "task", "b");
    selections().toggleSelection("today", "gone");
    selections().toggleSelection("today", "a");
    MultiSelectActionBar bar(container, "today", {pendingAction("Complete")}, {"a", "b", "c"});
    // A child of a hidden window is never visible, so without show() the two checks for hidden
    // buttons would pass for the wrong reason and the last one would fail.
    bar.show();
    click(part(&bar, "bulkAction0"));
    EXPECT_EQ(received, (QList<QStringList>{{"b", "a"}}));
    EXPECT_TRUE(bar.processing());
    EXPECT_FALSE(part(&bar, "bulkAction0")->isVisible()); // no second press while it runs
    EXPECT_FALSE(part(&bar, "selectAllLink")->isVisible());
    server.resolve();
    // The bar learns of the result through the event loop, so the events run before its state is
    // read.
    QApplication::processEvents();
    EXPECT_FALSE(bar.processing());
    EXPECT_TRUE(part(&bar, "bulkAction0")->isVisible());
}

TEST_F(MultiSelect, AFailingActionEndsProcessingAndLeavesTheSelection) {
    selections().startSelection("today", "task", "a");
    MultiSelectActionBar bar(container, "today", {pendingAction("Complete")}, {"a"});
    bar.show();
    click(part(&bar, "bulkAction0"));
    // The failure arrives through the pending result, after onPressed has returned, and not as an
    // exception out of the press itself. The selection survives, so the same ids can be tried
    // again.
    server.fail(std::runtime_error("refused"));
    QApplication::processEvents();
    EXPECT_FALSE(bar.processing());
    EXPECT_EQ(container.read(selectedIdsProvider("today")), QStringList{"a"});
}

TEST_F(MultiSelect, ScaffoldShowsTheBarOnlyInSelectionModeAndKeepsRoomUnderTheList) {
    auto* list = new QLabel("list");
    SelectionScaffold scaffold(container, "today", {pendingAction("Complete")}, {"a", "b"}, list);
    scaffold.resize(400, 300);
    scaffold.show();
    EXPECT_EQ(scaffold.bar(), nullptr);
    EXPECT_EQ(list->height(), 300);
    EXPECT_FALSE(scaffold.interceptBack()); // back works normally outside the mode

    selections().startSelection("inbox", "task", "a"); // another list's selection
    settle();
    EXPECT_EQ(scaffold.bar(), nullptr);

    selections().startSelection("today", "task", "a");
    settle();
    ASSERT_NE(scaffold.bar(), nullptr);
    // The list gives up its room at once, before the bar has finished sliding in.
    EXPECT_EQ(list->height(), 300 - SelectionScaffold::barInset);
    EXPECT_EQ(scaffold.bar()->width(), 400);
    // The y at which the bar's lower edge meets the scaffold's: a bar 60 high would dock at 240.
    const int docked = 300 - scaffold.bar()->height();
    EXPECT_GT(scaffold.bar()->y(), docked); // slides up from below
    // The bar stays below its place until the test moves time on; after 260 the slide must be
    // over.
    advance(260);
    EXPECT_EQ(scaffold.bar()->y(), docked);
    EXPECT_EQ(scaffold.bar()->countText(), "1 selected");

    // With the list narrowed to "a", one of one is selected, so the link turns at once, without
    // settle().
    scaffold.setAllIds({"a"});
    EXPECT_EQ(scaffold.bar()->linkText(), "Deselect all");
    // True means that back was used up here. It ends this list's mode and leaves the inbox
    // selection alone.
    EXPECT_TRUE(scaffold.interceptBack());
    EXPECT_FALSE(container.read(isSelectingProvider("today")));
    EXPECT_TRUE(container.read(isSelectingProvider("inbox")));
    settle();
    EXPECT_EQ(scaffold.bar(), nullptr);
    EXPECT_EQ(list->height(), 300);
}

TEST_F(MultiSelect, EscapeAndBackEndTheModeInsteadOfReachingTheList) {
    struct Case {
        const char* what;
        // Sends one kind of input to the widget it is given.
        std::function<void(QWidget*)> send;
    };
    const Case cases[] = {
        {"Escape", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }},
        {"Alt+Left", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Left, Qt::AltModifier); }},
        {"the mouse's back button", [](QWidget* w) { QTest::mousePress(w, Qt::BackButton, {}, QPoint(5, 5)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* list = new QLabel("list");
        // A label takes no focus by default, and the key cases are meant to start from a focused
        // list.
        list->setFocusPolicy(Qt::StrongFocus);
        SelectionScaffold scaffold(container, "today", {}, {"a"}, list);
        scaffold.resize(300, 200);
        scaffold.show();
        // A widget gains real focus only inside the active window, so the window is activated
        // before setFocus().
        QApplication::setActiveWindow(&scaffold);
        list->setFocus();
        selections().startSelection("today", "task", "a");
        settle();
        // The input goes to the list, not to the scaffold, so the mode ends only if the scaffold
        // catches what was meant for its child.
        c.send(list);
        EXPECT_FALSE(container.read(isSelectingProvider("today")));
        settle();
        EXPECT_EQ(scaffold.bar(), nullptr);
    }
}

TEST_F(MultiSelect, BackInsideADialogOverTheListIsTheDialogs) {
    auto* list = new QLabel("list");
    SelectionScaffold scaffold(container, "today", {}, {"a"}, list);
    scaffold.resize(300, 200);
    scaffold.show();
    selections().startSelection("today", "task", "a");
    settle();
    auto* field = new QLabel("field");
    field->setFocusPolicy(Qt::StrongFocus);
    Overlay* dialog = OverlayHost::of(&scaffold)->showDialog(field);
    // The dialog lies over the same scaffold, yet a back key pressed inside it must not end the
    // list's mode.
    QTest::keyClick(field, Qt::Key_Left, Qt::AltModifier);
    EXPECT_TRUE(container.read(isSelectingProvider("today")));
    dialog->dismiss();
    QApplication::processEvents();
    // The same key on the list works once the dialog is gone, which proves that the dialog made
    // the difference and not the key.
    QTest::keyClick(list, Qt::Key_Left, Qt::AltModifier);
    EXPECT_FALSE(container.read(isSelectingProvider("today")));
}

TEST_F(MultiSelect, ABarRemovedByItsOwnActionIsNotTouchedAfterwards) {
    selections().startSelection("today", "task", "a");
    // Ends the selection first and then returns a pending result, so the bar goes away while its
    // own action is still running.
    const BulkAction endsSelection{.label = "Delete", .onPressed = [this](QStringList) {
                                       selections().clearSelection("today");
                                       return server.wait();
                                   }};
    SelectionScaffold scaffold(container, "today", {endsSelection}, {"a"}, new QLabel("list"));
    scaffold.resize(300, 200);
    scaffold.show();
    click(part(&scaffold, "bulkAction0"));
    settle();
    EXPECT_EQ(scaffold.bar(), nullptr);
    server.resolve();
    QApplication::processEvents(); // the action's end finds no bar and leaves it alone
    EXPECT_FALSE(container.read(isSelectingProvider("today")));
}

TEST_F(MultiSelect, TheBarIsInPlaceAtOnceWithReducedMotion) {
    // The setting is shared by the whole process. It is switched back right after the bar is built
    // and before the check, so a failure cannot leak it into other tests.
    MotionSettings::instance().setDisableAnimations(true);
    selections().startSelection("today", "task", "a");
    MultiSelectActionBar bar(container, "today", {}, {"a"});
    MotionSettings::instance().setDisableAnimations(false);
    // No time has been advanced, so an offset of 0 means that the slide was skipped, not finished.
    EXPECT_EQ(bar.slideOffset(), 0.0);
}

TEST_F(MultiSelect, SelectableRowsStartToggleAndEndSelection) {
    QList<SelectableRowState> seen;
    auto* row = new QLabel("row");
    // The callback writes to seen, which is declared before the item and so outlives it.
    SelectableListItem item(container, row, [&](const SelectableRowState& s) { seen.append(s); });
    item.resize(300, 48);
    item.show();
    item.setItem("today", "t1");
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_FALSE(item.state().selectionMode);
    EXPECT_FALSE(item.state().onTap); // the row keeps its own tap
    ASSERT_TRUE(item.state().onLongPress);
    EXPECT_FALSE(part(&item, "selectedCover")->isVisible());

    // The handlers are called directly, so this checks what they do and not how gestures are
    // recognised.
    item.state().onLongPress();
    EXPECT_EQ(container.read(selectedIdsProvider("today")), QStringList{"t1"});
    // The test names no kind, so "task" comes from the row itself.
    EXPECT_EQ(container.read(listSelectionsProvider).value("today").itemKind, "task");
    settle();
    EXPECT_TRUE(item.state().selectionMode);
    EXPECT_TRUE(item.state().selected);
    EXPECT_TRUE(part(&item, "selectedCover")->isVisible());
    item.state().onLongPress(); // does nothing in the mode
    EXPECT_EQ(container.read(selectedIdsProvider("today")), QStringList{"t1"});

    // A recycled row bound to another task shows that task's state at once.
    item.setItem("today", "t2");
    // There is no settle() after setItem(): binding alone must bring the new state, or a recycled
    // row would briefly show the old one.
    EXPECT_TRUE(item.state().selectionMode);
    EXPECT_FALSE(item.state().selected);
    EXPECT_FALSE(part(&item, "selectedCover")->isVisible());
    item.state().onTap();
    EXPECT_EQ(container.read(selectedIdsProvider("today")), (QStringList{"t1", "t2"}));

    // Takes t1 off while t2 stays, so the selection goes from t1, t2 to t2 and then to nothing.
    item.setItem("today", "t1");
    item.state().onTap();
    item.setItem("today", "t2");
    item.state().onTap(); // the last one off ends selection mode
    EXPECT_FALSE(container.read(isSelectingProvider("today")));
    settle();
    EXPECT_FALSE(item.state().selectionMode);
    EXPECT_FALSE(item.state().onTap);
}

TEST_F(MultiSelect, TheSelectedCoverLetsClicksThroughToTheRow) {
    // Counts the presses that reach the row beneath the cover.
    struct ClickRow : QWidget {
        int clicks = 0;
        void mousePressEvent(QMouseEvent*) override { ++clicks; }
    };
    auto* row = new ClickRow;
    SelectableListItem item(container, row, {});
    item.resize(300, 48);
    item.show();
    item.setItem("today", "t1");
    selections().startSelection("today", "task", "t1");
    settle();
    // The cover must really be there, or a click that reaches the row would prove nothing.
    ASSERT_TRUE(part(&item, "selectedCover")->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&item));
    // Sending to the window lets Qt find the widget under the point, here the middle of 300 by 48.
    // A click sent straight to the row would bypass the cover and pass even if it blocked the
    // mouse.
    QTest::mouseClick(item.windowHandle(), Qt::LeftButton, {}, QPoint(150, 24)); // delivered as the window would
    EXPECT_EQ(row->clicks, 1);
}

} // namespace
} // namespace korvella
