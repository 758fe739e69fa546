/*
 * Exercises the person page from opening to leaving: which state it opens in, how its form follows
 * or resists newer data, and what its saves send. The fixture places a page over a loaded fake
 * server, types through real key events, and reads back both the widgets and the recorded
 * requests. Versions tie the parts together: the form remembers the version it was filled from, a
 * save sends it, and a change made elsewhere raises it. Later suites swap the recording navigator
 * for the app's router, so that leaving has to wait for the save.
 */
#include "features/people/people_detail_parts.h"
#include "features/people/people_notes_field.h"
#include "features/people/person_detail_screen.h"
#include "shared/components/menus/context_menu.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/page_states/error_state_view.h"
#include "shared/components/page_states/retry_button.h"
#include "shared/utils/pending_delete.h"
#include "shared/utils/quit_saves.h"
#include "support/people_page_typing.h"
#include "support/people_view_rig.h"

#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::organizationJson;
using test::personJson;

// Every contact field is filled, so a save that drops or clears one shows up in the request body.
Json pdAnn() {
    Json ann =
        personJson(QStringLiteral("p1"), QStringLiteral("Ann Lee"), QStringLiteral("o1"), QStringLiteral("Acme"));
    ann["email"] = "ann@acme.test";
    ann["phone"] = "555-0100";
    ann["role"] = "Buyer";
    ann["notes"] = "Met at the fair";
    return ann;
}

// Ann Lee of Acme with her contacts and notes, Globex beside Acme, and Bo, archived, without an organization.
class PersonDetail : public ::testing::Test {
protected:
    // The setup sits in the constructor, not in SetUp, because the rig takes its options when it
    // is built and a derived fixture passes its own, such as the app's router.
    explicit PersonDetail(test::PeopleViewRig::Options options = {})
        : rig(options) {
        Json bo = personJson(QStringLiteral("p2"), QStringLiteral("Bo Chen"));
        bo["archived_at"] = "2026-02-01T00:00:00.000Z";
        // Ann has to stay first: changeOnServer edits the front of this list. Both lists must be
        // in place before the load below.
        rig.server.people = {pdAnn(), bo};
        rig.server.organizations = {organizationJson(QStringLiteral("o1"), QStringLiteral("Acme")),
                                    organizationJson(QStringLiteral("o2"), QStringLiteral("Globex"))};
        rig.load();
        rig.showColumnWindow();
    }

    // The window owns the page, and `page` merely tracks it. Opening a second page moves the
    // pointer on without deleting the first. The default navigator records where the page wants to
    // go, and a test may pass the real router instead.
    PersonDetailPage* open(const QString& id, RouteNavigator* navigator = nullptr) {
        page = new PersonDetailPage(*rig.container, navigator ? navigator : &rig.navigator, id, rig.window.get());
        rig.place(page);
        return page;
    }
    // Gives null once the page has been deleted, so callers can check for that instead of touching
    // a dead widget.
    PersonDetailScreen* screen() const { return page ? page->screen() : nullptr; }

    // By default the text is added to what the field holds: " Smith" makes "Ann Lee Smith". With
    // `replace` the old text goes first, so an empty text with `replace` empties the field.
    void type(QWidget* field, const QString& text, bool replace = false) {
        test::typeOnPeoplePage(rig, field, text, replace);
    }
    // True means that nothing is left to save, either because the write succeeded or because the
    // form was clean; false means that the edits are still in the form.
    bool save() { return runSync(PersonDetailScreen::savePendingEdits(screen())); }
    // The bodies come in sending order, refused and failed attempts included, so front() is the
    // first try and back() the latest.
    QList<Json> puts() const { return rig.bodiesSentTo(QStringLiteral("PUT"), QStringLiteral("/people/p1")); }
    // The server's copy changed behind the page, and the list refreshed from it.
    void changeOnServer(const char* key, Json value) {
        Json& ann = rig.server.people.front();
        ann[key] = std::move(value);
        // The version goes up along with the value, as a write by someone else would make it.
        // Without that the server would see no conflict in a save based on the older copy.
        ann["version"] = ann["version"].get<int>() + 1;
        runSync(rig.container->read(peopleProvider.notifier()).silentRefresh());
        rig.settle();
    }
    ContextMenu* openedMenu() {
        screen()->openMenu();
        rig.settle();
        return rig.topMenu();
    }

    test::PeopleViewRig rig;
    // A tracking pointer, because tests delete the page themselves and leaving it may destroy it
    // too; it turns null in both cases.
    QPointer<PersonDetailPage> page;
};

TEST_F(PersonDetail, ShowsTheStoredPerson) {
    open(QStringLiteral("p1"));
    ASSERT_EQ(page->state(), PersonDetailPage::State::person);
    EXPECT_EQ(screen()->nameField()->text(), QStringLiteral("Ann Lee"));
    EXPECT_EQ(screen()->avatar()->initials(), QStringLiteral("AL"));
    EXPECT_EQ(screen()->contactField(PersonDetailScreen::email)->field()->text(), QStringLiteral("ann@acme.test"));
    EXPECT_EQ(screen()->contactField(PersonDetailScreen::role)->field()->text(), QStringLiteral("Buyer"));
    EXPECT_EQ(screen()->notesField()->text(), QStringLiteral("Met at the fair"));
    EXPECT_EQ(screen()->organizationLine()->text(), QStringLiteral("Acme"));
    EXPECT_FALSE(screen()->isDirty());
}

TEST_F(PersonDetail, TypingTheSavedTextBackMakesTheFormClean) {
    open(QStringLiteral("p1"));
    QLineEdit* phone = screen()->contactField(PersonDetailScreen::phone)->field();
    // The phone goes from "555-0100" to "555-01007", and Backspace takes it back. Being dirty is
    // thus a comparison with the saved text, not a flag that the first keystroke sets for good.
    type(phone, QStringLiteral("7"));
    EXPECT_TRUE(screen()->isDirty());
    QTest::keyClick(phone, Qt::Key_Backspace);
    EXPECT_FALSE(screen()->isDirty());
    type(screen()->notesField()->input(), QStringLiteral("!"));
    EXPECT_TRUE(screen()->isDirty());
    EXPECT_TRUE(save());
    EXPECT_FALSE(screen()->isDirty());
}

TEST_F(PersonDetail, ASyncShowsBeforeAnEditAndNeverOverwritesOneAfter) {
    open(QStringLiteral("p1"));
    // The form is still clean here, so the refreshed record may fill it. The same kind of change
    // is repeated after an edit below and has to stay out.
    changeOnServer("role", "Head buyer");
    EXPECT_EQ(screen()->contactField(PersonDetailScreen::role)->field()->text(), QStringLiteral("Head buyer"));

    // Only the name is edited, yet the role stops following too: the form is held back as a whole,
    // not field by field.
    type(screen()->nameField(), QStringLiteral(" Smith"));
    changeOnServer("role", "Owner");
    changeOnServer("name", "Ann Other");
    EXPECT_EQ(screen()->nameField()->text(), QStringLiteral("Ann Lee Smith"));
    EXPECT_EQ(screen()->contactField(PersonDetailScreen::role)->field()->text(), QStringLiteral("Head buyer"))
        << "once edited, no field takes the record's newer text";
    EXPECT_EQ(screen()->avatar()->initials(), QStringLiteral("AO")) << "the avatar shows the stored name";
}

TEST_F(PersonDetail, ClosingTheWindowSendsTheEdits) {
    open(QStringLiteral("p1"));
    type(screen()->contactField(PersonDetailScreen::phone)->field(), QStringLiteral("555-0199"), true);
    // Runs the saves registered for quitting, as closing the app does, with five seconds as the
    // limit.
    runSync(rig.container->read(quitSavesProvider)->flushAll(std::chrono::seconds(5)));
    ASSERT_EQ(puts().size(), 1);
    EXPECT_EQ(puts().front()["phone"], "555-0199");
    EXPECT_FALSE(screen()->isDirty());
    // The registry belongs to the container and outlives the page, so the page has to take its
    // entry out when it is destroyed; an entry left behind would refer to a dead form.
    delete page;
    EXPECT_TRUE(rig.container->read(quitSavesProvider)->isEmpty()) << "a page that is gone saves nothing";
}

TEST_F(PersonDetail, SavesTrimmedTextsAndSendsEmptiedFieldsAsCleared) {
    open(QStringLiteral("p1"));
    // Two spaces are added to "Ann Lee". The request has to carry the trimmed name while the field
    // goes on showing the spaces.
    type(screen()->nameField(), QStringLiteral("  "));
    type(screen()->contactField(PersonDetailScreen::email)->field(), QString(), true);
    type(screen()->notesField()->input(), QString(), true);
    type(screen()->contactField(PersonDetailScreen::role)->field(), QStringLiteral(" Lead buyer "), true);
    ASSERT_TRUE(save());
    rig.settle();

    ASSERT_EQ(puts().size(), 1);
    const Json body = puts().front();
    EXPECT_EQ(body["name"], "Ann Lee");
    // The body tells two cases apart: an emptied field is sent as cleared, while null, as for the
    // organization below, means that this save does not touch the member.
    EXPECT_EQ(body["email"], "") << "emptied: cleared, not left alone";
    EXPECT_EQ(body["notes"], "");
    EXPECT_EQ(body["role"], "Lead buyer");
    EXPECT_EQ(body["phone"], "555-0100");
    EXPECT_TRUE(body["organization_id"].is_null()) << "the organization is the line's, not the form's";
    EXPECT_TRUE(body["avatar_url"].is_null());
    EXPECT_FALSE(rig.person(QStringLiteral("p1"))->email().has_value());
    EXPECT_FALSE(rig.person(QStringLiteral("p1"))->notes().has_value());

    EXPECT_EQ(screen()->nameField()->text(), QStringLiteral("Ann Lee  ")) << "the field keeps what was typed";
    EXPECT_EQ(screen()->contactField(PersonDetailScreen::role)->field()->text(), QStringLiteral(" Lead buyer "));
    // The fields still hold untrimmed text that differs from the stored values, yet the form
    // counts as clean. Otherwise each further save would send the same data again.
    EXPECT_FALSE(screen()->isDirty());
    EXPECT_TRUE(save());
    EXPECT_EQ(puts().size(), 1) << "clean: nothing sent again";
}

TEST_F(PersonDetail, AnEmptyNameIsRefusedAndNothingIsSent) {
    open(QStringLiteral("p1"));
    // Three spaces trim to nothing, so a name made of blanks is refused like an empty one. The
    // refusal comes before any request, and the field is left as typed.
    type(screen()->nameField(), QStringLiteral("   "), true);
    EXPECT_FALSE(save());
    EXPECT_EQ(rig.toastText(), QStringLiteral("Person name is required"));
    EXPECT_TRUE(puts().isEmpty());
    EXPECT_TRUE(screen()->isDirty());
    EXPECT_EQ(screen()->nameField()->text(), QStringLiteral("   "));
}

// The page keeps the version it was filled from: a change of its fields made elsewhere is refused (409) instead of
// overwritten, a change of another member is not in its way, and each save builds on its own answer.
struct PdVersionCase {
    // A change made elsewhere while the form has edits: the member, its new value, and whether the
    // form's save has to be refused because of it.
    const char* name;
    const char* key;
    const char* value;
    bool conflict;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures, where
// it would otherwise dump the struct's bytes.
void PrintTo(const PdVersionCase& c, std::ostream* os) {
    *os << c.name;
}

class PersonDetailVersions : public PersonDetail, public ::testing::WithParamInterface<PdVersionCase> {};

TEST_P(PersonDetailVersions, SendsTheVersionTheFormWasFilledFrom) {
    const PdVersionCase& c = GetParam();
    open(QStringLiteral("p1"));
    // The edit comes before the foreign change. A clean form would simply take the new record and
    // its version, and no conflict could arise.
    type(screen()->contactField(PersonDetailScreen::phone)->field(), QStringLiteral("555-0199"), true);
    changeOnServer(c.key, c.value);
    EXPECT_EQ(save(), !c.conflict);
    rig.settle();
    ASSERT_EQ(puts().size(), 1);
    // The form was filled at version 1 and the foreign change makes it 2. A change of name or
    // phone leaves the form at 1, which the server refuses. A change of organization is no field
    // of the form, so the form moves on to 2 and its save goes through.
    EXPECT_EQ(puts().front()["expected_version"], c.conflict ? 1 : 2);
    EXPECT_EQ(screen()->contactField(PersonDetailScreen::phone)->field()->text(), QStringLiteral("555-0199"));
    if (c.conflict) {
        EXPECT_TRUE(screen()->isDirty()) << "the edits stay for the next try";
        EXPECT_EQ(rig.server.people.front()[c.key], c.value) << "the other change is not overwritten";
        EXPECT_TRUE(rig.toastText().has_value());
        // Told of the change, the next save sends the user's text over it.
        EXPECT_TRUE(save());
        EXPECT_EQ(puts().back()["expected_version"], 2);
    }
    EXPECT_EQ(rig.server.people.front()["phone"], "555-0199");

    type(screen()->contactField(PersonDetailScreen::phone)->field(), QStringLiteral("7"));
    EXPECT_TRUE(save());
    // Both paths meet here: the one successful phone save raised version 2 to 3, so the next save
    // has to send 3, whether or not a conflict came first.
    EXPECT_EQ(puts().back()["expected_version"], 3) << "a save builds on the answer of the one before";
}

INSTANTIATE_TEST_SUITE_P(
    Changes, PersonDetailVersions,
    ::testing::Values(PdVersionCase{"NameChangedElsewhere", "name", "Ann Other", true},
                      PdVersionCase{"PhoneChangedElsewhere", "phone", "555-0000", true},
                      PdVersionCase{"OrganizationChangedElsewhere", "organization_id", "o2", false}),
    [](const ::testing::TestParamInfo<PdVersionCase>& info) { return std::string(info.param.name); });

TEST_F(PersonDetail, AFailedSaveKeepsTheEditsAndTheFlag) {
    open(QStringLiteral("p1"));
    type(screen()->nameField(), QStringLiteral("Ann Lee-Smith"), true);
    // The server fails after the list may already show the new name, which is why the stored name
    // is checked again below and not just the form.
    rig.server.failWritesWith = 500;
    EXPECT_FALSE(save());
    rig.settle();
    EXPECT_TRUE(rig.toastText().has_value());
    EXPECT_TRUE(screen()->isDirty());
    EXPECT_EQ(screen()->nameField()->text(), QStringLiteral("Ann Lee-Smith"));
    EXPECT_EQ(rig.person(QStringLiteral("p1"))->name(), QStringLiteral("Ann Lee")) << "the list is put back";
    rig.server.failWritesWith.reset();
    EXPECT_TRUE(save());
    // The same edits go out on the second try without being typed again.
    EXPECT_EQ(puts().back()["name"], "Ann Lee-Smith");
}

TEST_F(PersonDetail, OpensStatesByTheList) {
    open(QStringLiteral("nobody"));
    EXPECT_EQ(page->state(), PersonDetailPage::State::notFound);
    delete page;

    // While a delete of the person waits, a spinner: never "Person not found".
    rig.container->read(pendingDeleteIdsProvider.notifier()).add(QStringLiteral("gone"));
    open(QStringLiteral("gone"));
    EXPECT_EQ(page->state(), PersonDetailPage::State::pendingDelete);
    delete page;
}

// A plain test without the fixture, because the fixture's constructor loads the list successfully
// and this page has to meet a failing first load.
TEST(PersonDetailLoad, AFailedFirstLoadShowsTheErrorAndItsRetryLoadsAgain) {
    test::PeopleViewRig rig;
    rig.server.people = {pdAnn()};
    rig.server.failReadsWith = 500;
    // The page sits on the stack and has the rig's window as its parent. Declared after the rig,
    // it is destroyed first and leaves the parent's child list; the other way round the window
    // would delete it as well.
    PersonDetailPage page(*rig.container, &rig.navigator, QStringLiteral("p1"), rig.window.get());
    // Awaiting the provider passes the load's error on as an exception. It is expected here, and
    // waiting for it makes sure that the load has ended before the state is read.
    EXPECT_ANY_THROW(runSync(rig.container->future(peopleProvider)));
    rig.settle();
    ASSERT_EQ(page.state(), PersonDetailPage::State::error);
    auto* error = page.findChild<ErrorStateView*>();
    ASSERT_NE(error, nullptr);
    ASSERT_TRUE(error->showsRetry());
    rig.server.failReadsWith.reset();
    auto* retry = error->findChild<RetryButton*>();
    ASSERT_NE(retry, nullptr);
    QTest::mouseClick(retry, Qt::LeftButton);
    rig.settle();
    // The click only starts the new load. Awaiting the provider's future lets it finish, and the
    // settle after it lets the page show the result.
    runSync(rig.container->future(peopleProvider));
    rig.settle();
    EXPECT_EQ(page.state(), PersonDetailPage::State::person);
}

// One direction of the archive switch. `leaves` is true for archiving, which goes back to the
// list, and false for restoring, which keeps the page open.
struct PdArchiveCase {
    const char* name;
    const char* id;
    const char* menuEntry;
    const char* toast;
    bool leaves;
};
void PrintTo(const PdArchiveCase& c, std::ostream* os) {
    *os << c.name;
}

class PersonDetailArchive : public PersonDetail, public ::testing::WithParamInterface<PdArchiveCase> {};

TEST_P(PersonDetailArchive, SavesFirstThenArchivesAndLeavesOrRestoresAndStays) {
    const PdArchiveCase& c = GetParam();
    open(QString::fromLatin1(c.id));
    ASSERT_EQ(page->state(), PersonDetailPage::State::person) << "an archived person opens too";
    ContextMenu* menu = openedMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->labels(), (QStringList{QString::fromLatin1(c.menuEntry), QStringLiteral("Delete")}));
    // Typed while the menu is already open, so choosing the entry meets a dirty form and has to
    // save it first.
    type(screen()->contactField(PersonDetailScreen::role)->field(), QStringLiteral("Owner"), true);
    // Both entries answer to the same id. What happens depends on the person: Ann is active and
    // gets archived, Bo is archived and gets restored.
    menu->choose(QStringLiteral("archive"));
    rig.settle();

    const QString path = QStringLiteral("/people/") + QString::fromLatin1(c.id);
    // Comparing the whole list checks the order as well as the content. For Ann it is the PUT to
    // /people/p1 and then the POST to /people/p1/archive.
    EXPECT_EQ(rig.server.writes,
              (QStringList{QStringLiteral("PUT ") + path,
                           QStringLiteral("POST ") + path +
                               (c.leaves ? QStringLiteral("/archive") : QStringLiteral("/unarchive"))}))
        << "the edits are saved before the archive";
    EXPECT_EQ(rig.toastText(), QString::fromLatin1(c.toast));
    EXPECT_EQ(rig.navigator.went, c.leaves ? QStringList{QStringLiteral("/people")} : QStringList{});
    EXPECT_EQ(rig.person(QString::fromLatin1(c.id))->archivedAt().has_value(), c.leaves);
}

INSTANTIATE_TEST_SUITE_P(Ways, PersonDetailArchive,
                         ::testing::Values(PdArchiveCase{"Archive", "p1", "Archive", "Archived Ann Lee", true},
                                           PdArchiveCase{"Restore", "p2", "Unarchive", "Restored Bo Chen", false}),
                         [](const ::testing::TestParamInfo<PdArchiveCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(PersonDetail, AnArchiveWhoseSaveFailsStopsThere) {
    open(QStringLiteral("p1"));
    // An empty name makes the save fail without a server error. Archiving has to stop at that
    // point, or the page would leave and take the unsaved edits with it.
    type(screen()->nameField(), QString(), true);
    screen()->toggleArchive();
    rig.settle();
    EXPECT_EQ(rig.toastText(), QStringLiteral("Person name is required"));
    EXPECT_TRUE(rig.server.writes.isEmpty());
    EXPECT_TRUE(rig.navigator.went.isEmpty());
}

TEST_F(PersonDetail, DeleteAsksThenLeavesAndUndoBringsTheSamePersonBack) {
    open(QStringLiteral("p1"));
    // An unsaved name makes two things visible: the dialog and the toast use the stored "Ann Lee",
    // and the delete neither saves nor keeps "Ann B".
    type(screen()->nameField(), QStringLiteral("Ann B"), true);
    screen()->confirmDelete();
    rig.settle();
    ChoiceDialog* dialog = rig.window->findChild<ChoiceDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), QStringLiteral("Delete person"));
    EXPECT_EQ(dialog->text(), QStringLiteral("Are you sure you want to delete Ann Lee?"));
    dialog->choose(QStringLiteral("delete"));
    rig.settle();

    EXPECT_EQ(rig.toastText(), QStringLiteral("Deleted Ann Lee"));
    EXPECT_EQ(rig.navigator.went, QStringList{QStringLiteral("/people")});
    // The page is still there because this navigator only records the route. With its person gone
    // from the list, it has to show the waiting state and not "not found".
    EXPECT_EQ(page->state(), PersonDetailPage::State::pendingDelete);
    EXPECT_FALSE(rig.person(QStringLiteral("p1")).has_value());
    EXPECT_TRUE(rig.server.writes.isEmpty()) << "the edits go with the person, and the DELETE waits";

    const auto& toast = rig.container->read(toastProvider);
    ASSERT_TRUE(toast.has_value());
    toast->action().callback()();
    // Twice the undo window passes after Undo, so a DELETE that was still scheduled would have
    // been sent by now.
    rig.timers.advance(PersonMutations::kUndoDeleteWindow * 2);
    rig.settle();
    ASSERT_TRUE(rig.person(QStringLiteral("p1")).has_value());
    EXPECT_EQ(rig.person(QStringLiteral("p1"))->name(), QStringLiteral("Ann Lee"));
    EXPECT_EQ(rig.person(QStringLiteral("p1"))->email(), QStringLiteral("ann@acme.test"));
    EXPECT_TRUE(rig.server.writes.isEmpty()) << "nothing was deleted, nothing created anew";
}

// The organization line changes the organization at once, through the picker, and touches nothing else.
struct PdOrganizationCase {
    // `answer` is what the picker returns: nothing when it is dismissed, an id, or a set but empty
    // text for no organization. `sent` keeps the same distinction, so a dismissal is not mistaken
    // for a removal.
    const char* name;
    std::optional<QString> answer;
    std::optional<const char*> sent; // none: nothing sent
    const char* shown;
};
void PrintTo(const PdOrganizationCase& c, std::ostream* os) {
    *os << c.name;
}

class PersonDetailOrganization : public PersonDetail, public ::testing::WithParamInterface<PdOrganizationCase> {};

TEST_P(PersonDetailOrganization, ThePickersAnswerGoesAtOnceAsTheOnlyMember) {
    const PdOrganizationCase& c = GetParam();
    open(QStringLiteral("p1"));
    // Notes are left unsaved on purpose: the organization write must neither send them nor mark
    // them as saved.
    type(screen()->notesField()->input(), QStringLiteral(" (typed)"));
    // The scripted picker answers as soon as it is opened, so the answer has to be set before the
    // click.
    rig.scripted.organizationPickerAnswer = c.answer;
    QTest::mouseClick(screen()->organizationLine(), Qt::LeftButton);
    rig.settle();
    EXPECT_EQ(rig.scripted.opened, QStringList{QStringLiteral("organizationPicker(o1)")});
    if (!c.sent) {
        EXPECT_TRUE(puts().isEmpty());
    } else {
        ASSERT_EQ(puts().size(), 1);
        const Json body = puts().front();
        EXPECT_EQ(body["organization_id"], *c.sent);
        // Null members tell the server to leave those values alone. If the typed notes went along
        // here, half of the form would be saved without the user asking for it.
        for (const char* key : {"name", "email", "phone", "role", "notes"})
            EXPECT_TRUE(body[key].is_null()) << key;
    }
    EXPECT_EQ(screen()->organizationLine()->text(), QString::fromLatin1(c.shown));
    EXPECT_TRUE(screen()->isDirty()) << "the typed notes are still the user's";
    // The organization write raises the version from 1 to 2, and the form has to take that over,
    // or its own save would be refused as a conflict. When the picker is dismissed nothing was
    // written and version 1 still holds.
    EXPECT_TRUE(save()) << "the organization write's new version is the form's too: no conflict";
}

INSTANTIATE_TEST_SUITE_P(
    Answers, PersonDetailOrganization,
    ::testing::Values(PdOrganizationCase{"Dismissed", std::nullopt, std::nullopt, "Acme"},
                      PdOrganizationCase{"Another", QStringLiteral("o2"), "o2", "Globex"},
                      PdOrganizationCase{"NoOrganization", QStringLiteral(""), "", "Add organization"}),
    [](const ::testing::TestParamInfo<PdOrganizationCase>& info) { return std::string(info.param.name); });

TEST_F(PersonDetail, AnArchivedOrganizationShowsAddOrganization) {
    // Ann still refers to o1; only the organization itself is archived. The fixture has already
    // loaded the organizations, so they are refreshed before the page opens.
    rig.server.organizations.front()["archived_at"] = "2026-02-01T00:00:00.000Z";
    runSync(rig.container->read(organizationsProvider.notifier()).silentRefresh());
    open(QStringLiteral("p1"));
    EXPECT_FALSE(screen()->organizationLine()->showsOrganization());
    EXPECT_EQ(screen()->organizationLine()->text(), QStringLiteral("Add organization"));
}

TEST_F(PersonDetail, ACopyRowCopiesTheStoredValueNotTheUnsavedText) {
    open(QStringLiteral("p1"));
    PersonContactField* email = screen()->contactField(PersonDetailScreen::email);
    // The field now differs from the record, so the clipboard shows which of the two was copied.
    type(email->field(), QStringLiteral("ann@new.test"), true);
    EXPECT_TRUE(email->showsCopyMark());
    // The click goes to the row widget itself, 20 pixels from its left edge and halfway down, and
    // not to the line edit inside it.
    QTest::mouseClick(email, Qt::LeftButton, {}, QPoint(20, email->height() / 2));
    EXPECT_EQ(rig.clipboard->text(), QStringLiteral("ann@acme.test"));
    EXPECT_EQ(rig.toastText(), QStringLiteral("Email copied"));

    PersonContactField* role = screen()->contactField(PersonDetailScreen::role);
    EXPECT_FALSE(role->canCopy());
    EXPECT_FALSE(role->showsCopyMark());
    QTest::mouseClick(role, Qt::LeftButton, {}, QPoint(20, role->height() / 2));
    EXPECT_EQ(rig.clipboard->text(), QStringLiteral("ann@acme.test")) << "the role is never copied";

    // Nothing stored, nothing to copy, even with text typed.
    open(QStringLiteral("p2"));
    // Bo has no phone stored. The clipboard still holding Ann's e-mail after the click shows that
    // nothing was copied, not even an empty text.
    PersonContactField* phone = screen()->contactField(PersonDetailScreen::phone);
    type(phone->field(), QStringLiteral("555"));
    EXPECT_FALSE(phone->showsCopyMark());
    QTest::mouseClick(phone, Qt::LeftButton, {}, QPoint(20, phone->height() / 2));
    EXPECT_EQ(rig.clipboard->text(), QStringLiteral("ann@acme.test"));
}

// The app's own router: every way out of the page awaits its save, and a failed save keeps the page and its edits.
class PersonDetailLeaving : public PersonDetail {
protected:
    PersonDetailLeaving()
        : PersonDetail({.appRouter = true}) {
        // The list goes underneath the person's route, so that going back has a place to land. The
        // page is then opened with this same router, which lets it hold up a navigation until its
        // save is done.
        rig.router().go(QStringLiteral("/people"));
        rig.router().push(QStringLiteral("/people/p1"));
        open(QStringLiteral("p1"), &rig.router());
    }
};

// One way to leave the page and the location it reaches once the save succeeds. `leave` is a plain
// function pointer, so the lambdas given for it cannot capture anything.
struct PdWayOut {
    const char* name;
    void (*leave)(RouteNavigator&);
    const char* lands;
};
void PrintTo(const PdWayOut& c, std::ostream* os) {
    *os << c.name;
}

class PersonDetailWaysOut : public PersonDetailLeaving, public ::testing::WithParamInterface<PdWayOut> {};

TEST_P(PersonDetailWaysOut, EveryWayOutSavesFirstAndAFailedSaveStays) {
    const PdWayOut& way = GetParam();
    type(screen()->nameField(), QStringLiteral("Ann B"), true);

    // The first attempt meets a failing server: the location must not move, and the page must
    // still hold the typed name. The same way out is then tried again with the server working.
    rig.server.failWritesWith = 500;
    way.leave(rig.router());
    rig.settle();
    EXPECT_EQ(rig.router().location(), QStringLiteral("/people/p1"));
    // Both are checked before use, because a page that had left in spite of the failure could
    // already be destroyed.
    ASSERT_TRUE(page && screen());
    EXPECT_EQ(screen()->nameField()->text(), QStringLiteral("Ann B"));
    EXPECT_TRUE(screen()->isDirty());
    EXPECT_TRUE(rig.toastText().has_value());

    rig.server.failWritesWith.reset();
    way.leave(rig.router());
    rig.settle();
    EXPECT_EQ(rig.router().location(), QString::fromLatin1(way.lands));
    // Two requests: the failed attempt and the one that let the page go. More than two would mean
    // that a single way out had saved twice.
    ASSERT_EQ(puts().size(), 2);
    EXPECT_EQ(puts().back()["name"], "Ann B");
    EXPECT_EQ(rig.person(QStringLiteral("p1"))->name(), QStringLiteral("Ann B"));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, PersonDetailWaysOut,
    ::testing::Values(
        PdWayOut{"Back", [](RouteNavigator& n) { n.pop(); }, "/people"},
        PdWayOut{"Sidebar", [](RouteNavigator& n) { n.go(QStringLiteral("/tasks/today")); }, "/tasks/today"},
        PdWayOut{"Link", [](RouteNavigator& n) { n.push(QStringLiteral("/organizations/o1")); }, "/organizations/o1"}),
    [](const ::testing::TestParamInfo<PdWayOut>& info) { return std::string(info.param.name); });

TEST_F(PersonDetailLeaving, AnEmptyNameKeepsThePageOnBack) {
    // Unlike a server error, this save fails before anything is sent, and it has to block the way
    // back just the same.
    type(screen()->nameField(), QString(), true);
    rig.router().pop();
    rig.settle();
    EXPECT_EQ(rig.router().location(), QStringLiteral("/people/p1"));
    EXPECT_EQ(rig.toastText(), QStringLiteral("Person name is required"));
    EXPECT_TRUE(puts().isEmpty());
}

TEST_F(PersonDetailLeaving, ADeleteLeavesWithoutSavingAndACleanPageLeavesAtOnce) {
    type(screen()->nameField(), QStringLiteral("Ann B"), true);
    // Called directly, without the question that confirmDelete asks first. The dirty name would
    // normally hold the page for a save, but a deleted person has nothing worth saving.
    screen()->deletePerson();
    rig.settle();
    EXPECT_EQ(rig.router().location(), QStringLiteral("/people"));
    // Covers the PUT and the DELETE alike: the edits are dropped, and the timers have not been
    // moved, so the undo window is still open.
    EXPECT_TRUE(rig.server.writes.isEmpty());

    // Bo's page is opened and left untouched. A clean form has to let the router go back without
    // sending a request.
    rig.router().push(QStringLiteral("/people/p2"));
    open(QStringLiteral("p2"), &rig.router());
    rig.router().pop();
    rig.settle();
    EXPECT_EQ(rig.router().location(), QStringLiteral("/people"));
    EXPECT_TRUE(rig.server.writes.isEmpty());
}

} // namespace
} // namespace korvella
