#include "data/repositories/search_repository.h"

#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/network/response_readers.h"
#include "core/network/transport_failure.h"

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
