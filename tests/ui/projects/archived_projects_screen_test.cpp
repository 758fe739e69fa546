/*
 * Tests the screen that lists archived projects, from the rows it shows to restoring and deleting
 * them. A rig loads given projects into fake repositories, puts the screen in a window with an
 * overlay host, and lets tests press the row buttons. After an action a test settles the rig and
 * then compares the remaining rows, the recorded writes and the toast. The last test drives a
 * single row without the screen, to show that its message does not depend on the row staying
 * alive.
 */
#include "features/projects/archived_projects_screen.h"
#include "shared/components/archive/archived_items_view.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/search/icon_button.h"
#include "support/pending_result.h"
#include "support/project_overrides.h"
#include "support/project_state_rig.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

// Goes through JSON, so the fixture is parsed as server data would be. A missing colour is written
// as an explicit null.
Project archivedProjectFixture(const char* id, const char* name, const char* archivedAt,
                               std::optional<const char*> color = std::nullopt) {
    Json json = test::projectJson(id, name);
    json["archived_at"] = archivedAt;
    json["color"] = color ? Json(*color) : Json(nullptr);
    return Project::fromJson(json);
}

// The same project with only the archive date cleared, used as the server's state after a restore.
Project restoredFixture(const Project& project) {
    Json json = project.toJson();
    json["archived_at"] = nullptr;
    return Project::fromJson(json);
}

// Rows that have been destroyed or are of another type are skipped, so the list can be read at any
// moment.
QStringList rowNames(const ArchivedItemsView& view) {
    QStringList names;
    for (const QPointer<QWidget>& row : view.rows())
        if (auto* item = qobject_cast<ArchivedItemRow*>(row.data()))
            names << item->spec().name;
    return names;
}

// A null widget fails the check and returns from this helper only; the calling test goes on.
void pressCentre(QWidget* widget) {
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// The provider rig is declared before the window, so the window and the screen it owns are
// destroyed while the container still exists.
struct ArchivedScreenRig {
    explicit ArchivedScreenRig(QList<Project> projects)
        : rig({}, std::move(projects)) {
        rig.load();
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        // The scope is set before the screen is created, so that the window's children can find
        // the container from the start.
        setProviderScope(window.get(), rig.container);
        screen = new ArchivedProjectsScreen(rig.container, nullptr, window.get());
        screen->resize(800, 600);
        window->show();
        settle();
    }
    // Lets the provider side finish first and then runs the Qt events that its updates may have
    // posted.
    void settle() {
        rig.settle();
        QApplication::processEvents();
    }
    ArchivedItemsView& view() { return *screen->view(); }
    // An index out of range gives null rather than a crash, because value() falls back to an empty
    // pointer.
    ArchivedItemRow* row(int i) { return qobject_cast<ArchivedItemRow*>(view().rows().value(i).data()); }
    // Returns null both when no overlay is open and when the top one holds something other than a
    // choice dialog.
    ChoiceDialog* question() {
        Overlay* top = OverlayHost::of(window.get())->topOverlay();
        return top ? qobject_cast<ChoiceDialog*>(top->content()) : nullptr;
    }

    test::ProjectStateRig rig;
    std::unique_ptr<QWidget> window;
    ArchivedProjectsScreen* screen = nullptr;
};

// The projects are given oldest first and must come out reversed: Garden, archived on 1 February,
// stands before Old site of 5 January. The active project is left out.
TEST(ArchivedProjectsScreen, ListsTheArchivedProjectsNewestFirst) {
    ArchivedScreenRig s({test::makeProject("p1", "Active"),
                         archivedProjectFixture("p2", "Old site", "2026-01-05T10:00:00.000Z", "#6B9DAE"),
                         archivedProjectFixture("p3", "Garden", "2026-02-01T10:00:00.000Z")});
    EXPECT_EQ(s.view().title(), QStringLiteral("Archived Projects"));
    EXPECT_EQ(rowNames(s.view()), (QStringList{"Garden", "Old site"}));
    EXPECT_EQ(s.view().countText(), QStringLiteral("2 items"));
    EXPECT_EQ(s.row(1)->spec().markColor, QColor(0x6B, 0x9D, 0xAE));
    EXPECT_EQ(s.row(0)->spec().markColor, std::nullopt) << "no colour: the theme's neutral mark";
    EXPECT_EQ(s.row(0)->spec().secondLine, std::nullopt);
    EXPECT_EQ(s.row(0)->unarchiveButton()->toolTip(), QStringLiteral("Unarchive"));
    EXPECT_EQ(s.row(0)->deleteButton()->toolTip(), QStringLiteral("Delete"));
}

// Covers the singular at exactly one, and an active project that must not keep the page from
// counting as empty.
TEST(ArchivedProjectsScreen, CountsAndTheEmptyPage) {
    const struct {
        const char* name;
        QList<Project> projects;
        QString count;
        bool empty;
    } cases[] = {
        {"none archived", {test::makeProject("p1", "Active")}, "0 items", true},
        {"one", {archivedProjectFixture("p2", "Old", "2026-01-05T10:00:00.000Z")}, "1 item", false},
    };
    for (const auto& c : cases) {
        ArchivedScreenRig s(c.projects);
        EXPECT_EQ(s.view().countText(), c.count) << c.name;
        EXPECT_EQ(s.view().showsEmpty(), c.empty) << c.name;
    }
}

TEST(ArchivedProjectsScreen, LoadingIsNotAnEmptyArchive) {
    QWidget window;
    // Bypasses the rig, which loads its projects, and holds the list in its loading state instead.
    ProviderContainer container{
        test::projectsOverride(AsyncValue<QList<Project>>::loading()),
        test::areasWithProjectsOverride(QList<AreaWithProjects>{}),
    };
    auto* screen = new ArchivedProjectsScreen(container, nullptr, &window);
    container.flush();
    QApplication::processEvents();
    EXPECT_TRUE(screen->view()->showsLoading());
    EXPECT_FALSE(screen->view()->showsEmpty());
    // No count at all while loading; "0 items" would claim that the archive is empty.
    EXPECT_EQ(screen->view()->countText(), QString());
}

TEST(ArchivedProjectsScreen, RestoreSendsOnlyTheArchiveFlagAndTheProjectLeaves) {
    const Project old = archivedProjectFixture("p2", "Old site", "2026-01-05T10:00:00.000Z");
    ArchivedScreenRig s({old});
    // Set before the press, so that any reload after the update agrees with the restore instead of
    // bringing the row back.
    s.rig.projectsRepo->server = {restoredFixture(old)};
    pressCentre(s.row(0)->unarchiveButton());
    s.settle();
    ASSERT_EQ(s.rig.projectsRepo->updates.size(), 1);
    const UpdateProjectRequest& sent = s.rig.projectsRepo->updates.first();
    EXPECT_EQ(sent.archived(), false);
    // Fields left unset show that the request changes the archive flag without sending the name or
    // colour along.
    EXPECT_EQ(sent.name(), std::nullopt);
    EXPECT_EQ(sent.color(), std::nullopt);
    EXPECT_TRUE(rowNames(s.view()).isEmpty());
    EXPECT_TRUE(s.view().showsEmpty());
    const std::optional<Toast> toast = s.rig.container.read(toastProvider);
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->message(), QStringLiteral("Restored Old site"));
}

TEST(ArchivedProjectsScreen, DeleteAsksFirstAndOnlyDeleteDeletes) {
    const Project old = archivedProjectFixture("p2", "Old site", "2026-01-05T10:00:00.000Z");
    ArchivedScreenRig s({old});
    pressCentre(s.row(0)->deleteButton());
    ChoiceDialog* asked = s.question();
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->title(), QStringLiteral("Delete Project?"));
    EXPECT_EQ(asked->text(), QStringLiteral("This will permanently delete this project and all its tasks."));
    EXPECT_EQ(asked->labels(), (QStringList{"Cancel", "Delete"}));
    // The dialog's choices are identified by strings: "false" stands for Cancel and "true" for
    // Delete.
    asked->choose(QStringLiteral("false"));
    s.settle();
    pressCentre(s.row(0)->deleteButton());
    // Dismissing the overlay is a separate way out of the question and must count as a refusal
    // too.
    OverlayHost::of(s.window.get())->topOverlay()->dismiss();
    s.settle();
    EXPECT_TRUE(s.rig.projectsRepo->writes.isEmpty()) << "Cancel and dismissal delete nothing";
    EXPECT_EQ(rowNames(s.view()), QStringList{"Old site"});

    // From here the server no longer has the project, so a reload after the deletion cannot list
    // it again.
    s.rig.projectsRepo->server.clear();
    pressCentre(s.row(0)->deleteButton());
    s.question()->choose(QStringLiteral("true"));
    s.settle();
    EXPECT_EQ(s.rig.projectsRepo->writes, QStringList{"DELETE p2"});
    EXPECT_TRUE(rowNames(s.view()).isEmpty());
}

TEST(ArchivedProjectsScreen, AFailedRestoreKeepsTheRowAndSaysSo) {
    const Project old = archivedProjectFixture("p2", "Old site", "2026-01-05T10:00:00.000Z");
    ArchivedScreenRig s({old});
    // Makes the write fail, so the row must still be there once everything has settled, and an
    // error toast must say so.
    s.rig.projectsRepo->outcome = test::WriteOutcome::failure;
    pressCentre(s.row(0)->unarchiveButton());
    s.settle();
    EXPECT_EQ(rowNames(s.view()), QStringList{"Old site"});
    const std::optional<Toast> toast = s.rig.container.read(toastProvider);
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->tone(), ToastTone::error);
}

TEST(ArchivedProjectsScreen, AnUnrelatedChangeKeepsTheQuestionOpen) {
    const Project old = archivedProjectFixture("p2", "Old site", "2026-01-05T10:00:00.000Z");
    ArchivedScreenRig s({old});
    pressCentre(s.row(0)->deleteButton());
    ASSERT_TRUE(s.question());
    // Creating a project changes the list behind the dialog, which must neither close the question
    // nor lose track of which project it asks about.
    runSync(s.rig.projectMutations().createProject(CreateProjectRequest({.name = QStringLiteral("New one")})));
    s.settle();
    ASSERT_TRUE(s.question());
    // Keeps only the last entry, the project just created, so that the server's list lacks the one
    // about to be deleted.
    s.rig.projectsRepo->server = {s.rig.projectsRepo->server.last()};
    s.question()->choose(QStringLiteral("true"));
    s.settle();
    // Looks for the deletion among the writes instead of comparing the whole list, since the
    // creation is a write as well.
    EXPECT_TRUE(s.rig.projectsRepo->writes.contains(QStringLiteral("DELETE p2")));
    EXPECT_TRUE(rowNames(s.view()).isEmpty());
}

// The restored item leaves the list (and its row goes) before the server answers; the page still says so.
TEST(ArchivedItemRow, TheRestoredToastOutlivesTheRow) {
    test::ProjectStateRig rig;
    QWidget window;
    window.resize(600, 400);
    setProviderScope(&window, rig.container);
    auto* view = new ArchivedItemsView(QStringLiteral("Archived"), QStringLiteral("Nothing"), nullptr, &window);
    view->resize(600, 400);
    window.show();
    // Holds the server's answer back until resolve() is called, which lets the row disappear while
    // the restore is still under way.
    test::PendingResult<void> answer;
    ArchivedItemRow::Spec spec;
    spec.name = QStringLiteral("Garden");
    auto* row = new ArchivedItemRow(spec, [&answer] { return answer.wait(); }, {});
    view->setRows({row});
    pressCentre(row->unarchiveButton());
    view->setRows({});
    QPointer<ArchivedItemRow> gone(row);
    for (int i = 0; i < 5 && gone; ++i)
        QApplication::processEvents(QEventLoop::AllEvents);
    // Delivers pending deleteLater() requests explicitly, because processEvents() called outside a
    // running event loop may leave them waiting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The point of the test depends on this: if the row were still alive, the toast below would
    // prove nothing about outliving it.
    ASSERT_FALSE(gone);
    answer.resolve();
    QApplication::processEvents();
    const std::optional<Toast> toast = rig.container.read(toastProvider);
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->message(), QStringLiteral("Restored Garden"));
}

} // namespace
} // namespace korvella
