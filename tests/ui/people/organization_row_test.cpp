/*
 * Drives one organization row with pointer, keyboard and menu input and checks the outcome through
 * the row's getters, the navigator's recorded pushes, the server's recorded writes and the toast
 * provider. The fixture loads two organizations, binds the row to Acme and empties the write log,
 * so a test sees only its own requests. Sheets and dialogs are found through the window's overlay
 * host, not through the row. Undo timing moves with the rig's timers, while the long press waits
 * in real time. Results that arrive asynchronously are checked after rig.settle().
 */
#include "features/people/organization_mutations.h"
#include "features/people/organization_row.h"
#include "features/people/organization_visuals.h"
#include "shared/components/menus/context_menu.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/rows/keyboard_row.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/theme/app_colors.h"
#include "support/people_view_rig.h"
#include "support/qt_printers.h"

#include <QEnterEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

using namespace std::chrono_literals;

// One organization row in a shown window over the people rig: "o1" Acme with two active people, "o2" Zeta with
// none.
class OrganizationRowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Json acme = test::organizationJson(QStringLiteral("o1"), QStringLiteral("Acme"));
        acme["domain"] = "acme.com";
        acme["notes"] = "Met at the fair";
        acme["color"] = "#6B9DAE";
        rig.server.organizations = {acme, test::organizationJson(QStringLiteral("o2"), QStringLiteral("Zeta"))};
        rig.server.people = {test::personJson(QStringLiteral("p1"), QStringLiteral("Ann"), QStringLiteral("o1")),
                             test::personJson(QStringLiteral("p2"), QStringLiteral("Bo"), QStringLiteral("o1"))};
        // The server lists are filled before this call and the row is bound after it, because
        // bind() dereferences the organization it looks up.
        rig.load();
        row = new OrganizationRow(*rig.container, &rig.navigator, rig.window.get());
        row->setGeometry(0, 0, 600, 80);
        bind("o1");
        rig.window->show();
        rig.settle();
        // Cleared last, since tests compare the whole write log with an exact list and a request
        // left over from setup would break that.
        rig.server.writes.clear();
    }

    // The id must belong to a loaded organization, as the lookup is dereferenced unchecked. The
    // height is set again on every bind because it depends on the organization: one with a domain
    // needs a taller row.
    void bind(const char* id) {
        row->setOrganization(*rig.organization(QString::fromLatin1(id)));
        row->resize(600, row->heightForWidth(600));
    }
    Overlay* topOverlay() { return OverlayHost::of(rig.window.get())->topOverlay(); }
    // Tries the overlay's content itself first, because findChild() searches descendants only.
    // Gives null when no overlay is open or when it holds no W.
    template <class W> W* topContent() {
        Overlay* top = topOverlay();
        QWidget* content = top ? top->content() : nullptr;
        if (auto* w = qobject_cast<W*>(content))
            return w;
        return content ? content->findChild<W*>() : nullptr;
    }
    // Sends the event straight to the row, so the result does not hang on where the real pointer
    // is. sendEvent() delivers before it returns, which lets the event live on the stack.
    void hover(bool in) {
        if (in) {
            QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), row->mapToGlobal(QPointF(10, 10)));
            QApplication::sendEvent(row, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(row, &leave);
        }
    }
    // Keeps the provider's order, so comparing with this list checks positions as well as
    // membership.
    QStringList listedIds() {
        QStringList ids;
        for (const Organization& o : rig.container->read(activeOrganizationsProvider))
            ids << o.id();
        return ids;
    }

    test::PeopleViewRig rig;
    OrganizationRow* row = nullptr;
};

TEST_F(OrganizationRowTest, ShowsThePeoplePillOnlyWithPeopleAndTheWebsiteLineWhenADomainIsSet) {
    EXPECT_EQ(row->accessibleName(), QStringLiteral("Organization: Acme"));
    EXPECT_TRUE(row->showsPeoplePill());
    EXPECT_EQ(row->peopleCount(), 2);
    EXPECT_EQ(row->websiteLine(), QStringLiteral("acme.com"));
    // Taken while Acme is bound; both later heights are measured against it, lower without a
    // domain and equal with an empty one.
    const int withWebsite = row->heightForWidth(600);

    bind("o2");
    EXPECT_FALSE(row->showsPeoplePill()) << "no people, no pill";
    EXPECT_FALSE(row->websiteLine());
    const int withoutWebsite = row->heightForWidth(600);
    EXPECT_LT(withoutWebsite, withWebsite) << "an absent domain takes no second line";

    Organization emptyDomain = *rig.organization(QStringLiteral("o2"));
    // An optional that holds an empty string is not the same as an absent one: websiteLine() then
    // has a value, so the row keeps its second line.
    emptyDomain = emptyDomain.copyWith({.domain = QString()});
    row->setOrganization(emptyDomain);
    EXPECT_EQ(row->websiteLine(), QString());
    EXPECT_EQ(row->heightForWidth(600), withWebsite) << "an empty domain still keeps its line";

    // The pill follows the counts at once: a person joins Zeta.
    runSync(rig.container->read(personMutationsProvider.notifier())
                .setPersonOrganization(QStringLiteral("p1"), QStringLiteral("o2")));
    // There is no bind() after the move, so the row has to pick up the new count by itself. Only
    // Ann moved, hence one person.
    rig.settle();
    EXPECT_TRUE(row->showsPeoplePill());
    EXPECT_EQ(row->peopleCount(), 1);
}

TEST_F(OrganizationRowTest, MoreOptionsShowsOnlyWhileHoveredAndALongPressOpensTheSameSheet) {
    hover(false); // the offscreen pointer rests on the window's corner
    EXPECT_EQ(row->moreOptionsOpacity(), 0.0);
    EXPECT_FALSE(row->moreButton()->isVisible());
    EXPECT_EQ(row->backgroundColor().alpha(), 0);
    hover(true);
    EXPECT_EQ(row->moreOptionsOpacity(), 1.0);
    EXPECT_TRUE(row->moreButton()->isVisible());
    EXPECT_EQ(row->moreButton()->accessibleName(), QStringLiteral("More options"));
    EXPECT_GT(row->backgroundColor().alpha(), 0);
    hover(false);
    EXPECT_EQ(row->moreOptionsOpacity(), 0.0);

    // Held without hovering first.
    QTest::mousePress(row, Qt::LeftButton, {}, QPoint(200, 20));
    // Real time, 200 ms beyond the threshold. The release must come after it, or the press would
    // be an ordinary click.
    QTest::qWait(int(OrganizationRow::kLongPress.count()) + 200);
    QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(200, 20));
    auto* sheet = topContent<ContextMenu>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->labels(), (QStringList{"Edit", "Archive", "Delete"}));
    // last() is the Delete entry, as the label check just above establishes.
    EXPECT_EQ(sheet->entries().last().textColor, warningRed);
    EXPECT_EQ(sheet->entries().last().iconColor, warningRed);
    EXPECT_TRUE(rig.navigator.went.isEmpty()) << "the release after a long press opens nothing";
    topOverlay()->dismiss();
    // Gives a request the chance to reach the log before the log is checked for being empty.
    rig.settle();
    EXPECT_TRUE(rig.server.writes.isEmpty()) << "a dismissed sheet does nothing";
}

TEST_F(OrganizationRowTest, TapEnterSpaceAndEditOpenTheOrganization) {
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(200, 20));
    // Keys go to the inner keyboard row, so the focus and the key events target that widget and
    // not the row around it.
    row->keyboardRow()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(row->keyboardRow(), Qt::Key_Return);
    // Qt gives the keypad's Enter a key code of its own, apart from Key_Return, so both are
    // pressed.
    QTest::keyClick(row->keyboardRow(), Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(row->keyboardRow(), Qt::Key_Space);
    row->showMenu();
    topContent<ContextMenu>()->choose(QStringLiteral("edit"));
    rig.settle();
    // Five pushes: the click, Return, keypad Enter, Space and the menu's Edit.
    EXPECT_EQ(rig.navigator.went, QStringList(5, QStringLiteral("push /organizations/o1")));
    EXPECT_TRUE(rig.server.writes.isEmpty()) << "Edit only opens";
}

TEST_F(OrganizationRowTest, ArchiveFromTheSheetArchivesAndSaysSo) {
    row->showMenu();
    topContent<ContextMenu>()->choose(QStringLiteral("archive"));
    rig.settle();
    EXPECT_EQ(rig.server.writes, QStringList{"POST /organizations/o1/archive"});
    EXPECT_EQ(rig.toastText(), QStringLiteral("Archived Acme"));
    EXPECT_EQ(listedIds(), QStringList{"o2"});
}

TEST_F(OrganizationRowTest, AFailedArchivePutsItBackWithAnErrorToast) {
    rig.server.failWritesWith = 500;
    // Uses the same action name as the sheet's entry but skips the sheet.
    row->perform(QStringLiteral("archive"));
    rig.settle();
    // The order counts too: Acme has to return to its place ahead of Zeta.
    EXPECT_EQ(listedIds(), (QStringList{"o1", "o2"}));
    ASSERT_TRUE(rig.container->read(toastProvider));
    EXPECT_EQ(rig.container->read(toastProvider)->tone(), ToastTone::error);
}

// The delete asks first; Undo inside the window brings back the very same organization and nothing is sent; left
// alone, the DELETE goes once the window has passed.
TEST_F(OrganizationRowTest, DeleteAsksThenUndoBringsTheSameOrganizationBack) {
    // A copy by value, kept to compare with what the lookup gives after Undo.
    const Organization before = *rig.organization(QStringLiteral("o1"));
    row->perform(QStringLiteral("delete"));
    auto* question = topContent<ChoiceDialog>();
    ASSERT_NE(question, nullptr);
    question->choose(QStringLiteral("cancel"));
    rig.settle();
    EXPECT_EQ(listedIds(), (QStringList{"o1", "o2"})) << "Cancel keeps it";

    row->confirmDelete();
    // Looked up again, since the earlier pointer belongs to the dialog that was already answered.
    question = topContent<ChoiceDialog>();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->title(), QStringLiteral("Delete organization"));
    EXPECT_EQ(question->text(), QStringLiteral("Are you sure you want to delete this organization?"));
    question->choose(QStringLiteral("delete"));
    rig.settle();
    EXPECT_EQ(listedIds(), QStringList{"o2"}) << "out of the list at once";
    // Copied out of the provider because its Undo callback is run only after the timers have moved
    // on.
    const std::optional<Toast> toast = rig.container->read(toastProvider);
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->message(), QStringLiteral("Deleted Acme"));
    EXPECT_EQ(toast->tone(), ToastTone::destructive);
    ASSERT_EQ(toast->action().kind(), ToastAction::Kind::undo);

    // One millisecond short of the window, the latest moment at which the delete must still be
    // held back.
    rig.timers.advance(OrganizationMutations::kUndoDeleteWindow - 1ms);
    rig.settle();
    EXPECT_TRUE(rig.server.writes.isEmpty()) << "nothing is sent inside the Undo window";
    // callback() returns the function; the second pair of parentheses runs it.
    toast->action().callback()();
    rig.settle();
    EXPECT_EQ(rig.organization(QStringLiteral("o1")), before) << "the same organization, same id and fields";
    EXPECT_EQ(listedIds(), (QStringList{"o1", "o2"}));
    // Twice the window, so a timer left over from the undone delete would have fired by now.
    rig.timers.advance(OrganizationMutations::kUndoDeleteWindow * 2);
    rig.settle();
    EXPECT_TRUE(rig.server.writes.isEmpty()) << "an undone delete is never sent";

    // Without Undo the DELETE follows the window.
    row->confirmDelete();
    topContent<ChoiceDialog>()->choose(QStringLiteral("delete"));
    rig.settle();
    // Exactly the full window. Together with the step that stopped 1 ms short, this pins down the
    // moment of sending from both sides.
    rig.timers.advance(OrganizationMutations::kUndoDeleteWindow);
    rig.settle();
    EXPECT_EQ(rig.server.writes, QStringList{"DELETE /organizations/o1"});
}

TEST_F(OrganizationRowTest, DeleteOnAFocusedRowAsksTheSameQuestion) {
    row->keyboardRow()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(row->keyboardRow(), Qt::Key_Delete);
    auto* question = topContent<ChoiceDialog>();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->title(), QStringLiteral("Delete organization"));
    question->choose(QStringLiteral("cancel"));
    rig.settle();
    EXPECT_TRUE(rig.server.writes.isEmpty());
}

// A row recycled for another organization while the question was open deletes nothing.
TEST_F(OrganizationRowTest, AnAnswerReachingARowThatMovedOnDoesNothing) {
    row->confirmDelete();
    auto* question = topContent<ChoiceDialog>();
    ASSERT_NE(question, nullptr);
    // The dialog was opened for Acme but its answer now meets a row that shows Zeta. Neither may
    // be deleted, which is why both ids are expected afterwards.
    bind("o2");
    question->choose(QStringLiteral("delete"));
    rig.settle();
    EXPECT_EQ(listedIds(), (QStringList{"o1", "o2"}));
}

TEST(OrganizationRowRules, TheFlatListsEntranceWaitsFiftyMillisecondsAnIndexUpToTen) {
    // The delay is 50 ms times the index, with the index held between 0 and 10: 1 gives 50 ms, 10
    // gives 500 ms, 15 stays at 500 ms and -3 counts as 0.
    const struct {
        int index;
        std::chrono::milliseconds delay;
    } cases[] = {{0, 0ms}, {1, 50ms}, {10, 500ms}, {15, 500ms}, {-3, 0ms}};
    for (const auto& c : cases)
        EXPECT_EQ(organizationRowEntranceDelay(c.index), c.delay) << c.index;
}

} // namespace
} // namespace korvella
