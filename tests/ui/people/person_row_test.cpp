/*
 * Checks a person's list row from seeded JSON through to what it shows, where it navigates and
 * which writes reach the rig's server. The tests call start first, which fills the server, loads
 * the container and shows the window, and then build rows bound to the loaded people. Input goes
 * in as Qt events or direct calls on the row, settle lets the queued work finish, and the results
 * are read from the navigator, the server's write list, the active people and the toast. Time
 * moves only when a test advances the rig's timers, which lets the delete tests stop one
 * millisecond before the undo window ends.
 */
#include "features/people/person_avatar.h"
#include "features/people/person_row.h"
#include "shared/components/menus/context_menu.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/rows/keyboard_row.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "support/people_view_rig.h"
#include "ui/people/people_overlays.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

namespace korvella {
namespace {

using namespace std::chrono_literals;

// The server joins the organization's name: "o1" is Acme, "o2" an organization without a name.
Json rowPersonJson(const QString& id, const QString& name, std::optional<QString> organizationId = std::nullopt,
                   std::optional<QString> role = std::nullopt, std::optional<QString> email = std::nullopt) {
    // An absent role or email leaves its key out of the object rather than writing a null, so the
    // cases without them test a missing field.
    Json person = test::personJson(id, name, organizationId);
    if (role)
        person["role"] = role->toStdString();
    if (email)
        person["email"] = email->toStdString();
    return person;
}

class PersonRows : public ::testing::Test {
protected:
    // Must run before makeRow, which looks people up in the loaded data. The server is filled
    // before load, since load is what brings its contents into the container.
    void start(std::vector<Json> people) {
        rig.server.organizations = {test::organizationJson(QStringLiteral("o1"), QStringLiteral("Acme")),
                                    test::organizationJson(QStringLiteral("o2"), QString())};
        rig.server.people = std::move(people);
        rig.load();
        rig.window->show();
        // Clicks of earlier tests leave the pointer where a row would be.
        QCursor::setPos(rig.window->mapToGlobal(QPoint(rig.window->width() - 1, rig.window->height() - 1)));
        rig.settle();
    }
    // The id has to be one passed to start, because the lookup result is dereferenced unchecked.
    // The window is the row's parent and deletes it, so tests never free a row. Bind comes before
    // show, so the row is first seen with its person in place.
    PersonRow* makeRow(const QString& id) {
        auto* row = new PersonRow(*rig.container, &rig.navigator, rig.window.get());
        row->setGeometry(0, 0, 600, PersonRow::kHeight);
        row->bind(*rig.person(id));
        row->show();
        return row;
    }
    // Reads the provider afresh on each call and keeps its order, so comparing with a list checks
    // position as well as membership.
    QStringList activeIds() {
        QStringList ids;
        for (const PersonWithOrg& person : rig.container->read(activePeopleProvider))
            ids << person.id();
        return ids;
    }
    template <class W> W* top() { return test::peopleTopContent<W>(rig.window.get()); }
    // The settle between showing the menu and looking for it gives the overlay time to appear.
    // Callers that chain straight onto the result rely on the sheet being there.
    ContextMenu* openSheet(PersonRow* row) {
        row->showMenu();
        rig.settle();
        return top<ContextMenu>();
    }

    test::PeopleViewRig rig;
};

// ---- what the row shows --------------------------------------------------------------------------------------

struct PersonRowLabelCase {
    const char* what;
    std::optional<QString> organizationId;
    std::optional<QString> role;
    std::optional<QString> email;
    QString label;
    std::optional<QString> subtitle;
};

// Takes both bases so each case gets the rig and helpers of PersonRows together with its own
// parameter.
class PersonRowLabels : public PersonRows, public ::testing::WithParamInterface<PersonRowLabelCase> {};

TEST_P(PersonRowLabels, NameTheOrganizationOnlyWhenItHasAName) {
    const PersonRowLabelCase& c = GetParam();
    start({rowPersonJson(QStringLiteral("p1"), QStringLiteral("Ann Lee"), c.organizationId, c.role, c.email)});
    PersonRow* row = makeRow(QStringLiteral("p1"));
    EXPECT_EQ(row->accessibleName(), c.label);
    EXPECT_EQ(row->keyboardRow()->accessibleName(), c.label);
    EXPECT_EQ(row->subtitle(), c.subtitle);
    EXPECT_EQ(row->avatar()->initials(), QStringLiteral("AL"));
}

// Cases are named by index, Case0 to Case3, because GoogleTest accepts only letters, digits and
// underscores in these names and the descriptions contain spaces.
INSTANTIATE_TEST_SUITE_P(
    People, PersonRowLabels,
    ::testing::Values(
        PersonRowLabelCase{"role at organization", QStringLiteral("o1"), QStringLiteral("CTO"), std::nullopt,
                           QStringLiteral("Person: Ann Lee, Organization: Acme"), QStringLiteral("CTO at Acme")},
        PersonRowLabelCase{"organization alone", QStringLiteral("o1"), std::nullopt, QStringLiteral("ann@x.org"),
                           QStringLiteral("Person: Ann Lee, Organization: Acme"), QStringLiteral("Acme")},
        PersonRowLabelCase{"an empty organization name counts as none", QStringLiteral("o2"), std::nullopt,
                           QStringLiteral("ann@x.org"), QStringLiteral("Person: Ann Lee"), QStringLiteral("ann@x.org")},
        PersonRowLabelCase{"nothing to say", std::nullopt, std::nullopt, std::nullopt,
                           QStringLiteral("Person: Ann Lee"), std::nullopt}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(PersonRows, MoreOptionsAndTheFillShowOnlyWhileThePointerIsOver) {
    start({rowPersonJson(QStringLiteral("p1"), QStringLiteral("Ann Lee"))});
    PersonRow* row = makeRow(QStringLiteral("p1"));
    EXPECT_EQ(row->moreOpacity(), 0.0);
    EXPECT_EQ(row->backgroundColor().alpha(), 0);
    // Zero opacity alone does not stop a Qt widget from taking clicks, so the attribute is checked
    // separately from the opacity.
    EXPECT_TRUE(row->moreButton()->testAttribute(Qt::WA_TransparentForMouseEvents))
        << "an invisible button takes no click";
    // Sent straight to the row, so the test does not depend on where the real pointer is. No
    // settle follows, which means the new opacity and fill must be in place as soon as the event
    // is handled.
    QEnterEvent enter(QPointF(50, 20), QPointF(50, 20), QPointF(50, 20));
    QApplication::sendEvent(row, &enter);
    EXPECT_EQ(row->moreOpacity(), 1.0);
    EXPECT_EQ(row->backgroundColor(), withOpacity(accentColor, 0.03));
    EXPECT_EQ(row->moreButton()->toolTip(), QStringLiteral("More options"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(row, &leave);
    EXPECT_EQ(row->moreOpacity(), 0.0);
}

// ---- opening -------------------------------------------------------------------------------------------------

struct PersonRowOpenCase {
    const char* what;
    // Each case supplies its own way of acting on the row, so one test body can compare a mouse
    // click, key presses and a direct perform call.
    std::function<void(PersonRow*)> act;
};

class PersonRowOpens : public PersonRows, public ::testing::WithParamInterface<PersonRowOpenCase> {};

TEST_P(PersonRowOpens, PushTheirPersonsPage) {
    start({rowPersonJson(QStringLiteral("p1"), QStringLiteral("Ann Lee"))});
    PersonRow* row = makeRow(QStringLiteral("p1"));
    // Keys are sent to the inner keyboard row, not to the PersonRow itself, so that is the widget
    // given focus.
    row->keyboardRow()->setFocus(Qt::TabFocusReason);
    GetParam().act(row);
    rig.settle();
    // Comparing the whole list also catches a second push, for instance if one key press were
    // handled twice.
    EXPECT_EQ(rig.navigator.went, QStringList{"push /people/p1"}) << GetParam().what;
}

// The last case calls perform with "edit" and opens no sheet, so it covers the action itself and
// not the menu that leads to it.
INSTANTIATE_TEST_SUITE_P(
    People, PersonRowOpens,
    ::testing::Values(
        PersonRowOpenCase{"a tap", [](PersonRow* row) { QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(200, 30)); }},
        PersonRowOpenCase{"Enter", [](PersonRow* row) { QTest::keyClick(row->keyboardRow(), Qt::Key_Return); }},
        PersonRowOpenCase{
            "keypad Enter",
            [](PersonRow* row) { QTest::keyClick(row->keyboardRow(), Qt::Key_Enter, Qt::KeypadModifier); }},
        PersonRowOpenCase{"Space", [](PersonRow* row) { QTest::keyClick(row->keyboardRow(), Qt::Key_Space); }},
        PersonRowOpenCase{"the sheet's Edit", [](PersonRow* row) { row->perform(QStringLiteral("edit")); }}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// The sheet is opened while the row shows p1 and answered after it has been bound to p2. The
// answer must reach neither person: archiving p2 would hit the wrong one, and p1 is no longer on
// the row. A later click must open p2.
TEST_F(PersonRows, ARecycledRowActsForThePersonItShowsNow) {
    start({rowPersonJson(QStringLiteral("p1"), QStringLiteral("Ann Lee")),
           rowPersonJson(QStringLiteral("p2"), QStringLiteral("Bo Chen"))});
    PersonRow* row = makeRow(QStringLiteral("p1"));
    ContextMenu* sheet = openSheet(row);
    ASSERT_NE(sheet, nullptr);
    row->bind(*rig.person(QStringLiteral("p2")));
    EXPECT_EQ(row->accessibleName(), QStringLiteral("Person: Bo Chen"));
    EXPECT_EQ(row->avatar()->initials(), QStringLiteral("BC"));
    // The pointer was taken before the rebind, so the sheet object has to outlive the bind call
    // for this to be valid.
    sheet->choose(QStringLiteral("archive"));
    rig.settle();
    EXPECT_TRUE(rig.server.writes.isEmpty()) << "the sheet was opened for someone the row no longer shows";
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(200, 30));
    EXPECT_EQ(rig.navigator.went, QStringList{"push /people/p2"});
}

// ---- the sheet -----------------------------------------------------------------------------------------------

TEST_F(PersonRows, TheSheetOffersEditArchiveAndARedDeleteAndOpensOnARightClick) {
    start({rowPersonJson(QStringLiteral("p1"), QStringLiteral("Ann Lee"))});
    PersonRow* row = makeRow(QStringLiteral("p1"));
    QTest::mouseClick(row, Qt::RightButton, {}, QPoint(200, 30));
    rig.settle();
    auto* sheet = top<ContextMenu>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->labels(), (QStringList{"Edit", "Archive", "Delete"}));
    // The label check above fixes Delete as the third and last entry, which is why last() is the
    // one tested for red.
    EXPECT_EQ(sheet->entries().last().textColor, warningRed);
    EXPECT_EQ(sheet->entries().last().iconColor, warningRed);
    test::peopleTopOverlay(rig.window.get())->dismiss();
    rig.settle();
    EXPECT_TRUE(rig.server.writes.isEmpty());
    EXPECT_TRUE(rig.navigator.went.isEmpty()) << "a dismissed sheet does nothing";
}

TEST_F(PersonRows, ArchiveFromTheSheetSaysArchivedAndAFailureShowsTheErrorToast) {
    start({rowPersonJson(QStringLiteral("p1"), QStringLiteral("Ann Lee")),
           rowPersonJson(QStringLiteral("p2"), QStringLiteral("Bo Chen"))});
    PersonRow* row = makeRow(QStringLiteral("p1"));
    openSheet(row)->choose(QStringLiteral("archive"));
    rig.settle();
    EXPECT_EQ(rig.server.writes, QStringList{"POST /people/p1/archive"});
    EXPECT_EQ(activeIds(), QStringList{"p2"});
    EXPECT_EQ(rig.toastText(), QStringLiteral("Archived Ann Lee"));

    PersonRow* other = makeRow(QStringLiteral("p2"));
    // Set only after the first archive has gone through, so just the second write is refused.
    rig.server.failWritesWith = 500;
    other->archive();
    rig.settle();
    // The list reads p2 both before the archive and after the refusal, so this holds only if the
    // person stays or is restored.
    EXPECT_EQ(activeIds(), QStringList{"p2"}) << "the refused archive put the person back";
    const auto& toast = rig.container->read(toastProvider);
    ASSERT_TRUE(toast);
    // The tone is fixed and the wording left open; the message only has to differ from the success
    // text.
    EXPECT_EQ(toast->tone(), ToastTone::error);
    EXPECT_NE(toast->message(), QStringLiteral("Archived Bo Chen"));
}

// ---- delete --------------------------------------------------------------------------------------------------

TEST_F(PersonRows, DeleteKeyAsksFirstAndUndoBringsTheSamePersonBackWithNothingSent) {
    // Ann sits between two neighbours so that undo has a position to restore, and she carries an
    // organization, role and email so the later equality check compares filled fields.
    start({rowPersonJson(QStringLiteral("p0"), QStringLiteral("Before")),
           rowPersonJson(QStringLiteral("p1"), QStringLiteral("Ann Lee"), QStringLiteral("o1"), QStringLiteral("CTO"),
                         QStringLiteral("ann@acme.com")),
           rowPersonJson(QStringLiteral("p2"), QStringLiteral("After"))});
    // A copy by value, taken before the delete, so it cannot change along with the provider's
    // data.
    const PersonWithOrg before = *rig.person(QStringLiteral("p1"));
    PersonRow* row = makeRow(QStringLiteral("p1"));
    row->keyboardRow()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(row->keyboardRow(), Qt::Key_Delete);
    auto* dialog = top<ChoiceDialog>();
    ASSERT_NE(dialog, nullptr) << "the key asks before anything goes";
    EXPECT_EQ(dialog->title(), QStringLiteral("Delete person"));
    EXPECT_EQ(dialog->text(), QStringLiteral("Are you sure you want to delete this person?"));
    EXPECT_EQ(dialog->labels(), (QStringList{"Cancel", "Delete"}));
    EXPECT_EQ(activeIds(), (QStringList{"p0", "p1", "p2"}));
    dialog->choose(QStringLiteral("cancel"));
    rig.settle();
    EXPECT_EQ(activeIds(), (QStringList{"p0", "p1", "p2"}));
    EXPECT_FALSE(rig.toastText());

    // The same dialog is reached a second time through the sheet, so the key and the menu entry
    // are both shown to ask first.
    openSheet(row)->choose(QStringLiteral("delete"));
    rig.settle();
    top<ChoiceDialog>()->choose(QStringLiteral("delete"));
    rig.settle();
    EXPECT_EQ(activeIds(), (QStringList{"p0", "p2"}));
    const auto& toast = rig.container->read(toastProvider);
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->message(), QStringLiteral("Deleted Ann Lee"));
    ASSERT_EQ(toast->action().kind(), ToastAction::Kind::undo);
    // One millisecond short of the window, the latest moment at which the delete must still be
    // held back.
    rig.timers.advance(PersonMutations::kUndoDeleteWindow - 1ms);
    rig.settle();
    EXPECT_TRUE(rig.server.writes.isEmpty()) << "nothing goes inside the Undo window";

    toast->action().callback()();
    rig.settle();
    EXPECT_EQ(activeIds(), (QStringList{"p0", "p1", "p2"})) << "back in its place";
    EXPECT_EQ(*rig.person(QStringLiteral("p1")), before) << "the very person: same id, same fields";
    // Only 1 ms of the window was left, so 30 s carries time well past its end. A delete that undo
    // had failed to cancel would be sent here.
    rig.timers.advance(30s);
    rig.settle();
    EXPECT_TRUE(rig.server.writes.isEmpty()) << "neither a delete nor a re-create was sent";
}

TEST_F(PersonRows, AConfirmedDeleteGoesToTheServerOnlyAfterTheUndoWindow) {
    start({rowPersonJson(QStringLiteral("p1"), QStringLiteral("Ann Lee"))});
    PersonRow* row = makeRow(QStringLiteral("p1"));
    row->confirmDelete();
    top<ChoiceDialog>()->choose(QStringLiteral("delete"));
    rig.settle();
    // The person leaves the active list at once, although the server still holds the record until
    // the window ends.
    EXPECT_TRUE(activeIds().isEmpty());
    rig.timers.advance(PersonMutations::kUndoDeleteWindow - 1ms);
    rig.settle();
    EXPECT_TRUE(rig.server.writes.isEmpty());
    // The two steps add up to exactly the window, so the delete must go out when its end is
    // reached, not some time later.
    rig.timers.advance(1ms);
    rig.settle();
    EXPECT_EQ(rig.server.writes, QStringList{"DELETE /people/p1"});
    EXPECT_TRUE(rig.server.people.empty());
}

} // namespace
} // namespace korvella
