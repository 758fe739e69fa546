/*
 * Fetches and changes people over HTTP and keeps the entity cache entries under "person" in line
 * with the answers. List reads go through readCachedList, which settles whether the server or the
 * cache answers; single reads bypass the cache. Creates, updates and both archive calls funnel
 * into sendWrite, which stores the answered record, while a delete drops its entry itself. In both
 * cases the cache is touched only after the request has succeeded, so a failed call leaves it as
 * it was.
 */
#include "data/repositories/person_repository.h"

namespace korvella {
namespace {

const QString kPersonCacheKind = QStringLiteral("person");

// The final true makes the list wait until its cache write is done, so a caller that resumes finds
// the cache already replaced.
CachedListSpec personListSpec(bool allowCacheFallback) {
    CachedListSpec spec{kPersonCacheKind,
                        QStringLiteral("/people"),
                        {{QStringLiteral("include_archived"), QStringLiteral("true")}},
                        "people",
                        QStringLiteral("PersonRepository.getAll"),
                        QStringLiteral("[PersonRepository]"),
                        QStringLiteral("Cache read failed"),
                        true};
    // With false the cached copy is not even read, so a failure has nothing to fall back on; a
    // successful answer still replaces the cached people.
    spec.cacheFallback = allowCacheFallback;
    return spec;
}

// An id of "a/b" gives /people/a%2Fb. An empty id, "." or ".." throws an ApiError with status 400
// here, before a request exists.
QString personPath(const QString& id) {
    return pathWithId(QStringLiteral("/people"), id);
}

// Only the id is encoded; the tail is appended as it stands, so it must be a fixed route word. Id
// "7" with "archive" gives /people/7/archive.
QString personPath(const QString& id, const char* tail) {
    return pathWithId(QStringLiteral("/people"), id, QString::fromLatin1(tail));
}

QString personLabel(const char* operation) {
    return QStringLiteral("PersonRepository.") + QString::fromLatin1(operation);
}

PersonWithOrg readPersonWithOrg(const Json& json) {
    return PersonWithOrg::fromJson(json);
}

Person readPersonRecord(const Json& json) {
    return Person::fromJson(json);
}

} // namespace

QCoro::Task<CachedListRead<PersonWithOrg>> PersonRepository::readAllPeople(bool allowCacheFallback,
                                                                           std::shared_ptr<CancelToken> cancel) {
    CachedListSpec spec = personListSpec(allowCacheFallback);
    auto reading = readCachedList<PersonWithOrg>(m_client, m_cache, m_connectivity, std::move(spec), &readPersonWithOrg,
                                                 std::move(cancel));
    CachedListRead<PersonWithOrg> read = co_await reading;
    co_return read;
}

// Drops the fromServer flag, so an empty result can also mean offline with nothing cached. Callers
// that must tell these apart need readAllPeople.
QCoro::Task<QList<PersonWithOrg>> PersonRepository::getAll(std::shared_ptr<CancelToken> cancel) {
    auto reading = readAllPeople(true, std::move(cancel));
    CachedListRead<PersonWithOrg> read = co_await reading;
    co_return std::move(read.items);
}

QCoro::Task<PersonWithOrg> PersonRepository::getPerson(QString id, std::shared_ptr<CancelToken> cancel) {
    auto get = sendApiRequest(m_client, QStringLiteral("GET"), personPath(id), {}, std::nullopt, std::move(cancel));
    HttpResponse response = co_await get;
    co_return readResponseObject(response.data, &readPersonWithOrg, personLabel("getPerson"));
}

// The record is parsed before it is cached, so an unreadable answer throws and stores nothing. The
// cache key is the id in the answer, not the one in the path, which lets a create share this
// route.
QCoro::Task<Person> PersonRepository::sendWrite(QString method, QString path, std::optional<Json> body, QString label,
                                                std::shared_ptr<CancelToken> cancel, HttpHeaders headers) {
    auto send = sendApiRequest(m_client, std::move(method), std::move(path), {}, std::move(body), std::move(cancel),
                               std::move(headers));
    HttpResponse response = co_await send;
    auto reading =
        readRecordAnswer<Person>(std::move(response), &readPersonRecord, std::move(label), m_cache, kPersonCacheKind);
    Person person = co_await reading;
    co_return person;
}

QCoro::Task<Person> PersonRepository::createPerson(CreatePersonRequest request, std::shared_ptr<CancelToken> cancel,
                                                   std::optional<QString> idempotencyKey) {
    // A missing or empty idempotency key adds no header.
    auto writing = sendWrite(QStringLiteral("POST"), QStringLiteral("/people"), request.toJson(),
                             personLabel("createPerson"), std::move(cancel), idempotencyHeaders(idempotencyKey));
    Person person = co_await writing;
    co_return person;
}

QCoro::Task<Person> PersonRepository::updatePerson(QString id, UpdatePersonRequest request,
                                                   std::shared_ptr<CancelToken> cancel) {
    auto writing = sendWrite(QStringLiteral("PUT"), personPath(id), request.toJson(), personLabel("updatePerson"),
                             std::move(cancel));
    Person person = co_await writing;
    co_return person;
}

QCoro::Task<Person> PersonRepository::archivePerson(QString id, std::shared_ptr<CancelToken> cancel) {
    // The route alone carries the change, so no body is sent; the answer must still be a person
    // object, which sendWrite reads and caches.
    auto writing = sendWrite(QStringLiteral("POST"), personPath(id, "archive"), std::nullopt,
                             personLabel("archivePerson"), std::move(cancel));
    Person person = co_await writing;
    co_return person;
}

QCoro::Task<Person> PersonRepository::unarchivePerson(QString id, std::shared_ptr<CancelToken> cancel) {
    auto writing = sendWrite(QStringLiteral("POST"), personPath(id, "unarchive"), std::nullopt,
                             personLabel("unarchivePerson"), std::move(cancel));
    Person person = co_await writing;
    co_return person;
}

QCoro::Task<> PersonRepository::deletePerson(QString id, std::shared_ptr<CancelToken> cancel) {
    auto del = sendApiRequest(m_client, QStringLiteral("DELETE"), personPath(id), {}, std::nullopt, std::move(cancel));
    co_await del;
    // Reached only when the delete did not throw. sendApiRequest also throws if the token was
    // cancelled while the answer was arriving, which keeps this code off a cache pointer whose
    // owner may be gone.
    if (m_cache) {
        auto removing = m_cache->remove(kPersonCacheKind, id);
        co_await removing;
    }
}

} // namespace korvella
