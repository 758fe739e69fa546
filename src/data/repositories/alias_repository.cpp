/*
 * Lists, adds and removes the aliases of one entity over HTTP. The entity's kind and id form a
 * common path through `linkEntityPath`, and removal appends the alias id to it. Answers with a
 * body pass through one reader, and exceptions go to the awaiting caller.
 */
#include "data/repositories/alias_repository.h"

#include "core/json/json.h"
#include "core/network/api_client.h"
#include "core/network/response_readers.h"
#include "data/repositories/link_repository.h"
#include "data/repositories/repository_calls.h"

namespace korvella {

namespace {

// One reader for both the list and the single answer, so an added alias is parsed just like a
// loaded one.
EntityAlias readEntityAlias(const Json& json) {
    return EntityAlias::fromJson(json);
}

} // namespace

QCoro::Task<QList<EntityAlias>> AliasRepository::loadEntityAliases(QString kind, QString id,
                                                                   std::shared_ptr<CancelToken> cancel) {
    const QString path = linkEntityPath(QStringLiteral("/aliases"), kind, id);
    auto sending = sendApiRequest(m_client, QStringLiteral("GET"), path, {}, std::nullopt, std::move(cancel));
    HttpResponse response = co_await sending;
    co_return readResponseList(response.data, readEntityAlias, QStringLiteral("AliasRepository.loadEntityAliases"));
}

QCoro::Task<EntityAlias> AliasRepository::addAlias(QString kind, QString id, QString text,
                                                   std::shared_ptr<CancelToken> cancel) {
    const QString path = linkEntityPath(QStringLiteral("/aliases"), kind, id);
    Json body = Json::object();
    // The text goes out as UTF-8 just as given: it is neither trimmed nor checked for being empty
    // or a duplicate here.
    body["alias"] = text.toStdString();
    std::optional<Json> sent = std::move(body);
    auto sending = sendApiRequest(m_client, QStringLiteral("POST"), path, {}, std::move(sent), std::move(cancel));
    HttpResponse response = co_await sending;
    // The result is built from the server's answer, not from `text`.
    co_return readResponseObject(response.data, readEntityAlias, QStringLiteral("AliasRepository.addAlias"));
}

QCoro::Task<> AliasRepository::removeAlias(QString kind, QString id, QString aliasId,
                                           std::shared_ptr<CancelToken> cancel) {
    const QString path = pathWithId(linkEntityPath(QStringLiteral("/aliases"), kind, id), aliasId);
    auto sending = sendApiRequest(m_client, QStringLiteral("DELETE"), path, {}, std::nullopt, std::move(cancel));
    // The response is dropped, so a caller holding a loaded list must update it itself.
    co_await sending;
}

} // namespace korvella
