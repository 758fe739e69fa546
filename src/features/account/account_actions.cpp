#include "features/account/account_actions.h"

#include "data/session/session_providers.h"
#include "features/auth/auth_controller.h"

namespace korvella {

QCoro::Task<> ProfileActions::updateDisplayName(QString name) {
    auto self = shared_from_this();
    const auto repository = ref().read(userRepositoryProvider);
    User user = co_await repository->updateDisplayName(std::move(name));
    if (!mounted())
        co_return;
    co_await ref().container().read(authStateProvider.notifier()).applyUser(std::move(user));
}

QCoro::Task<> ProfileActions::updateAvatarUrl(QString url) {
    auto self = shared_from_this();
    const auto repository = ref().read(userRepositoryProvider);
    User user = co_await repository->updateAvatarUrl(std::move(url));
    if (!mounted())
        co_return;
    co_await ref().container().read(authStateProvider.notifier()).applyUser(std::move(user));
}

QCoro::Task<> ProfileActions::refreshUser() {
    auto self = shared_from_this();
    const auto repository = ref().read(userRepositoryProvider);
    User user = co_await repository->getMe();
    if (!mounted())
        co_return;
    co_await ref().container().read(authStateProvider.notifier()).applyUser(std::move(user));
}

QCoro::Task<> ProfileActions::changeEmail(QString newEmail, QString password) {
    auto self = shared_from_this();
    const auto repository = ref().read(userRepositoryProvider);
    co_await repository->changeEmail(std::move(newEmail), std::move(password));
}

QCoro::Task<QList<SessionSummary>> AccountActions::listSessions() {
    auto self = shared_from_this();
    const auto repository = ref().read(authRepositoryProvider);
    const std::optional<QString> refreshToken = ref().container().read(authStateProvider).refreshToken;
    co_return co_await repository->listSessions(refreshToken);
}

QCoro::Task<> AccountActions::revokeSession(QString sessionId) {
    auto self = shared_from_this();
    const auto repository = ref().read(authRepositoryProvider);
    co_await repository->revokeSession(std::move(sessionId));
}

QCoro::Task<> AccountActions::revokeAllSessions() {
    auto self = shared_from_this();
    const auto repository = ref().read(authRepositoryProvider);
    co_await repository->revokeAllSessions();
}

QCoro::Task<> AccountActions::changePassword(QString currentPassword, QString newPassword) {
    auto self = shared_from_this();
    const auto repository = ref().read(authRepositoryProvider);
    co_await repository->changePassword(std::move(currentPassword), std::move(newPassword));
}

QCoro::Task<> AccountActions::deleteAccount(QString password) {
    auto self = shared_from_this();
    const auto repository = ref().read(authRepositoryProvider);
    co_await repository->deleteAccount(std::move(password));
}

QCoro::Task<> AccountActions::resendVerification() {
    auto self = shared_from_this();
    const auto repository = ref().read(authRepositoryProvider);
    co_await repository->resendVerification();
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const NotifierProvider<ProfileActions> profileActionsProvider = NotifierProvider<ProfileActions>();
extern const NotifierProvider<AccountActions> accountActionsProvider = NotifierProvider<AccountActions>();

} // namespace korvella
