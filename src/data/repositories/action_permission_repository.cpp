/*
 * Reads and writes the assistant's action permissions over HTTP and answers which level applies to
 * an action. The three requests share one base path and await one call to `sendApiRequest`;
 * nothing is caught here, so what that call throws reaches whoever awaits. Saving and looking up
 * agree on one rule: a missing row means `ask`. No list is kept between calls, so a caller fetches
 * again to see a change.
 */
#include "data/repositories/action_permission_repository.h"

#include "core/json/json.h"
#include "core/network/api_client.h"
#include "core/network/response_readers.h"
#include "data/models/enum_traits.h"
#include "data/repositories/repository_calls.h"

namespace korvella {

namespace {
const QString actionPermissionsPath = QStringLiteral("/users/me/action-permissions");
}

QCoro::Task<QList<ActionPermission>> ActionPermissionRepository::getPermissions(std::shared_ptr<CancelToken> cancel) {
    // The task gets a name before it is awaited, here and in the calls below, because GCC 12 may
    // destroy a temporary awaited in place twice.
    auto sending =
        sendApiRequest(m_client, QStringLiteral("GET"), actionPermissionsPath, {}, std::nullopt, std::move(cancel));
    HttpResponse response = co_await sending;
    co_return readResponseList(
        response.data, [](const Json& json) { return ActionPermission::fromJson(json); },
        QStringLiteral("ActionPermissionRepository.getPermissions"));
}

QCoro::Task<> ActionPermissionRepository::savePermission(QString action, ActionPermissionLevel level,
                                                         std::shared_ptr<CancelToken> cancel) {
    // `ask` is stored as the absence of a row: saving it for "delete_note" sends a DELETE, and
    // `actionPermissionLevelIn` then finds no entry and returns `ask`. The early return also
    // matters because `action` and `cancel` have been moved from by then.
    if (level == ActionPermissionLevel::ask) {
        auto deleting = deletePermission(std::move(action), std::move(cancel));
        co_await deleting;
        co_return;
    }
    const QString path = pathWithId(actionPermissionsPath, action);
    Json body = Json::object();
    body["permission"] = std::string(toWire(level));
    std::optional<Json> sent = std::move(body);
    auto sending = sendApiRequest(m_client, QStringLiteral("PUT"), path, {}, std::move(sent), std::move(cancel));
    co_await sending;
}

QCoro::Task<> ActionPermissionRepository::deletePermission(QString action, std::shared_ptr<CancelToken> cancel) {
    const QString path = pathWithId(actionPermissionsPath, action);
    auto sending = sendApiRequest(m_client, QStringLiteral("DELETE"), path, {}, std::nullopt, std::move(cancel));
    co_await sending;
}

const QList<ActionPermissionAction>& actionPermissionActions() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The action texts are compared exactly with `actionType()`, so a changed spelling no
    // longer finds its stored row.
    static const QList<ActionPermissionAction> actions = [] {
        const QString tasks = QStringLiteral("Tasks");
        const QString notes = QStringLiteral("Notes");
        const QString projects = QStringLiteral("Projects & Goals");
        const QString calendar = QStringLiteral("Calendar");
        const QString memory = QStringLiteral("Memory");
        return QList<ActionPermissionAction>{
            {QStringLiteral("create_task"), tasks},
            {QStringLiteral("update_task"), tasks},
            {QStringLiteral("complete_task"), tasks},
            {QStringLiteral("delete_task"), tasks},
            {QStringLiteral("create_note"), notes},
            {QStringLiteral("update_note"), notes},
            {QStringLiteral("delete_note"), notes},
            {QStringLiteral("create_project"), projects},
            {QStringLiteral("update_project"), projects},
            {QStringLiteral("create_goal"), projects},
            {QStringLiteral("update_goal_progress"), projects},
            {QStringLiteral("create_calendar_event"), calendar},
            {QStringLiteral("update_calendar_event"), calendar},
            {QStringLiteral("delete_calendar_event"), calendar},
            {QStringLiteral("save_to_memory"), memory},
            {QStringLiteral("update_memory"), memory},
            {QStringLiteral("delete_memory"), memory},
        };
    }();
    return actions;
}

ActionPermissionLevel actionPermissionLevelIn(const QList<ActionPermission>& permissions, const QString& action) {
    // Walks from the back so that a later duplicate wins: with rows for "create_task" at positions
    // 0 and 3, the one at 3 decides. An empty list falls through to `ask`.
    for (auto it = permissions.crbegin(); it != permissions.crend(); ++it)
        if (it->actionType() == action)
            return it->permission();
    return ActionPermissionLevel::ask;
}

} // namespace korvella
