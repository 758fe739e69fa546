/*
 * Checks how the list of action permissions answers a change: it shows at once, stands when the
 * save is queued offline, and gives way to the stored list when the server refuses. A fake
 * repository sits behind actionPermissionRepositoryProvider in a fresh ProviderContainer; the test
 * loads the list first, then calls setPermission on the notifier and reads the provider again.
 * Rows are compared as text, so both their order and their level count. The second test covers
 * removal through the ask level and the lookup in a plain list.
 */
#include "core/network/api_error.h"
#include "core/state/provider_container.h"
#include "features/assistant/action_permissions_providers.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

// Answers loads from stored and leaves it untouched on a save, so a reload shows the list from
// before the change.
class FakeActionPermissionRepository final : public ActionPermissionRepository {
public:
    FakeActionPermissionRepository()
        : ActionPermissionRepository(nullptr) {}
    QCoro::Task<QList<ActionPermission>> getPermissions(std::shared_ptr<CancelToken>) override {
        ++loads;
        QList<ActionPermission> answer = stored;
        co_return answer;
    }
    QCoro::Task<> savePermission(QString action, ActionPermissionLevel level, std::shared_ptr<CancelToken>) override {
        // Logged before the failure is thrown, so a refused save is recorded as well.
        calls << action + QLatin1Char(' ') + toString(level);
        if (failure)
            throw *failure;
        co_return;
    }
    QList<ActionPermission> stored;
    std::optional<ApiError> failure;
    QStringList calls;
    int loads = 0;
};

ActionPermission permission(const char* action, ActionPermissionLevel level) {
    return ActionPermission({.actionType = QString::fromLatin1(action), .permission = level});
}

QStringList permissionTexts(const QList<ActionPermission>& list) {
    QStringList out;
    for (const ActionPermission& p : list)
        out << p.actionType() + QLatin1Char(' ') + toString(p.permission());
    return out;
}

struct PermissionCase {
    const char* name;
    std::optional<ApiError> failure;
    QStringList shown;
};

TEST(ActionPermissionsState, AChangeShowsAtOnceSortedAndStandsUnlessRefused) {
    const PermissionCase cases[] = {
        {"accepted",
         std::nullopt,
         {QStringLiteral("create_note ActionPermissionLevel.alwaysDeny"),
          QStringLiteral("create_task ActionPermissionLevel.alwaysAllow")}},
        {"queued offline",
         ApiError(QStringLiteral("OFFLINE_QUEUED")),
         {QStringLiteral("create_note ActionPermissionLevel.alwaysDeny"),
          QStringLiteral("create_task ActionPermissionLevel.alwaysAllow")}},
        {"refused",
         ApiError(QStringLiteral("Server error"), 500),
         {QStringLiteral("create_task ActionPermissionLevel.alwaysDeny")}},
    };
    for (const PermissionCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto repository = std::make_shared<FakeActionPermissionRepository>();
        repository->stored = {permission("create_task", ActionPermissionLevel::alwaysDeny)};
        ProviderContainer container{actionPermissionRepositoryProvider.overrideWithValue(
            std::static_pointer_cast<ActionPermissionRepository>(repository))};
        Subscription keep = container.listen(actionPermissionsProvider, [](const auto&) {});
        (void)runSync(container.future(actionPermissionsProvider));
        // Set only after the first load, so each case starts from the same single row, create_task
        // at alwaysDeny.
        repository->failure = c.failure;
        auto& notifier = container.read(actionPermissionsProvider.notifier());
        runSync(notifier.setPermission(QStringLiteral("create_note"), ActionPermissionLevel::alwaysDeny));
        // A refused first change ends the edits here. Otherwise create_task moves from alwaysDeny
        // to alwaysAllow in its own row, and create_note, though added later, sorts ahead of it.
        if (!c.failure || c.failure->isOfflineQueued())
            runSync(notifier.setPermission(QStringLiteral("create_task"), ActionPermissionLevel::alwaysAllow));
        EXPECT_EQ(permissionTexts(container.read(actionPermissionsProvider).valueOr({})), c.shown);
        // Only a refusal reads the list a second time; an accepted or queued change leaves the
        // count at the first load.
        EXPECT_EQ(repository->loads, c.failure && !c.failure->isOfflineQueued() ? 2 : 1);
    }
}

TEST(ActionPermissionsState, AskTakesTheRowOutAndTheLastEntryCounts) {
    auto repository = std::make_shared<FakeActionPermissionRepository>();
    repository->stored = {permission("create_task", ActionPermissionLevel::alwaysAllow)};
    ProviderContainer container{actionPermissionRepositoryProvider.overrideWithValue(
        std::static_pointer_cast<ActionPermissionRepository>(repository))};
    Subscription keep = container.listen(actionPermissionsProvider, [](const auto&) {});
    (void)runSync(container.future(actionPermissionsProvider));
    runSync(container.read(actionPermissionsProvider.notifier())
                .setPermission(QStringLiteral("create_task"), ActionPermissionLevel::ask));
    // The fake's stored list still holds create_task at alwaysAllow, so the empty result comes
    // from the notifier's own edit and not from a reload.
    EXPECT_TRUE(container.read(actionPermissionsProvider).valueOr({}).isEmpty());
    EXPECT_EQ(repository->calls, QStringList{QStringLiteral("create_task ActionPermissionLevel.ask")});

    const QList<ActionPermission> doubled = {permission("x", ActionPermissionLevel::alwaysAllow),
                                             permission("x", ActionPermissionLevel::alwaysDeny)};
    // With x listed twice the later row, alwaysDeny, decides; y has no row and falls back to ask.
    EXPECT_EQ(actionPermissionLevelIn(doubled, QStringLiteral("x")), ActionPermissionLevel::alwaysDeny);
    EXPECT_EQ(actionPermissionLevelIn(doubled, QStringLiteral("y")), ActionPermissionLevel::ask);
    EXPECT_EQ(actionPermissionActions().size(), 17);
}

} // namespace
} // namespace korvella
