/*
 * Runs the auth forms' requests and the sign-out, and publishes progress as a loading flag plus an
 * error text. login passes the repository's tokens and user on to the session notifier, while
 * registerAccount creates the account and leaves the session alone. The queued-write methods
 * count, replay or clear the offline queue ahead of a sign-out. The coroutines hold a shared_ptr
 * to the controller across their awaits, and mounted() is checked again before state or ref is
 * used.
 */
#include "features/auth/auth_controller.h"

#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/network/api_error.h"
#include "core/services/service_providers.h"
#include "core/storage/offline_queue_service.h"
#include "data/session/session_providers.h"
#include "data/sync/sync_providers.h"

namespace korvella {

namespace {

// A std::logic_error from the read counts as "no queue", so callers test for null; other
// exceptions pass through.
std::shared_ptr<OfflineQueueService> offlineQueueOf(ProviderContainer& container) {
    try {
        return container.read(offlineQueueServiceProvider);
    } catch (const std::logic_error&) {
        return nullptr; // a container without a queue
    }
}

// Rethrows the stored exception to sort it by type: an ApiError gives its own message, anything
// else the fixed text, so internal details stay out of the form.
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
    // The exception is kept and handled after the try block, so success and failure pass the same
    // mounted() check.
    std::exception_ptr failure;
    try {
        const auto repository = ref().read(authRepositoryProvider);
        AuthResponse answer = co_await repository->login(email, password);
        // Unmounted while the request ran: the tokens are dropped and no session starts.
        if (!mounted())
            co_return false;
        auto& session = ref().container().read(authStateProvider.notifier());
        co_await session.setAuthenticated(answer.accessToken(), answer.refreshToken(), answer.user());
    } catch (...) {
        failure = std::current_exception();
    }
    // The controller may have gone while the session was being set. The result still tells whether
    // anything threw, but the state is left alone.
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
    // The logout is detached, so this does not wait for it to end. Code run within the call may
    // already have unmounted the controller, hence the second check before setState.
    detach(ref().container().read(authStateProvider.notifier()).logout(), QStringLiteral("[AuthStateNotifier]"));
    if (mounted())
        setState(AuthControllerState{});
}

int AuthController::queuedWriteCount() const {
    if (!mounted())
        return 0;
    const auto queue = offlineQueueOf(ref().container());
    return queue ? int(queue->operations().size()) : 0;
}

QCoro::Task<int> AuthController::sendQueuedWrites() {
    auto self = shared_from_this();
    if (!mounted())
        co_return 0;
    // An empty function skips the replay, and the count alone is returned.
    const std::function<QCoro::Task<>()> send = ref().read(queuedWritesSenderProvider);
    if (send) {
        // A failed replay is only logged: the count returned below tells the caller whether writes
        // remain.
        try {
            auto sending = send();
            co_await sending;
        } catch (const std::exception& error) {
            logError(QStringLiteral("[AuthController]"), QStringLiteral("Sending the queued writes failed"), error);
        }
    }
    co_return queuedWriteCount();
}

QCoro::Task<> AuthController::discardQueuedWritesAndSignOut() {
    auto self = shared_from_this();
    if (!mounted())
        co_return;
    // The clear is awaited before signOut(), so the queue is dealt with before the logout starts.
    // A failed clear does not stop the sign-out.
    if (const auto queue = offlineQueueOf(ref().container())) {
        try {
            auto clearing = queue->clear();
            co_await clearing;
        } catch (const std::exception& error) {
            // Still stored: they stay the user's, dormant until the same user signs in again.
            logError(QStringLiteral("[AuthController]"), QStringLiteral("Discarding the queued writes failed"), error);
        }
        if (!mounted())
            co_return;
    }
    signOut();
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

// Watching the client provider gives a new repository when the client is replaced.
extern const Provider<std::shared_ptr<AuthRepository>> authRepositoryProvider =
    Provider<std::shared_ptr<AuthRepository>>(
        [](Ref& ref) { return std::make_shared<AuthRepository>(ref.watch(apiClientProvider)); });

extern const NotifierProvider<AuthController> authControllerProvider = NotifierProvider<AuthController>();

extern const StateProvider<QString> signInEmailProvider =
    StateProvider<QString>([](Ref&) { return QString(); }, ProviderOptions{.name = "signInEmail"});

// The shared sync service is looked up at each call of the inner lambda, not when the provider is
// built.
extern const Provider<std::function<QCoro::Task<>()>> queuedWritesSenderProvider =
    Provider<std::function<QCoro::Task<>()>>(
        [](Ref&) -> std::function<QCoro::Task<>()> { return [] { return sharedSyncService().syncNow(); }; });

} // namespace korvella
