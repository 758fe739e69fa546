/*
 * Sends the requests about links between items, their suggestions, backlinks and graph edges, and
 * parses the answers. The item is named in one of two ways: as two path segments built by
 * linkEntityPath, or as two query values built by entityQuery. Calls on one existing link use
 * pathWithId instead. After the path, query and body are ready, the methods follow one course:
 * sendApiRequest on the shared client, a suspension, then a reader given response.data and the
 * name of the call. No state is carried from one call to the next.
 */
#include "data/repositories/link_repository.h"

#include "core/json/json.h"
#include "core/network/api_client.h"
#include "core/network/response_readers.h"
#include "data/repositories/repository_calls.h"

namespace korvella {

namespace {

// Shared by getSuggestions and getSuggestionsCount so that both ask about an item under the same
// keys. Kind "note" and id "7" become entity_type=note and entity_id=7. These values do not pass
// through linkEntityPath, so its refusal of empty and dot segments does not apply to them.
RequestQuery entityQuery(const QString& kind, const QString& id) {
    return {{QStringLiteral("entity_type"), kind}, {QStringLiteral("entity_id"), id}};
}

} // namespace

// Base "/links/entity", kind "note" and id "7" give "/links/entity/note/7". The base goes in as it
// stands and must therefore be a fixed route without a trailing slash; kind and id are encoded
// separately, so a slash inside one of them cannot add a segment.
QString linkEntityPath(const QString& base, const QString& kind, const QString& id) {
    return base + QLatin1Char('/') + encodedPathSegment(kind) + QLatin1Char('/') + encodedPathSegment(id);
}

QCoro::Task<LinksPage> LinkRepository::getEntityLinks(QString kind, QString id, std::shared_ptr<CancelToken> cancel) {
    const QString path = linkEntityPath(QStringLiteral("/links/entity"), kind, id);
    auto sending = sendApiRequest(m_client, QStringLiteral("GET"), path, {}, std::nullopt, std::move(cancel));
    HttpResponse response = co_await sending;
    co_return readResponseObject(response.data, readLinksPage, QStringLiteral("LinkRepository.getEntityLinks"));
}

QCoro::Task<QList<LinkedEntity>> LinkRepository::getSuggestions(QString kind, QString id,
                                                                std::shared_ptr<CancelToken> cancel) {
    auto sending = sendApiRequest(m_client, QStringLiteral("GET"), QStringLiteral("/graph/suggestions"),
                                  entityQuery(kind, id), std::nullopt, std::move(cancel));
    HttpResponse response = co_await sending;
    co_return readResponseList(response.data, readLinkedEntity, QStringLiteral("LinkRepository.getSuggestions"));
}

QCoro::Task<QList<Backlink>> LinkRepository::getBacklinks(QString kind, QString id,
                                                          std::shared_ptr<CancelToken> cancel) {
    const QString path = linkEntityPath(QStringLiteral("/links/backlinks"), kind, id);
    // The limit is fixed and no cursor or offset goes with it, so a caller has no way to ask for
    // backlinks beyond these 20.
    RequestQuery query{{QStringLiteral("limit"), QStringLiteral("20")}};
    auto sending =
        sendApiRequest(m_client, QStringLiteral("GET"), path, std::move(query), std::nullopt, std::move(cancel));
    HttpResponse response = co_await sending;
    co_return readResponseList(response.data, readBacklink, QStringLiteral("LinkRepository.getBacklinks"));
}

QCoro::Task<qint64> LinkRepository::getSuggestionsCount(QString kind, QString id, std::shared_ptr<CancelToken> cancel) {
    auto sending = sendApiRequest(m_client, QStringLiteral("GET"), QStringLiteral("/links/suggestions/count"),
                                  entityQuery(kind, id), std::nullopt, std::move(cancel));
    HttpResponse response = co_await sending;
    co_return readResponseObject(
        response.data,
        [](const Json& json) -> qint64 {
            // The reader checks the member itself because the result is a bare number, with no
            // model type to parse it. A missing count and one of another type, such as the string
            // "3", both end in the TypeError; neither is taken as 0.
            const auto count = json.find("count");
            if (count == json.end() || !count->is_number())
                throw TypeError("count: expected number");
            // A fraction is dropped toward zero.
            if (count->is_number_float())
                return static_cast<qint64>(count->get<double>());
            // Only integers get here, and they are read directly: going through double would lose
            // exactness above 2^53.
            return count->get<qint64>();
        },
        QStringLiteral("LinkRepository.getSuggestionsCount"));
}

QCoro::Task<EntityLink> LinkRepository::createLink(CreateLinkRequest request, std::shared_ptr<CancelToken> cancel) {
    // The request is turned into JSON before the first suspension, and the body is then moved into
    // the call, so it must not be used afterwards.
    std::optional<Json> body = request.toJson();
    auto sending = sendApiRequest(m_client, QStringLiteral("POST"), QStringLiteral("/links"), {}, std::move(body),
                                  std::move(cancel));
    HttpResponse response = co_await sending;
    co_return readResponseObject(
        response.data, [](const Json& json) { return EntityLink::fromJson(json); },
        QStringLiteral("LinkRepository.createLink"));
}

QCoro::Task<> LinkRepository::deleteLink(QString linkId, std::shared_ptr<CancelToken> cancel) {
    const QString path = pathWithId(QStringLiteral("/links"), linkId);
    auto sending = sendApiRequest(m_client, QStringLiteral("DELETE"), path, {}, std::nullopt, std::move(cancel));
    // Awaiting matters even though the answer is ignored, since that is how a failed delete
    // reaches the caller.
    co_await sending;
}

QCoro::Task<RelationshipFeedbackResult>
LinkRepository::relationshipFeedback(QString linkId, RelationshipVerdict verdict, std::shared_ptr<CancelToken> cancel) {
    const QString path = pathWithId(QStringLiteral("/graph/relationships"), linkId, QStringLiteral("feedback"));
    Json body = Json::object();
    // The verdict travels as the text from relationshipVerdictName, so a change to those names
    // changes what the server receives.
    body["verdict"] = relationshipVerdictName(verdict).toStdString();
    std::optional<Json> sent = std::move(body);
    auto sending = sendApiRequest(m_client, QStringLiteral("POST"), path, {}, std::move(sent), std::move(cancel));
    HttpResponse response = co_await sending;
    co_return readResponseObject(response.data, readRelationshipFeedbackResult,
                                 QStringLiteral("LinkRepository.relationshipFeedback"));
}

QCoro::Task<GraphEdgesResponse> LinkRepository::fetchGraphEdges(std::optional<QString> contextType,
                                                                std::optional<QString> contextId,
                                                                std::optional<QString> scope,
                                                                std::shared_ptr<CancelToken> cancel) {
    // The three filters are added independently, and with none of them the query stays empty,
    // which asks for the whole workspace. Type "note" and id "7" without a scope give
    // context_type=note and context_id=7. The pairing of type and id is left to the caller: one
    // without the other is sent as given.
    RequestQuery query;
    if (contextType)
        query.append(qMakePair(QStringLiteral("context_type"), *contextType));
    if (contextId)
        query.append(qMakePair(QStringLiteral("context_id"), *contextId));
    // The test is whether a value is present, not whether it has text: an optional holding an
    // empty string still adds its key. To leave a filter out, pass std::nullopt.
    if (scope)
        query.append(qMakePair(QStringLiteral("scope"), *scope));
    auto sending = sendApiRequest(m_client, QStringLiteral("GET"), QStringLiteral("/graph/edges"), std::move(query),
                                  std::nullopt, std::move(cancel));
    HttpResponse response = co_await sending;
    co_return readResponseObject(response.data, readGraphEdgesResponse,
                                 QStringLiteral("LinkRepository.fetchGraphEdges"));
}

} // namespace korvella
