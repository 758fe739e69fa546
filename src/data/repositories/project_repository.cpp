/*
 * Fetches and changes projects over HTTP and mirrors the answers into the entity cache under
 * "project". The list read leaves the choice between server and cache to readCachedList. Single
 * reads and updates parse the answer first and then store its raw JSON under the requested id,
 * while a create has no such id and takes it from the answer. Deletes drop the cached entry after
 * the server has agreed. The cache pointer may be null, in which case the requests work the same
 * and nothing is stored.
 */
#include "data/repositories/project_repository.h"

namespace korvella {
namespace {

const QString kProjectCacheKind = QStringLiteral("project");
// Names the log source when the cached projects cannot be read; the list read then goes on without
// a fallback.
const QString kProjectRepositorySource = QStringLiteral("[ProjectRepository]");

Project readProjectRecord(const Json& json) {
    return Project::fromJson(json);
}

// cacheFallback keeps its default of true, so a failed GET yields the cached projects if there are
// some and throws otherwise. The last true makes the read wait for its cache write.
CachedListSpec projectListSpec() {
    return {kProjectCacheKind,
            QStringLiteral("/projects"),
            {{QStringLiteral("include_archived"), QStringLiteral("true")}},
            "projects",
            QStringLiteral("ProjectRepository.getProjects"),
            kProjectRepositorySource,
            QStringLiteral("Cache read failed"),
            true};
}

// The id becomes one encoded segment: "a?b" gives /projects/a%3Fb. An empty id, "." or ".." throws
// before anything is sent.
QString projectPath(const QString& id) {
    return pathWithId(QStringLiteral("/projects"), id);
}

} // namespace

// An absent optional leaves its key out, whereas one holding an empty string is sent as "". Ids b,
// a with area "7" and no parent give {"area_id": "7", "project_ids": ["b", "a"]}; the order of the
// ids is the order being requested.
Json ProjectRepository::reorderBody(const QStringList& projectIds, const std::optional<QString>& areaId,
                                    const std::optional<QString>& parentProjectId) {
    Json body = Json::object();
    if (areaId)
        body["area_id"] = areaId->toStdString();
    if (parentProjectId)
        body["parent_project_id"] = parentProjectId->toStdString();
    body["project_ids"] = idListJson(projectIds);
    return body;
}

QCoro::Task<CachedListRead<Project>> ProjectRepository::readProjects(std::shared_ptr<CancelToken> cancel) {
    CachedListSpec spec = projectListSpec();
    auto reading = readCachedList<Project>(m_client, m_cache, m_connectivity, std::move(spec), &readProjectRecord,
                                           std::move(cancel));
    CachedListRead<Project> read = co_await reading;
    co_return read;
}

// Returns the items without saying where they came from; use readProjects when cached projects
// must not pass for the server's answer.
QCoro::Task<QList<Project>> ProjectRepository::getProjects(std::shared_ptr<CancelToken> cancel) {
    auto reading = readProjects(std::move(cancel));
    CachedListRead<Project> read = co_await reading;
    co_return std::move(read.items);
}

QCoro::Task<Project> ProjectRepository::getProject(QString projectId, std::shared_ptr<CancelToken> cancel) {
    auto get =
        sendApiRequest(m_client, QStringLiteral("GET"), projectPath(projectId), {}, std::nullopt, std::move(cancel));
    HttpResponse response = co_await get;
    // Parsing comes before the cache write on purpose: an answer that is not a readable project
    // throws here, and the entry cached earlier stays.
    Project project =
        readResponseObject(response.data, &readProjectRecord, QStringLiteral("ProjectRepository.getProject"));
    if (m_cache) {
        // Stores the raw answer rather than the parsed project, so the cached entry has the same
        // JSON form that readProjectRecord reads back in a list fallback.
        auto storing = m_cache->put(kProjectCacheKind, projectId, response.data);
        co_await storing;
    }
    co_return project;
}

QCoro::Task<Project> ProjectRepository::createProject(CreateProjectRequest request, std::shared_ptr<CancelToken> cancel,
                                                      std::optional<QString> idempotencyKey) {
    auto post = sendApiRequest(m_client, QStringLiteral("POST"), QStringLiteral("/projects"), {}, request.toJson(),
                               std::move(cancel), idempotencyHeaders(idempotencyKey));
    HttpResponse response = co_await post;
    // readRecordAnswer caches under the id of the parsed record and finishes that write before the
    // project is returned.
    auto reading =
        readRecordAnswer<Project>(std::move(response), &readProjectRecord,
                                  QStringLiteral("ProjectRepository.createProject"), m_cache, kProjectCacheKind);
    Project project = co_await reading;
    co_return project;
}

QCoro::Task<Project> ProjectRepository::updateProject(QString projectId, UpdateProjectRequest request,
                                                      std::shared_ptr<CancelToken> cancel) {
    auto put = sendApiRequest(m_client, QStringLiteral("PUT"), projectPath(projectId), {}, request.toJson(),
                              std::move(cancel));
    HttpResponse response = co_await put;
    Project project =
        readResponseObject(response.data, &readProjectRecord, QStringLiteral("ProjectRepository.updateProject"));
    // The cached entry is replaced by what the server answered, not by the request, whose null
    // fields mean "unchanged" and would not make a whole project.
    if (m_cache) {
        auto storing = m_cache->put(kProjectCacheKind, projectId, response.data);
        co_await storing;
    }
    co_return project;
}

QCoro::Task<> ProjectRepository::deleteProject(QString projectId, std::shared_ptr<CancelToken> cancel) {
    auto del =
        sendApiRequest(m_client, QStringLiteral("DELETE"), projectPath(projectId), {}, std::nullopt, std::move(cancel));
    co_await del;
    // A failed or cancelled delete has thrown by now, so the project stays cached and can still be
    // listed offline.
    if (m_cache) {
        auto removing = m_cache->remove(kProjectCacheKind, projectId);
        co_await removing;
    }
}

QCoro::Task<> ProjectRepository::reorderProjects(QStringList projectIds, std::optional<QString> areaId,
                                                 std::optional<QString> parentProjectId,
                                                 std::shared_ptr<CancelToken> cancel) {
    auto post = sendApiRequest(m_client, QStringLiteral("POST"), QStringLiteral("/projects/reorder"), {},
                               reorderBody(projectIds, areaId, parentProjectId), std::move(cancel));
    // The answer's content is not used; awaiting it is what lets a failure or cancellation reach
    // the caller.
    co_await post;
}

} // namespace korvella
