/*
 * Reads and writes areas over HTTP and keeps a local cache beside them. The two list reads
 * describe themselves in a CachedListSpec and leave the choice between server and cache to
 * readCachedList. A write goes to the server first and touches the cache after the answer is in,
 * so a request that throws leaves the cached entry as it was. The cache pointer is not owned and
 * may be null, which is why updateArea and deleteArea test it.
 */
#include "data/repositories/area_repository.h"

namespace korvella {
namespace {

// Keys of two separate sets of cached entries. A list read and the writes that maintain it must
// use the same word; createArea, updateArea and deleteArea work on "area" entries and leave
// "area_with_projects" to its own list read.
const QString kAreaCacheKind = QStringLiteral("area");
const QString kAreaTreeCacheKind = QStringLiteral("area_with_projects");
const QString kAreaRepositorySource = QStringLiteral("[AreaRepository]");

Area readAreaRecord(const Json& json) {
    return Area::fromJson(json);
}
AreaWithProjects readAreaTreeRecord(const Json& json) {
    return AreaWithProjects::fromJson(json);
}

// The values are positional and must follow the field order of CachedListSpec. The null member
// says that the answer is itself the list, where areaListSpec names "areas" as the member that
// holds it.
CachedListSpec areaTreeSpec() {
    return {kAreaTreeCacheKind,
            QStringLiteral("/areas/with-projects"),
            {},
            nullptr,
            QStringLiteral("AreaRepository.getAreasWithProjects"),
            kAreaRepositorySource,
            QStringLiteral("with-projects cache read failed"),
            false};
}

CachedListSpec areaListSpec() {
    return {kAreaCacheKind,
            QStringLiteral("/areas"),
            {},
            "areas",
            QStringLiteral("AreaRepository.getAreas"),
            kAreaRepositorySource,
            QStringLiteral("Cache read failed"),
            true};
}

Json areaIdsBody(const QStringList& ids) {
    Json body = Json::object();
    body["area_ids"] = idListJson(ids);
    return body;
}

} // namespace

QCoro::Task<CachedListRead<AreaWithProjects>>
AreaRepository::readAreasWithProjects(std::shared_ptr<CancelToken> cancel) {
    CachedListSpec spec = areaTreeSpec();
    auto reading = readCachedList<AreaWithProjects>(m_client, m_cache, m_connectivity, std::move(spec),
                                                    &readAreaTreeRecord, std::move(cancel));
    CachedListRead<AreaWithProjects> read = co_await reading;
    co_return read;
}

QCoro::Task<QList<AreaWithProjects>> AreaRepository::getAreasWithProjects(std::shared_ptr<CancelToken> cancel) {
    // Goes through the virtual read, so an override of that one serves both calls; whether the
    // server answered is dropped here.
    auto reading = readAreasWithProjects(std::move(cancel));
    CachedListRead<AreaWithProjects> read = co_await reading;
    co_return std::move(read.items);
}

QCoro::Task<QList<Area>> AreaRepository::getAreas(std::shared_ptr<CancelToken> cancel) {
    CachedListSpec spec = areaListSpec();
    auto reading =
        readCachedList<Area>(m_client, m_cache, m_connectivity, std::move(spec), &readAreaRecord, std::move(cancel));
    CachedListRead<Area> read = co_await reading;
    co_return std::move(read.items);
}

QCoro::Task<Area> AreaRepository::createArea(CreateAreaRequest request, std::shared_ptr<CancelToken> cancel,
                                             std::optional<QString> idempotencyKey) {
    auto post = sendApiRequest(m_client, QStringLiteral("POST"), QStringLiteral("/areas"), {}, request.toJson(),
                               std::move(cancel), idempotencyHeaders(idempotencyKey));
    HttpResponse response = co_await post;
    // The cache and its kind go along so that the new record can be stored under them. m_cache is
    // passed as it is, null included.
    auto reading = readRecordAnswer<Area>(std::move(response), &readAreaRecord,
                                          QStringLiteral("AreaRepository.createArea"), m_cache, kAreaCacheKind);
    Area area = co_await reading;
    co_return area;
}

QCoro::Task<Area> AreaRepository::getArea(QString areaId, std::shared_ptr<CancelToken> cancel) {
    auto get = sendApiRequest(m_client, QStringLiteral("GET"), pathWithId(QStringLiteral("/areas"), areaId), {},
                              std::nullopt, std::move(cancel));
    HttpResponse response = co_await get;
    co_return readResponseObject(response.data, &readAreaRecord, QStringLiteral("AreaRepository.getArea"));
}

QCoro::Task<Area> AreaRepository::updateArea(QString areaId, UpdateAreaRequest request,
                                             std::shared_ptr<CancelToken> cancel) {
    auto put = sendApiRequest(m_client, QStringLiteral("PUT"), pathWithId(QStringLiteral("/areas"), areaId), {},
                              request.toJson(), std::move(cancel));
    HttpResponse response = co_await put;
    Area area = readResponseObject(response.data, &readAreaRecord, QStringLiteral("AreaRepository.updateArea"));
    // Reached once the answer has been read as an Area, so an unreadable one throws before it can
    // replace the cached entry. What is stored is the answer's JSON, under the id the caller asked
    // for.
    if (m_cache) {
        auto storing = m_cache->put(kAreaCacheKind, areaId, response.data);
        co_await storing;
    }
    co_return area;
}

QCoro::Task<> AreaRepository::deleteArea(QString areaId, std::shared_ptr<CancelToken> cancel) {
    auto del = sendApiRequest(m_client, QStringLiteral("DELETE"), pathWithId(QStringLiteral("/areas"), areaId), {},
                              std::nullopt, std::move(cancel));
    co_await del;
    // A delete that fails, or that waits in the offline queue, throws at the await above, so its
    // entry stays cached.
    if (m_cache) {
        auto removing = m_cache->remove(kAreaCacheKind, areaId);
        co_await removing;
    }
}

QCoro::Task<> AreaRepository::reorderAreas(QStringList areaIds, std::shared_ptr<CancelToken> cancel) {
    auto post = sendApiRequest(m_client, QStringLiteral("POST"), QStringLiteral("/areas/reorder"), {},
                               areaIdsBody(areaIds), std::move(cancel));
    co_await post;
}

} // namespace korvella
