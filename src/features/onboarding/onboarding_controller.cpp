/*
 * Decides whether the signed-in user has finished onboarding and records it in two places, a
 * per-user flag in the local preferences and a field in the server's preference map. A start first
 * looks at the local flag; when it is set, that answer is used at once and the server copy is
 * checked afterwards in the background. Otherwise the server's answer is awaited and, if positive,
 * copied into the local flag. Completing onboarding goes the other way: state, then local flag,
 * then server. Failed server calls are logged and do not reach the caller.
 */
#include "features/onboarding/onboarding_controller.h"

#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/storage/preferences_store.h"
#include "data/preferences/synced_preference.h"
#include "data/session/session_providers.h"

#include <QTimer>

namespace korvella {

namespace {

// Must keep the shape that onboardingCompletedIn reads back: {"sidebar_config":
// {"onboarding_completed": true}}.
Json completedBody() {
    Json body = Json::object();
    body["sidebar_config"] = Json{{"onboarding_completed", true}};
    return body;
}

// The preference map through the fetch the synced preferences share, so a start asks the server for it once.
QCoro::Task<Json> sharedPreferences(std::shared_ptr<SharedPreferenceFetch> shared) {
    auto fetch = shared->fetch(PreferenceEndpoint::preferenceMap, SharedPreferenceFetch::nextAsker());
    co_return co_await fetch;
}

// Sends the completed flag again when the server copy lacks it, for example after the write in
// complete() failed. The shared pointers are taken by value so that both objects live through the
// waits.
QCoro::Task<> reconcile(std::shared_ptr<UserRepository> repository, std::shared_ptr<SharedPreferenceFetch> shared) {
    try {
        const Json preferences = co_await sharedPreferences(shared);
        if (onboardingCompletedIn(preferences))
            co_return;
        co_await repository->updatePreferences(completedBody());
    } catch (const std::exception& error) {
        logLine(QStringLiteral("OnboardingController: reconcile failed: ") + errorText(error));
    }
}

} // namespace

QString OnboardingState::toString() const {
    return QStringLiteral("OnboardingState(completed: %1, forUserId: %2)")
        .arg(completed ? QStringLiteral("true") : QStringLiteral("false"), forUserId);
}

// Only a real boolean true counts; a missing key, a sidebar_config that is no object, the string
// "true" or the number 1 all give false. The type checks come before the reads that depend on
// them.
bool onboardingCompletedIn(const Json& preferences) {
    const auto config = preferences.find("sidebar_config");
    if (config == preferences.end() || !config->is_object())
        return false;
    const auto flag = config->find("onboarding_completed");
    return flag != config->end() && flag->is_boolean() && flag->get<bool>();
}

// User "42" gets "onboarding_completed_42", so accounts on one device keep separate flags.
QString OnboardingLocalFlags::keyFor(const QString& userId) {
    return QStringLiteral("onboarding_completed_") + userId;
}

bool OnboardingLocalFlags::isCompleted(const QString& userId) const {
    if (!m_store)
        return false;
    return m_store->getBool(keyFor(userId)).value_or(false);
}

void OnboardingLocalFlags::markCompleted(const QString& userId) const {
    if (m_store)
        m_store->setBool(keyFor(userId), true);
}

// With no store there is nothing to remove, which counts as success.
bool OnboardingLocalFlags::clear(const QString& userId) const {
    return !m_store || m_store->remove(keyFor(userId));
}

QCoro::Task<OnboardingState> OnboardingController::build(Ref& ref) {
    // Holds the controller alive while the coroutine is suspended.
    auto self = shared_from_this();
    // Watched, not read, so a change of the auth state runs build again.
    const AuthState& auth = ref.watch(authStateProvider);
    if (auth.status == AuthStatus::unknown) {
        // The rebuild after hydration decides; the router waits at "/" meanwhile.
        co_return OnboardingState{false, {}};
    }
    if (!auth.user)
        co_return OnboardingState{false, {}};
    // Copied because auth is a reference and the id is still needed after the wait below.
    const QString userId = auth.user->id();
    OnboardingLocalFlags flags = ref.read(onboardingLocalFlagProvider);
    const auto repository = ref.read(userRepositoryProvider);
    const auto shared = ref.read(sharedPreferenceFetchProvider);
    if (flags.isCompleted(userId)) {
        logLine(QStringLiteral("OnboardingController: resolved from local mirror"));
        // The zero timer lets build answer without waiting for the server. The container is the
        // timer's context, so the callback is dropped if the container is destroyed first.
        QTimer::singleShot(0, &ref.container(), [repository, shared] {
            detach(reconcile(repository, shared), QStringLiteral("OnboardingController:"));
        });
        co_return OnboardingState{true, userId};
    }
    try {
        const Json preferences = co_await sharedPreferences(shared);
        const bool completed = onboardingCompletedIn(preferences);
        if (completed)
            flags.markCompleted(userId);
        co_return OnboardingState{completed, userId};
    } catch (const std::exception& error) {
        // A failed load counts as completed for now, but the local flag stays unwritten, so a
        // later build asks the server again.
        logLine(QStringLiteral("OnboardingController: load failed: ") + errorText(error));
        co_return OnboardingState{true, userId};
    }
}

QCoro::Task<> OnboardingController::complete() {
    auto self = shared_from_this();
    if (!mounted())
        co_return;
    // A build still running could finish later and replace the state set below, so it is awaited
    // first. The controller may be unmounted meanwhile, hence the second check.
    if (!state().hasValue() || state().isLoading()) {
        auto settled = ref().container().future(onboardingControllerProvider);
        co_await settled;
        if (!mounted())
            co_return;
    }
    const AuthState auth = ref().container().read(authStateProvider);
    const QString userId = auth.user ? auth.user->id() : QString();
    // State and local flag are set before the server write, so a failed write does not undo them.
    setState(AsyncValue<OnboardingState>::data(OnboardingState{true, userId}));
    if (!userId.isEmpty())
        ref().container().read(onboardingLocalFlagProvider).markCompleted(userId);
    if (!auth.isSignedIn())
        co_return;
    try {
        const auto repository = ref().container().read(userRepositoryProvider);
        co_await repository->updatePreferences(completedBody());
    } catch (const std::exception& error) {
        logLine(QStringLiteral("OnboardingController: server sync failed: ") + errorText(error));
    }
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<OnboardingLocalFlags> onboardingLocalFlagProvider =
    Provider<OnboardingLocalFlags>([](Ref& ref) { return OnboardingLocalFlags(ref.watch(appPreferencesProvider)); });

extern const AsyncNotifierProvider<OnboardingController> onboardingControllerProvider =
    AsyncNotifierProvider<OnboardingController>();

} // namespace korvella
