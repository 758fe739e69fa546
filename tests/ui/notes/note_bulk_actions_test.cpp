#include "features/notes/note_bulk_actions.h"
#include "features/notes/note_mutations.h"
#include "shared/components/hooks/scheduling_hooks.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/list_selection.h"
#include "support/note_state_rig.h"
#include "support/qt_printers.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::makeNote;

// The place is a by-value parameter, so it lives in the coroutine's own frame and does not depend
// on the lambda that made the call.
QCoro::Task<std::optional<LocationChoice>> pickedNotePlace(std::optional<LocationChoice> place) {
    co_return place;
}

// The notes screen's bar over notes a, b and c (a filed in project p1 and area a1), with a and b selected; the
// Move-to picker answers `picked`.
class NoteBulkBar : public ::testing::Test {
protected:
    NoteBulkBar() {
        // The lambda reads picked when the picker is asked, not now, so a test can set the answer
        // after the fixture is built.
        hooks->showMoveToPicker = [this](QWidget*) { return pickedNotePlace(picked); };
        rig.load();
        window.resize(800, 600);
        setProviderScope(&window, rig.container);
        window.show();
        actions = buildNoteBulkActions(rig.container, &window, QStringLiteral("notes"));
        auto& selections = rig.container.read(listSelectionsProvider.notifier());
        selections.startSelection(QStringLiteral("notes"), QStringLiteral("note"), QStringLiteral("a"));
        selections.toggleSelection(QStringLiteral("notes"), QStringLiteral("b"));
        toasts = rig.container.listen(toastProvider, [](const auto&) {});
        rig.settle();
    }
    // Hands over a and b whatever the selection holds. An unknown label records a failure and
    // returns an empty task, so the caller still has something to wait for.
    QCoro::Task<> press(const char* label) {
        for (const BulkAction& action : actions)
            if (action.label == QLatin1String(label))
                return action.onPressed({QStringLiteral("a"), QStringLiteral("b")});
        ADD_FAILURE() << "no action " << label;
        return pickedNoteNothing();
    }
    static QCoro::Task<> pickedNoteNothing() { co_return; }
    bool selecting() { return rig.container.read(isSelectingProvider(QStringLiteral("notes"))); }
    Overlay* top() { return OverlayHost::of(&window)->topOverlay(); }

    // Declared before rig, whose initializer below passes this pointer to an override; the other
    // order would copy it before it was built.
    std::shared_ptr<SchedulingHooks> hooks = std::make_shared<SchedulingHooks>();
    std::optional<LocationChoice> picked;
    test::NoteStateRig rig{
        {makeNote(QStringLiteral("a")).copyWith({.areaId = QStringLiteral("a1"), .projectId = QStringLiteral("p1")}),
         makeNote(QStringLiteral("b")), makeNote(QStringLiteral("c"))},
        {},
        {schedulingHooksProvider.overrideWithValue(hooks)}};
    QWidget window;
    QList<BulkAction> actions;
    Subscription toasts;
};

TEST_F(NoteBulkBar, OffersFourActionsWithDeleteInRed) {
    QStringList labels;
    for (const BulkAction& action : actions)
        labels << action.label;
    EXPECT_EQ(labels, (QStringList{"Toggle pin", "Move", "Archive", "Delete"}));
    EXPECT_FALSE(actions[0].color);
    EXPECT_EQ(actions[3].color, warningRed);
}

TEST_F(NoteBulkBar, TogglePinKeepsTheSelection) {
    runSync(press("Toggle pin"));
    EXPECT_TRUE(rig.shownNote("a")->isPinned());
    EXPECT_TRUE(rig.shownNote("b")->isPinned());
    EXPECT_TRUE(selecting());
}

TEST_F(NoteBulkBar, ArchiveEndsTheSelection) {
    runSync(press("Archive"));
    EXPECT_EQ(rig.server.writeLines(), (QStringList{"POST /notes/a/archive", "POST /notes/b/archive"}));
    EXPECT_FALSE(selecting());
}

struct NoteBulkMoveCase {
    const char* name;
    std::optional<LocationChoice> picked;
    QStringList bodies; // of a and b, in order
};

TEST_F(NoteBulkBar, MoveSendsEachNoteToThePickedPlace) {
    // The cases share one rig and depend on their order. The dismissed pick sends nothing, so the
    // Inbox case still expects version 1; that move makes it 2 for the project case, and the next
    // makes it 3 for the area case. Bodies are compared as text, so the order of the keys counts
    // too.
    const NoteBulkMoveCase cases[] = {
        {"dismissed: nothing, the selection stays", std::nullopt, {}},
        {"the Inbox: out of every project and area, as null",
         LocationChoice::inbox(),
         {R"({"expected_version":1,"project_id":null,"area_id":null})",
          R"({"expected_version":1,"project_id":null,"area_id":null})"}},
        {"a project",
         LocationChoice::project(QStringLiteral("p2")),
         {R"({"project_id":"p2","expected_version":2})", R"({"project_id":"p2","expected_version":2})"}},
        {"an area",
         LocationChoice::area(QStringLiteral("a2")),
         {R"({"area_id":"a2","expected_version":3})", R"({"area_id":"a2","expected_version":3})"}},
    };
    for (const NoteBulkMoveCase& c : cases) {
        rig.server.writes.clear();
        // A completed move ends the selection, so it is started again before each case; otherwise
        // the check of selecting() would pass on the state left by the case before.
        rig.container.read(listSelectionsProvider.notifier())
            .startSelection(QStringLiteral("notes"), QStringLiteral("note"), QStringLiteral("a"));
        picked = c.picked;
        runSync(press("Move"));
        QStringList bodies;
        for (const HttpRequest& w : rig.server.writes)
            bodies << QString::fromStdString(w.data->dump());
        EXPECT_EQ(bodies, c.bodies) << c.name;
        EXPECT_EQ(selecting(), !c.picked) << c.name;
    }
    EXPECT_EQ(rig.shownNote("a")->areaId(), QStringLiteral("a2"));
}

TEST_F(NoteBulkBar, DeleteAsksThenTakesTheNotesOutWithOneUndoToast) {
    // The task is kept and not waited for yet, because it cannot finish until the dialog is
    // closed. Only after close() does runSync see it through.
    auto deleting = press("Delete");
    ASSERT_NE(top(), nullptr);
    top()->close(true);
    rig.settle();
    runSync(std::move(deleting));
    EXPECT_EQ(rig.shownIds(), QStringList{"c"});
    EXPECT_FALSE(selecting());
    const std::optional<Toast> toast = rig.container.read(toastProvider);
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->message(), QStringLiteral("2 notes deleted"));
    EXPECT_TRUE(rig.server.writes.isEmpty()) << "nothing goes out within the Undo window";
    // callback() returns the stored function and the second pair of parentheses runs it, as a
    // press on Undo would.
    toast->action().callback()();
    EXPECT_EQ(rig.shownIds(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(rig.shownNote("a")->projectId(), QStringLiteral("p1")) << "the very note, not a copy";
    // Lets the timers run well on after the Undo, to show that the delete was called off and not
    // merely late.
    rig.timers.advance(std::chrono::seconds(30));
    rig.settle();
    EXPECT_TRUE(rig.server.writes.isEmpty());
}

TEST_F(NoteBulkBar, ADeleteNotConfirmedChangesNothing) {
    // The same two steps as a confirmed delete, closed with false: the notes stay, and so does the
    // selection for another try.
    auto deleting = press("Delete");
    ASSERT_NE(top(), nullptr);
    top()->close(false);
    rig.settle();
    runSync(std::move(deleting));
    EXPECT_EQ(rig.shownIds(), (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(selecting());
}

TEST(NoteBulkTexts, CountTheNotes) {
    EXPECT_EQ(noteBulkDeletedMessage(1), QStringLiteral("1 note deleted"));
    EXPECT_EQ(noteBulkDeletedMessage(3), QStringLiteral("3 notes deleted"));
}

} // namespace
} // namespace korvella
