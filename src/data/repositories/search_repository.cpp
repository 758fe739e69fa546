#include "data/repositories/search_repository.h"

#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/network/response_readers.h"
#include "core/network/transport_failure.h"
#include "data/repositories/repository_calls.h"

namespace korvella {

QCoro::Task<QList<SearchResult>> SearchRepository::searchMentions(QString query, std::shared_ptr<CancelToken> cancel) {
    const auto client = m_client;
    QList<QPair<QString, QString>> params{{QStringLiteral("q"), query},
                                          {QStringLiteral("limit"), QString::number(kMentionLimit)}};
    RequestOptions options;
    options.cancelToken = std::move(cancel);
    HttpResponse response;
    try {
        response = co_await client->get(QStringLiteral("/search/mentions"), std::move(params), std::move(options));
    } catch (const TransportFailure& failure) {
        throw ApiError::fromTransportFailure(failure);
    }
    const SearchResponse answer = readResponseObject(
        response.data, [](const Json& json) { return SearchResponse::fromJson(json); },
        QStringLiteral("SearchRepository.searchMentions"));
    co_return answer.results();
}

namespace {

RequestQuery searchQueryParams(const QString& query, bool hybrid, bool includeArchived, const QString& status) {
    RequestQuery params{{QStringLiteral("q"), query}};
    if (hybrid)
        params.append({QStringLiteral("strategy"), QStringLiteral("balanced")});
    params.append({QStringLiteral("limit"), QString::number(SearchRepository::kSearchLimit)});
    if (hybrid)
        params.append({QStringLiteral("debug"), QStringLiteral("false")});
    params.append({QStringLiteral("status"), status});
    if (includeArchived)
        params.append({QStringLiteral("include_archived"), QStringLiteral("true")});
    return params;
}

} // namespace

QCoro::Task<SearchResponse> SearchRepository::keywordSearch(QString query, std::shared_ptr<CancelToken> cancel,
                                                            bool includeArchived, QString status) {
    const auto client = m_client;
    auto sending =
        sendApiRequest(client, QStringLiteral("GET"), QStringLiteral("/search"),
                       searchQueryParams(query, false, includeArchived, status), std::nullopt, std::move(cancel));
    const HttpResponse response = co_await sending;
    co_return readResponseObject(
        response.data, [](const Json& json) { return SearchResponse::fromJson(json); },
        QStringLiteral("SearchRepository.keywordSearch"));
}

QCoro::Task<HybridSearchResponse> SearchRepository::hybridSearch(QString query, std::shared_ptr<CancelToken> cancel,
                                                                 bool includeArchived, QString status) {
    const auto client = m_client;
    auto sending =
        sendApiRequest(client, QStringLiteral("GET"), QStringLiteral("/search/hybrid"),
                       searchQueryParams(query, true, includeArchived, status), std::nullopt, std::move(cancel));
    const HttpResponse response = co_await sending;
    co_return readResponseObject(
        response.data, [](const Json& json) { return HybridSearchResponse::fromJson(json); },
        QStringLiteral("SearchRepository.hybridSearch"));
}

QCoro::Task<TagContents> SearchRepository::getTagContents(QString tagId) {
    co_return co_await fetchTagContents(m_client, std::move(tagId));
}

QCoro::Task<TagContents> fetchTagContents(std::shared_ptr<ApiClient> client, QString tagId) {
    // Refused before anything is sent: the path is built from an id out of the route.
    const QString path = pathWithId(QStringLiteral("/search/tag-contents"), tagId);
    auto sending = sendApiRequest(client, QStringLiteral("GET"), path, {}, std::nullopt, nullptr);
    const HttpResponse response = co_await sending;
    co_return readResponseObject(
        response.data, [](const Json& json) { return TagContents::fromJson(json); },
        QStringLiteral("SearchRepository.getTagContents"));
}

QCoro::Task<QList<SearchResult>> MentionSearchService::search(QString query, std::shared_ptr<CancelToken> cancel) {
    const auto repository = m_repository;
    co_return co_await repository->searchMentions(std::move(query), std::move(cancel));
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<SearchRepository>> searchRepositoryProvider =
    Provider<std::shared_ptr<SearchRepository>>(
        [](Ref& ref) { return std::make_shared<SearchRepository>(ref.watch(apiClientProvider)); },
        {.autoDispose = true, .name = "searchRepository"});

extern const Provider<std::shared_ptr<MentionSearchService>> mentionSearchProvider =
    Provider<std::shared_ptr<MentionSearchService>>(
        [](Ref& ref) { return std::make_shared<MentionSearchService>(ref.watch(searchRepositoryProvider)); },
        {.autoDispose = true, .name = "mentionSearch"});

} // namespace korvella
