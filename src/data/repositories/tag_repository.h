#pragma once

#include "core/async/cancel_token.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>

namespace korvella {

class ApiClient;

// Tags and their assignment to entities on the server.
class TagRepository {
public:
    explicit TagRepository(std::shared_ptr<ApiClient> client)
        : m_client(std::move(client)) {}
    virtual ~TagRepository() = default;

    // PUT /tags/task/<id> with {"tag_ids": [...]}: the task's whole tag set. Throws ApiError, or
    // CancelledError once `cancel` is cancelled.
    virtual QCoro::Task<> setTaskTags(QString taskId, QStringList tagIds,
                                      std::shared_ptr<CancelToken> cancel = nullptr);

private:
    std::shared_ptr<ApiClient> m_client;
};

} // namespace korvella
