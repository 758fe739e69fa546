/*
 * Checks the screen that sets how the assistant's actions are permitted, with an in-memory
 * repository in place of the real one. The rig puts that repository into a provider container and
 * opens the screen on it. Stored rows and the failure switch have to be set before open(), since
 * the screen loads on its own. Tests then wait for a picker or the error to appear, pick levels,
 * and compare the pickers with the recorded saves and the provider's state.
 */
#include "core/state/provider_container.h"
#include "data/repositories/action_permission_repository.h"
#include "features/assistant/action_permissions_providers.h"
#include "features/assistant/permissions/action_permissions_screen.h"
#include "support/pump_until.h"
#include "support/qt_printers.h"
#include "support/shell_fakes.h"

#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace korvella {
namespace {

// The stored rows in memory; every save is recorded, and the load can be made to fail.
class PermissionsScreenRepository final : public ActionPermissionRepository {
public:
    PermissionsScreenRepository()
        : ActionPermissionRepository(nullptr) {}
    QCoro::Task<QList<ActionPermission>> getPermissions(std::shared_ptr<CancelToken>) override {
        // Counted before the failure check, so a failed load counts too. The exception is thrown
        // inside a coroutine and reaches whoever awaits the task.
        ++loads;
        if (failLoad)
            throw std::runtime_error("offline");
        co_return stored;
    }
    QCoro::Task<> savePermission(QString action, ActionPermissionLevel level, std::shared_ptr<CancelToken>) override {
        // Records the call but leaves `stored` alone, so a later load would still return the old
        // rows.
        saves.append({action, level});
        co_return;
    }
    QCoro::Task<> deletePermission(QString, std::shared_ptr<CancelToken>) override { co_return; }

    QList<ActionPermission> stored;
    QList<std::pair<QString, ActionPermissionLevel>> saves;
    bool failLoad = false;
    int loads = 0;
};

ActionPermission permissionRow(const char* action, ActionPermissionLevel level) {
    ActionPermission::Fields f;
    f.actionType = QString::fromLatin1(action);
    f.permission = level;
    return ActionPermission(std::move(f));
}

struct PermissionsScreenRig {
    PermissionsScreenRig()
        : container{actionPermissionRepositoryProvider.overrideWithValue(
              std::static_pointer_cast<ActionPermissionRepository>(repository))} {}
    ActionPermissionsScreen* open() {
        // The rig owns the screen; the returned pointer is valid until the next open() or the end
        // of the rig.
        screen = std::make_unique<ActionPermissionsScreen>(container, &navigator);
        screen->resize(800, 1200);
        screen->show();
        return screen.get();
    }
    // The order of the members matters: the repository must exist before the container's
    // initializer uses it, and the screen, declared last, is destroyed before the navigator and
    // container it works with.
    std::shared_ptr<PermissionsScreenRepository> repository = std::make_shared<PermissionsScreenRepository>();
    ProviderContainer container;
    test::RecordingNavigator navigator;
    std::unique_ptr<ActionPermissionsScreen> screen;
};

TEST(ActionPermissionsScreenView, ShowsEachListedActionAtItsStoredLevel) {
    PermissionsScreenRig rig;
    // create_task appears twice with opposite levels, and send_email is an action the screen does
    // not list.
    rig.repository->stored = {permissionRow("create_task", ActionPermissionLevel::alwaysAllow),
                              permissionRow("delete_note", ActionPermissionLevel::alwaysDeny),
                              permissionRow("create_task", ActionPermissionLevel::alwaysDeny),
                              permissionRow("send_email", ActionPermissionLevel::alwaysAllow)};
    ActionPermissionsScreen* screen = rig.open();
    ASSERT_TRUE(test::pumpUntil([&] { return screen->pickerFor(QStringLiteral("create_task")) != nullptr; }));
    EXPECT_FALSE(screen->showsLoading());
    // The last entry of an action wins; an action without a row asks.
    EXPECT_EQ(screen->pickerFor(QStringLiteral("create_task"))->level(), ActionPermissionLevel::alwaysDeny);
    EXPECT_EQ(screen->pickerFor(QStringLiteral("delete_note"))->level(), ActionPermissionLevel::alwaysDeny);
    EXPECT_EQ(screen->pickerFor(QStringLiteral("save_to_memory"))->level(), ActionPermissionLevel::ask);
    EXPECT_EQ(screen->pickerFor(QStringLiteral("send_email")), nullptr) << "actions the table leaves out stay hidden";
    // The number of pickers comes from the screen's own table and not from the four rows stored
    // above.
    EXPECT_EQ(screen->findChildren<PermissionLevelPicker*>().size(), 17);
}

TEST(ActionPermissionsScreenView, PickingALevelCallsTheNotifierAndTheSameLevelDoesNothing) {
    PermissionsScreenRig rig;
    ActionPermissionsScreen* screen = rig.open();
    ASSERT_TRUE(test::pumpUntil([&] { return screen->pickerFor(QStringLiteral("update_memory")) != nullptr; }));
    PermissionLevelPicker* picker = screen->pickerFor(QStringLiteral("update_memory"));
    // With no stored rows the level is already ask, so picking it again must not save.
    picker->pick(ActionPermissionLevel::ask);
    EXPECT_TRUE(rig.repository->saves.isEmpty());

    picker->pick(ActionPermissionLevel::alwaysAllow);
    // Read before any event is processed, so the new level cannot depend on the save having
    // finished.
    EXPECT_EQ(picker->level(), ActionPermissionLevel::alwaysAllow) << "the row shows the new level at once";
    ASSERT_TRUE(test::pumpUntil([&] { return !rig.repository->saves.isEmpty(); }));
    // Taking the first save also catches a late one from the earlier pick of ask, which would
    // stand here instead.
    EXPECT_EQ(rig.repository->saves.first(),
              std::make_pair(QStringLiteral("update_memory"), ActionPermissionLevel::alwaysAllow));
    // The provider's state has to agree with the row, or another reader would still see the old
    // level.
    const auto state = rig.container.read(actionPermissionsProvider);
    ASSERT_TRUE(state.hasValue());
    EXPECT_EQ(actionPermissionLevelIn(state.value(), QStringLiteral("update_memory")),
              ActionPermissionLevel::alwaysAllow);
}

TEST(ActionPermissionsScreenView, AFailedLoadSaysSo) {
    PermissionsScreenRig rig;
    rig.repository->failLoad = true;
    ActionPermissionsScreen* screen = rig.open();
    ASSERT_TRUE(test::pumpUntil([&] { return screen->showsError(); }));
    EXPECT_FALSE(screen->showsLoading());
    // After a failed load there are no pickers at all, rather than rows showing ask as if that
    // were the stored level.
    EXPECT_EQ(screen->pickerFor(QStringLiteral("create_task")), nullptr);
}

} // namespace
} // namespace korvella
