/*
 * Exercises the area, project and section repositories against a scripted transport and an entity
 * cache. The list reads run through a matrix that crosses the kind of list with the state of
 * connection, cache and answer, and check the ids returned, the requests sent and the cache
 * afterwards. Another table pairs one repository call with the exact method, path and body text it
 * must send. The remaining tests cover answers that cannot be decoded, cached records that follow
 * creates and deletes, and errors on their way to the caller. Each test builds its own rig and
 * scripts an answer before the call that needs it.
 */
#include "core/network/api_error.h"
#include "core/storage/entity_cache.h"
#include "support/log_capture.h"
#include "support/project_fixtures.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace korvella {
namespace {

using test::FakeTransport;
using test::ProjectRepositoriesRig;

// Pushing the items one by one gives an array for any number of them. A braced Json made of pairs
// that start with a string would become an object instead.
Json jsonList(std::initializer_list<Json> items) {
    Json out = Json::array();
    for (const Json& item : items)
        out.push_back(item);
    return out;
}

// Gives the ids in the order the cache returns them, so a comparison checks that order too. It
// does not wait for pending writes; a caller that depends on them awaits whenWritesSettle() first.
QStringList cachedIdsOfKind(EntityCache& cache, const char* kind) {
    QStringList ids;
    for (const Json& entry : runSync(cache.read(QString::fromLatin1(kind))))
        ids << QString::fromStdString(entry.value("id", std::string()));
    return ids;
}

// The three cached list reads, each as the ids it returned.
enum class ListRead { areaTree, areas, projects };

// What the matrix needs to know about one list: where it is cached, where it is requested, how to
// build a record of it and how to read it as ids.
struct ListReadSpec {
    const char* kind;
    const char* path;
    // Builds a record that decodes, used both for the scripted answer and for the entry cached
    // beforehand. The id doubles as the name.
    std::function<Json(const char* id)> item;
    std::function<QStringList(ProjectRepositoriesRig&)> read;
};

// projects leaves the switch by break and is handled by the last return, so the function ends in a
// return on every path.
ListReadSpec specOf(ListRead read) {
    switch (read) {
    case ListRead::areaTree:
        // The tree has a cache kind of its own, apart from the plain areas, although both reads
        // belong to the same repository.
        return {
            "area_with_projects", "/areas/with-projects", [](const char* id) { return test::areaTreeJson(id, id); },
            [](ProjectRepositoriesRig& rig) { return test::recordIds(runSync(rig.areas->getAreasWithProjects())); }};
    case ListRead::areas:
        return {"area", "/areas", [](const char* id) { return test::areaJson(id, id); },
                [](ProjectRepositoriesRig& rig) { return test::recordIds(runSync(rig.areas->getAreas())); }};
    case ListRead::projects:
        break;
    }
    return {"project", "/projects", [](const char* id) { return test::projectJson(id, id); },
            [](ProjectRepositoriesRig& rig) { return test::recordIds(runSync(rig.projects->getProjects())); }};
}

// A row does not say which list it is about; the test combines it with a ListRead and gets the
// rest from specOf.
struct CachedReadCase {
    const char* name;
    ConnectivityStatus status;
    bool cached;            // the cache holds "old"
    const char* answer;     // "bare", "member" (wrapped in the list's member), "wrong" (object without it), or
                            // "down" (a transport failure), "500"
    QStringList expected;   // the ids returned
    bool throws;            // an ApiError reaches the caller instead
    int requests;           // GETs sent
    QStringList cacheAfter; // the cached ids afterwards
};

// The parameter is a pair, so googletest can combine each list with each row.
class CachedListReads : public ::testing::TestWithParam<std::tuple<ListRead, CachedReadCase>> {};

TEST_P(CachedListReads, AnswerFromTheServerOrFallBackToTheCache) {
    const auto& [which, c] = GetParam();
    // The area tree is a bare list only: its object answers are all of the wrong shape.
    if (which == ListRead::areaTree && QString::fromLatin1(c.answer) == QStringLiteral("member"))
        GTEST_SKIP() << "the tree has no member form";
    ListReadSpec spec = specOf(which);
    ProjectRepositoriesRig rig(c.status);
    // "old" is not among the scripted records a and b, so the ids alone tell whether the cache or
    // the server answered.
    if (c.cached)
        runSync(rig.cache.putAll(QString::fromLatin1(spec.kind), {spec.item("old")}));
    const QString answer = QString::fromLatin1(c.answer);
    const Json fresh = jsonList({spec.item("a"), spec.item("b")});
    // For the tree this yields "projects", but the value goes unused there, because its "member"
    // rows are skipped above.
    const char* member = which == ListRead::areas ? "areas" : "projects";
    // The words are matched one after the other and whatever is left is served as a bare list, so
    // a new answer word needs a branch of its own here.
    if (answer == QStringLiteral("down"))
        rig.transport->script({TransportFailureKind::connectionError});
    else if (answer == QStringLiteral("500"))
        rig.transport->script({FakeTransport::answer(500, Json{{"message", "down"}})});
    else if (answer == QStringLiteral("member"))
        rig.transport->script({FakeTransport::answer(200, Json{{member, fresh}})});
    else if (answer == QStringLiteral("wrong"))
        rig.transport->script({FakeTransport::answer(200, Json{{"items", fresh}})});
    else
        rig.transport->script({FakeTransport::answer(200, fresh)});

    // Stays unset when the read throws, which keeps an error apart from a successful read of
    // nothing: offline without a cache must give an empty list and no exception.
    std::optional<QStringList> ids;
    bool threw = false;
    try {
        ids = spec.read(rig);
    } catch (const ApiError&) {
        // Just ApiError is caught; an exception of another type leaves the test body and fails the
        // test.
        threw = true;
    }
    // The read may have started cache writes, and the cached ids are compared below without a
    // further wait.
    runSync(rig.cache.whenWritesSettle());
    EXPECT_EQ(threw, c.throws) << c.name;
    if (ids) {
        EXPECT_EQ(*ids, c.expected) << c.name;
    }
    // Counted by path, so the 0 of the offline rows means that this list was not requested at all.
    EXPECT_EQ(rig.transport->countFor(QString::fromLatin1(spec.path)), c.requests) << c.name;
    // Where the server gave no usable list the cache must be as it was, for instance still "old"
    // after the "wrong" answer.
    EXPECT_EQ(cachedIdsOfKind(rig.cache, spec.kind), c.cacheAfter) << c.name;
}

// Every row; the area tree is a bare list only, so it has no member form.
std::vector<CachedReadCase> cachedReadRows(bool withMember) {
    // Whether the cache may stand in depends on the failure. A dead connection and a status of 500
    // both fall back to "old", while a 200 answer of the wrong shape throws although "old" is
    // cached. With an empty cache, a dead connection throws too, but being offline gives an empty
    // list.
    std::vector<CachedReadCase> rows{
        CachedReadCase{"offline with a cache: the cached list, no request",
                       ConnectivityStatus::offline,
                       true,
                       "bare",
                       {"old"},
                       false,
                       0,
                       {"old"}},
        CachedReadCase{"offline without a cache: an empty list, no request",
                       ConnectivityStatus::offline,
                       false,
                       "bare",
                       {},
                       false,
                       0,
                       {}},
        CachedReadCase{"a bare list replaces the cache",
                       ConnectivityStatus::online,
                       true,
                       "bare",
                       {"a", "b"},
                       false,
                       1,
                       {"a", "b"}},
        CachedReadCase{"the list's member is read too",
                       ConnectivityStatus::online,
                       true,
                       "member",
                       {"a", "b"},
                       false,
                       1,
                       {"a", "b"}},
        CachedReadCase{"an object without the member fails even with a cache",
                       ConnectivityStatus::online,
                       true,
                       "wrong",
                       {},
                       true,
                       1,
                       {"old"}},
        CachedReadCase{"a server out of reach: the cached list",
                       ConnectivityStatus::online,
                       true,
                       "down",
                       {"old"},
                       false,
                       1,
                       {"old"}},
        CachedReadCase{"a server out of reach without a cache: the error",
                       ConnectivityStatus::online,
                       false,
                       "down",
                       {},
                       true,
                       1,
                       {}},
        CachedReadCase{
            "an error status: the cached list", ConnectivityStatus::online, true, "500", {"old"}, false, 1, {"old"}}};
    // Takes out the one "member" row and leaves seven. answer is a char pointer, so it is turned
    // into a string first; comparing the pointer with a literal would compare addresses.
    if (!withMember)
        std::erase_if(rows, [](const CachedReadCase& c) { return std::string(c.answer) == "member"; });
    return rows;
}

// One list with seven rows, so seven tests. Leaving the member row out here means that the skip in
// the test body is not reached.
INSTANTIATE_TEST_SUITE_P(Tree, CachedListReads,
                         ::testing::Combine(::testing::Values(ListRead::areaTree),
                                            ::testing::ValuesIn(cachedReadRows(false))));
// Two lists with eight rows, so sixteen tests. The same fixture is instantiated twice, so each
// instantiation needs its own prefix.
INSTANTIATE_TEST_SUITE_P(Lists, CachedListReads,
                         ::testing::Combine(::testing::Values(ListRead::areas, ListRead::projects),
                                            ::testing::ValuesIn(cachedReadRows(true))));

TEST(ProjectListRead, AlwaysAsksForArchivedProjectsAndSaysWhereTheListCameFrom) {
    ProjectRepositoriesRig rig;
    // An archived project goes into the answer to show that the read keeps it, both in the
    // returned list and in the cache.
    Json archived = test::projectJson("p2", "Old");
    archived["archived_at"] = "2026-02-01T00:00:00.000Z";
    rig.transport->script({FakeTransport::answer(200, jsonList({test::projectJson("p1", "A"), archived}))});
    // readProjects also reports where the list came from; getProjects, used in the matrix, is
    // checked for its ids alone.
    const CachedListRead<Project> read = runSync(rig.projects->readProjects());
    ASSERT_EQ(rig.transport->sent.size(), 1);
    EXPECT_EQ(rig.transport->sent[0].pathWithQuery(), QStringLiteral("/projects?include_archived=true"));
    EXPECT_TRUE(read.fromServer);
    EXPECT_EQ(test::recordIds(read.items), (QStringList{"p1", "p2"}));

    // The same rig is used again with a dead connection, so the second read can get p1 and p2 only
    // from what the first one cached.
    rig.transport->script({TransportFailureKind::connectionError});
    const CachedListRead<Project> fallback = runSync(rig.projects->readProjects());
    EXPECT_FALSE(fallback.fromServer);
    EXPECT_EQ(test::recordIds(fallback.items), (QStringList{"p1", "p2"})) << "archived ones are cached too";
}

TEST(AreaTreeRead, AnUnreadableCachedEntryIsLoggedAndTheServerListReplacesIt) {
    ProjectRepositoriesRig rig;
    Json broken = test::areaTreeJson("x", "broken");
    // Without its name the cached entry cannot be decoded as an area, although it still has an id.
    broken.erase("name");
    runSync(rig.cache.putAll(QStringLiteral("area_with_projects"), {broken}));
    rig.transport->script({FakeTransport::answer(200, jsonList({test::areaTreeJson("a1", "Work")}))});
    // Set up before the read, so that the message logged during it is captured.
    test::ScopedLogCapture log;
    // The failed cache read must not reach the caller: the server's list is returned as if the
    // cache had been fine.
    EXPECT_EQ(test::recordIds(runSync(rig.areas->getAreasWithProjects())), QStringList{"a1"});
    // Checks the fixed start of the message; the reason that follows the colon is left open.
    EXPECT_TRUE(log.containsPart(QStringLiteral("[AreaRepository] with-projects cache read failed: ")));
    runSync(rig.cache.whenWritesSettle());
    // x is gone, so the unreadable entry is not kept beside the new one and does not fail the next
    // read again.
    EXPECT_EQ(cachedIdsOfKind(rig.cache, "area_with_projects"), QStringList{"a1"});
}

// Every write as it leaves: method, path (the id one escaped segment) and the body with every key, null for
// what the caller left alone, so the server leaves those fields unchanged.
struct RepositoryWriteCase {
    const char* name;
    std::function<void(ProjectRepositoriesRig&)> call;
    // Has to decode as the record the call returns, or the call would throw before the request is
    // checked. Deletes and reorders are given an empty object.
    Json answer;
    const char* method;
    const char* path;
    const char* body; // "" for none
};

class WritesOnTheWire : public ::testing::TestWithParam<RepositoryWriteCase> {};

TEST_P(WritesOnTheWire, SendTheirPathAndEveryKey) {
    const RepositoryWriteCase& c = GetParam();
    ProjectRepositoriesRig rig;
    // Creates and deletes get a 200 here as well; the table is about the request, not about the
    // status of the answer.
    rig.transport->script({FakeTransport::answer(200, c.answer)});
    c.call(rig);
    // Fatal, because sent[0] is read next; it also catches a call that sends a second request.
    ASSERT_EQ(rig.transport->sent.size(), 1) << c.name;
    const HttpRequest& sent = rig.transport->sent[0];
    EXPECT_EQ(sent.method, QString::fromLatin1(c.method)) << c.name;
    EXPECT_EQ(sent.pathWithQuery(), QString::fromLatin1(c.path)) << c.name;
    // A request without a body becomes "", which is what the row gives for none. No JSON value
    // dumps to empty text, and a null body would read "null", so the two cannot be mixed up.
    const std::string body = sent.data ? sent.data->dump() : std::string();
    // Compared as text, so the order of the keys counts as well as their values.
    EXPECT_EQ(body, c.body) << c.name;
}

// Holds the characters that would change a path if sent raw: the slash adds segments, the question
// mark starts a query and the hash a fragment. Escaped as one segment it reads a%2F..%2Fb%3Fc%23d;
// the dots stay as they are.
const QString kOddId = QStringLiteral("a/../b?c#d");

// The rows also hold two reads, which send a GET and no body. A query value is escaped like a path
// segment: the project id p&1 goes out as p%261, so the ampersand does not start another
// parameter. Tests are named by index, as in case0, since the row names contain characters
// googletest does not accept.
INSTANTIATE_TEST_SUITE_P(
    Cases, WritesOnTheWire,
    ::testing::Values(
        RepositoryWriteCase{"create an area",
                            [](ProjectRepositoriesRig& r) {
                                runSync(r.areas->createArea(
                                    CreateAreaRequest({.id = QStringLiteral("a1"), .name = QStringLiteral("Work")})));
                            },
                            test::areaJson("a1", "Work"), "POST", "/areas",
                            R"({"id":"a1","name":"Work","color":null,"icon":null})"},
        RepositoryWriteCase{
            "rename an area: colour, icon, order, tab and archive stay",
            [](ProjectRepositoriesRig& r) {
                runSync(r.areas->updateArea(kOddId, UpdateAreaRequest({.name = QStringLiteral("Home")})));
            },
            test::areaJson("a1", "Home"), "PUT", "/areas/a%2F..%2Fb%3Fc%23d",
            R"({"name":"Home","color":null,"icon":null,"sort_order":null,"default_tab":null,"archived":null})"},
        RepositoryWriteCase{
            "clear an area's colour",
            [](ProjectRepositoriesRig& r) {
                // A null QString still counts as a value that was given, so color goes out as ""
                // while the members left out go out as null.
                runSync(r.areas->updateArea(QStringLiteral("a1"), UpdateAreaRequest({.color = QString()})));
            },
            test::areaJson("a1", "Home"), "PUT", "/areas/a1",
            R"({"name":null,"color":"","icon":null,"sort_order":null,"default_tab":null,"archived":null})"},
        RepositoryWriteCase{"delete an area", [](ProjectRepositoriesRig& r) { runSync(r.areas->deleteArea(kOddId)); },
                            Json::object(), "DELETE", "/areas/a%2F..%2Fb%3Fc%23d", ""},
        RepositoryWriteCase{"reorder areas",
                            [](ProjectRepositoriesRig& r) {
                                // The ids go out in the order given, a2 before a1, because that
                                // order is the content of the request.
                                runSync(r.areas->reorderAreas({"a2", "a1"}));
                            },
                            Json::object(), "POST", "/areas/reorder", R"({"area_ids":["a2","a1"]})"},
        RepositoryWriteCase{
            "create a sub-project: no area",
            [](ProjectRepositoriesRig& r) {
                // Only the parent is set, so area_id goes out as null next to parent_project_id.
                runSync(r.projects->createProject(CreateProjectRequest({.id = QStringLiteral("p2"),
                                                                        .name = QStringLiteral("Sub"),
                                                                        .parentProjectId = QStringLiteral("p1")})));
            },
            test::projectJson("p2", "Sub", std::nullopt, "p1"), "POST", "/projects",
            R"({"id":"p2","name":"Sub","color":null,"icon":null,"area_id":null,"parent_project_id":"p1"})"},
        RepositoryWriteCase{
            "archive a project: ten keys, the rest null",
            [](ProjectRepositoriesRig& r) {
                // archived and expected_version carry values and the other eight keys are null,
                // which makes the ten of the row's name.
                runSync(
                    r.projects->updateProject(kOddId, UpdateProjectRequest({.archived = true, .expectedVersion = 3})));
            },
            test::projectJson("p1", "A"), "PUT", "/projects/a%2F..%2Fb%3Fc%23d",
            R"({"name":null,"color":null,"icon":null,"area_id":null,"parent_project_id":null,)"
            R"("view_mode":null,"sort_order":null,"default_tab":null,"archived":true,"expected_version":3})"},
        RepositoryWriteCase{"read one project",
                            [](ProjectRepositoriesRig& r) { runSync(r.projects->getProject(kOddId)); },
                            test::projectJson("p1", "A"), "GET", "/projects/a%2F..%2Fb%3Fc%23d", ""},
        RepositoryWriteCase{"delete a project",
                            [](ProjectRepositoriesRig& r) { runSync(r.projects->deleteProject(kOddId)); },
                            Json::object(), "DELETE", "/projects/a%2F..%2Fb%3Fc%23d", ""},
        RepositoryWriteCase{"reorder projects with neither area nor parent",
                            [](ProjectRepositoriesRig& r) {
                                // Here an absent argument leaves its key out altogether, unlike
                                // the create and update bodies, which send null. With neither area
                                // nor parent the body is the id list alone.
                                runSync(r.projects->reorderProjects({"p2", "p1"}, std::nullopt, std::nullopt));
                            },
                            Json::object(), "POST", "/projects/reorder", R"({"project_ids":["p2","p1"]})"},
        RepositoryWriteCase{"reorder an area's projects",
                            [](ProjectRepositoriesRig& r) {
                                // With an area given, area_id joins the body and parent_project_id
                                // stays out; the next row is the reverse.
                                runSync(r.projects->reorderProjects({"p1"}, QStringLiteral("a1"), std::nullopt));
                            },
                            Json::object(), "POST", "/projects/reorder", R"({"area_id":"a1","project_ids":["p1"]})"},
        RepositoryWriteCase{"reorder sub-projects",
                            [](ProjectRepositoriesRig& r) {
                                runSync(r.projects->reorderProjects({"s1"}, std::nullopt, QStringLiteral("p1")));
                            },
                            Json::object(), "POST", "/projects/reorder",
                            R"({"parent_project_id":"p1","project_ids":["s1"]})"},
        RepositoryWriteCase{"list a project's sections",
                            [](ProjectRepositoriesRig& r) { runSync(r.sections->getSections(QStringLiteral("p&1"))); },
                            Json::array(), "GET", "/sections?project_id=p%261", ""},
        RepositoryWriteCase{
            "create a section",
            [](ProjectRepositoriesRig& r) {
                // A section has three keys on creation, and the row sets all of them, so no null
                // appears in the body.
                runSync(r.sections->createSection(CreateSectionRequest(
                    {.id = QStringLiteral("s1"), .name = QStringLiteral("Doing"), .projectId = QStringLiteral("p1")})));
            },
            test::sectionJson("s1", "p1", "Doing"), "POST", "/sections",
            R"({"id":"s1","name":"Doing","project_id":"p1"})"},
        RepositoryWriteCase{"collapse a section: name and archive stay",
                            [](ProjectRepositoriesRig& r) {
                                // The flag alone is set; name and archived go out as null.
                                runSync(r.sections->updateSection(kOddId, UpdateSectionRequest({.isCollapsed = true})));
                            },
                            test::sectionJson("s1", "p1", "Doing"), "PUT", "/sections/a%2F..%2Fb%3Fc%23d",
                            R"({"name":null,"is_collapsed":true,"archived":null})"},
        RepositoryWriteCase{"delete a section",
                            [](ProjectRepositoriesRig& r) { runSync(r.sections->deleteSection(kOddId)); },
                            Json::object(), "DELETE", "/sections/a%2F..%2Fb%3Fc%23d", ""},
        RepositoryWriteCase{"reorder sections",
                            [](ProjectRepositoriesRig& r) {
                                runSync(r.sections->reorderSections(QStringLiteral("p1"), {"s2", "s1"}));
                            },
                            Json::object(), "POST", "/sections/reorder",
                            R"({"project_id":"p1","section_ids":["s2","s1"]})"}),
    [](const ::testing::TestParamInfo<RepositoryWriteCase>& info) { return "case" + std::to_string(info.index); });

// Answers of the wrong shape are unreadable answers, never a crash or a silent empty record.
TEST(ProjectRepositoryAnswers, OfTheWrongShapeFailClearly) {
    // Four calls are crossed with two answers, so eight pairs run, each on a rig of its own.
    const std::vector<std::pair<const char*, std::function<void(ProjectRepositoriesRig&)>>> calls{
        {"create area",
         [](ProjectRepositoriesRig& r) {
             runSync(r.areas->createArea(CreateAreaRequest({.name = QStringLiteral("x")})));
         }},
        {"update project",
         [](ProjectRepositoriesRig& r) {
             // An empty request will do, since it is the answer that is being tested.
             runSync(r.projects->updateProject(QStringLiteral("p"), UpdateProjectRequest()));
         }},
        {"sections", [](ProjectRepositoriesRig& r) { runSync(r.sections->getSections(QStringLiteral("p"))); }},
        {"create section",
         [](ProjectRepositoriesRig& r) {
             runSync(r.sections->createSection(
                 CreateSectionRequest({.name = QStringLiteral("x"), .projectId = QStringLiteral("p")})));
         }},
    };
    // The answers are written for calls that expect one record; the loop below reshapes them for
    // the section list.
    const std::vector<std::pair<const char*, Json>> answers{
        {"a list for an object (or an object for a list)", Json::array()},
        {"a record without its name", Json{{"id", "x"}, {"created_at", "2026-01-01T00:00:00.000Z"}}},
    };
    for (const auto& [callName, call] : calls) {
        for (const auto& [answerName, body] : answers) {
            ProjectRepositoriesRig rig;
            Json shaped = body;
            // For a section list an empty array would be a valid answer, so it is turned into an
            // empty object. The record without a name is wrapped in a list instead, so the fault
            // lies in the item and not in the outer shape.
            if (QString::fromLatin1(callName) == QStringLiteral("sections") && shaped.is_array())
                shaped = Json::object();
            else if (QString::fromLatin1(callName) == QStringLiteral("sections"))
                shaped = jsonList({body});
            rig.transport->script({FakeTransport::answer(200, shaped)});
            try {
                call(rig);
                // Reached when the call returns normally; the failure is recorded and the
                // remaining pairs still run.
                ADD_FAILURE() << callName << " / " << answerName << ": no error";
            } catch (const ApiError& error) {
                // The status was 200, so the error must be marked as a parse error and not look
                // like a refusal by the server.
                EXPECT_TRUE(error.isParseError()) << callName << " / " << answerName;
            }
        }
    }
}

TEST(ProjectRepositoryCache, WritesKeepTheCachedRecordsInStep) {
    ProjectRepositoriesRig rig;
    // Nothing is cached beforehand, so p1 can appear under "project" only through the create,
    // which stores the record the server answered with.
    rig.transport->script({FakeTransport::answer(201, test::projectJson("p1", "A"))});
    runSync(
        rig.projects->createProject(CreateProjectRequest({.id = QStringLiteral("p1"), .name = QStringLiteral("A")})));
    rig.transport->script({FakeTransport::answer(201, test::areaJson("a1", "Work"))});
    runSync(rig.areas->createArea(CreateAreaRequest({.id = QStringLiteral("a1"), .name = QStringLiteral("Work")})));
    EXPECT_EQ(cachedIdsOfKind(rig.cache, "project"), QStringList{"p1"});
    EXPECT_EQ(cachedIdsOfKind(rig.cache, "area"), QStringList{"a1"});
    rig.transport->script({FakeTransport::answer(204, nullptr)});
    runSync(rig.projects->deleteProject(QStringLiteral("p1")));
    runSync(rig.areas->deleteArea(QStringLiteral("a1")));
    // The deletes take out the records the creates had added, so both kinds end up empty.
    EXPECT_EQ(cachedIdsOfKind(rig.cache, "project"), QStringList{});
    EXPECT_EQ(cachedIdsOfKind(rig.cache, "area"), QStringList{});
}

TEST(ProjectRepositoryFailures, ReachTheCallerAsApiErrors) {
    ProjectRepositoriesRig rig;
    rig.transport->script({TransportFailureKind::connectionError});
    // The failed connection must surface as an ApiError, so a caller has one exception type to
    // handle.
    EXPECT_THROW(runSync(rig.sections->getSections(QStringLiteral("p"))), ApiError);
    rig.transport->script({FakeTransport::answer(409, Json{{"message", "stale"}})});
    try {
        // The request carries nothing but the expected version, which is enough for the scripted
        // 409.
        runSync(rig.projects->updateProject(QStringLiteral("p"), UpdateProjectRequest({.expectedVersion = 1})));
        // FAIL returns from the test at once, unlike ADD_FAILURE; nothing after this block is left
        // to check.
        FAIL() << "no error";
    } catch (const ApiError& error) {
        // The server's status survives in the error, so a caller can tell a version conflict from
        // other failures.
        EXPECT_EQ(error.statusCode(), 409);
    }
}

} // namespace
} // namespace korvella
