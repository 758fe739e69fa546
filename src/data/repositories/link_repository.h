#pragma once

#include "core/async/cancel_token.h"
#include "data/models/graph_edges.h"
#include "data/models/link.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>

namespace korvella {

class ApiClient;

// The link calls. Kinds and ids go into paths as escaped segments (linkEntityPath); an empty, "." or ".." one
// throws an ApiError before anything is sent. Answers are read strictly (link.h); failures arrive as ApiError.
class LinkRepository {
public:
    explicit LinkRepository(std::shared_ptr<ApiClient> client)
        : m_client(std::move(client)) {}
    virtual ~LinkRepository() = default;

    // GET /links/entity/<kind>/<id>.
    virtual QCoro::Task<LinksPage> getEntityLinks(QString kind, QString id,
                                                  std::shared_ptr<CancelToken> cancel = nullptr);
    // GET /graph/suggestions?entity_type=&entity_id=.
    virtual QCoro::Task<QList<LinkedEntity>> getSuggestions(QString kind, QString id,
                                                            std::shared_ptr<CancelToken> cancel = nullptr);
    // GET /links/backlinks/<kind>/<id>?limit=20.
    virtual QCoro::Task<QList<Backlink>> getBacklinks(QString kind, QString id,
                                                      std::shared_ptr<CancelToken> cancel = nullptr);
    // GET /links/suggestions/count?entity_type=&entity_id=: the answer's `count`, its fraction dropped.
    virtual QCoro::Task<qint64> getSuggestionsCount(QString kind, QString id,
                                                    std::shared_ptr<CancelToken> cancel = nullptr);
    // POST /links; a write queued offline fails with the queued-offline ApiError.
    virtual QCoro::Task<EntityLink> createLink(CreateLinkRequest request,
                                               std::shared_ptr<CancelToken> cancel = nullptr);
    // DELETE /links/<id>; the answer is not read.
    virtual QCoro::Task<> deleteLink(QString linkId, std::shared_ptr<CancelToken> cancel = nullptr);
    // POST /graph/relationships/<id>/feedback {"verdict"}; never queued offline.
    virtual QCoro::Task<RelationshipFeedbackResult> relationshipFeedback(QString linkId, RelationshipVerdict verdict,
                                                                         std::shared_ptr<CancelToken> cancel = nullptr);
    // GET /graph/edges: no query for the workspace; context_type and context_id for one item's neighbourhood, with
    // scope only when one is given. The answer is read strictly (readGraphEdgesResponse).
    virtual QCoro::Task<GraphEdgesResponse> fetchGraphEdges(std::optional<QString> contextType,
                                                            std::optional<QString> contextId,
                                                            std::optional<QString> scope,
                                                            std::shared_ptr<CancelToken> cancel = nullptr);

private:
    std::shared_ptr<ApiClient> m_client;
};

// `base` + "/" + kind + "/" + id, both as escaped segments; throws an ApiError for an empty, "." or ".." one.
QString linkEntityPath(const QString& base, const QString& kind, const QString& id);

} // namespace korvella
