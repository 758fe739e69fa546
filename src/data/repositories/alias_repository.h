#pragma once

#include "core/async/cancel_token.h"
#include "data/models/entity_alias.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>

namespace korvella {

class ApiClient;

// The alias calls of one item: /aliases/<kind>/<id>[/<alias id>], every part an escaped segment (an empty, "."
// or ".." one throws an ApiError before anything is sent). Failures arrive as ApiError.
class AliasRepository {
public:
    explicit AliasRepository(std::shared_ptr<ApiClient> client)
        : m_client(std::move(client)) {}
    virtual ~AliasRepository() = default;

    // GET: a bare list.
    virtual QCoro::Task<QList<EntityAlias>> loadEntityAliases(QString kind, QString id,
                                                              std::shared_ptr<CancelToken> cancel = nullptr);
    // POST {"alias": text}: the stored alias. Queued offline, it fails with the queued-offline ApiError.
    virtual QCoro::Task<EntityAlias> addAlias(QString kind, QString id, QString text,
                                              std::shared_ptr<CancelToken> cancel = nullptr);
    // DELETE; the answer is not read.
    virtual QCoro::Task<> removeAlias(QString kind, QString id, QString aliasId,
                                      std::shared_ptr<CancelToken> cancel = nullptr);

private:
    std::shared_ptr<ApiClient> m_client;
};

} // namespace korvella
