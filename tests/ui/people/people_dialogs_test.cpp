/*
 * Drives the people dialogs as a user would, over a test server and a shown window. A fixture
 * helper opens a dialog through PeopleDialogs, lets the rig settle and returns the content of the
 * top overlay. The test then types or clicks, settles again, and compares what the server
 * recorded, the toast, the navigation and the answers the callbacks collected. Server switches
 * such as holdWrites or failWritesWith have to be set before the action they should affect, and
 * changed server lists reach the dialogs after a silentRefresh().
 */
#include "features/people/choose_parent_organization_dialog.h"
#include "features/people/customize_organization_dialog.h"
#include "features/people/organization_editor_dialog.h"
#include "features/people/people_dialogs.h"
#include "features/people/people_pickers.h"
#include "features/people/person_editor_dialog.h"
#include "shared/components/icon/material_icon_resolver.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/pickers/icon_color_pickers.h"
#include "shared/components/search/search_field.h"
#include "shared/components/tiles/color_swatch_tile.h"
#include "shared/components/tiles/icon_choice_tile.h"
#include "shared/utils/color_utils.h"
#include "support/people_view_rig.h"
#include "support/qt_printers.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::organizationJson;
using test::personJson;

void peopleDialogClick(QWidget* widget) {
    // A fatal assertion leaves just this helper, not the calling test. It keeps the click away
    // from a null widget, and the test carries on with a recorded failure.
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Whether `sent` holds `key` as a JSON null or not at all.
bool peopleDialogSentNull(const Json& sent, const char* key) {
    // The presence check comes first, so the lookup runs on a key that exists. Tests use this
    // where leaving a field out and sending null are equally acceptable.
    return !sent.contains(key) || sent[key].is_null();
}

// The people and organizations of the server, the real dialogs over them, and a context view in a shown window.
class PeopleDialogsView : public ::testing::Test {
protected:
    void SetUp() override {
        Json acme = organizationJson(QStringLiteral("o1"), QStringLiteral("ACME Corp"));
        acme["color"] = "#AE5F4D";
        acme["icon"] = "61585";
        // Globex has "acme" in its domain but not in its name, so a search for "acme" has to find
        // two organizations. Its colour and icon are texts that cannot be read as such.
        Json globex = organizationJson(QStringLiteral("o2"), QStringLiteral("Globex"));
        globex["domain"] = "acme.io";
        globex["color"] = "#zz";
        globex["icon"] = "abc";
        Json initech = organizationJson(QStringLiteral("o3"), QStringLiteral("Initech"));
        initech["domain"] = "initech.com";
        // Archived: the pickers must not offer it, yet tests still pass its id as a preset or as
        // the current choice.
        Json old = organizationJson(QStringLiteral("o4"), QStringLiteral("Old Co"));
        old["archived_at"] = "2026-02-01T00:00:00.000Z";
        rig.server.organizations = {acme, globex, initech, old};

        // The people cover the membership cases: Ann in o1, Bo in o2, Cy in no organization, and
        // Dee archived. Bo has no e-mail, so the search also meets a person without one.
        Json ann = personJson(QStringLiteral("p1"), QStringLiteral("Ann Lee"), QStringLiteral("o1"));
        ann["email"] = "ann@acme.io";
        Json bo = personJson(QStringLiteral("p2"), QStringLiteral("Bo Chen"), QStringLiteral("o2"));
        Json cy = personJson(QStringLiteral("p3"), QStringLiteral("Cy Park"));
        cy["email"] = "cy@example.com";
        Json dee = personJson(QStringLiteral("p4"), QStringLiteral("Dee Archived"));
        dee["archived_at"] = "2026-02-01T00:00:00.000Z";
        rig.server.people = {ann, bo, cy, dee};
        // Runs after both server lists are filled, so each test starts with them in the container.
        rig.load();

        // The dialogs are opened on behalf of this widget. It is a child of the window, which
        // deletes it in the end; a test that deletes it earlier also sets the pointer to null.
        context = new QWidget(rig.window.get());
        context->setGeometry(0, 0, 10, 10);
        rig.window->show();
        // A widget reports hasFocus() just while its window is active, so the focus checks need
        // this wait. If it fails, the fatal assertion in SetUp keeps the test body from running.
        QApplication::setActiveWindow(rig.window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(rig.window.get()));
        rig.settle();
    }

    PeopleDialogs& dialogs() { return *rig.container->read(peopleDialogsProvider); }
    Overlay* top() { return OverlayHost::of(rig.window.get())->topOverlay(); }
    // Null both when no overlay is open and when the top one holds another type. A false result
    // therefore shows that T is not on top, not that everything is closed; tests that need the
    // latter check top() itself.
    template <class T> T* topContent() { return top() ? qobject_cast<T*>(top()->content()) : nullptr; }

    // The bodies of the writes sent to `what` ("POST /people"), in order.
    QList<Json> bodiesOf(const QString& what) const {
        // Entry i of writes and entry i of writeBodies belong to the same request. The list grows
        // over the whole test, so a second POST is found at index 1 unless the test clears both
        // records.
        QList<Json> out;
        for (int i = 0; i < rig.server.writes.size(); ++i)
            if (rig.server.writes[i] == what)
                out << rig.server.writeBodies.value(i);
        return out;
    }
    // With nothing pushed the index is -1, for which value() returns an empty string where plain
    // indexing would be invalid.
    QString lastPushed() const { return rig.navigator.went.value(rig.navigator.went.size() - 1); }

    // The callback adds one entry per finished dialog: the created person, or an empty optional
    // after cancelling or dismissing. An editor that stays open after a failed create adds none.
    PersonEditorDialog* openPersonEditor(std::optional<QString> preset = std::nullopt) {
        dialogs().personEditor(context, *rig.container, std::move(preset),
                               [this](std::optional<PersonWithOrg> person) { personAnswers.push_back(person); });
        rig.settle();
        return topContent<PersonEditorDialog>();
    }
    OrganizationEditorDialog* openOrganizationEditor() {
        dialogs().organizationEditor(context, *rig.container, [this](std::optional<Organization> organization) {
            organizationAnswers.push_back(organization);
        });
        rig.settle();
        return topContent<OrganizationEditorDialog>();
    }
    CustomizeOrganizationDialog* openCustomize(const QString& id) {
        // The organization is dereferenced without a check, so `id` must name one that is in the
        // loaded state.
        dialogs().customizeOrganization(context, *rig.container, *rig.organization(id));
        rig.settle();
        return topContent<CustomizeOrganizationDialog>();
    }
    // The two optionals mean different things. An empty `current` stands for no organization,
    // while an empty answer means the picker was closed; choosing "No organization" answers an
    // empty string.
    OrganizationPicker* openOrganizationPicker(std::optional<QString> current) {
        dialogs().organizationPicker(context, *rig.container, std::move(current),
                                     [this](std::optional<QString> id) { pickedIds.push_back(id); });
        rig.settle();
        return topContent<OrganizationPicker>();
    }
    AddExistingPersonPicker* openPersonPicker(const QString& organizationId) {
        dialogs().existingPersonPicker(context, *rig.container, organizationId,
                                       [this](std::optional<PersonWithOrg> person) { pickedPeople.push_back(person); });
        rig.settle();
        return topContent<AddExistingPersonPicker>();
    }
    // There are two levels of optional in the answer: an empty outer one means closed without a
    // choice, and a choice holding an empty id means "No parent". The candidates come from the
    // caller, so no container is passed.
    ChooseParentOrganizationDialog* openParentPicker(QList<Organization> candidates, std::optional<QString> current) {
        dialogs().parentPicker(
            context, std::move(candidates), std::move(current),
            [this](std::optional<ParentOrganizationChoice> choice) { parentAnswers.push_back(choice); });
        rig.settle();
        return topContent<ChooseParentOrganizationDialog>();
    }
    void search(PeoplePickerCard* picker, const QString& query) {
        // QLineEdit::clear() does not emit textEdited, so the signal is sent by hand to tell the
        // picker that the old query is gone. The key clicks that follow emit it themselves for
        // each character.
        picker->searchField()->input()->clear();
        emit picker->searchField()->input()->textEdited(QString());
        QTest::keyClicks(picker->searchField()->input(), query);
        rig.settle();
    }

    test::PeopleViewRig rig{true};
    QWidget* context = nullptr;
    // Each test gets a new fixture, so these lists start empty and their sizes count the dialogs
    // finished within that one test.
    std::vector<std::optional<PersonWithOrg>> personAnswers;
    std::vector<std::optional<Organization>> organizationAnswers;
    std::vector<std::optional<QString>> pickedIds;
    std::vector<std::optional<PersonWithOrg>> pickedPeople;
    std::vector<std::optional<ParentOrganizationChoice>> parentAnswers;
};

// ---- the person editor -----------------------------------------------------------------------------------

TEST_F(PeopleDialogsView, PersonEditorTakesOnlyANameThatIsNotBlank) {
    PersonEditorDialog* editor = openPersonEditor();
    ASSERT_TRUE(editor);
    const struct {
        const char* name;
        bool enabled;
    } cases[] = {{"", false}, {"   ", false}, {"\t ", false}, {"  Ann  ", true}, {"x", true}};
    for (const auto& c : cases) {
        editor->nameField()->setText(QString::fromLatin1(c.name));
        // Here both values agree, because nothing is being saved. They part once a create is
        // running: the button is then disabled although the name is still filled.
        EXPECT_EQ(editor->addButton()->isEnabled(), c.enabled) << '"' << c.name << '"';
        EXPECT_EQ(editor->addButton()->nameFilled(), c.enabled) << '"' << c.name << '"';
    }
    // A blank name: Return in the e-mail field sends nothing and the editor stays.
    editor->nameField()->setText(QStringLiteral("   "));
    editor->emailField()->setText(QStringLiteral("ann@acme.io"));
    QTest::keyClick(editor->emailField(), Qt::Key_Return);
    rig.settle();
    EXPECT_TRUE(bodiesOf(QStringLiteral("POST /people")).isEmpty());
    EXPECT_EQ(topContent<PersonEditorDialog>(), editor);
    EXPECT_TRUE(personAnswers.empty());
}

TEST_F(PeopleDialogsView, PersonEditorFieldsCapTheirLengthAndReturnMovesOn) {
    PersonEditorDialog* editor = openPersonEditor();
    ASSERT_TRUE(editor);
    // One character more than each field takes: of 256 typed letters 255 stay, and of 255 in the
    // e-mail field 254 stay.
    QTest::keyClicks(editor->nameField(), QString(256, QLatin1Char('n')));
    QTest::keyClicks(editor->emailField(), QString(255, QLatin1Char('e')));
    EXPECT_EQ(editor->nameField()->text().size(), 255);
    EXPECT_EQ(editor->emailField()->text().size(), 254);
    editor->nameField()->setFocus();
    // The name is filled, so a submit would be possible. Return in this field must still just move
    // the focus; it is Return in the e-mail field that sends.
    QTest::keyClick(editor->nameField(), Qt::Key_Return);
    EXPECT_TRUE(editor->emailField()->hasFocus());
    EXPECT_TRUE(bodiesOf(QStringLiteral("POST /people")).isEmpty());
}

TEST_F(PeopleDialogsView, PersonEditorSendsTheTrimmedNameAndABlankEmailAsNull) {
    const struct {
        const char* name;
        const char* email;
        std::string sentName;
        std::optional<std::string> sentEmail;
    } cases[] = {
        {"  Ann Lee  ", "   ", "Ann Lee", std::nullopt},
        {"Bo", "", "Bo", std::nullopt},
        {"Cy", "  cy@example.com ", "Cy", "cy@example.com"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one server, so its records are emptied to let each case expect exactly
        // one request, at index 0.
        rig.server.writes.clear();
        rig.server.writeBodies.clear();
        PersonEditorDialog* editor = openPersonEditor();
        ASSERT_TRUE(editor);
        QTest::keyClicks(editor->nameField(), QString::fromLatin1(c.name));
        QTest::keyClicks(editor->emailField(), QString::fromLatin1(c.email));
        QTest::keyClick(editor->emailField(), Qt::Key_Return);
        rig.settle();
        const QList<Json> sent = bodiesOf(QStringLiteral("POST /people"));
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0]["name"], c.sentName);
        if (c.sentEmail)
            EXPECT_EQ(sent[0]["email"], *c.sentEmail);
        else
            EXPECT_TRUE(peopleDialogSentNull(sent[0], "email"));
        // The editor was opened without a preset, so no organization may be sent along.
        EXPECT_TRUE(peopleDialogSentNull(sent[0], "organization_id"));
        EXPECT_FALSE(topContent<PersonEditorDialog>());
    }
}

TEST_F(PeopleDialogsView, ACreatedPersonClosesTheEditorWithAddedAndViewOpensThePerson) {
    PersonEditorDialog* editor = openPersonEditor();
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor->nameField(), QStringLiteral("Eve Stone"));
    peopleDialogClick(editor->addButton());
    rig.settle();
    EXPECT_FALSE(topContent<PersonEditorDialog>());
    ASSERT_EQ(personAnswers.size(), 1u);
    ASSERT_TRUE(personAnswers[0]);
    // The answered id has to be the one the person is stored under, since the state lookup and the
    // address opened by "View" both use it.
    const QString id = personAnswers[0]->id();
    EXPECT_EQ(personAnswers[0]->name(), QStringLiteral("Eve Stone"));
    EXPECT_TRUE(rig.person(id));
    EXPECT_EQ(rig.toastText(), QStringLiteral("Added Eve Stone"));
    const auto& toast = rig.container->read(toastProvider);
    ASSERT_TRUE(toast);
    ASSERT_EQ(toast->action().kind(), ToastAction::Kind::view);
    // The dialog is gone; "View" still opens the person.
    EXPECT_TRUE(rig.navigator.went.isEmpty());
    toast->action().callback()();
    EXPECT_EQ(rig.navigator.went, QStringList{QStringLiteral("push /people/") + id});
}

TEST_F(PeopleDialogsView, ACreateQueuedOfflineClosesTheEditorWithTheOptimisticPerson) {
    // A queued create counts as a success for the editor: it closes, answers the person and shows
    // the same toast as a direct one. The request is still recorded once.
    rig.server.queueWrites = true;
    PersonEditorDialog* editor = openPersonEditor(QStringLiteral("o1"));
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor->nameField(), QStringLiteral("Offline Olga"));
    QTest::keyClick(editor->emailField(), Qt::Key_Return);
    rig.settle();
    // Closed, so a second press cannot queue a copy under another id.
    EXPECT_FALSE(topContent<PersonEditorDialog>());
    ASSERT_EQ(personAnswers.size(), 1u);
    ASSERT_TRUE(personAnswers[0]);
    EXPECT_EQ(personAnswers[0]->name(), QStringLiteral("Offline Olga"));
    EXPECT_EQ(personAnswers[0]->organizationId(), std::optional<QString>(QStringLiteral("o1")));
    EXPECT_TRUE(rig.person(personAnswers[0]->id()));
    EXPECT_EQ(bodiesOf(QStringLiteral("POST /people")).size(), 1);
    EXPECT_EQ(rig.toastText(), QStringLiteral("Added Offline Olga"));
}

TEST_F(PeopleDialogsView, PressingAgainWhileTheCreateRunsCreatesOnePerson) {
    // The create stays unanswered until heldWrites.resolve(), so the second Return and the direct
    // submit() both arrive while the first is running.
    rig.server.holdWrites = true;
    PersonEditorDialog* editor = openPersonEditor();
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor->nameField(), QStringLiteral("Twice"));
    QTest::keyClick(editor->emailField(), Qt::Key_Return);
    QTest::keyClick(editor->emailField(), Qt::Key_Return);
    editor->submit();
    rig.settle();
    EXPECT_EQ(bodiesOf(QStringLiteral("POST /people")).size(), 1);
    // Saving disables the button without making the name count as blank, which is why the two
    // states are read separately.
    EXPECT_TRUE(editor->addButton()->saving());
    EXPECT_FALSE(editor->addButton()->isEnabled());
    EXPECT_TRUE(editor->addButton()->nameFilled());
    rig.server.heldWrites.resolve();
    rig.settle();
    // Counted again after the answer: the extra presses were dropped, not kept to be sent once the
    // first create finished.
    EXPECT_EQ(bodiesOf(QStringLiteral("POST /people")).size(), 1);
    EXPECT_EQ(personAnswers.size(), 1u);
    EXPECT_FALSE(topContent<PersonEditorDialog>());
}

TEST_F(PeopleDialogsView, AFailedCreateKeepsTheEditorAndItsInput) {
    rig.server.failWritesWith = 500;
    PersonEditorDialog* editor = openPersonEditor();
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor->nameField(), QStringLiteral("Fay"));
    QTest::keyClicks(editor->emailField(), QStringLiteral("fay@example.com"));
    editor->submit();
    rig.settle();
    // Compared by pointer: it must be the same editor, not a new one with the text copied over.
    // With submitting() false again and the button enabled, the user can retry at once.
    ASSERT_EQ(topContent<PersonEditorDialog>(), editor);
    EXPECT_EQ(editor->nameField()->text(), QStringLiteral("Fay"));
    EXPECT_EQ(editor->emailField()->text(), QStringLiteral("fay@example.com"));
    EXPECT_FALSE(editor->submitting());
    EXPECT_TRUE(editor->addButton()->isEnabled());
    ASSERT_TRUE(rig.container->read(toastProvider));
    EXPECT_EQ(rig.container->read(toastProvider)->tone(), ToastTone::error);
    EXPECT_TRUE(personAnswers.empty());
}

TEST_F(PeopleDialogsView, CancelAndDismissalAnswerNoPerson) {
    PersonEditorDialog* editor = openPersonEditor();
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor->nameField(), QStringLiteral("Gone"));
    peopleDialogClick(editor->cancelButton());
    rig.settle();
    ASSERT_TRUE(openPersonEditor());
    top()->dismiss();
    rig.settle();
    // Both ways out call back, each with an empty optional. A caller can thus rely on an answer
    // even when nobody was created.
    ASSERT_EQ(personAnswers.size(), 2u);
    EXPECT_FALSE(personAnswers[0]);
    EXPECT_FALSE(personAnswers[1]);
    EXPECT_TRUE(rig.server.writes.isEmpty());
}

TEST_F(PeopleDialogsView, TheOrganizationChipShowsTheChoiceAndItsPickerChangesIt) {
    // An active preset shows its name; an archived one reads "Organization" and is still sent.
    PersonEditorDialog* editor = openPersonEditor(QStringLiteral("o1"));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->organizationChip()->label(), QStringLiteral("ACME Corp"));
    // The chip takes its ink from the organization's stored colour, #AE5F4D for ACME Corp.
    EXPECT_EQ(editor->organizationChip()->ink(), QColor(0xAE, 0x5F, 0x4D));
    top()->dismiss();
    rig.settle();

    editor = openPersonEditor(QStringLiteral("o4"));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->organizationChip()->label(), QStringLiteral("Organization"));
    // The picker dismissed: the preset stays.
    peopleDialogClick(editor->organizationChip());
    rig.settle();
    ASSERT_TRUE(topContent<OrganizationPicker>());
    top()->dismiss();
    rig.settle();
    // A dismissed picker answers an empty optional, which must not be mistaken for "No
    // organization"; that choice would have cleared o4.
    EXPECT_EQ(editor->organizationId(), std::optional<QString>(QStringLiteral("o4")));
    QTest::keyClicks(editor->nameField(), QStringLiteral("Hal"));
    editor->submit();
    rig.settle();
    ASSERT_EQ(bodiesOf(QStringLiteral("POST /people")).size(), 1);
    EXPECT_EQ(bodiesOf(QStringLiteral("POST /people"))[0]["organization_id"], "o4");

    // Another organization picked, then "No organization": the selection follows, and none is sent.
    editor = openPersonEditor(QStringLiteral("o1"));
    ASSERT_TRUE(editor);
    peopleDialogClick(editor->organizationChip());
    rig.settle();
    OrganizationPicker* picker = topContent<OrganizationPicker>();
    ASSERT_TRUE(picker);
    // The three active organizations in the order ACME Corp, Globex, Initech, so index 2 is
    // Initech. The archived one has no row.
    ASSERT_EQ(picker->shownRows().size(), 3);
    peopleDialogClick(picker->shownRows()[2]);
    rig.settle();
    // The picker lay over the editor. Once it closes, the same editor is on top again with its
    // state kept.
    EXPECT_EQ(topContent<PersonEditorDialog>(), editor);
    EXPECT_EQ(editor->organizationChip()->label(), QStringLiteral("Initech"));
    peopleDialogClick(editor->organizationChip());
    rig.settle();
    ASSERT_TRUE(topContent<OrganizationPicker>());
    peopleDialogClick(topContent<OrganizationPicker>()->noOrganizationRow());
    rig.settle();
    // The picker answers "No organization" with an empty string, and the editor turns that into no
    // id, so the request carries null and not "".
    EXPECT_EQ(editor->organizationId(), std::nullopt);
    EXPECT_EQ(editor->organizationChip()->label(), QStringLiteral("Organization"));
    QTest::keyClicks(editor->nameField(), QStringLiteral("Ida"));
    editor->submit();
    rig.settle();
    // The records were not cleared, so this is the second POST of the test and its body is at
    // index 1.
    ASSERT_EQ(bodiesOf(QStringLiteral("POST /people")).size(), 2);
    EXPECT_TRUE(peopleDialogSentNull(bodiesOf(QStringLiteral("POST /people"))[1], "organization_id"));
}

// ---- the organization editor -----------------------------------------------------------------------------

TEST_F(PeopleDialogsView, OrganizationEditorSendsNoColorAndTheOrganizationIconUntouched) {
    OrganizationEditorDialog* editor = openOrganizationEditor();
    ASSERT_TRUE(editor);
    for (const char* blank : {"", "   "}) {
        editor->nameField()->setText(QString::fromLatin1(blank));
        EXPECT_FALSE(editor->addButton()->isEnabled()) << '"' << blank << '"';
        // Return is pressed for each blank name, and the single check after the loop covers both
        // attempts.
        QTest::keyClick(editor->websiteField(), Qt::Key_Return);
    }
    rig.settle();
    EXPECT_TRUE(rig.server.writes.isEmpty());
    // The field still holds three spaces from the loop, so just 252 of the 300 letters fit. The
    // limit counts the untrimmed text.
    QTest::keyClicks(editor->nameField(), QString(300, QLatin1Char('n')));
    QTest::keyClicks(editor->websiteField(), QString(300, QLatin1Char('w')));
    EXPECT_EQ(editor->nameField()->text().size(), 255);
    EXPECT_EQ(editor->websiteField()->text().size(), 253);

    editor->nameField()->setText(QStringLiteral("  Umbrella  "));
    editor->websiteField()->setText(QStringLiteral("  umbrella.example "));
    QTest::keyClick(editor->websiteField(), Qt::Key_Return);
    rig.settle();
    const QList<Json> sent = bodiesOf(QStringLiteral("POST /organizations"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0]["name"], "Umbrella");
    EXPECT_EQ(sent[0]["domain"], "umbrella.example");
    EXPECT_TRUE(peopleDialogSentNull(sent[0], "color"));
    // An untouched colour is left out, but the icon always has a value in this test's request:
    // 61195, the decimal form of 0xEF0B.
    EXPECT_EQ(sent[0]["icon"], "61195");
    EXPECT_TRUE(peopleDialogSentNull(sent[0], "parent_organization_id"));
    EXPECT_FALSE(topContent<OrganizationEditorDialog>());
    ASSERT_EQ(organizationAnswers.size(), 1u);
    ASSERT_TRUE(organizationAnswers[0]);
    EXPECT_EQ(rig.toastText(), QStringLiteral("Added Umbrella"));
    rig.container->read(toastProvider)->action().callback()();
    EXPECT_EQ(lastPushed(), QStringLiteral("push /organizations/") + organizationAnswers[0]->id());
}

TEST_F(PeopleDialogsView, OrganizationEditorTakesWhatItsPickersChose) {
    OrganizationEditorDialog* editor = openOrganizationEditor();
    ASSERT_TRUE(editor);
    peopleDialogClick(editor->colorChip());
    rig.settle();
    ColorPickerDialog* colors = topContent<ColorPickerDialog>();
    ASSERT_TRUE(colors);
    // Swatch 0 is the one for no colour, so swatch i stands for colorChoices()[i - 1]: swatch 3
    // gives entry 2 here, and swatch 5 gives entry 4 below.
    peopleDialogClick(colors->swatches()[3]);
    rig.settle();
    EXPECT_EQ(topContent<OrganizationEditorDialog>(), editor);
    EXPECT_EQ(editor->chosenColor(), std::optional<QColor>(colorChoices()[2]));
    // With a colour chosen the chip drops its label; the word "Color" returns when the colour is
    // taken away. The icon chip is drawn in the chosen colour as well.
    EXPECT_TRUE(editor->colorChip()->label().isEmpty());
    EXPECT_EQ(editor->iconChip()->color(), std::optional<QColor>(colorChoices()[2]));

    peopleDialogClick(editor->iconChip());
    rig.settle();
    IconPickerDialog* icons = topContent<IconPickerDialog>();
    ASSERT_TRUE(icons);
    // Unlike the swatches, these tiles have no leading entry for none: tile 1 is row 1 of the icon
    // table.
    peopleDialogClick(icons->tiles()[1]);
    rig.settle();
    const char32_t glyph = iconCodeTable()[1].glyph;
    EXPECT_EQ(editor->chosenIcon(), glyph);
    EXPECT_EQ(editor->iconChip()->icon(), glyph);

    // A dismissed picker changes nothing; the no-colour swatch takes the colour away again.
    peopleDialogClick(editor->iconChip());
    rig.settle();
    top()->dismiss();
    rig.settle();
    EXPECT_EQ(editor->chosenIcon(), glyph);
    peopleDialogClick(editor->colorChip());
    rig.settle();
    peopleDialogClick(topContent<ColorPickerDialog>()->swatches()[0]);
    rig.settle();
    EXPECT_EQ(editor->chosenColor(), std::nullopt);
    EXPECT_EQ(editor->colorChip()->label(), QStringLiteral("Color"));
    // A colour is picked again after the clearing, so that the request below proves a chosen
    // colour is sent.
    peopleDialogClick(editor->colorChip());
    rig.settle();
    peopleDialogClick(topContent<ColorPickerDialog>()->swatches()[5]);
    rig.settle();

    QTest::keyClicks(editor->nameField(), QStringLiteral("Wayne"));
    peopleDialogClick(editor->addButton());
    rig.settle();
    const QList<Json> sent = bodiesOf(QStringLiteral("POST /organizations"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0]["color"], colorToHex(colorChoices()[4]).toStdString());
    // The icon goes out as the decimal text of its code point, the same form the stored
    // organizations use.
    EXPECT_EQ(sent[0]["icon"], QString::number(quint32(glyph)).toStdString());
}

TEST_F(PeopleDialogsView, OrganizationEditorPutsItsButtonsOnARowOfTheirOwnInANarrowWindow) {
    const struct {
        int windowWidth;
        bool compact;
    } cases[] = {{599, true}, {600, false}, {900, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.windowWidth);
        rig.window->resize(c.windowWidth, 700);
        OrganizationEditorDialog* editor = openOrganizationEditor();
        ASSERT_TRUE(editor);
        editor->nameField()->setText(QStringLiteral("Stark"));
        rig.settle();
        EXPECT_EQ(editor->footer()->compact(), c.compact);
        // The geometry of a widget is relative to its parent. Shifting it by the parent's position
        // lifts both rectangles one level, where the chip and the button can be compared although
        // each sits in its own container.
        const QRect chip = editor->colorChip()->geometry().translated(editor->colorChip()->parentWidget()->pos());
        const QRect add = editor->addButton()->geometry().translated(editor->addButton()->parentWidget()->pos());
        // In the compact form the button starts at or below the lower edge of the chip. Otherwise
        // the two share a row and the comparison must be false.
        EXPECT_EQ(add.top() >= chip.bottom(), c.compact);
        EXPECT_LE(editor->mapTo(rig.window.get(), editor->cardRect().topRight()).x(), c.windowWidth);
        top()->dismiss();
        rig.settle();
    }
    // The window narrowed while the editor is open.
    rig.window->resize(900, 700);
    OrganizationEditorDialog* editor = openOrganizationEditor();
    ASSERT_TRUE(editor);
    EXPECT_FALSE(editor->footer()->compact());
    // The footer has to react to the resize itself, since the editor was laid out for 900 pixels
    // and is not opened again.
    rig.window->resize(480, 700);
    rig.settle();
    EXPECT_TRUE(editor->footer()->compact());
}

TEST_F(PeopleDialogsView, AFailedOrganizationCreateKeepsTheEditorAndAQueuedOneCloses) {
    rig.server.failWritesWith = 500;
    OrganizationEditorDialog* editor = openOrganizationEditor();
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor->nameField(), QStringLiteral("Tyrell"));
    editor->submit();
    rig.settle();
    ASSERT_EQ(topContent<OrganizationEditorDialog>(), editor);
    EXPECT_EQ(editor->nameField()->text(), QStringLiteral("Tyrell"));
    EXPECT_FALSE(editor->submitting());
    EXPECT_EQ(rig.container->read(toastProvider)->tone(), ToastTone::error);

    // The failure is switched off before queueing is switched on. The second submit then reuses
    // the same editor and the name it kept, without any new typing.
    rig.server.failWritesWith.reset();
    rig.server.queueWrites = true;
    editor->submit();
    rig.settle();
    EXPECT_FALSE(topContent<OrganizationEditorDialog>());
    ASSERT_EQ(organizationAnswers.size(), 1u);
    ASSERT_TRUE(organizationAnswers[0]);
    EXPECT_TRUE(rig.organization(organizationAnswers[0]->id()));
    EXPECT_EQ(rig.toastText(), QStringLiteral("Added Tyrell"));
}

// ---- the customise dialog --------------------------------------------------------------------------------

// The marked icon tile: -1 none, 0 the no-icon tile, else 1 + the table row.
int customizeMarkedIconTile(const CustomizeOrganizationDialog& dialog) {
    int marked = -1;
    for (int i = 0; i < dialog.iconTiles().size(); ++i) {
        if (dialog.iconTiles()[i]->marked()) {
            // A second marked tile fails the test without stopping the scan, and the last marked
            // index is returned.
            EXPECT_EQ(marked, -1) << "two tiles marked";
            marked = i;
        }
    }
    return marked;
}

int customizeTileOfKey(const char* key) {
    const auto table = organizationIconTable();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (QLatin1String(table[i].key) == QLatin1String(key))
            return int(i) + 1;
    return -1;
}

TEST_F(PeopleDialogsView, CustomizeOpensOnTheStoredChoiceAndSaveSendsTheWorkingOne) {
    const struct {
        const char* name;
        std::optional<const char*> color;
        std::optional<const char*> icon;
        // These swatches have no entry for no colour: index 0 is already #AE5F4D, and index 4 is
        // the fallback #7A8560. An organization without a readable colour therefore opens with
        // swatch 4 marked, and saving it writes that fallback.
        int swatch;     // marked on opening; -1 none
        int markedTile; // marked on opening
        int tapSwatch;  // -1 leaves it
        int tapTile;    // -1 leaves it
        std::string sentColor;
        // An empty string means the icon is removed. Stored text goes back unchanged unless a tile
        // is tapped, whether it is a table key such as "58055", a shown icon such as "61585" or
        // unknown text. A tapped tile sends the icon it shows, not its key: the tile with key
        // "59715" sends "59124".
        std::string sentIcon;
    } cases[] = {
        {"no colour: the fallback, saved as it is", std::nullopt, std::nullopt, 4, 0, -1, -1, "#7A8560", ""},
        {"an unreadable colour reads as the fallback", "#ABC", std::nullopt, 4, 0, -1, -1, "#7A8560", ""},
        {"an icon text the table lacks marks nothing and goes back unchanged", "#AE5F4D", "12345", 0, -1, -1, -1,
         "#AE5F4D", "12345"},
        {"the editor's organization icon marks the tile that shows it", "#AE5F4D", "61195", 0,
         customizeTileOfKey("57534"), -1, -1, "#AE5F4D", "61195"},
        {"a table key marks its tile and goes back unchanged", "#6B9DAE", "58055", 5, customizeTileOfKey("58055"), -1,
         -1, "#6B9DAE", "58055"},
        {"the no-icon tile clears the icon", "#6B9DAE", "61585", 5, customizeTileOfKey("58055"), -1, 0, "#6B9DAE", ""},
        {"a tile stores the icon it shows", std::nullopt, std::nullopt, 4, 0, 1, customizeTileOfKey("59715"), "#D99C3B",
         "59124"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rewrites both fields for each row, so the values saved by the row before cannot leak in.
        // The refresh then brings them into the state the dialog is opened from.
        rig.server.organizations[0]["color"] = c.color ? Json(*c.color) : Json(nullptr);
        rig.server.organizations[0]["icon"] = c.icon ? Json(*c.icon) : Json(nullptr);
        runSync(rig.container->read(organizationsProvider.notifier()).silentRefresh());
        rig.server.writes.clear();
        rig.server.writeBodies.clear();
        CustomizeOrganizationDialog* dialog = openCustomize(QStringLiteral("o1"));
        ASSERT_TRUE(dialog);
        int swatch = -1;
        for (int i = 0; i < dialog->swatches().size(); ++i)
            if (dialog->swatches()[i]->marked())
                swatch = i;
        EXPECT_EQ(swatch, c.swatch);
        EXPECT_EQ(customizeMarkedIconTile(*dialog), c.markedTile);
        if (c.tapSwatch >= 0)
            peopleDialogClick(dialog->swatches()[c.tapSwatch]);
        // Zero is a real tile here, the one for no icon, so -1 has to be the value for leaving the
        // icons alone.
        if (c.tapTile >= 0) {
            peopleDialogClick(dialog->iconTiles()[c.tapTile]);
            EXPECT_EQ(customizeMarkedIconTile(*dialog), c.tapTile);
        }
        peopleDialogClick(dialog->saveButton());
        rig.settle();
        EXPECT_FALSE(topContent<CustomizeOrganizationDialog>());
        const QList<Json> sent = bodiesOf(QStringLiteral("PUT /organizations/o1"));
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0]["color"], c.sentColor);
        EXPECT_EQ(sent[0]["icon"], c.sentIcon);
        // The dialog changes just the look: a null parent together with a false clear flag means
        // the parent is not touched, and the name is not sent either.
        EXPECT_EQ(sent[0]["clear_parent_organization"], false);
        EXPECT_TRUE(peopleDialogSentNull(sent[0], "name"));
        EXPECT_TRUE(peopleDialogSentNull(sent[0], "parent_organization_id"));
    }
}

TEST_F(PeopleDialogsView, CustomizeChangesNothingUntilSave) {
    CustomizeOrganizationDialog* dialog = openCustomize(QStringLiteral("o1"));
    ASSERT_TRUE(dialog);
    peopleDialogClick(dialog->swatches()[2]);
    peopleDialogClick(dialog->iconTiles()[0]);
    // The preview follows the tap at once and falls back to the initials of ACME Corp, while the
    // stored organization still has its icon.
    EXPECT_EQ(dialog->previewIcon(), std::nullopt);
    EXPECT_EQ(dialog->initials(), QStringLiteral("AC"));
    EXPECT_EQ(rig.organization(QStringLiteral("o1"))->icon(), std::optional<QString>(QStringLiteral("61585")));
    peopleDialogClick(dialog->cancelButton());
    rig.settle();
    // Opened a second time to cover dismissal besides the cancel button; neither may write.
    ASSERT_TRUE(openCustomize(QStringLiteral("o1")));
    top()->dismiss();
    rig.settle();
    EXPECT_TRUE(rig.server.writes.isEmpty());
    EXPECT_EQ(rig.organization(QStringLiteral("o1"))->color(), std::optional<QString>(QStringLiteral("#AE5F4D")));
}

TEST_F(PeopleDialogsView, ARefusedCustomizeShowsTheErrorOnlyWhileTheContextLives) {
    rig.server.failWritesWith = 500;
    CustomizeOrganizationDialog* dialog = openCustomize(QStringLiteral("o1"));
    ASSERT_TRUE(dialog);
    peopleDialogClick(dialog->swatches()[1]);
    peopleDialogClick(dialog->saveButton());
    rig.settle();
    ASSERT_TRUE(rig.container->read(toastProvider));
    EXPECT_EQ(rig.container->read(toastProvider)->tone(), ToastTone::error);
    // After the refusal the organization has its stored colour, not the one tapped in the dialog.
    EXPECT_EQ(rig.organization(QStringLiteral("o1"))->color(), std::optional<QString>(QStringLiteral("#AE5F4D")));

    // The first error is removed so that the last check can see nothing but a toast from the
    // second attempt.
    rig.container->read(toastProvider.notifier()).dismiss();
    // The write must still be open when the context is deleted. failWritesWith remains set, so
    // resolving it later delivers a refusal to a dialog whose context is gone.
    rig.server.holdWrites = true;
    dialog = openCustomize(QStringLiteral("o1"));
    ASSERT_TRUE(dialog);
    peopleDialogClick(dialog->saveButton());
    rig.settle();
    delete context;
    context = nullptr;
    rig.server.heldWrites.resolve();
    rig.settle();
    EXPECT_FALSE(rig.container->read(toastProvider));
}

// ---- the pickers -----------------------------------------------------------------------------------------

QStringList organizationPickerTitles(const OrganizationPicker& picker) {
    QStringList out;
    for (const OrganizationPickerRow* row : picker.shownRows())
        out << row->title();
    return out;
}

QStringList organizationPickerChecked(const OrganizationPicker& picker) {
    // Collects the checked rows in a list instead of returning the first, so that no check and
    // several checks both show up in the comparison. The "No organization" row is not part of
    // shownRows() and is added separately.
    QStringList out;
    if (picker.noOrganizationRow()->current())
        out << picker.noOrganizationRow()->title();
    for (const OrganizationPickerRow* row : picker.shownRows())
        if (row->current())
            out << row->title();
    return out;
}

TEST_F(PeopleDialogsView, TheOrganizationPickerOffersActiveOrganizationsAndChecksTheCurrentOne) {
    const struct {
        std::optional<QString> current;
        // An archived or unknown id checks nothing at all. "No organization" must stay unchecked
        // too, because the current value does name an organization.
        QStringList checked;
    } cases[] = {
        {std::nullopt, {QStringLiteral("No organization")}},
        {QStringLiteral("o2"), {QStringLiteral("Globex")}},
        {QStringLiteral("o4"), {}}, // archived: nothing marked
        {QStringLiteral("gone"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current.value_or(QStringLiteral("(none)")).toStdString());
        OrganizationPicker* picker = openOrganizationPicker(c.current);
        ASSERT_TRUE(picker);
        EXPECT_EQ(organizationPickerTitles(*picker),
                  (QStringList{QStringLiteral("ACME Corp"), QStringLiteral("Globex"), QStringLiteral("Initech")}));
        EXPECT_EQ(organizationPickerChecked(*picker), c.checked);
        EXPECT_TRUE(picker->message().isEmpty());
        top()->dismiss();
        rig.settle();
    }
}

TEST_F(PeopleDialogsView, TheOrganizationPickerSearchesTrimmedAndNamesTheQueryAsTyped) {
    OrganizationPicker* picker = openOrganizationPicker(std::nullopt);
    ASSERT_TRUE(picker);
    // Matching ignores case and outer spaces, but the message quotes the query as typed, so "zz "
    // keeps its space inside the quotes. "acme" also finds Globex through its domain, and a query
    // of spaces lists everything.
    const struct {
        const char* query;
        QStringList rows;
        QString message;
    } cases[] = {
        {"acme", {QStringLiteral("ACME Corp"), QStringLiteral("Globex")}, QString()},
        {"  INITECH ", {QStringLiteral("Initech")}, QString()},
        {"   ", {QStringLiteral("ACME Corp"), QStringLiteral("Globex"), QStringLiteral("Initech")}, QString()},
        {"old co", {}, QStringLiteral("No organizations matching \"old co\"")},
        {"zz ", {}, QStringLiteral("No organizations matching \"zz \"")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        search(picker, QString::fromLatin1(c.query));
        EXPECT_EQ(organizationPickerTitles(*picker), c.rows);
        EXPECT_EQ(picker->message(), c.message);
    }
    // The clear control brings everything back.
    picker->searchField()->clear();
    rig.settle();
    EXPECT_EQ(organizationPickerTitles(*picker).size(), 3);
}

TEST_F(PeopleDialogsView, WithoutOrganizationsThePickerSaysSoUnlessAQueryWasTyped) {
    rig.server.organizations.clear();
    runSync(rig.container->read(organizationsProvider.notifier()).silentRefresh());
    OrganizationPicker* picker = openOrganizationPicker(std::nullopt);
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->message(), QStringLiteral("No organizations yet"));
    // Two spaces find nothing to filter, yet they count as a typed query and change the message.
    // The "No organization" row stays available throughout.
    search(picker, QStringLiteral("  "));
    EXPECT_EQ(picker->message(), QStringLiteral("No organizations matching \"  \""));
    EXPECT_TRUE(picker->noOrganizationRow()->isVisible());
}

TEST_F(PeopleDialogsView, APickerCardStaysWithin400By500AndItsRowsScroll) {
    for (int i = 0; i < 30; ++i)
        rig.server.organizations.push_back(
            organizationJson(QStringLiteral("x%1").arg(i), QStringLiteral("Extra %1").arg(i)));
    runSync(rig.container->read(organizationsProvider.notifier()).silentRefresh());
    // Large enough that the window is not what limits the card; its own maximum has to do so.
    rig.window->resize(1200, 1200);
    OrganizationPicker* picker = openOrganizationPicker(std::nullopt);
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->shownRows().size(), 33);
    EXPECT_LE(picker->cardRect().width(), PeoplePickerCard::maxWidth);
    EXPECT_LE(picker->cardRect().height(), PeoplePickerCard::maxHeight);
    // Thirty extra organizations and the three active ones need more room than the card has, so it
    // must use its full height, give or take two pixels.
    EXPECT_GE(picker->cardRect().height(), PeoplePickerCard::maxHeight - 2);
    // Few rows: the card is only as tall as they need.
    search(picker, QStringLiteral("extra 29"));
    EXPECT_LT(picker->cardRect().height(), PeoplePickerCard::maxHeight / 2);
}

TEST_F(PeopleDialogsView, TheOrganizationPickerAnswersTheIdEmptyForNoneAndNothingWhenClosed) {
    OrganizationPicker* picker = openOrganizationPicker(QStringLiteral("o1"));
    ASSERT_TRUE(picker);
    // Row 1 is Globex, which gives the answer "o2".
    peopleDialogClick(picker->shownRows()[1]);
    rig.settle();
    picker = openOrganizationPicker(QStringLiteral("o1"));
    ASSERT_TRUE(picker);
    peopleDialogClick(picker->noOrganizationRow());
    rig.settle();
    picker = openOrganizationPicker(QStringLiteral("o1"));
    ASSERT_TRUE(picker);
    peopleDialogClick(picker->findChild<QWidget*>(QStringLiteral("peoplePickerClose")));
    rig.settle();
    ASSERT_TRUE(openOrganizationPicker(QStringLiteral("o1")));
    QTest::keyClick(top()->content(), Qt::Key_Escape);
    rig.settle();
    EXPECT_FALSE(top());
    // One entry per opening, in order: the chosen row, the "No organization" row, the close button
    // and Escape. The empty string and the empty optional must stay distinct, because callers
    // clear the organization on the first and change nothing on the second.
    EXPECT_EQ(pickedIds, (std::vector<std::optional<QString>>{QStringLiteral("o2"), QStringLiteral(""), std::nullopt,
                                                              std::nullopt}));
}

QStringList existingPersonPickerNames(const AddExistingPersonPicker& picker) {
    QStringList out;
    for (const ExistingPersonPickerRow* row : picker.shownRows())
        out << row->person().name();
    return out;
}

TEST_F(PeopleDialogsView, ThePersonPickerLeavesOutTheOrganizationsOwnMembers) {
    const struct {
        const char* organizationId;
        QStringList offered;
    } cases[] = {
        {"o1", {QStringLiteral("Bo Chen"), QStringLiteral("Cy Park")}},
        {"o2", {QStringLiteral("Ann Lee"), QStringLiteral("Cy Park")}},
        {"o3", {QStringLiteral("Ann Lee"), QStringLiteral("Bo Chen"), QStringLiteral("Cy Park")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.organizationId);
        AddExistingPersonPicker* picker = openPersonPicker(QString::fromLatin1(c.organizationId));
        ASSERT_TRUE(picker);
        EXPECT_EQ(existingPersonPickerNames(*picker), c.offered);
        EXPECT_TRUE(picker->message().isEmpty());
        top()->dismiss();
        rig.settle();
    }
    // A person of another organization is offered and answered as a whole.
    AddExistingPersonPicker* picker = openPersonPicker(QStringLiteral("o1"));
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->searchField()->input()->hasFocus());
    peopleDialogClick(picker->shownRows()[0]);
    rig.settle();
    // The three pickers dismissed in the loop each left an empty answer, so the person chosen here
    // is entry 3.
    ASSERT_EQ(pickedPeople.size(), 4u);
    ASSERT_TRUE(pickedPeople[3]);
    EXPECT_EQ(pickedPeople[3]->id(), QStringLiteral("p2"));
    EXPECT_EQ(pickedPeople[3]->organizationName(), std::optional<QString>(QStringLiteral("Globex")));
}

TEST_F(PeopleDialogsView, ThePersonPickerSearchesNameAndEmailTrimmed) {
    // Nobody belongs to o3 in the test data, so all three active people are there to be searched.
    AddExistingPersonPicker* picker = openPersonPicker(QStringLiteral("o3"));
    ASSERT_TRUE(picker);
    const struct {
        const char* query;
        QStringList rows;
        QString message;
    } cases[] = {
        {"  CY@EXAMPLE ", {QStringLiteral("Cy Park")}, QString()},
        {"lee", {QStringLiteral("Ann Lee")}, QString()},
        {"globex", {}, QStringLiteral("No people matching \"globex\"")}, // the organization's name is not searched
        {" ", {QStringLiteral("Ann Lee"), QStringLiteral("Bo Chen"), QStringLiteral("Cy Park")}, QString()},
        {"dee", {}, QStringLiteral("No people matching \"dee\"")}, // archived
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        search(picker, QString::fromLatin1(c.query));
        EXPECT_EQ(existingPersonPickerNames(*picker), c.rows);
        EXPECT_EQ(picker->message(), c.message);
    }
}

TEST_F(PeopleDialogsView, WithEveryoneAlreadyInTheOrganizationThePersonPickerSaysSo) {
    // Moves everyone into o3 on the server; the refresh below is what makes the picker see it.
    for (Json& person : rig.server.people)
        person["organization_id"] = "o3";
    runSync(rig.container->read(peopleProvider.notifier()).silentRefresh());
    AddExistingPersonPicker* picker = openPersonPicker(QStringLiteral("o3"));
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->shownRows().isEmpty());
    // The text depends on whether a query was typed: without one it speaks of nobody to add, with
    // one it quotes the query, although the list is empty for the same reason.
    EXPECT_EQ(picker->message(), QStringLiteral("No people available to add"));
    search(picker, QStringLiteral("ann"));
    EXPECT_EQ(picker->message(), QStringLiteral("No people matching \"ann\""));
}

// ---- the parent chooser ----------------------------------------------------------------------------------

TEST_F(PeopleDialogsView, TheParentChooserMarksOnlyAShownCurrentParent) {
    // The chooser shows what it is given, so the caller has already left out the archived
    // organization. Both lookups are dereferenced and need o2 and o3 in the loaded state.
    const QList<Organization> candidates{*rig.organization(QStringLiteral("o2")),
                                         *rig.organization(QStringLiteral("o3"))};
    const struct {
        std::optional<QString> current;
        QStringList marked;
    } cases[] = {
        {std::nullopt, {QStringLiteral("No parent")}},
        {QStringLiteral("o3"), {QStringLiteral("Initech")}},
        {QStringLiteral("o4"), {}}, // archived
        {QStringLiteral("gone"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current.value_or(QStringLiteral("(none)")).toStdString());
        ChooseParentOrganizationDialog* dialog = openParentPicker(candidates, c.current);
        ASSERT_TRUE(dialog);
        QStringList titles;
        QStringList marked;
        // The first entry is "No parent", so candidate i sits at entry i + 1.
        for (const ParentOrganizationEntry* entry : dialog->entries()) {
            titles << entry->title();
            if (entry->marked())
                marked << entry->title();
        }
        EXPECT_EQ(titles,
                  (QStringList{QStringLiteral("No parent"), QStringLiteral("Globex"), QStringLiteral("Initech")}));
        // A current parent that is not among the candidates marks nothing. Marking "No parent"
        // instead would misstate what is stored.
        EXPECT_EQ(marked, c.marked);
        top()->dismiss();
        rig.settle();
    }
    // Each dismissal in the loop still answers, four times in all, with an empty optional.
    ASSERT_EQ(parentAnswers.size(), 4u);
    for (const auto& answer : parentAnswers)
        EXPECT_FALSE(answer);
}

TEST_F(PeopleDialogsView, TheParentChooserAnswersNoParentACandidateOrNothing) {
    const QList<Organization> candidates{*rig.organization(QStringLiteral("o2")),
                                         *rig.organization(QStringLiteral("o3"))};
    ChooseParentOrganizationDialog* dialog = openParentPicker(candidates, QStringLiteral("o2"));
    ASSERT_TRUE(dialog);
    peopleDialogClick(dialog->entries()[0]);
    rig.settle();
    dialog = openParentPicker(candidates, QStringLiteral("o2"));
    ASSERT_TRUE(dialog);
    peopleDialogClick(dialog->entries()[1]); // the current parent again: still an answer
    rig.settle();
    dialog = openParentPicker(candidates, std::nullopt);
    ASSERT_TRUE(dialog);
    peopleDialogClick(dialog->cancelButton());
    rig.settle();
    EXPECT_FALSE(top());
    // The first entry holds a choice whose id is empty, which means "No parent"; the last is no
    // choice at all, from the cancel button. Comparing whole values keeps the two apart.
    EXPECT_EQ(parentAnswers, (std::vector<std::optional<ParentOrganizationChoice>>{
                                 ParentOrganizationChoice{std::nullopt}, ParentOrganizationChoice{QStringLiteral("o2")},
                                 std::nullopt}));
}

TEST_F(PeopleDialogsView, ADialogAnswersNothingOnceItsContextIsGone) {
    ASSERT_TRUE(openParentPicker({*rig.organization(QStringLiteral("o2"))}, std::nullopt));
    // Opened over the parent chooser, so two overlays are stacked when their shared context is
    // deleted.
    ASSERT_TRUE(openOrganizationPicker(std::nullopt));
    delete context;
    context = nullptr;
    // Works down the stack from the top: the picker first, then the chooser. Each click makes a
    // real choice and has to close its overlay for the loop to move on, which also shows that the
    // dialogs still close without their context.
    while (top()) {
        if (auto* picker = topContent<OrganizationPicker>())
            peopleDialogClick(picker->noOrganizationRow());
        else if (auto* chooser = topContent<ChooseParentOrganizationDialog>())
            peopleDialogClick(chooser->entries()[0]);
        rig.settle();
    }
    EXPECT_TRUE(pickedIds.empty());
    EXPECT_TRUE(parentAnswers.empty());
}

} // namespace
} // namespace korvella
