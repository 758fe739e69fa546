#pragma once

#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/storage/entity_cache.h"
#include "data/repositories/area_repository.h"
#include "data/repositories/project_repository.h"
#include "data/repositories/section_repository.h"
#include "support/fake_transport.h"
#include "support/pending_result.h"
#include "support/task_fixtures.h"

#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace korvella::test {

// Builds the tree form of an area, which carries a `projects` array and, unlike areaJson, no
// timestamps. Without the last argument the array is empty, not null or absent.
inline Json areaTreeJson(const char* id, const char* name, Json projects = Json::array()) {
    Json area = Json::object();
    area["id"] = id;
    area["name"] = name;
    area["color"] = nullptr;
    area["icon"] = nullptr;
    area["sort_order"] = 0;
    area["default_tab"] = "tasks";
    area["projects"] = std::move(projects);
    return area;
}

// Builds the flat form of an area, with timestamps and no `projects` key. The fake area repository
// starts its write answers from this and overwrites the id and name.
inline Json areaJson(const char* id, const char* name) {
    Json area = Json::object();
    area["id"] = id;
    area["name"] = name;
    area["color"] = nullptr;
    area["icon"] = nullptr;
    area["sort_order"] = 0;
    area["default_tab"] = "tasks";
    area["created_at"] = "2026-01-01T00:00:00.000Z";
    area["updated_at"] = "2026-01-01T00:00:00.000Z";
    return area;
}

// An omitted area or parent id is written as an explicit null, so both keys are present in every
// project. The version starts at 1 unless given, and FakeProjectRepository raises it with each
// applied update.
inline Json projectJson(const char* id, const char* name, std::optional<const char*> areaId = std::nullopt,
                        std::optional<const char*> parentId = std::nullopt, qint64 version = 1) {
    Json project = Json::object();
    project["id"] = id;
    project["name"] = name;
    project["color"] = "#AE5F4D";
    project["icon"] = "58055";
    // Both branches are wrapped in Json so that a missing id becomes a JSON null. Unwrapped, they
    // would share the type const char* and a null pointer would be converted as if it were a
    // string.
    project["area_id"] = areaId ? Json(*areaId) : Json(nullptr);
    project["parent_project_id"] = parentId ? Json(*parentId) : Json(nullptr);
    project["view_mode"] = "list";
    project["sort_order"] = 0;
    project["default_tab"] = "tasks";
    project["archived_at"] = nullptr;
    project["created_at"] = "2026-01-01T00:00:00.000Z";
    project["updated_at"] = "2026-01-01T00:00:00.000Z";
    project["version"] = version;
    return project;
}

inline Json sectionJson(const char* id, const char* projectId, const char* name, qint64 sortOrder = 0) {
    Json section = Json::object();
    section["id"] = id;
    section["project_id"] = projectId;
    section["name"] = name;
    section["sort_order"] = sortOrder;
    section["is_collapsed"] = false;
    section["archived_at"] = nullptr;
    section["created_at"] = "2026-01-01T00:00:00.000Z";
    section["updated_at"] = "2026-01-01T00:00:00.000Z";
    return section;
}

// Takes no version, so the result has version 1; a test that needs another one has to go through
// projectJson.
inline Project makeProject(const char* id, const char* name, std::optional<const char*> areaId = std::nullopt,
                           std::optional<const char*> parentId = std::nullopt) {
    return Project::fromJson(projectJson(id, name, areaId, parentId));
}

inline Section makeSection(const char* id, const char* projectId, const char* name, qint64 sortOrder = 0) {
    return Section::fromJson(sectionJson(id, projectId, name, sortOrder));
}

// An area of the tree with top-level projects `projects` (each given as id and name).
inline AreaWithProjects makeAreaTree(const char* id, const char* name, std::initializer_list<Json> projects = {}) {
    // Starts as an array so that an area without projects gets an empty list instead of a null.
    Json list = Json::array();
    for (const Json& p : projects)
        list.push_back(p);
    return AreaWithProjects::fromJson(areaTreeJson(id, name, std::move(list)));
}

// A tree node: a top-level project with its sub-projects (full project objects).
inline Json projectNodeJson(const char* id, const char* name, const char* areaId,
                            std::initializer_list<Json> subprojects = {}) {
    // No parent id is passed, which makes this node top-level. The sub-projects are added as they
    // are, so each must already carry its own parent and area ids.
    Json node = projectJson(id, name, areaId);
    Json subs = Json::array();
    for (const Json& s : subprojects)
        subs.push_back(s);
    node["subprojects"] = std::move(subs);
    return node;
}

// Keeps the order and any duplicates of the records, so comparing the result with an expected list
// checks the order as well as the content.
template <class T> QStringList recordIds(const QList<T>& records) {
    QStringList ids;
    for (const T& record : records)
        ids << record.id();
    return ids;
}

// The three repositories over one scripted transport and an entity cache in a temporary folder.
struct ProjectRepositoriesRig {
    // The initializers depend on the member order: `dir` must exist before its path is given to
    // `cache`, and `transport` has its default value before the body hands it to the client.
    explicit ProjectRepositoriesRig(ConnectivityStatus status = ConnectivityStatus::online)
        : cache(dir.path() + QStringLiteral("/entity_cache"))
        , connectivity(connectivityIn(status)) {
        // The user is set before any repository receives the cache, so none of them meets it
        // without one.
        cache.setUser(QStringLiteral("u1"));
        client = std::make_shared<ApiClient>(ClientOptions{QStringLiteral("http://127.0.0.1:1")}, transport);
        // The area and project repositories get the address of the rig's own cache, so they should
        // not be used after the rig is gone. The section repository below gets neither cache nor
        // connectivity.
        areas = std::make_shared<AreaRepository>(client, &cache, connectivity);
        projects = std::make_shared<ProjectRepository>(client, &cache, connectivity);
        sections = std::make_shared<SectionRepository>(client);
    }

    // Declared before `cache` so that it is destroyed after it; the temporary folder is removed
    // only once the cache is gone.
    QTemporaryDir dir;
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    EntityCache cache;
    std::shared_ptr<ConnectivityService> connectivity;
    std::shared_ptr<ApiClient> client;
    std::shared_ptr<AreaRepository> areas;
    std::shared_ptr<ProjectRepository> projects;
    std::shared_ptr<SectionRepository> sections;
};

// How a scripted write ends.
enum class WriteOutcome { ok, queued, conflict, failure };

// Returns normally only for `ok`. The fakes call it inside coroutines, so the exception is held in
// the returned task and reaches the caller when the task is awaited. A queued write carries only
// its message, while conflict and failure also carry the status 409 or 500.
inline void throwFor(WriteOutcome outcome) {
    switch (outcome) {
    case WriteOutcome::queued:
        throw ApiError(QStringLiteral("OFFLINE_QUEUED"));
    case WriteOutcome::conflict:
        throw ApiError(QStringLiteral("It changed on another device"), 409);
    case WriteOutcome::failure:
        throw ApiError(QStringLiteral("Server error"), 500);
    case WriteOutcome::ok:
        break;
    }
}

// The area repository without a server: lists `tree`, answers each write as `outcome` says and records it.
class FakeAreaRepository final : public AreaRepository {
public:
    // The base class gets a null client, so tests should keep to the methods overridden here.
    explicit FakeAreaRepository(QList<AreaWithProjects> initial = {})
        : AreaRepository(nullptr)
        , tree(std::move(initial)) {}

    QCoro::Task<CachedListRead<AreaWithProjects>> readAreasWithProjects(std::shared_ptr<CancelToken>) override {
        // Counted before the failure check, so `loads` includes attempts that fail.
        ++loads;
        if (failLoads)
            throw ApiError(QStringLiteral("Server error"), 500);
        CachedListRead<AreaWithProjects> read;
        read.items = tree;
        // Offline changes only where the list claims to come from; the items are the same ones, as
        // if served from a cache.
        read.fromServer = !offline;
        co_return read;
    }
    QCoro::Task<Area> createArea(CreateAreaRequest request, std::shared_ptr<CancelToken>,
                                 std::optional<QString>) override {
        writes << QStringLiteral("POST ") + request.id().value_or(QString());
        // Must come before the tree is touched: with any outcome but `ok`, a later read does not
        // show the new area.
        throwFor(outcome);
        Json json = areaJson("", "");
        json["id"] = request.id().value_or(QString()).toStdString();
        json["name"] = request.name().toStdString();
        // The tree needs a `projects` array and the answer does not, so the array goes on a copy
        // and `json` stays a flat area.
        Json node = json;
        node["projects"] = Json::array();
        tree.append(AreaWithProjects::fromJson(node));
        co_return Area::fromJson(json);
    }
    // Only answers and leaves `tree` alone, so a later read still has the old name. A request
    // without a name is answered with the name "same", whatever the area is called in the tree.
    QCoro::Task<Area> updateArea(QString areaId, UpdateAreaRequest request, std::shared_ptr<CancelToken>) override {
        writes << QStringLiteral("PUT ") + areaId;
        throwFor(outcome);
        Json json = areaJson("", "");
        json["id"] = areaId.toStdString();
        json["name"] = request.name().value_or(QStringLiteral("same")).toStdString();
        co_return Area::fromJson(json);
    }
    // Records the call without removing the area from `tree`; a test that reloads after a deletion
    // has to edit the tree itself.
    QCoro::Task<> deleteArea(QString areaId, std::shared_ptr<CancelToken>) override {
        writes << QStringLiteral("DELETE ") + areaId;
        throwFor(outcome);
        co_return;
    }
    QCoro::Task<> reorderAreas(QStringList areaIds, std::shared_ptr<CancelToken>) override {
        // One entry holds the whole order: ids a and b give "REORDER a,b".
        writes << QStringLiteral("REORDER ") + areaIds.join(',');
        throwFor(outcome);
        co_return;
    }

    QList<AreaWithProjects> tree;
    // Stays in force for every following write until the test sets another value.
    WriteOutcome outcome = WriteOutcome::ok;
    bool failLoads = false;
    bool offline = false;
    int loads = 0;
    QStringList writes;
};

// The project repository without a server: `server` is what it holds; writes answer as `outcome` says.
class FakeProjectRepository final : public ProjectRepository {
public:
    explicit FakeProjectRepository(QList<Project> initial = {})
        : ProjectRepository(nullptr)
        , server(std::move(initial)) {}

    QCoro::Task<CachedListRead<Project>> readProjects(std::shared_ptr<CancelToken>) override {
        ++loads;
        if (failLoads)
            throw ApiError(QStringLiteral("Server error"), 500);
        CachedListRead<Project> read;
        read.items = server;
        read.fromServer = !offline;
        co_return read;
    }
    // Counted and failed through `fetches` and `failFetch`, apart from the list's `loads` and
    // `failLoads`, so a test can break one kind of read while the other works.
    QCoro::Task<Project> getProject(QString projectId, std::shared_ptr<CancelToken>) override {
        ++fetches;
        if (failFetch)
            throw ApiError(QStringLiteral("Server error"), 500);
        for (const Project& p : server)
            if (p.id() == projectId)
                co_return p;
        throw ApiError(QStringLiteral("Not found"), 404);
    }
    QCoro::Task<Project> createProject(CreateProjectRequest request, std::shared_ptr<CancelToken>,
                                       std::optional<QString>) override {
        writes << QStringLiteral("POST ") + request.id().value_or(QString());
        // Keeps the full request, even for a write that then throws, so a test can check fields
        // that the short text in `writes` leaves out.
        creates << request;
        throwFor(outcome);
        Json json = projectJson("", "");
        json["id"] = request.id().value_or(QString()).toStdString();
        json["name"] = request.name().toStdString();
        // Differs from the 0 that projectJson sets, so the answer's sort order can be told from
        // the fixture default. Apart from id and name, the other fields keep the defaults, for
        // example a null area id.
        json["sort_order"] = 7;
        Project created = Project::fromJson(json);
        server.append(created);
        co_return created;
    }
    QCoro::Task<Project> updateProject(QString projectId, UpdateProjectRequest request,
                                       std::shared_ptr<CancelToken>) override {
        writes << QStringLiteral("PUT ") + projectId;
        updates << request;
        throwFor(outcome);
        // Iterates by non-const reference because the assignment must change the stored project.
        // Fields absent from the request fall back to their current values, and the version rises
        // by one: a project at version 1 is stored and answered at version 2. A conflict throws
        // earlier and leaves the version as it was.
        for (Project& p : server)
            if (p.id() == projectId) {
                // Keeps what it applied, as the server would.
                p = p.copyWith({.name = request.name().value_or(p.name()),
                                .viewMode = request.viewMode().value_or(p.viewMode()),
                                .defaultTab = request.defaultTab().value_or(p.defaultTab()),
                                .version = p.version() + 1});
                co_return p;
            }
        // Reached when no stored project has the id; the attempt is already in `writes` and
        // `updates` by then.
        throw ApiError(QStringLiteral("Not found"), 404);
    }
    QCoro::Task<> deleteProject(QString projectId, std::shared_ptr<CancelToken>) override {
        writes << QStringLiteral("DELETE ") + projectId;
        throwFor(outcome);
        co_return;
    }
    // The two optional ids are ignored: neither the record nor `server` shows them, and the stored
    // order does not change.
    QCoro::Task<> reorderProjects(QStringList projectIds, std::optional<QString>, std::optional<QString>,
                                  std::shared_ptr<CancelToken>) override {
        writes << QStringLiteral("REORDER ") + projectIds.join(',');
        throwFor(outcome);
        co_return;
    }

    QList<Project> server;
    WriteOutcome outcome = WriteOutcome::ok;
    bool failLoads = false;
    bool failFetch = false;
    bool offline = false;
    int loads = 0;
    int fetches = 0;
    QStringList writes;
    QList<CreateProjectRequest> creates;
    QList<UpdateProjectRequest> updates;
};

// The section repository without a server.
class FakeSectionRepository final : public SectionRepository {
public:
    explicit FakeSectionRepository(QList<Section> initial = {})
        : SectionRepository(nullptr)
        , server(std::move(initial)) {}

    // Returns the project's sections in stored order, without sorting by sort order. A project
    // with none, or an unknown id, gives an empty list and no error.
    QCoro::Task<QList<Section>> getSections(QString projectId, std::shared_ptr<CancelToken>) override {
        QList<Section> out;
        for (const Section& s : server)
            if (s.projectId() == projectId)
                out << s;
        co_return out;
    }
    QCoro::Task<Section> createSection(CreateSectionRequest request, std::shared_ptr<CancelToken>,
                                       std::optional<QString>) override {
        writes << QStringLiteral("POST ") + request.id().value_or(QString());
        throwFor(outcome);
        Json json = sectionJson("", "", "");
        json["id"] = request.id().value_or(QString()).toStdString();
        json["project_id"] = request.projectId().toStdString();
        json["name"] = request.name().toStdString();
        // A fixed position unlike the default 0 of sectionJson. The new section is only returned,
        // not added to `server`, so getSections will not list it.
        json["sort_order"] = 3000;
        co_return Section::fromJson(json);
    }
    QCoro::Task<Section> updateSection(QString sectionId, UpdateSectionRequest request,
                                       std::shared_ptr<CancelToken>) override {
        writes << QStringLiteral("PUT ") + sectionId;
        throwFor(outcome);
        for (const Section& s : server)
            if (s.id() == sectionId) {
                // Works on a copy: the answer shows the new name and collapsed state while
                // `server` keeps the old ones, unlike updateProject, which stores its result.
                Section answer = s.copyWith({.name = request.name().value_or(s.name()),
                                             .isCollapsed = request.isCollapsed().value_or(s.isCollapsed())});
                co_return answer;
            }
        throw ApiError(QStringLiteral("Not found"), 404);
    }
    QCoro::Task<> deleteSection(QString sectionId, std::shared_ptr<CancelToken>) override {
        writes << QStringLiteral("DELETE ") + sectionId;
        throwFor(outcome);
        co_return;
    }
    // The project id is dropped, so the record holds only the section ids in their new order.
    QCoro::Task<> reorderSections(QString, QStringList sectionIds, std::shared_ptr<CancelToken>) override {
        writes << QStringLiteral("REORDER ") + sectionIds.join(',');
        throwFor(outcome);
        co_return;
    }

    QList<Section> server;
    WriteOutcome outcome = WriteOutcome::ok;
    QStringList writes;
};

} // namespace korvella::test
