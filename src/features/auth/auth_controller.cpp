#include "features/auth/auth_controller.h"

#include "core/async/detached.h"
#include "core/network/api_error.h"
#include "data/session/session_providers.h"

namespace korvella {

namespace {

QString failureText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& apiError) {
        return apiError.message();
    } catch (...) {
        return QStringLiteral("An unexpected error occurred");
    }
}

} // namespace

QCoro::Task<bool> AuthController::login(QString email, QString password) {
    auto self = shared_from_this();
    setState({true, {}});
    std::exception_ptr failure;
    try {
        const auto repository = ref().read(authRepositoryProvider);
        AuthResponse answer = co_await repository->login(email, password);
        if (!mounted())
            co_return false;
        auto& session = ref().container().read(authStateProvider.notifier());
        co_await session.setAuthenticated(answer.accessToken(), answer.refreshToken(), answer.user());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!mounted())
        co_return !failure;
    if (failure) {
        setState({false, failureText(failure)});
        co_return false;
    }
    setState({false, {}});
    co_return true;
}

QCoro::Task<bool> AuthController::registerAccount(QString displayName, QString email, QString password) {
    auto self = shared_from_this();
    setState({true, {}});
    std::exception_ptr failure;
    try {
        const auto repository = ref().read(authRepositoryProvider);
        co_await repository->registerAccount(email, password, displayName);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!mounted())
        co_return !failure;
    if (failure) {
        setState({false, failureText(failure)});
        co_return false;
    }
    setState({false, {}});
    co_return true;
}

void AuthController::signOut() {
    if (!mounted())
        return;
    detach(ref().container().read(authStateProvider.notifier()).logout(), QStringLiteral("[AuthStateNotifier]"));
    if (mounted())
        setState(AuthControllerState{});
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<AuthRepository>> authRepositoryProvider =
    Provider<std::shared_ptr<AuthRepository>>(
        [](Ref& ref) { return std::make_shared<AuthRepository>(ref.watch(apiClientProvider)); });

extern const NotifierProvider<AuthController> authControllerProvider = NotifierProvider<AuthController>();

} // namespace korvella
