/*
 * Checks where daily notes may be saved, from the list of offered places down to the settings row
 * that shows and changes the choice. The plain tests feed one fixed area tree to the item builder
 * and to the lookup that falls back to the Inbox. The row tests go through open(), which puts the
 * stored destination and the state of the areas in place before it builds the row and runs the
 * load. They then compare what the row displays with what the provider still holds, since the two
 * may differ.
 */
#include "features/notes/daily_note_preferences.h"
#include "features/notes/daily_note_save_location.h"
#include "features/projects/project_providers.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/scope/provider_scope.h"
#include "support/daily_note_view_rig.h"
#include "support/project_fixtures.h"
#include "support/project_overrides.h"

#include <QApplication>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <stdexcept>

namespace korvella {
namespace {

using test::makeAreaTree;
using test::projectJson;
using test::projectNodeJson;

// Home with a project that has a sub-project, Work with one project.
QList<AreaWithProjects> saveLocationAreas() {
    // The sub-project "Shed" (s1) is here to show that it is left out of the choices: this tree
    // gives five items, none of them for s1.
    return {makeAreaTree("a1", "Home", {projectNodeJson("p1", "Garden", "a1", {projectJson("s1", "Shed", "a1")})}),
            makeAreaTree("a2", "Work", {projectNodeJson("p2", "Launch", "a2")})};
}

TEST(DailyNoteSaveLocationItems, InboxThenEachAreaWithItsTopLevelProjects) {
    // Flattening an item to "value label indent" lets one comparison cover order, ids and depth:
    // Garden becomes "project:p1 Garden 16", its area "area:a1 Home 0".
    QStringList shown;
    for (const DailyNoteSaveLocationItem& item : dailyNoteSaveLocationItems(saveLocationAreas()))
        shown << QStringLiteral("%1 %2 %3").arg(item.value, item.label).arg(item.indent);
    EXPECT_EQ(shown, (QStringList{"inbox Inbox 0", "area:a1 Home 0", "project:p1 Garden 16", "area:a2 Work 0",
                                  "project:p2 Launch 16"}));
}

struct ShownLocationCase {
    const char* stored;
    const char* shown;
};

class DailyNoteShownLocation : public ::testing::TestWithParam<ShownLocationCase> {};

// A stored value that matches no item comes back as "inbox". That holds for s1, which is in the
// tree but not offered, as well as for "area:gone", which is nowhere.
TEST_P(DailyNoteShownLocation, IsTheStoredValueOnlyWhenOffered) {
    EXPECT_EQ(shownDailyNoteSaveLocation(dailyNoteSaveLocationItems(saveLocationAreas()),
                                         QString::fromLatin1(GetParam().stored)),
              QString::fromLatin1(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(Values, DailyNoteShownLocation,
                         ::testing::Values(ShownLocationCase{"inbox", "inbox"}, ShownLocationCase{"area:a2", "area:a2"},
                                           ShownLocationCase{"project:p2", "project:p2"},
                                           ShownLocationCase{"project:s1", "inbox"},
                                           ShownLocationCase{"area:gone", "inbox"},
                                           ShownLocationCase{"somewhere", "inbox"}, ShownLocationCase{"", "inbox"}));

// The row over a fixed area tree (or its loading or failure), with `stored` as the destination on the server.
class DailyNoteSaveLocationRow : public ::testing::Test {
protected:
    // Call it once per test, before touching row: a second call would replace the rig while the
    // earlier window still stands on its container. The stored value goes into the preferences
    // before load() runs, so that the load finds it.
    void open(AsyncValue<QList<AreaWithProjects>> areas, const char* stored = "inbox") {
        rig = std::make_unique<test::DailyNoteViewRig>(
            QList<Note>{}, std::vector<ProviderOverride>{test::areasWithProjectsOverride(std::move(areas))});
        rig->preferences["daily_note_destination"] = stored;
        window = std::make_unique<QWidget>();
        window->resize(700, 200);
        setProviderScope(window.get(), rig->container());
        auto* layout = new QVBoxLayout(window.get());
        row = new DailyNoteSaveLocationSetting(rig->container(), window.get());
        layout->addWidget(row);
        window->show();
        runSync(rig->container().read(dailyNoteSaveDestinationProvider.notifier()).load());
        settle();
    }
    void settle() {
        for (int i = 0; i < 4; ++i)
            rig->state.settle();
    }
    QString destination() { return rig->container().read(dailyNoteSaveDestinationProvider); }

    // Declared before window, so the window and the row inside it are destroyed first, while the
    // container they were given still exists.
    std::unique_ptr<test::DailyNoteViewRig> rig;
    std::unique_ptr<QWidget> window;
    // Owned by window through Qt's parent link; null until open() has run.
    DailyNoteSaveLocationSetting* row = nullptr;
};

TEST_F(DailyNoteSaveLocationRow, ShowsARingWhileTheAreasLoad) {
    open(AsyncValue<QList<AreaWithProjects>>::loading());
    EXPECT_EQ(row->controlKind(), QStringLiteral("ring"));
    EXPECT_EQ(row->dropdown(), nullptr);
}

TEST_F(DailyNoteSaveLocationRow, ShowsInboxWhenTheAreasFail) {
    // Without the areas there is no label for "area:a1", so the row falls back to plain text. The
    // last check makes sure that the fallback is not written over the stored choice.
    open(AsyncValue<QList<AreaWithProjects>>::error(std::make_exception_ptr(std::runtime_error("offline"))), "area:a1");
    EXPECT_EQ(row->controlKind(), QStringLiteral("text"));
    EXPECT_EQ(row->controlText(), QStringLiteral("Inbox"));
    EXPECT_EQ(destination(), QStringLiteral("area:a1"));
}

TEST_F(DailyNoteSaveLocationRow, AProjectMovedToAnotherAreaStaysChosen) {
    // The value carries the project's id and not its area's, so "project:p2" is found wherever p2
    // stands in the tree.
    open(AsyncValue<QList<AreaWithProjects>>::data(saveLocationAreas()), "project:p2");
    ASSERT_NE(row->dropdown(), nullptr);
    EXPECT_EQ(row->dropdown()->selected(), QStringLiteral("project:p2"));
    EXPECT_EQ(row->controlText(), QStringLiteral("Launch"));
}

TEST_F(DailyNoteSaveLocationRow, ADeletedAreaShowsInboxAndKeepsTheStoredValue) {
    open(AsyncValue<QList<AreaWithProjects>>::data(saveLocationAreas()), "area:deleted");
    ASSERT_NE(row->dropdown(), nullptr);
    EXPECT_EQ(row->dropdown()->selected(), QStringLiteral("inbox"));
    EXPECT_EQ(row->controlText(), QStringLiteral("Inbox"));
    EXPECT_EQ(destination(), QStringLiteral("area:deleted"));
}

TEST_F(DailyNoteSaveLocationRow, AChoiceIsStoredAndSent) {
    open(AsyncValue<QList<AreaWithProjects>>::data(saveLocationAreas()));
    ASSERT_NE(row->dropdown(), nullptr);
    row->dropdown()->open();
    settle();
    ASSERT_NE(row->dropdown()->openList(), nullptr);
    row->dropdown()->choose(QStringLiteral("project:p1"));
    settle();
    // One choice has to reach three places: the provider's state, the preference on the server and
    // the local store under localKey.
    EXPECT_EQ(destination(), QStringLiteral("project:p1"));
    EXPECT_EQ(rig->preferences.value("daily_note_destination", std::string()), "project:p1");
    EXPECT_EQ(rig->state.store->getString(QString::fromLatin1(DailyNoteDestination::localKey)),
              std::optional<QString>(QStringLiteral("project:p1")));
    EXPECT_EQ(row->controlText(), QStringLiteral("Garden"));
}

} // namespace
} // namespace korvella
