#pragma once

#include "core/state/future_provider.h"
#include "core/state/provider.h"
#include "data/models/action_permission.h"
#include "data/repositories/action_permission_repository.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>

namespace korvella {

// Over the main client; disposed when nothing uses it.
extern const Provider<std::shared_ptr<ActionPermissionRepository>> actionPermissionRepositoryProvider;

// The user's stored action permissions; loads afresh each time the screen opens.
class ActionPermissionsNotifier : public AsyncNotifier<QList<ActionPermission>> {
public:
    QCoro::Task<QList<ActionPermission>> build(Ref& ref) override;

    // Optimistic: the list shows the level at once (sorted by action name), then the write. A write queued
    // offline stands; any other failure is logged and the list loaded again. Never throws.
    QCoro::Task<> setPermission(QString action, ActionPermissionLevel level);
};
extern const AsyncNotifierProvider<ActionPermissionsNotifier> actionPermissionsProvider;

} // namespace korvella
