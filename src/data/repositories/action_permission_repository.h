#pragma once

#include "core/async/cancel_token.h"
#include "data/models/action_permission.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>

namespace korvella {

class ApiClient;

// The assistant's stored action permissions, one row per action that is not `ask`. The action goes into
// the path as one escaped segment.
class ActionPermissionRepository {
public:
    explicit ActionPermissionRepository(std::shared_ptr<ApiClient> client)
        : m_client(std::move(client)) {}
    virtual ~ActionPermissionRepository() = default;

    // GET /users/me/action-permissions: a JSON array, anything else fails.
    virtual QCoro::Task<QList<ActionPermission>> getPermissions(std::shared_ptr<CancelToken> cancel = nullptr);
    // `ask` deletes the row; the other levels PUT {"permission": wire text}. "ask" is never sent.
    virtual QCoro::Task<> savePermission(QString action, ActionPermissionLevel level,
                                         std::shared_ptr<CancelToken> cancel = nullptr);
    // DELETE /users/me/action-permissions/<action>.
    virtual QCoro::Task<> deletePermission(QString action, std::shared_ptr<CancelToken> cancel = nullptr);

private:
    std::shared_ptr<ApiClient> m_client;
};

// The actions the permissions screen offers, in its order, with their group ("Tasks", "Notes",
// "Projects & Goals", "Calendar", "Memory").
struct ActionPermissionAction {
    QString action;
    QString group;
};
const QList<ActionPermissionAction>& actionPermissionActions();

// The level a list holds for an action: its last entry's, or `ask`.
ActionPermissionLevel actionPermissionLevelIn(const QList<ActionPermission>& permissions, const QString& action);

} // namespace korvella
