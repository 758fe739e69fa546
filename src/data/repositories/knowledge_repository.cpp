/*
 * Turns calls about knowledge entries and patches into HTTP requests, and the answers into typed
 * values. A method settles its path, passes it with the verb and a body, if there is one, to
 * sendApiRequest on the shared client, and suspends until the answer arrives. It then hands
 * response.data to a reader together with a label naming the call. Nothing is kept between calls:
 * m_client is the only member, and it is read before the suspension, not after. Calls on a single
 * entry take their path from knowledgeEntryPath, which refuses ids that would address a different
 * route.
 */
#include "data/repositories/knowledge_repository.h"

#include "core/json/json.h"
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/network/response_readers.h"
#include "data/models/enum_traits.h"
#include "data/repositories/repository_calls.h"

namespace korvella {

// Id "e1" gives "/knowledge/entities/e1", and with the tail "pin" it gives
// "/knowledge/entities/e1/pin". The tail is not checked here; the callers in this class pass fixed
// text or leave it out.
QString knowledgeEntryPath(const QString& entityId, const QString& tail) {
    // Without this check deleteEntity("all") would send the same DELETE as clearAll and remove
    // every entry. It sits in the path builder so that pinning and unpinning are covered as well.
    if (entityId == QLatin1String("all"))
        throw ApiError(QStringLiteral("Invalid id \"all\": it cannot be part of a request path"), 400);
    const QString base = QStringLiteral("/knowledge/entities");
    return tail.isEmpty() ? pathWithId(base, entityId) : pathWithId(base, entityId, tail);
}

QCoro::Task<QList<KnowledgeEntity>> KnowledgeRepository::getEntities(std::shared_ptr<CancelToken> cancel) {
    auto sending = sendApiRequest(m_client, QStringLiteral("GET"), QStringLiteral("/knowledge/entities"), {},
                                  std::nullopt, std::move(cancel));
    HttpResponse response = co_await sending;
    co_return readResponseList(
        response.data, [](const Json& json) { return KnowledgeEntity::fromJson(json); },
        QStringLiteral("KnowledgeRepository.getEntities"));
}

QCoro::Task<QList<KnowledgePatch>> KnowledgeRepository::getPatches(std::shared_ptr<CancelToken> cancel) {
    auto sending = sendApiRequest(m_client, QStringLiteral("GET"), QStringLiteral("/knowledge/patches"), {},
                                  std::nullopt, std::move(cancel));
    HttpResponse response = co_await sending;
    co_return readResponseList(
        response.data, [](const Json& json) { return KnowledgePatch::fromJson(json); },
        QStringLiteral("KnowledgeRepository.getPatches"));
}

QCoro::Task<PatchStatsResponse> KnowledgeRepository::getPatchStats(std::shared_ptr<CancelToken> cancel) {
    auto sending = sendApiRequest(m_client, QStringLiteral("GET"), QStringLiteral("/knowledge/patches/stats"), {},
                                  std::nullopt, std::move(cancel));
    HttpResponse response = co_await sending;
    co_return readResponseObject(
        response.data, [](const Json& json) { return PatchStatsResponse::fromJson(json); },
        QStringLiteral("KnowledgeRepository.getPatchStats"));
}

QCoro::Task<ProfileSummaryResponse> KnowledgeRepository::getProfileSummary(std::shared_ptr<CancelToken> cancel) {
    auto sending = sendApiRequest(m_client, QStringLiteral("GET"), QStringLiteral("/knowledge/profile/summary"), {},
                                  std::nullopt, std::move(cancel));
    HttpResponse response = co_await sending;
    co_return readResponseObject(
        response.data, [](const Json& json) { return ProfileSummaryResponse::fromJson(json); },
        QStringLiteral("KnowledgeRepository.getProfileSummary"));
}

QCoro::Task<std::optional<KnowledgeEntity>> KnowledgeRepository::reviewPatch(QString patchId, ReviewAction action,
                                                                             std::shared_ptr<CancelToken> cancel) {
    const QString path = pathWithId(QStringLiteral("/knowledge/patches"), patchId);
    Json body = Json::object();
    body["action"] = std::string(toWire(action));
    std::optional<Json> sent = std::move(body);
    auto sending = sendApiRequest(m_client, QStringLiteral("POST"), path, {}, std::move(sent), std::move(cancel));
    HttpResponse response = co_await sending;
    // A null answer is a valid outcome here, so it is sorted out before the object reader and
    // comes back as nullopt instead of going through KnowledgeEntity::fromJson.
    if (response.data.is_null())
        co_return std::nullopt;
    co_return readResponseObject(
        response.data, [](const Json& json) { return KnowledgeEntity::fromJson(json); },
        QStringLiteral("KnowledgeRepository.reviewPatch"));
}

QCoro::Task<KnowledgeEntity> KnowledgeRepository::pinEntity(QString entityId, std::shared_ptr<CancelToken> cancel) {
    // A refused id throws inside the coroutine, so the caller sees the ApiError when it awaits the
    // task, not at the call itself. Nothing has been sent by then.
    const QString path = knowledgeEntryPath(entityId, QStringLiteral("pin"));
    auto sending = sendApiRequest(m_client, QStringLiteral("POST"), path, {}, std::nullopt, std::move(cancel));
    HttpResponse response = co_await sending;
    co_return readResponseObject(
        response.data, [](const Json& json) { return KnowledgeEntity::fromJson(json); },
        QStringLiteral("KnowledgeRepository.pinEntity"));
}

QCoro::Task<KnowledgeEntity> KnowledgeRepository::unpinEntity(QString entityId, std::shared_ptr<CancelToken> cancel) {
    // The path is the same as in pinEntity; only the verb tells the two apart, POST to pin and
    // DELETE to unpin.
    const QString path = knowledgeEntryPath(entityId, QStringLiteral("pin"));
    auto sending = sendApiRequest(m_client, QStringLiteral("DELETE"), path, {}, std::nullopt, std::move(cancel));
    HttpResponse response = co_await sending;
    co_return readResponseObject(
        response.data, [](const Json& json) { return KnowledgeEntity::fromJson(json); },
        QStringLiteral("KnowledgeRepository.unpinEntity"));
}

QCoro::Task<> KnowledgeRepository::deleteEntity(QString entityId, std::shared_ptr<CancelToken> cancel) {
    const QString path = knowledgeEntryPath(entityId);
    auto sending = sendApiRequest(m_client, QStringLiteral("DELETE"), path, {}, std::nullopt, std::move(cancel));
    // The response is dropped but still has to be awaited: otherwise the task would finish before
    // the delete does, and a failure would not reach the caller.
    co_await sending;
}

QCoro::Task<qint64> KnowledgeRepository::clearAll(std::shared_ptr<CancelToken> cancel) {
    // The path is spelled out because knowledgeEntryPath throws for "all".
    auto sending = sendApiRequest(m_client, QStringLiteral("DELETE"), QStringLiteral("/knowledge/entities/all"), {},
                                  std::nullopt, std::move(cancel));
    HttpResponse response = co_await sending;
    // find runs only on an object; any other answer takes end(), and the test below then rejects
    // it.
    const auto count = response.data.is_object() ? response.data.find("deleted_count") : response.data.end();
    // The three tests run in this order so that count is dereferenced only once it is known to
    // point at a member. A missing or non-number count is an error here, not a zero, so a caller
    // cannot mistake an unreadable answer for "nothing deleted".
    if (!response.data.is_object() || count == response.data.end() || !count->is_number())
        throw ApiError::unreadableResponse(
            QStringLiteral("KnowledgeRepository.clearAll: expected an object with a number deleted_count"));
    // A count written as a fraction is cut toward zero: 12 gives 12, 12.0 gives 12 and 12.7 gives
    // 12.
    co_return count->is_number_integer() ? count->get<qint64>() : static_cast<qint64>(count->get<double>());
}

} // namespace korvella
