#pragma once

#include "core/async/cancel_token.h"
#include "core/state/provider.h"
#include "data/models/search_result.h"
#include "data/models/tag.h"
#include "data/session/session_providers.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>

namespace korvella {

class ApiClient;

// The server's search endpoints; read-only, no retries or caching of its own (the client's interceptors do that).
class SearchRepository {
public:
    explicit SearchRepository(std::shared_ptr<ApiClient> client)
        : m_client(std::move(client)) {}
    virtual ~SearchRepository() = default;

    static constexpr int kMentionLimit = 8;
    static constexpr int kSearchLimit = 20;

    // GET /search: `q` as typed (untrimmed), `limit` 20, `status` ("active" or "all"), and `include_archived`
    // true only when asked (the key is absent otherwise). Throws ApiError, an unreadable answer included.
    virtual QCoro::Task<SearchResponse> keywordSearch(QString query, std::shared_ptr<CancelToken> cancel,
                                                      bool includeArchived, QString status);
    // GET /search/hybrid: `q`, `strategy` "balanced", `limit` 20, `debug` false, `status`, `include_archived`
    // as above.
    virtual QCoro::Task<HybridSearchResponse> hybridSearch(QString query, std::shared_ptr<CancelToken> cancel,
                                                           bool includeArchived, QString status);
    // GET /search/mentions with `q` exactly as given (it may be empty) and `limit` 8: the hits of the answer.
    // Throws ApiError (an unreadable answer included), or CancelledError once `cancel` is cancelled.
    virtual QCoro::Task<QList<SearchResult>> searchMentions(QString query, std::shared_ptr<CancelToken> cancel);
    // GET /search/tag-contents/<tagId>, the id one escaped path segment ("", "." and ".." are refused before
    // anything is sent): everything that carries the tag.
    virtual QCoro::Task<TagContents> getTagContents(QString tagId);

private:
    std::shared_ptr<ApiClient> m_client;
};

// What every mention picker searches through.
class MentionSearchService {
public:
    explicit MentionSearchService(std::shared_ptr<SearchRepository> repository)
        : m_repository(std::move(repository)) {}
    virtual ~MentionSearchService() = default;

    virtual QCoro::Task<QList<SearchResult>> search(QString query, std::shared_ptr<CancelToken> cancel);

private:
    std::shared_ptr<SearchRepository> m_repository;
};

// The loader of the tag contents page: getTagContents over `client`.
QCoro::Task<TagContents> fetchTagContents(std::shared_ptr<ApiClient> client, QString tagId);

// The search repository over the main client; rebuilt when the client is replaced.
extern const Provider<std::shared_ptr<SearchRepository>> searchRepositoryProvider;

// The mention search of the pickers; replaced in tests.
extern const Provider<std::shared_ptr<MentionSearchService>> mentionSearchProvider;

} // namespace korvella
