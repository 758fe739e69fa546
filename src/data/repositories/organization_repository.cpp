/*
 * Sends organization calls to the server and keeps the cached "organization" entries in line with
 * the answers. The list goes through readCachedList, steered by a spec that says where to read and
 * whether the cache may stand in. Calls that return one organization share sendWrite, which sends
 * the request, decodes the answer and passes on the cache for storing it. Deletion is sent
 * directly, as it has no organization to decode, and removes the cached entry afterwards.
 */
#include "data/repositories/organization_repository.h"

namespace korvella {
namespace {

const QString kOrganizationCacheKind = QStringLiteral("organization");

CachedListSpec organizationListSpec(bool allowCacheFallback) {
    // The values are given by position and must follow the order the spec expects. Archived
    // organizations are asked for too, so the list read covers them.
    CachedListSpec spec{kOrganizationCacheKind,
                        QStringLiteral("/organizations"),
                        {{QStringLiteral("include_archived"), QStringLiteral("true")}},
                        "organizations",
                        QStringLiteral("OrganizationRepository.getAll"),
                        QStringLiteral("[OrganizationRepository]"),
                        QStringLiteral("Cache read failed"),
                        true};
    // The one setting that varies between calls: a caller that must see a failed refresh passes
    // false and gets the error instead of the cached list.
    spec.cacheFallback = allowCacheFallback;
    return spec;
}

QString organizationPath(const QString& id) {
    return pathWithId(QStringLiteral("/organizations"), id);
}

QString organizationPath(const QString& id, const char* tail) {
    return pathWithId(QStringLiteral("/organizations"), id, QString::fromLatin1(tail));
}

// Labels name the operation in reports about an answer, for instance
// "OrganizationRepository.getOrganization".
QString organizationLabel(const char* operation) {
    return QStringLiteral("OrganizationRepository.") + QString::fromLatin1(operation);
}

Organization readOrganization(const Json& json) {
    return Organization::fromJson(json);
}

} // namespace

QCoro::Task<CachedListRead<Organization>>
OrganizationRepository::readAllOrganizations(bool allowCacheFallback, std::shared_ptr<CancelToken> cancel) {
    CachedListSpec spec = organizationListSpec(allowCacheFallback);
    auto reading = readCachedList<Organization>(m_client, m_cache, m_connectivity, std::move(spec), &readOrganization,
                                                std::move(cancel));
    CachedListRead<Organization> read = co_await reading;
    co_return read;
}

// Allows the cached list to stand in and returns only the items, so the caller cannot tell a
// cached list from a fresh one; readAllOrganizations keeps that difference.
QCoro::Task<QList<Organization>> OrganizationRepository::getAll(std::shared_ptr<CancelToken> cancel) {
    auto reading = readAllOrganizations(true, std::move(cancel));
    CachedListRead<Organization> read = co_await reading;
    co_return std::move(read.items);
}

// Also carries the GET of a single organization, since that needs the same steps. A body of
// std::nullopt means that none is sent. If the request throws, the answer step is not reached and
// the cache stays unchanged.
QCoro::Task<Organization> OrganizationRepository::sendWrite(QString method, QString path, std::optional<Json> body,
                                                            QString label, std::shared_ptr<CancelToken> cancel,
                                                            HttpHeaders headers) {
    auto send = sendApiRequest(m_client, std::move(method), std::move(path), {}, std::move(body), std::move(cancel),
                               std::move(headers));
    HttpResponse response = co_await send;
    auto reading = readRecordAnswer<Organization>(std::move(response), &readOrganization, std::move(label), m_cache,
                                                  kOrganizationCacheKind);
    Organization organization = co_await reading;
    co_return organization;
}

// Has no cache fallback, unlike the list: when the request fails the error goes to the caller,
// even if the organization is cached.
QCoro::Task<Organization> OrganizationRepository::getOrganization(QString id, std::shared_ptr<CancelToken> cancel) {
    auto reading = sendWrite(QStringLiteral("GET"), organizationPath(id), std::nullopt,
                             organizationLabel("getOrganization"), std::move(cancel));
    Organization organization = co_await reading;
    co_return organization;
}

QCoro::Task<Organization> OrganizationRepository::createOrganization(CreateOrganizationRequest request,
                                                                     std::shared_ptr<CancelToken> cancel,
                                                                     std::optional<QString> idempotencyKey) {
    // The optional key goes into the headers, so the body is the same with or without it.
    auto writing =
        sendWrite(QStringLiteral("POST"), QStringLiteral("/organizations"), request.toJson(),
                  organizationLabel("createOrganization"), std::move(cancel), idempotencyHeaders(idempotencyKey));
    Organization organization = co_await writing;
    co_return organization;
}

QCoro::Task<Organization> OrganizationRepository::updateOrganization(QString id, UpdateOrganizationRequest request,
                                                                     std::shared_ptr<CancelToken> cancel) {
    // The returned organization is decoded from the server's answer, not built from the request,
    // so a refused update throws and gives no locally patched copy.
    auto writing = sendWrite(QStringLiteral("PUT"), organizationPath(id), request.toJson(),
                             organizationLabel("updateOrganization"), std::move(cancel));
    Organization organization = co_await writing;
    co_return organization;
}

QCoro::Task<Organization> OrganizationRepository::archiveOrganization(QString id, std::shared_ptr<CancelToken> cancel) {
    // Archiving sends no body, as the path says it all, and the cached entry is updated from the
    // answer rather than removed.
    auto writing = sendWrite(QStringLiteral("POST"), organizationPath(id, "archive"), std::nullopt,
                             organizationLabel("archiveOrganization"), std::move(cancel));
    Organization organization = co_await writing;
    co_return organization;
}

QCoro::Task<Organization> OrganizationRepository::unarchiveOrganization(QString id,
                                                                        std::shared_ptr<CancelToken> cancel) {
    auto writing = sendWrite(QStringLiteral("POST"), organizationPath(id, "unarchive"), std::nullopt,
                             organizationLabel("unarchiveOrganization"), std::move(cancel));
    Organization organization = co_await writing;
    co_return organization;
}

QCoro::Task<> OrganizationRepository::deleteOrganization(QString id, std::shared_ptr<CancelToken> cancel) {
    auto del =
        sendApiRequest(m_client, QStringLiteral("DELETE"), organizationPath(id), {}, std::nullopt, std::move(cancel));
    // Must finish before the removal: an error thrown here leaves the cached entry, as the server
    // has not confirmed the deletion. The id is a by-value parameter and so is still valid after
    // the suspension.
    co_await del;
    if (m_cache) {
        auto removing = m_cache->remove(kOrganizationCacheKind, id);
        co_await removing;
    }
}

} // namespace korvella
