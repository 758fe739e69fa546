// Areas, projects and sections written by the client's mutations against a live stand-in server, then read back
// from the server itself.
#include "core/json/json_bridge.h"
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "features/projects/project_mutations.h"
#include "features/projects/project_providers.h"
#include "features/projects/section_mutations.h"
#include "integration/live_session.h"
#include "support/korvella_server_fixture.h"
#include "support/manual_timers.h"
#include "support/project_fixtures.h"
#include "support/run_sync.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// Runs area, project and section mutations against a live server and then asks the server, past
// the client, what it stored. SetUp wires the repositories to a client with a recording transport,
// so tests can also look at the requests that left. The make helpers write through the mutations,
// while post, get and record talk to the server directly; listed and treeAreaIds show the client's
// side. One table test runs many short cases on a shared server, and a second test follows deletes
// with undo using manual timers. Members are public because the table's functions reach them
// through a fixture reference.
class ProjectRoundTrips : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        account = server.registerUser();
        ASSERT_FALSE(account.accessToken.isEmpty());
        ClientOptions options{server.baseUrl().toString()};
        options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + account.accessToken);
        options.headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
        // The transport is also a fixture member, so the requests this client sends can be
        // inspected later.
        auto client = std::make_shared<ApiClient>(options, transport);
        // The timers are passed as a pointer to their base type to match what the provider holds.
        // The undo windows therefore move when a test advances them and not with the clock.
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            areaRepositoryProvider.overrideWithValue(std::make_shared<AreaRepository>(client)),
            projectRepositoryProvider.overrideWithValue(std::make_shared<ProjectRepository>(client)),
            sectionRepositoryProvider.overrideWithValue(std::make_shared<SectionRepository>(client)),
            projectTimersProvider.overrideWithValue(static_cast<TimerFactory*>(&timers)),
        });
        // Holding the subscriptions in members keeps both lists listened to between the mutations
        // and the reads.
        areasSub = container->listen(areasWithProjectsProvider, [](const auto&) {});
        projectsSub = container->listen(projectsProvider, [](const auto&) {});
        // Both loads finish before a test starts, so a late first answer cannot overwrite what a
        // mutation put into the lists.
        runSync(container->future(areasWithProjectsProvider));
        runSync(container->future(projectsProvider));
    }
    void TearDown() override {
        // Order matters: connections are closed first, then the container goes while the timers
        // and transport it uses still exist, and the server stops when no client work is left.
        transport->dropConnections();
        container.reset();
        server.stop();
    }

    AreaMutations& areas() { return container->read(areaMutationsProvider.notifier()); }
    ProjectMutations& projects() { return container->read(projectMutationsProvider.notifier()); }
    SectionMutations& sections() { return container->read(sectionMutationsProvider.notifier()); }

    // What the server holds, read past the client.
    testing::KorvellaServerFixture::Reply get(const QString& path) {
        return server.request("GET", path, {}, account.accessToken);
    }
    // Parsing does not throw here. A body that is not JSON gives a discarded value, so the
    // caller's comparison fails instead of an exception ending the test.
    Json record(const QString& path) { return Json::parse(get(path).body.toStdString(), nullptr, false); }
    QString post(const QString& path, const Json& body) {
        // Used for tasks, which this fixture has no mutations for. The client does not learn of
        // them, and they do not show up in the recorded requests.
        const auto reply = server.request("POST", path, QByteArray::fromStdString(body.dump()), account.accessToken);
        EXPECT_EQ(reply.status, 201) << path.toStdString() << " " << reply.body.toStdString();
        // A missing id comes back as an empty string; the 201 check above has then usually told
        // why.
        return QString::fromStdString(Json::parse(reply.body.toStdString(), nullptr, false).value("id", ""));
    }
    Area makeArea(const QString& name, std::optional<QString> color = std::nullopt) {
        // The result is an optional and is dereferenced without a check, so a create must succeed
        // here. The icon is a fixed text that the rename case later expects to find unchanged.
        return *runSync(areas().createArea(
            CreateAreaRequest({.name = name, .color = std::move(color), .icon = QStringLiteral("58055")})));
    }
    Project makeProject(const QString& name, std::optional<QString> areaId, std::optional<QString> parentId = {},
                        std::optional<QString> color = std::nullopt) {
        // A sub-project is made by passing a parent and no area, a top-level one by passing an
        // area, or neither.
        return runSync(projects().createProject(CreateProjectRequest({.name = name,
                                                                      .color = std::move(color),
                                                                      .icon = QStringLiteral("58055"),
                                                                      .areaId = std::move(areaId),
                                                                      .parentProjectId = std::move(parentId)})));
    }
    // Searches the list the client shows, not the server. An empty result means that the project
    // is hidden or unknown there, as after a delete that can still be undone.
    std::optional<Project> listed(const QString& id) {
        for (const Project& p : container->read(projectsProvider.notifier()).currentList())
            if (p.id() == id)
                return p;
        return std::nullopt;
    }
    QStringList treeAreaIds() {
        QStringList ids;
        for (const AreaWithProjects& a : container->read(areasWithProjectsProvider.notifier()).currentList())
            ids << a.id();
        return ids;
    }
    // Keeps the order of the server's answer, which the reorder case depends on.
    QStringList namesIn(const QString& path) {
        QStringList names;
        for (const Json& r : record(path))
            names << QString::fromStdString(r.value("name", ""));
        return names;
    }
    int deletesSent() const {
        // Counts over the whole life of the fixture, since the record is not cleared in between.
        // Requests made through the server fixture are not part of it.
        return int(std::count_if(transport->sent.begin(), transport->sent.end(),
                                 [](const HttpRequest& r) { return r.method == QLatin1String("DELETE"); }));
    }
    // The kinds the change log holds for one entity id.
    QStringList loggedKinds(const QString& entityId) {
        QStringList kinds;
        const Json log = record(QStringLiteral("/__test/changes"));
        // Entries are joined as kind and operation, for example "areas:delete". Repeats are kept
        // in log order, and an id without entries gives an empty list.
        for (const Json& e : log["entries"])
            if (QString::fromStdString(e.value("entity_id", "")) == entityId)
                kinds << QString::fromStdString(e.value("kind", "")) + QLatin1Char(':') +
                             QString::fromStdString(e.value("op", ""));
        return kinds;
    }
    void settle() {
        // Handles events for at most about 200 ms, 20 rounds of up to 10 ms, and then flushes the
        // container so that derived providers are up to date when read. It waits for no particular
        // result.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        container->flush();
    }

    // The server is declared first and so destroyed last, after the container and the transport.
    testing::KorvellaServerFixture server{QStringLiteral(KORVELLA_SERVER_BIN)};
    testing::KorvellaServerFixture::Account account;
    std::shared_ptr<testing::RecordingTransport> transport = std::make_shared<testing::RecordingTransport>();
    ManualTimers timers;
    std::unique_ptr<ProviderContainer> container;
    Subscription areasSub;
    Subscription projectsSub;
};

TEST_F(ProjectRoundTrips, WritesComeBackFromTheServerAsSent) {
    // The cases run in order on one server and account, and what they create stays there. A new
    // case should use names of its own and must not expect empty lists. A failed ASSERT leaves
    // just its own function, so the later cases still run.
    const struct {
        const char* name;
        std::function<void(ProjectRoundTrips&)> run;
    } cases[] = {
        {"a create keeps the client's id",
         [](ProjectRoundTrips& t) {
             const Area area = t.makeArea(QStringLiteral("Work"), QStringLiteral("#AE5F4D"));
             const Project project = t.makeProject(QStringLiteral("Launch"), area.id());
             // A copy, because requests sent later would grow the original list and could
             // invalidate the iterator found in it.
             const auto sentBodies = t.transport->sent;
             // Finds the first POST to /projects. That is the project made above, since this case
             // runs first and has created nothing but an area before it.
             const auto posted = std::find_if(sentBodies.begin(), sentBodies.end(), [](const HttpRequest& r) {
                 return r.method == QLatin1String("POST") && r.pathPart() == QLatin1String("/projects");
             });
             ASSERT_NE(posted, sentBodies.end());
             ASSERT_TRUE(posted->data);
             EXPECT_EQ((*posted->data)["id"], project.id().toStdString()) << "the id travels with the create";
             // The direct reads show that the link and the colour were stored and are not just the
             // client's own idea of them.
             EXPECT_EQ(t.record(QStringLiteral("/projects/") + project.id())["area_id"], area.id().toStdString());
             EXPECT_EQ(t.record(QStringLiteral("/areas/") + area.id())["color"], "#AE5F4D");
             EXPECT_TRUE(t.listed(project.id()));
         }},
        {"a rename leaves colour, area and parent alone",
         [](ProjectRoundTrips& t) {
             const Area area = t.makeArea(QStringLiteral("Home"));
             const Project parent = t.makeProject(QStringLiteral("House"), area.id());
             // Given a parent, a colour and an icon, so that the rename below has several fields
             // it could wrongly reset.
             const Project sub =
                 t.makeProject(QStringLiteral("Roof"), std::nullopt, parent.id(), QStringLiteral("#6B9DAE"));
             // Only the name is filled in; the other fields stay unset and the server has to leave
             // them as they are.
             UpdateProjectRequest::Fields f;
             f.name = QStringLiteral("New roof");
             runSync(t.projects().updateProject(sub.id(), UpdateProjectRequest(std::move(f))));
             const Json stored = t.record(QStringLiteral("/projects/") + sub.id());
             EXPECT_EQ(stored["name"], "New roof");
             EXPECT_EQ(stored["color"], "#6B9DAE");
             EXPECT_EQ(stored["parent_project_id"], parent.id().toStdString());
             EXPECT_EQ(stored["icon"], "58055");
             runSync(t.areas().updateArea(area.id(), UpdateAreaRequest({.name = QStringLiteral("House and garden")})));
             const Json storedArea = t.record(QStringLiteral("/areas/") + area.id());
             EXPECT_EQ(storedArea["name"], "House and garden");
             EXPECT_EQ(storedArea["icon"], "58055");
         }},
        {"an empty colour clears it",
         [](ProjectRoundTrips& t) {
             const Area area = t.makeArea(QStringLiteral("Colours"), QStringLiteral("#D99C3B"));
             const Project project = t.makeProject(QStringLiteral("Painted"), area.id(), {}, QStringLiteral("#D99C3B"));
             UpdateProjectRequest::Fields f;
             // Empty text is a set value and means clear, unlike an unset field. The same rule is
             // checked for the project and for the area.
             f.color = QStringLiteral("");
             runSync(t.projects().updateProject(project.id(), UpdateProjectRequest(std::move(f))));
             runSync(t.areas().updateArea(area.id(), UpdateAreaRequest({.color = QStringLiteral("")})));
             EXPECT_TRUE(t.record(QStringLiteral("/projects/") + project.id())["color"].is_null());
             EXPECT_TRUE(t.record(QStringLiteral("/areas/") + area.id())["color"].is_null());
             // The update carried no name, so this confirms that clearing one field leaves its
             // neighbour alone.
             EXPECT_EQ(t.record(QStringLiteral("/projects/") + project.id())["name"], "Painted");
         }},
        {"archive and unarchive",
         [](ProjectRoundTrips& t) {
             const Project project = t.makeProject(QStringLiteral("Shelved"), std::nullopt);
             runSync(t.projects().archiveProject(project.id()));
             EXPECT_FALSE(t.record(QStringLiteral("/projects/") + project.id())["archived_at"].is_null());
             // The plain list leaves archived projects out, while reading the project by its id
             // still works.
             EXPECT_FALSE(t.namesIn(QStringLiteral("/projects")).contains(QStringLiteral("Shelved")));
             // The archived list is derived from other providers and may lag behind the mutation,
             // so events and pending updates are handled before it is read.
             t.settle();
             // Expects exactly one id, which holds as long as no earlier case leaves an archived
             // project behind.
             EXPECT_EQ(test::recordIds(t.container->read(archivedProjectsProvider)), QStringList{project.id()});
             runSync(t.projects().unarchiveProject(project.id()));
             EXPECT_TRUE(t.record(QStringLiteral("/projects/") + project.id())["archived_at"].is_null());
             t.settle();
             EXPECT_TRUE(t.container->read(archivedProjectsProvider).isEmpty());
         }},
        {"a stale version is refused and the client shows the server's copy",
         [](ProjectRoundTrips& t) {
             const Project project = t.makeProject(QStringLiteral("Shared"), std::nullopt);
             // Renames the project behind the client's back, which leaves the client with an
             // outdated version.
             const auto other = t.server.request("PUT", QStringLiteral("/projects/") + project.id(),
                                                 R"({"name":"Theirs"})", t.account.accessToken);
             ASSERT_EQ(other.status, 200);
             // The request names no version, so the one the server refuses has to come from the
             // client's own copy of the project.
             UpdateProjectRequest::Fields f;
             f.name = QStringLiteral("Mine");
             try {
                 runSync(t.projects().updateProject(project.id(), UpdateProjectRequest(std::move(f))));
                 ADD_FAILURE() << "a stale update went through";
             } catch (const ApiError& error) {
                 EXPECT_EQ(error.statusCode(), 409);
             }
             EXPECT_EQ(t.record(QStringLiteral("/projects/") + project.id())["name"], "Theirs");
             // Checked with ASSERT because the next line dereferences the result.
             ASSERT_TRUE(t.listed(project.id()));
             EXPECT_EQ(t.listed(project.id())->name(), QStringLiteral("Theirs"));
         }},
        {"reorders of areas, projects and sections",
         [](ProjectRoundTrips& t) {
             const Area a = t.makeArea(QStringLiteral("A"));
             const Area b = t.makeArea(QStringLiteral("B"));
             runSync(t.areas().reorderAreas({b.id(), a.id()}));
             const QStringList areaNames = t.namesIn(QStringLiteral("/areas"));
             // Areas of earlier cases are in the same list, so the two positions are compared with
             // each other and not with fixed numbers.
             EXPECT_LT(areaNames.indexOf(QStringLiteral("B")), areaNames.indexOf(QStringLiteral("A")));
             const Project p1 = t.makeProject(QStringLiteral("P1"), a.id());
             const Project p2 = t.makeProject(QStringLiteral("P2"), a.id());
             const Project p3 = t.makeProject(QStringLiteral("P3"), a.id());
             // The order is set for one area and for projects without a parent. P3, P1, P2 is
             // neither the order of creation nor its reverse, so a list that was left alone or
             // simply turned round would not match.
             runSync(t.projects().reorderProjects({p3.id(), p1.id(), p2.id()}, a.id(), std::nullopt));
             QStringList order;
             // The tree also holds the areas of earlier cases; the id picks out the one that was
             // reordered.
             for (const Json& area : t.record(QStringLiteral("/areas/with-projects")))
                 if (area["id"] == a.id().toStdString())
                     for (const Json& p : area["projects"])
                         order << QString::fromStdString(p["name"].get<std::string>());
             EXPECT_EQ(order, (QStringList{"P3", "P1", "P2"}));
             const Section s1 = runSync(t.sections().createSection(QStringLiteral("Doing"), p1.id()));
             const Section s2 = runSync(t.sections().createSection(QStringLiteral("Done"), p1.id()));
             // Created as Doing, Done and sent the other way round, so the server must answer
             // Done, Doing. This project has no other sections, which allows an exact comparison.
             runSync(t.sections().reorderSections(p1.id(), {s2.id(), s1.id()}));
             EXPECT_EQ(t.namesIn(QStringLiteral("/sections?project_id=") + p1.id()), (QStringList{"Done", "Doing"}));
         }},
        {"a section delete keeps its tasks in the project without a section",
         [](ProjectRoundTrips& t) {
             const Project project = t.makeProject(QStringLiteral("Board"), std::nullopt);
             const Section section = runSync(t.sections().createSection(QStringLiteral("Later"), project.id()));
             // The task is created directly on the server with both links set, to see which of
             // them the section delete removes.
             const QString task = t.post(QStringLiteral("/tasks"), Json{{"title", "Card"},
                                                                        {"project_id", project.id().toStdString()},
                                                                        {"section_id", section.id().toStdString()}});
             runSync(t.sections().deleteSection(section.id(), project.id()));
             EXPECT_EQ(t.get(QStringLiteral("/sections/") + section.id()).status, 404);
             // The task must still be readable: it loses the section but keeps the project.
             const Json stored = t.record(QStringLiteral("/tasks/") + task);
             EXPECT_TRUE(stored["section_id"].is_null());
             EXPECT_EQ(stored["project_id"], project.id().toStdString());
         }},
        {"an area delete takes its projects, sections and their tasks; its own tasks go to the Inbox",
         [](ProjectRoundTrips& t) {
             const Area area = t.makeArea(QStringLiteral("Gone"));
             const Project project = t.makeProject(QStringLiteral("With it"), area.id());
             const Section section = runSync(t.sections().createSection(QStringLiteral("Column"), project.id()));
             // The two tasks differ in what they hang on. This one belongs to a project and is
             // deleted with it; the next is tied to the area alone and has to survive.
             const QString inProject =
                 t.post(QStringLiteral("/tasks"), Json{{"title", "In project"},
                                                       {"project_id", project.id().toStdString()},
                                                       {"section_id", section.id().toStdString()}});
             const QString inArea =
                 t.post(QStringLiteral("/tasks"), Json{{"title", "In area"}, {"area_id", area.id().toStdString()}});
             // A single delete is sent for the area. What happens to the project, the section and
             // the tasks is the server's work.
             runSync(t.areas().deleteArea(area.id()));
             EXPECT_EQ(t.get(QStringLiteral("/areas/") + area.id()).status, 404);
             EXPECT_EQ(t.get(QStringLiteral("/projects/") + project.id()).status, 404);
             EXPECT_EQ(t.get(QStringLiteral("/sections/") + section.id()).status, 404);
             EXPECT_EQ(t.get(QStringLiteral("/tasks/") + inProject).status, 404);
             EXPECT_TRUE(t.record(QStringLiteral("/tasks/") + inArea)["area_id"].is_null());
             // The log must hold an entry for each thing the delete touched, not just for the
             // area. The surviving task is logged as an upsert because it changed, the others as
             // deletes.
             EXPECT_TRUE(t.loggedKinds(area.id()).contains(QStringLiteral("areas:delete")));
             EXPECT_TRUE(t.loggedKinds(project.id()).contains(QStringLiteral("projects:delete")));
             EXPECT_TRUE(t.loggedKinds(section.id()).contains(QStringLiteral("sections:delete")));
             EXPECT_TRUE(t.loggedKinds(inProject).contains(QStringLiteral("tasks:delete")));
             EXPECT_TRUE(t.loggedKinds(inArea).contains(QStringLiteral("tasks:upsert")));
             EXPECT_FALSE(t.treeAreaIds().contains(area.id()));
         }},
    };
    for (const auto& c : cases) {
        // Adds the case name to failure messages, which would otherwise point to helpers shared by
        // several cases.
        SCOPED_TRACE(c.name);
        c.run(*this);
    }
}

TEST_F(ProjectRoundTrips, UndoOfADeleteKeepsTheWholeRecordAndSendsNoDelete) {
    const Area area = makeArea(QStringLiteral("Keep"), QStringLiteral("#8CA381"));
    const Project project = makeProject(QStringLiteral("Kept"), area.id());
    // Has no area of its own and hangs on the project, so it is reached by the deletes through its
    // parent.
    const Project sub = makeProject(QStringLiteral("Kept too"), std::nullopt, project.id());
    const QString task =
        post(QStringLiteral("/tasks"), Json{{"title", "Still here"}, {"project_id", sub.id().toStdString()}});
    // Reads the tree again so that the area is deleted and restored together with the projects
    // just created in it.
    runSync(container->read(areasWithProjectsProvider.notifier()).silentRefresh());

    // The area's delete is undone before the project's begins, so each undo is checked with one
    // delete waiting.
    ASSERT_TRUE(areas().deleteAreaWithUndo(area.id()));
    EXPECT_FALSE(treeAreaIds().contains(area.id())) << "the area leaves at once";
    EXPECT_TRUE(areas().undoDeleteArea(area.id()));
    ASSERT_TRUE(projects().deleteProjectWithUndo(project.id()));
    EXPECT_FALSE(listed(project.id()));
    // Hiding the parent must hide the sub-project too, although the delete named just the parent.
    EXPECT_FALSE(listed(sub.id()));
    EXPECT_TRUE(projects().undoDeleteProject(project.id()));
    // Moves one second beyond the window. A delete that undo had left armed would be sent now, and
    // settle gives it time to reach the recorded requests.
    timers.advance(AreaMutations::kUndoDeleteWindow + std::chrono::seconds(1));
    settle();

    EXPECT_EQ(deletesSent(), 0);
    // Exact, because this test has a server of its own and made a single area. The same id shows
    // that the area was kept and not created again.
    EXPECT_EQ(treeAreaIds(), QStringList{area.id()}) << "the same area, by its id";
    EXPECT_EQ(listed(project.id())->name(), QStringLiteral("Kept"));
    EXPECT_EQ(listed(sub.id())->parentProjectId(), project.id());
    EXPECT_EQ(record(QStringLiteral("/areas/") + area.id())["color"], "#8CA381");
    EXPECT_EQ(get(QStringLiteral("/projects/") + sub.id()).status, 200);
    // The task was never touched by the client, so an unchanged link means that no delete reached
    // the server even for a moment.
    EXPECT_EQ(record(QStringLiteral("/tasks/") + task)["project_id"], sub.id().toStdString());

    // Without Undo the delete goes once the window has passed.
    ASSERT_TRUE(areas().deleteAreaWithUndo(area.id()));
    timers.advance(AreaMutations::kUndoDeleteWindow + std::chrono::seconds(1));
    // Handles events until the server stops answering 200 for the area, for at most 200 rounds.
    // These polls bypass the recording transport and leave the count below alone.
    for (int i = 0; i < 200 && get(QStringLiteral("/areas/") + area.id()).status == 200; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // One request for the whole tree: the client deletes the area, and the project disappears
    // through the server's own cascade.
    EXPECT_EQ(deletesSent(), 1);
    EXPECT_EQ(get(QStringLiteral("/projects/") + project.id()).status, 404);
}

} // namespace
} // namespace korvella
