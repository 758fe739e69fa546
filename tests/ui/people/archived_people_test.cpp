/*
 * Tests the archived people page: its order and row details, restoring, and deleting for good.
 * Each test passes its own people to open, which fills the fake server, loads the data and builds
 * the page, so the fixture has no SetUp. Helpers then read the rows from the page and the active
 * people from the shared provider, which lets a test check both sides of a restore. Every restore
 * or delete is followed by settle before the outcome is read.
 */
#include "features/people/archived_people_screen.h"
#include "shared/components/archive/archived_items_view.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/search/icon_button.h"
#include "support/people_view_rig.h"
#include "ui/people/people_overlays.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// The archive time is the one difference from an active person; plain personJson is used where a
// test needs somebody who must not be listed.
Json archivedPersonJson(const QString& id, const QString& name, const char* archivedAt,
                        std::optional<QString> organizationId = std::nullopt) {
    Json person = test::personJson(id, name, organizationId);
    person["archived_at"] = archivedAt;
    return person;
}

class ArchivedPeople : public ::testing::Test {
protected:
    // The server lists have to be filled before load reads them. The write log is not cleared
    // here, so the tests that compare it also rely on opening the page sending no writes.
    ArchivedPeopleScreen* open(std::vector<Json> people) {
        rig.server.organizations = {test::organizationJson(QStringLiteral("acme"), QStringLiteral("Acme"))};
        rig.server.people = std::move(people);
        rig.window->show();
        rig.load();
        auto* screen = new ArchivedPeopleScreen(*rig.container, &rig.navigator, rig.window.get());
        screen->setGeometry(rig.window->rect());
        screen->show();
        rig.settle();
        return screen;
    }
    // Skips widgets that are not item rows and rows already deleted, whose guarded pointers read
    // as null. Call it again after a change instead of keeping the list, since rows may be gone by
    // then.
    static QList<ArchivedItemRow*> rowsOf(ArchivedPeopleScreen* screen) {
        QList<ArchivedItemRow*> rows;
        for (const QPointer<QWidget>& row : screen->view()->rows())
            if (auto* r = qobject_cast<ArchivedItemRow*>(row.data()))
                rows << r;
        return rows;
    }
    static QStringList namesOf(ArchivedPeopleScreen* screen) {
        QStringList names;
        for (ArchivedItemRow* row : rowsOf(screen))
            names << row->spec().name;
        return names;
    }
    // Reads the provider and not a widget, so it tells whether a person really counts as active
    // again.
    QStringList activeIds() {
        QStringList ids;
        for (const PersonWithOrg& person : rig.container->read(activePeopleProvider))
            ids << person.id();
        return ids;
    }

    test::PeopleViewRig rig;
};

TEST_F(ArchivedPeople, ListTheNewestArchivedFirstWithInitialsAndTheOrganizationWhenThereIsOne) {
    // The older "Ann Lee" is passed first and an active person sits in between, so the expected
    // order proves both the sorting and the filtering.
    ArchivedPeopleScreen* screen =
        open({archivedPersonJson(QStringLiteral("p1"), QStringLiteral("Ann Lee"), "2026-02-01T00:00:00.000Z",
                                 QStringLiteral("acme")),
              test::personJson(QStringLiteral("p2"), QStringLiteral("Active")),
              archivedPersonJson(QStringLiteral("p3"), QStringLiteral("bo chen"), "2026-03-01T00:00:00.000Z")});
    EXPECT_EQ(screen->view()->title(), QStringLiteral("Archived People"));
    EXPECT_EQ(screen->view()->countText(), QStringLiteral("2 items"));
    EXPECT_EQ(namesOf(screen), (QStringList{"bo chen", "Ann Lee"}));
    const QList<ArchivedItemRow*> rows = rowsOf(screen);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->spec().secondLine, std::nullopt) << "no organization, no second line";
    EXPECT_EQ(rows[1]->spec().secondLine, QStringLiteral("Acme"));
    ASSERT_NE(rows[0]->spec().leading, nullptr);
    // The initials are upper case although the name is not: "bo chen" gives "BC".
    EXPECT_EQ(rows[0]->spec().leading->accessibleName(), QStringLiteral("BC"));
    EXPECT_EQ(rows[0]->spec().leading->size(), QSize(32, 32));
    EXPECT_TRUE(rows[0]->spec().leading->isVisible());
}

TEST_F(ArchivedPeople, WithNoneTheEmptyTextShows) {
    // The server does have a person, but an active one, so the page is empty through its filter
    // and not for lack of data.
    ArchivedPeopleScreen* screen = open({test::personJson(QStringLiteral("p1"), QStringLiteral("Active"))});
    EXPECT_TRUE(screen->view()->showsEmpty());
    EXPECT_TRUE(rowsOf(screen).isEmpty());
}

TEST_F(ArchivedPeople, RestoreTakesTheRowAwayAtOnceAndSaysRestored) {
    ArchivedPeopleScreen* screen =
        open({archivedPersonJson(QStringLiteral("p1"), QStringLiteral("Ann Lee"), "2026-02-01T00:00:00.000Z")});
    rowsOf(screen).first()->unarchiveButton()->setFocus();
    // Restores by keyboard, which covers the button's focus and key handling; the refused restore
    // below calls the row directly.
    QTest::keyClick(rowsOf(screen).first()->unarchiveButton(), Qt::Key_Space);
    rig.settle();
    EXPECT_EQ(rig.server.writes, QStringList{"POST /people/p1/unarchive"});
    EXPECT_TRUE(rowsOf(screen).isEmpty());
    EXPECT_TRUE(screen->view()->showsEmpty());
    EXPECT_EQ(activeIds(), QStringList{"p1"}) << "back in the people list";
    EXPECT_EQ(rig.toastText(), QStringLiteral("Restored Ann Lee"));
}

TEST_F(ArchivedPeople, ARefusedRestoreKeepsTheRowAndShowsTheErrorToast) {
    ArchivedPeopleScreen* screen =
        open({archivedPersonJson(QStringLiteral("p1"), QStringLiteral("Ann Lee"), "2026-02-01T00:00:00.000Z")});
    rig.server.failWritesWith = 500;
    rowsOf(screen).first()->unarchive();
    rig.settle();
    EXPECT_EQ(namesOf(screen), QStringList{"Ann Lee"});
    // After the refusal the person must not be left in the active list either, or the two lists
    // would disagree.
    EXPECT_TRUE(activeIds().isEmpty());
    // Read from the provider because the tone is needed as well as the text. It is empty without a
    // toast, hence the assertion before it is used.
    const auto& toast = rig.container->read(toastProvider);
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->tone(), ToastTone::error);
}

TEST_F(ArchivedPeople, DeleteAsksFirstThenDeletesForGood) {
    // "Ann Lee" was archived a month after "Bo", so the first row is p1. The second person shows
    // that the delete removes one row and leaves the rest.
    ArchivedPeopleScreen* screen =
        open({archivedPersonJson(QStringLiteral("p1"), QStringLiteral("Ann Lee"), "2026-02-01T00:00:00.000Z"),
              archivedPersonJson(QStringLiteral("p2"), QStringLiteral("Bo"), "2026-01-01T00:00:00.000Z")});
    rowsOf(screen).first()->askDelete();
    auto* dialog = test::peopleTopContent<ChoiceDialog>(rig.window.get());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), QStringLiteral("Delete Person?"));
    EXPECT_EQ(dialog->text(), QStringLiteral("This will permanently delete this person."));
    EXPECT_EQ(dialog->labels(), (QStringList{"Cancel", "Delete"}));
    // Answering "false" must send nothing and leave both rows, so the same row can be asked about
    // again.
    dialog->choose(QStringLiteral("false"));
    rig.settle();
    EXPECT_TRUE(rig.server.writes.isEmpty());
    EXPECT_EQ(namesOf(screen), (QStringList{"Ann Lee", "Bo"}));

    rowsOf(screen).first()->askDelete();
    test::peopleTopContent<ChoiceDialog>(rig.window.get())->choose(QStringLiteral("true"));
    rig.settle();
    EXPECT_EQ(rig.server.writes, QStringList{"DELETE /people/p1"}) << "the archive's delete has no Undo window";
    EXPECT_EQ(namesOf(screen), QStringList{"Bo"});
    // Gone from the shared data as well as from the page.
    EXPECT_FALSE(rig.person(QStringLiteral("p1")));
}

} // namespace
} // namespace korvella
