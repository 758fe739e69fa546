/*
 * Tests the organization page: what it shows, how its form saves, and what its menus, links and
 * dialogs do. The fixture seeds a small tree of organizations and people, and tests then open a
 * page on one of them, type into its fields, and read the requests that reach the fake server.
 * Most tests use a navigator and dialogs that record calls and return prepared answers, so nothing
 * really navigates. The leaving tests switch to the app's own router, because there the save
 * decides whether the route may change. Typed text stays in the form until something commits it: a
 * menu action, leaving, or the shutdown flush.
 */
#include "features/people/organization_detail_screen.h"
#include "features/people/organization_mutations.h"
#include "features/people/organization_parent_section.h"
#include "features/people/organization_visuals.h"
#include "features/people/people_detail_parts.h"
#include "features/people/people_notes_field.h"
#include "features/people/person_row.h"
#include "shared/components/menus/context_menu.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/utils/pending_delete.h"
#include "shared/utils/quit_saves.h"
#include "support/people_page_typing.h"
#include "support/people_view_rig.h"

#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <ostream>

namespace korvella {
namespace {

using test::organizationJson;
using test::personJson;

// Acme under Holdings with two sub-organizations and two people; Orphan under an archived parent; Initech archived.
class OrganizationDetail : public ::testing::Test {
protected:
    // Takes the rig's options so that a derived fixture can ask for the real router. Everything is
    // seeded before load, since load is what reads it.
    explicit OrganizationDetail(test::PeopleViewRig::Options options = {})
        : rig(options) {
        Json acme = organizationJson(QStringLiteral("o1"), QStringLiteral("Acme"), QStringLiteral("o0"));
        acme["domain"] = "acme.test";
        acme["notes"] = "Anvils";
        Json archivedParent = organizationJson(QStringLiteral("o4"), QStringLiteral("Old Group"));
        archivedParent["archived_at"] = "2026-02-01T00:00:00.000Z";
        Json initech = organizationJson(QStringLiteral("o9"), QStringLiteral("Initech"));
        initech["archived_at"] = "2026-02-01T00:00:00.000Z";
        // Acme has to stay at index 1: changeOnServer and the version tests reach it by position.
        // "Rockets" comes before "labs" so that the name order differs from the seeded one.
        rig.server.organizations = {
            organizationJson(QStringLiteral("o0"), QStringLiteral("Holdings")),
            acme,
            organizationJson(QStringLiteral("o2"), QStringLiteral("Rockets"), QStringLiteral("o1")),
            organizationJson(QStringLiteral("o3"), QStringLiteral("labs"), QStringLiteral("o1")),
            archivedParent,
            organizationJson(QStringLiteral("o5"), QStringLiteral("Orphan"), QStringLiteral("o4")),
            initech,
        };
        // Cy Marsh belongs to no organization, which makes p3 the person who can join in the "Add
        // person" tests.
        rig.server.people = {
            personJson(QStringLiteral("p1"), QStringLiteral("Ann Lee"), QStringLiteral("o1"), QStringLiteral("Acme")),
            personJson(QStringLiteral("p2"), QStringLiteral("Bo Chen"), QStringLiteral("o1"), QStringLiteral("Acme")),
            personJson(QStringLiteral("p3"), QStringLiteral("Cy Marsh")),
        };
        rig.load();
        rig.showColumnWindow();
    }

    // Without a navigator the page gets the recording one, whose calls end up in navigator.went.
    // Each call makes a new page and points `page` at it.
    OrganizationDetailPage* open(const QString& id, RouteNavigator* navigator = nullptr) {
        page = new OrganizationDetailPage(*rig.container, navigator ? navigator : &rig.navigator, id, rig.window.get());
        rig.place(page);
        return page;
    }
    // Null once the page is gone, so a test can tell whether leaving destroyed it.
    OrganizationDetailScreen* screen() const { return page ? page->screen() : nullptr; }

    void type(QWidget* field, const QString& text, bool replace = false) {
        test::typeOnPeoplePage(rig, field, text, replace);
    }
    // Puts the cursor at the end so that the text is appended. The two overloads exist because
    // QTextEdit and QPlainTextEdit share no base class that offers moveCursor.
    void typeAtEnd(QTextEdit* field, const QString& text) {
        field->moveCursor(QTextCursor::End);
        type(field, text);
    }
    void typeAtEnd(QPlainTextEdit* field, const QString& text) {
        field->moveCursor(QTextCursor::End);
        type(field, text);
    }
    // Waits for the save to finish. True means that nothing is left unsaved, which includes a form
    // without edits; false means that the name was refused or the request failed.
    bool commit() { return runSync(OrganizationDetailScreen::commitEdits(screen())); }
    QList<Json> puts(const QString& path = QStringLiteral("/organizations/o1")) const {
        return rig.bodiesSentTo(QStringLiteral("PUT"), path);
    }
    // Plays another device: it changes the stored record directly, so nothing appears in the write
    // log, and raises its version as a real write would, for example from 1 to 2. The refresh then
    // brings the change to the open page.
    void changeOnServer(const char* key, Json value) {
        Json& acme = rig.server.organizations[1];
        acme[key] = std::move(value);
        acme["version"] = acme["version"].get<int>() + 1;
        runSync(rig.container->read(organizationsProvider.notifier()).silentRefresh());
        rig.settle();
    }
    QStringList subOrganizationNames() const {
        QStringList names;
        for (SubOrganizationRow* row : screen()->parentSection()->subOrganizationRows())
            names << row->organization().name();
        return names;
    }
    QStringList personNames() const {
        QStringList names;
        for (PersonRow* row : screen()->personRows())
            names << row->person().name();
        return names;
    }
    ContextMenu* topMenu() { return rig.topMenu(); }

    test::PeopleViewRig rig;
    // A guarded pointer, because a page can be deleted by a test or on leaving; it then reads as
    // null instead of dangling.
    QPointer<OrganizationDetailPage> page;
};

TEST_F(OrganizationDetail, ShowsTheOrganizationItsPlaceAndItsPeople) {
    open(QStringLiteral("o1"));
    ASSERT_EQ(page->state(), OrganizationDetailPage::State::organization);
    EXPECT_EQ(screen()->nameField()->text(), QStringLiteral("Acme"));
    EXPECT_EQ(screen()->websiteField()->text(), QStringLiteral("acme.test"));
    EXPECT_EQ(screen()->notesField()->text(), QStringLiteral("Anvils"));
    EXPECT_EQ(screen()->parentSection()->parentBox()->text(), QStringLiteral("Holdings"));
    EXPECT_EQ(subOrganizationNames(), (QStringList{QStringLiteral("labs"), QStringLiteral("Rockets")}))
        << "by name without regard to case";
    EXPECT_EQ(screen()->parentSection()->subOrganizationCount(), 2);
    EXPECT_EQ(personNames(), (QStringList{QStringLiteral("Ann Lee"), QStringLiteral("Bo Chen")}));
    EXPECT_EQ(screen()->peopleCount(), 2);
    EXPECT_FALSE(screen()->showsNoPeople());
    // Filling the fields from the data must not count as editing.
    EXPECT_FALSE(screen()->isDirty());

    // People who join or leave show at once.
    runSync(
        rig.container->read(personMutationsProvider.notifier()).setPersonOrganization(QStringLiteral("p1"), QString()));
    rig.settle();
    EXPECT_EQ(personNames(), QStringList{QStringLiteral("Bo Chen")});
    EXPECT_EQ(screen()->peopleCount(), 1);
}

TEST_F(OrganizationDetail, AnOrganizationWithoutPeopleOrChildrenSaysSo) {
    open(QStringLiteral("o0"));
    EXPECT_TRUE(screen()->showsNoPeople());
    // The count is absent rather than 0, so the page can tell "no pill" from a pill with a number.
    EXPECT_FALSE(screen()->peopleCount().has_value()) << "no pill without people";
    EXPECT_EQ(subOrganizationNames(), QStringList{QStringLiteral("Acme")});
    EXPECT_EQ(screen()->parentSection()->parentBox()->text(), QStringLiteral("No parent organization"));

    open(QStringLiteral("o2"));
    EXPECT_FALSE(screen()->parentSection()->showsSubOrganizations());
}

TEST_F(OrganizationDetail, TwelvePeopleEnterTwentyFiveMillisecondsApartUpToTheTenth) {
    // Ten more people join the two seeded ones, giving the 12 counted below.
    for (int i = 0; i < 10; ++i)
        rig.server.people.push_back(personJson(QStringLiteral("x%1").arg(i), QStringLiteral("Extra %1").arg(i),
                                               QStringLiteral("o1"), QStringLiteral("Acme")));
    runSync(rig.container->read(peopleProvider.notifier()).silentRefresh());
    open(QStringLiteral("o1"));
    EXPECT_EQ(screen()->peopleCount(), 12);
    EXPECT_EQ(screen()->personRows().size(), 12);
    // The delay is 25 ms per position and stops growing at position 10: 1 gives 25, 10 gives 250,
    // and 11 still gives 250. A long list therefore does not keep its last rows waiting.
    EXPECT_EQ(OrganizationDetailScreen::entranceDelayMs(1), 25);
    EXPECT_EQ(OrganizationDetailScreen::entranceDelayMs(10), 250);
    EXPECT_EQ(OrganizationDetailScreen::entranceDelayMs(11), 250);
}

TEST_F(OrganizationDetail, ASyncShowsBeforeAnEditAndNeverOverwritesOneAfter) {
    open(QStringLiteral("o1"));
    changeOnServer("notes", "Anvils and rockets");
    EXPECT_EQ(screen()->notesField()->text(), QStringLiteral("Anvils and rockets"));
    type(screen()->websiteField(), QStringLiteral("/shop"));
    EXPECT_TRUE(screen()->isDirty());
    changeOnServer("name", "Acme Corp");
    // The name was not edited, yet it keeps its old text: one edit anywhere holds back incoming
    // changes for the whole form, not just for the edited field.
    EXPECT_EQ(screen()->nameField()->text(), QStringLiteral("Acme"));
    EXPECT_EQ(screen()->websiteField()->text(), QStringLiteral("acme.test/shop"));

    // Five key presses remove the five characters of "/shop".
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(screen()->websiteField(), Qt::Key_Backspace);
    // Being dirty is a comparison with the saved text and not a flag set by typing, so going back
    // to that text makes the form clean.
    EXPECT_FALSE(screen()->isDirty()) << "the saved text typed back";
}

TEST_F(OrganizationDetail, ClosingTheWindowSendsTheEdits) {
    open(QStringLiteral("o1"));
    type(screen()->websiteField(), QStringLiteral("acme.example"), true);
    // Calls the same flush that runs at shutdown, with a limit of five seconds. The open page
    // takes part without the test committing anything itself.
    runSync(rig.container->read(quitSavesProvider)->flushAll(std::chrono::seconds(5)));
    ASSERT_EQ(puts().size(), 1);
    EXPECT_EQ(puts().front()["domain"], "acme.example");
}

TEST_F(OrganizationDetail, SavesTrimmedTextsAndSendsAnEmptiedWebsiteAndNotesAsCleared) {
    open(QStringLiteral("o1"));
    // Makes the field "Acme Inc  ", with two spaces at the end, which must be sent as "Acme Inc".
    typeAtEnd(screen()->nameField(), QStringLiteral(" Inc  "));
    type(screen()->websiteField(), QString(), true);
    type(screen()->notesField()->input(), QString(), true);
    ASSERT_TRUE(commit());
    rig.settle();

    ASSERT_EQ(puts().size(), 1);
    const Json body = puts().front();
    EXPECT_EQ(body["name"], "Acme Inc");
    // An empty string and null differ in this request: the empty string clears the value, while
    // null, as for colour and icon below, leaves it as it is.
    EXPECT_EQ(body["domain"], "") << "emptied: cleared, not left alone";
    EXPECT_EQ(body["notes"], "");
    EXPECT_EQ(body["expected_version"], 1);
    // Null for the parent is ambiguous on its own, so this flag decides. With false the parent
    // stays; the parent tests send null with true to remove it.
    EXPECT_EQ(body["clear_parent_organization"], false);
    EXPECT_TRUE(body["parent_organization_id"].is_null());
    EXPECT_TRUE(body["color"].is_null());
    EXPECT_TRUE(body["icon"].is_null());
    EXPECT_FALSE(rig.organization(QStringLiteral("o1"))->domain().has_value());
    EXPECT_FALSE(rig.organization(QStringLiteral("o1"))->notes().has_value());
    EXPECT_EQ(rig.organization(QStringLiteral("o1"))->name(), QStringLiteral("Acme Inc"));

    EXPECT_EQ(screen()->nameField()->text(), QStringLiteral("Acme Inc  ")) << "the field keeps what was typed";
    // Clean although the field still ends in spaces, so the comparison uses trimmed text.
    // Otherwise the form would stay dirty after every such save.
    EXPECT_FALSE(screen()->isDirty());
    // A second commit succeeds without a request, which is why the count stays at 1.
    EXPECT_TRUE(commit());
    EXPECT_EQ(puts().size(), 1);
}

TEST_F(OrganizationDetail, AnEmptyNameIsRefusedAndNothingIsSent) {
    open(QStringLiteral("o1"));
    // Spaces alone trim to nothing, so they count as an empty name.
    type(screen()->nameField(), QStringLiteral("  "), true);
    EXPECT_FALSE(commit());
    EXPECT_EQ(rig.toastText(), QStringLiteral("Organization name is required"));
    // Refused before any request, and the edit stays in the form for the user to correct.
    EXPECT_TRUE(rig.server.writes.isEmpty());
    EXPECT_TRUE(screen()->isDirty());
}

// One change made elsewhere while the form holds unsaved notes. `key` and `value` say what
// changed, and `conflict` whether saving afterwards must fail.
struct OdVersionCase {
    const char* name;
    const char* key;
    Json value;
    bool conflict;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to live
// in the same namespace as the struct. Without it a failure would show raw bytes instead of the
// case name.
void PrintTo(const OdVersionCase& c, std::ostream* os) {
    *os << c.name;
}

// Adds the parameter through WithParamInterface because the fixture already derives from Test;
// TestWithParam would bring in a second Test base.
class OrganizationDetailVersions : public OrganizationDetail, public ::testing::WithParamInterface<OdVersionCase> {};

TEST_P(OrganizationDetailVersions, SendsTheVersionTheFormWasFilledFrom) {
    const OdVersionCase& c = GetParam();
    open(QStringLiteral("o1"));
    // The edit comes before the change on the server, so the form is still filled from version 1
    // when the record moves to version 2.
    typeAtEnd(screen()->notesField()->input(), QStringLiteral(" and more"));
    changeOnServer(c.key, c.value);
    EXPECT_EQ(commit(), !c.conflict);
    rig.settle();
    // With a changed name the form still sends 1 against the server's 2 and is refused. With a
    // changed colour it sends 2 and is accepted, because no text in the form came from an outdated
    // value.
    EXPECT_EQ(puts().front()["expected_version"], c.conflict ? 1 : 2);
    EXPECT_EQ(screen()->notesField()->text(), QStringLiteral("Anvils and more"));
    EXPECT_EQ(screen()->isDirty(), c.conflict) << "the edits stay for the next try";
    EXPECT_EQ(rig.server.organizations[1][c.key], c.value) << "the other change is not overwritten";
    if (c.conflict) {
        EXPECT_TRUE(rig.toastText().has_value());
    }
}

// The name is one of the form's own fields and the colour is not. That is the difference between
// the two cases.
INSTANTIATE_TEST_SUITE_P(Changes, OrganizationDetailVersions,
                         ::testing::Values(OdVersionCase{"NameChangedElsewhere", "name", Json("Acme Corp"), true},
                                           OdVersionCase{"ColorChangedElsewhere", "color", Json("#AE5F4D"), false}),
                         [](const ::testing::TestParamInfo<OdVersionCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(OrganizationDetail, OpensStatesByTheList) {
    open(QStringLiteral("nothing"));
    EXPECT_EQ(page->state(), OrganizationDetailPage::State::notFound);
    delete page;
    // No organization has this id, so the page must look at the pending deletes before it decides
    // that nothing was found.
    rig.container->read(pendingDeleteIdsProvider.notifier()).add(QStringLiteral("leaving"));
    open(QStringLiteral("leaving"));
    EXPECT_EQ(page->state(), OrganizationDetailPage::State::pendingDelete) << "a spinner, not \"not found\"";
}

struct OdArchiveCase {
    const char* name;
    const char* id;
    const char* menuEntry;
    const char* toast;
    // Also selects the expected request: archiving posts to /archive and leaves, restoring posts
    // to /unarchive and stays.
    bool leaves;
};

void PrintTo(const OdArchiveCase& c, std::ostream* os) {
    *os << c.name;
}

class OrganizationDetailArchive : public OrganizationDetail, public ::testing::WithParamInterface<OdArchiveCase> {};

TEST_P(OrganizationDetailArchive, SavesFirstThenArchivesAndLeavesOrRestoresAndStays) {
    const OdArchiveCase& c = GetParam();
    const QString path = QStringLiteral("/organizations/") + QString::fromLatin1(c.id);
    open(QString::fromLatin1(c.id));
    ASSERT_EQ(page->state(), OrganizationDetailPage::State::organization) << "an archived organization opens too";
    screen()->openMenu();
    rig.settle();
    ContextMenu* menu = topMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->labels(), (QStringList{QString::fromLatin1(c.menuEntry), QStringLiteral("Delete")}));
    // Typed while the menu is already open, so the edit is still unsaved when the entry is chosen.
    type(screen()->websiteField(), QStringLiteral("example.test"), true);
    // The entry has the same id in both cases; its label and effect depend on whether the
    // organization is archived.
    menu->choose(QStringLiteral("archive"));
    rig.settle();
    // The order matters: the edits go out before the archive state changes. Typing alone sends
    // nothing, so the PUT comes from choosing the entry.
    EXPECT_EQ(rig.server.writes,
              (QStringList{QStringLiteral("PUT ") + path,
                           QStringLiteral("POST ") + path +
                               (c.leaves ? QStringLiteral("/archive") : QStringLiteral("/unarchive"))}));
    EXPECT_EQ(rig.toastText(), QString::fromLatin1(c.toast));
    EXPECT_EQ(rig.navigator.went, c.leaves ? QStringList{QStringLiteral("/organizations")} : QStringList{});
    if (!c.leaves) {
        EXPECT_EQ(page->state(), OrganizationDetailPage::State::organization);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, OrganizationDetailArchive,
                         ::testing::Values(OdArchiveCase{"Archive", "o1", "Archive", "Archived Acme", true},
                                           OdArchiveCase{"Restore", "o9", "Unarchive", "Restored Initech", false}),
                         [](const ::testing::TestParamInfo<OdArchiveCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(OrganizationDetail, DeleteAsksWithoutPromisingNoUndoThenLeavesAndUndoBringsTheSameOrganizationBack) {
    open(QStringLiteral("o1"));
    // An unsaved edit that the delete has to discard, not send.
    type(screen()->notesField()->input(), QStringLiteral("lost"), true);
    screen()->confirmDelete();
    rig.settle();
    ChoiceDialog* dialog = rig.window->findChild<ChoiceDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), QStringLiteral("Delete organization"));
    EXPECT_EQ(dialog->text(), QStringLiteral("Are you sure you want to delete Acme?"));
    dialog->choose(QStringLiteral("delete"));
    rig.settle();
    EXPECT_EQ(rig.toastText(), QStringLiteral("Deleted Acme"));
    EXPECT_EQ(rig.navigator.went, QStringList{QStringLiteral("/organizations")});
    // The recording navigator leaves the page in place, so its state can be read after it asked to
    // leave.
    EXPECT_EQ(page->state(), OrganizationDetailPage::State::pendingDelete);

    const auto& toast = rig.container->read(toastProvider);
    ASSERT_TRUE(toast.has_value());
    // Runs the toast's Undo action, which is still within its window because the timers have not
    // moved.
    toast->action().callback()();
    // Goes well past the undo window. A delayed delete that Undo had failed to cancel would fire
    // here and show up in the write log.
    rig.timers.advance(OrganizationMutations::kUndoDeleteWindow * 2);
    rig.settle();
    ASSERT_TRUE(rig.organization(QStringLiteral("o1")).has_value()) << "the same id, its people still in it";
    EXPECT_EQ(rig.organization(QStringLiteral("o1"))->notes(), QStringLiteral("Anvils")) << "the edits went with it";
    EXPECT_TRUE(rig.server.writes.isEmpty());
    // The page that was waiting for the delete shows its people again without being reopened.
    EXPECT_EQ(personNames(), (QStringList{QStringLiteral("Ann Lee"), QStringLiteral("Bo Chen")}));
}

TEST_F(OrganizationDetail, TheAvatarsTapOpensTheCustomiseDialog) {
    open(QStringLiteral("o1"));
    // The dialog itself is replaced by the scripted one, which just notes the call with the
    // organization's id.
    QTest::mouseClick(screen()->avatar(), Qt::LeftButton);
    EXPECT_EQ(rig.scripted.opened, QStringList{QStringLiteral("customizeOrganization(o1)")});
}

// The parent box: the active parent or none; its name opens the parent, the rest of it the picker over the
// candidates read as it opens, and the choice is sent as the user made it.
struct OdParentCase {
    const char* name;
    const char* id;
    const char* shown;
    // The picker call as it is logged: the current parent, a semicolon, then the candidates in the
    // order offered.
    const char* picker;
    // Two levels of absence: no answer means that the picker was dismissed, while an answer
    // without an id means that "no parent" was chosen.
    std::optional<ParentOrganizationChoice> answer;
    // Holds Json(nullptr) when a request with a null parent is expected, which is different from
    // holding nothing.
    std::optional<Json> sentParent; // none: nothing sent
    bool sentClear;
};

void PrintTo(const OdParentCase& c, std::ostream* os) {
    *os << c.name;
}

class OrganizationDetailParent : public OrganizationDetail, public ::testing::WithParamInterface<OdParentCase> {};

TEST_P(OrganizationDetailParent, ShowsTheActiveParentAndSendsTheChoice) {
    const OdParentCase& c = GetParam();
    const QString id = QString::fromLatin1(c.id);
    open(id);
    OrganizationParentBox* box = screen()->parentSection()->parentBox();
    EXPECT_EQ(box->text(), QString::fromLatin1(c.shown));
    rig.scripted.parentPickerAnswer = c.answer;
    // Clicks near the right edge, away from the parent's name, because a click on the name opens
    // the parent's page instead.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 20, box->height() / 2));
    rig.settle();
    EXPECT_EQ(rig.scripted.opened, QStringList{QString::fromLatin1(c.picker)});
    const QList<Json> sent = puts(QStringLiteral("/organizations/") + id);
    if (!c.sentParent) {
        EXPECT_TRUE(sent.isEmpty());
        return;
    }
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.front()["parent_organization_id"], *c.sentParent);
    EXPECT_EQ(sent.front()["clear_parent_organization"], c.sentClear);
    // A new parent is sent by itself. The form's texts stay out of the request, and null leaves
    // them unchanged on the server.
    for (const char* key : {"name", "domain", "notes", "color", "icon"})
        EXPECT_TRUE(sent.front()[key].is_null()) << key;
}

// For o1 the candidates are o0 and o5: itself, its children o2 and o3, and the archived o4 and o9
// are left out. For o0 the whole branch below it drops out, leaving o5. For o5 the box shows no
// parent, yet the picker still receives the archived o4 as the current one, and the candidates
// follow the names: Acme, Holdings, labs, Rockets.
INSTANTIATE_TEST_SUITE_P(
    Choices, OrganizationDetailParent,
    ::testing::Values(
        OdParentCase{"Dismissed", "o1", "Holdings", "parentPicker(o0; o0,o5)", std::nullopt, std::nullopt, false},
        OdParentCase{"TheCurrentParentAgain", "o1", "Holdings", "parentPicker(o0; o0,o5)",
                     ParentOrganizationChoice{QStringLiteral("o0")}, Json("o0"), false},
        OdParentCase{"NoParent", "o1", "Holdings", "parentPicker(o0; o0,o5)", ParentOrganizationChoice{}, Json(nullptr),
                     true},
        OdParentCase{"NoParentWithoutOne", "o0", "No parent organization", "parentPicker(; o5)",
                     ParentOrganizationChoice{}, Json(nullptr), true},
        OdParentCase{"AnArchivedParentShowsNone", "o5", "No parent organization", "parentPicker(o4; o1,o0,o3,o2)",
                     ParentOrganizationChoice{QStringLiteral("o0")}, Json("o0"), false}),
    [](const ::testing::TestParamInfo<OdParentCase>& info) { return std::string(info.param.name); });

TEST_F(OrganizationDetail, TheParentsNameAndASubOrganizationOpenTheirPages) {
    open(QStringLiteral("o1"));
    OrganizationParentBox* box = screen()->parentSection()->parentBox();
    const QRectF name = box->nameRect();
    QTest::mouseClick(box, Qt::LeftButton, {}, name.center().toPoint());
    // The row needs the focus before it gets the key press. The first row is "labs", which is o3,
    // because the names are sorted without regard to case.
    screen()->parentSection()->subOrganizationRows().front()->setFocus();
    QTest::keyClick(screen()->parentSection()->subOrganizationRows().front(), Qt::Key_Return);
    // The log marks a push with its word, while a plain go, as after archiving, is logged as the
    // bare path. Both links here keep the organization page underneath.
    EXPECT_EQ(rig.navigator.went,
              (QStringList{QStringLiteral("push /organizations/o0"), QStringLiteral("push /organizations/o3")}));
    EXPECT_TRUE(rig.scripted.opened.isEmpty()) << "the name is a link, not the picker";
}

// "Add person": an existing person joins with an update of nothing else; a new one opens on its page.
TEST_F(OrganizationDetail, AddPersonOffersAnExistingOrANewPerson) {
    open(QStringLiteral("o1"));
    AddPersonToOrganizationRow* row = screen()->addPersonRow();
    QTest::mouseClick(row, Qt::LeftButton);
    rig.settle();
    ContextMenu* menu = topMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->labels(),
              (QStringList{QStringLiteral("Add existing person"), QStringLiteral("Create new person")}));

    // The answer has to be in place before the entry is chosen, since the scripted picker returns
    // it at once.
    rig.scripted.existingPersonAnswer = rig.person(QStringLiteral("p3"));
    menu->choose(QStringLiteral("existing"));
    rig.settle();
    const QList<Json> joined = rig.bodiesSentTo(QStringLiteral("PUT"), QStringLiteral("/people/p3"));
    ASSERT_EQ(joined.size(), 1);
    EXPECT_EQ(joined.front()["organization_id"], "o1");
    // Null leaves these values alone, so joining an organization cannot wipe a person's details.
    for (const char* key : {"name", "email", "phone", "role", "notes"})
        EXPECT_TRUE(joined.front()[key].is_null()) << key;
    EXPECT_EQ(personNames(),
              (QStringList{QStringLiteral("Ann Lee"), QStringLiteral("Bo Chen"), QStringLiteral("Cy Marsh")}));

    // The scripted editor returns p2 as if it had just been created. The calls after it run with
    // their answers reset, like dialogs closed without a result.
    rig.scripted.personEditorAnswer = rig.person(QStringLiteral("p2"));
    row->runChoice(QStringLiteral("create"));
    rig.scripted.personEditorAnswer.reset();
    row->runChoice(QStringLiteral("create"));
    rig.scripted.existingPersonAnswer.reset();
    row->runChoice(QStringLiteral("existing"));
    rig.settle();
    EXPECT_EQ(rig.scripted.opened,
              (QStringList{QStringLiteral("existingPersonPicker(o1)"), QStringLiteral("personEditor(o1)"),
                           QStringLiteral("personEditor(o1)"), QStringLiteral("existingPersonPicker(o1)")}));
    EXPECT_EQ(rig.navigator.went, QStringList{QStringLiteral("push /people/p2")}) << "only a created person opens";
    // Still the one request from the join above: the second picker was dismissed and sent nothing.
    EXPECT_EQ(rig.bodiesSentTo(QStringLiteral("PUT"), QStringLiteral("/people/p3")).size(), 1);
}

TEST_F(OrganizationDetail, AFailedJoinShowsItsError) {
    open(QStringLiteral("o1"));
    rig.server.failWritesWith = 500;
    rig.scripted.existingPersonAnswer = rig.person(QStringLiteral("p3"));
    // Skips the menu and runs the choice directly, as the menu is covered by the test before this
    // one.
    screen()->addPersonRow()->runChoice(QStringLiteral("existing"));
    rig.settle();
    EXPECT_TRUE(rig.toastText().has_value());
    EXPECT_EQ(personNames(), (QStringList{QStringLiteral("Ann Lee"), QStringLiteral("Bo Chen")}));
}

// The app's own router: every way out of the page awaits its save, and a failed save keeps the page and its edits.
class OrganizationDetailLeaving : public OrganizationDetail {
protected:
    OrganizationDetailLeaving()
        : OrganizationDetail({.appRouter = true}) {
        rig.router().go(QStringLiteral("/organizations"));
        // Pushed on top of the list, so that going back has /organizations to return to.
        rig.router().push(QStringLiteral("/organizations/o1"));
        open(QStringLiteral("o1"), &rig.router());
    }
};

struct OdWayOut {
    const char* name;
    // A plain function pointer, which is enough because the lambdas below capture nothing. They
    // receive the page and the router instead.
    void (*leave)(OrganizationDetailScreen&, RouteNavigator&);
    const char* lands;
};

void PrintTo(const OdWayOut& c, std::ostream* os) {
    *os << c.name;
}

class OrganizationDetailWaysOut : public OrganizationDetailLeaving, public ::testing::WithParamInterface<OdWayOut> {};

TEST_P(OrganizationDetailWaysOut, EveryWayOutSavesFirstAndAFailedSaveStays) {
    const OdWayOut& way = GetParam();
    type(screen()->websiteField(), QStringLiteral("acme.example"), true);

    // The first attempt meets a failing server. Leaving is asynchronous, so the location is
    // meaningful only after settle.
    rig.server.failWritesWith = 503;
    way.leave(*screen(), rig.router());
    rig.settle();
    EXPECT_EQ(rig.router().location(), QStringLiteral("/organizations/o1"));
    // Checks that the page itself survived, before its fields are read.
    ASSERT_TRUE(page && screen());
    EXPECT_EQ(screen()->websiteField()->text(), QStringLiteral("acme.example"));
    EXPECT_TRUE(screen()->isDirty());
    EXPECT_TRUE(rig.toastText().has_value());

    rig.server.failWritesWith.reset();
    // Takes the same way again, now with a working server, so a refused attempt must not block the
    // next one.
    way.leave(*screen(), rig.router());
    rig.settle();
    EXPECT_EQ(rig.router().location(), QString::fromLatin1(way.lands));
    // Two requests: the refused save is logged too, and the retry sends the edit again.
    ASSERT_EQ(puts().size(), 2);
    EXPECT_EQ(puts().back()["domain"], "acme.example");
}

// The first two ways go through the router, the other two through links on the page, and all four
// have to wait for the save. "PersonLink" lands on p1 because Ann Lee is the first row.
INSTANTIATE_TEST_SUITE_P(
    Ways, OrganizationDetailWaysOut,
    ::testing::Values(
        OdWayOut{"Back", [](OrganizationDetailScreen&, RouteNavigator& n) { n.pop(); }, "/organizations"},
        OdWayOut{"Sidebar", [](OrganizationDetailScreen&, RouteNavigator& n) { n.go(QStringLiteral("/tasks/today")); },
                 "/tasks/today"},
        OdWayOut{"PersonLink", [](OrganizationDetailScreen& s, RouteNavigator&) { s.personRows().front()->open(); },
                 "/people/p1"},
        OdWayOut{"SubOrganizationLink",
                 [](OrganizationDetailScreen& s, RouteNavigator&) { s.openOrganization(QStringLiteral("o3")); },
                 "/organizations/o3"}),
    [](const ::testing::TestParamInfo<OdWayOut>& info) { return std::string(info.param.name); });

TEST_F(OrganizationDetailLeaving, AnEmptyNameKeepsThePageOnBackAndADeleteLeavesUnsaved) {
    type(screen()->nameField(), QString(), true);
    // Going back tries to save first, and the empty name makes that fail without a request, so the
    // route stays.
    rig.router().pop();
    rig.settle();
    EXPECT_EQ(rig.router().location(), QStringLiteral("/organizations/o1"));
    EXPECT_EQ(rig.toastText(), QStringLiteral("Organization name is required"));

    // Called without the confirmation dialog. Deleting skips the save, so the invalid name that
    // blocked going back cannot keep the user here.
    screen()->deleteOrganization();
    rig.settle();
    EXPECT_EQ(rig.router().location(), QStringLiteral("/organizations"));
    // Neither the edit nor the delete has been sent: the delete waits for its undo window, and
    // this test does not advance the timers.
    EXPECT_TRUE(rig.server.writes.isEmpty());
}

} // namespace
} // namespace korvella
