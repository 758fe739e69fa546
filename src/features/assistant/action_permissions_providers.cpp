/*
 * Loads the user's action permissions through a repository and changes them one at a time, showing
 * each change before the server has confirmed it. build supplies the loaded list; setPermission
 * edits the current state, sends the save, and loads the list again when the save fails with
 * anything but a cancellation. Because the notifier can go away during an await, setPermission
 * checks that it is still mounted before it touches the state.
 */
#include "features/assistant/action_permissions_providers.h"

#include "core/async/cancelled_error.h"
#include "core/log/log.h"
#include "data/session/session_providers.h"
#include "data/writes/optimistic_write.h"

#include <algorithm>
#include <exception>

namespace korvella {

namespace {

using PermissionsValue = AsyncValue<QList<ActionPermission>>;

QCoro::Task<> commitActionPermission(std::shared_ptr<ActionPermissionRepository> repository, QString action,
                                     ActionPermissionLevel level, std::shared_ptr<CancelToken> cancel) {
    auto saving = repository->savePermission(std::move(action), level, std::move(cancel));
    co_await saving;
}

} // namespace

extern const Provider<std::shared_ptr<ActionPermissionRepository>> actionPermissionRepositoryProvider =
    Provider<std::shared_ptr<ActionPermissionRepository>>(
        [](Ref& ref) { return std::make_shared<ActionPermissionRepository>(ref.watch(apiClientProvider)); },
        ProviderOptions{.autoDispose = true, .name = "actionPermissionRepositoryProvider"});

QCoro::Task<QList<ActionPermission>> ActionPermissionsNotifier::build(Ref& ref) {
    auto repository = ref.watch(actionPermissionRepositoryProvider);
    auto loading = repository->getPermissions(ref.cancelToken());
    QList<ActionPermission> permissions = co_await loading;
    co_return permissions;
}

QCoro::Task<> ActionPermissionsNotifier::setPermission(QString action, ActionPermissionLevel level) {
    // The shared pointer sits in the coroutine frame and keeps the notifier alive across the
    // awaits; the closures below get a weak one, so they do not extend its life.
    auto self = shared_from_this();
    if (!mounted())
        co_return;
    auto repository = ref().read(actionPermissionRepositoryProvider);
    auto token = requestToken();
    std::weak_ptr<ActionPermissionsNotifier> weak = std::static_pointer_cast<ActionPermissionsNotifier>(self);
    OptimisticWrite<> write;
    write.apply = [weak, action, level] {
        auto me = weak.lock();
        if (!me || !me->mounted())
            return;
        QList<ActionPermission> list = me->state().valueOr({});
        // An action has at most one entry, and ask is stored as no entry at all: with a and c
        // listed, setting b to another level gives a, b, c, while setting a to ask leaves c.
        list.removeIf([&](const ActionPermission& permission) { return permission.actionType() == action; });
        if (level != ActionPermissionLevel::ask)
            list.append(ActionPermission({.actionType = action, .permission = level}));
        std::stable_sort(list.begin(), list.end(), [](const ActionPermission& a, const ActionPermission& b) {
            return a.actionType() < b.actionType();
        });
        me->setState(PermissionsValue::data(std::move(list)));
    };
    // A plain lambda that calls a coroutine and passes copies. If the lambda were a coroutine
    // itself, it would read its captures from the closure, which may be gone when it resumes.
    write.commit = [repository, action, level, token] {
        return commitActionPermission(repository, action, level, token);
    };
    write.alive = [weak] {
        auto me = weak.lock();
        return me && me->mounted();
    };
    try {
        auto writing = runOptimisticWrite(std::move(write));
        co_await writing;
        co_return;
    } catch (const CancelledError&) {
        co_return;
    } catch (const std::exception& error) {
        logLine(QStringLiteral("[ActionPermissions] Persisting permission failed: ") + errorText(error));
    }
    // Only a failed write gets here. The reload stands outside the handler because co_await is not
    // allowed in a catch block.
    if (!mounted())
        co_return;
    // The server's list replaces the change, or its error shows.
    std::exception_ptr failure;
    std::optional<QList<ActionPermission>> fetched;
    try {
        auto loading = repository->getPermissions(requestToken());
        fetched = co_await loading;
    } catch (const CancelledError&) {
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!mounted())
        co_return;
    // Without a failure, fetched holds a list, since each handler above either returns or sets
    // failure.
    if (failure)
        setState(PermissionsValue::error(failure).withPrevious(state()));
    else
        setState(PermissionsValue::data(std::move(*fetched)));
}

extern const AsyncNotifierProvider<ActionPermissionsNotifier> actionPermissionsProvider =
    AsyncNotifierProvider<ActionPermissionsNotifier>(
        ProviderOptions{.autoDispose = true, .name = "actionPermissionsProvider"});

} // namespace korvella
