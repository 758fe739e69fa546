/*
 * Keeps a stack of locations, sends each requested one through the redirects and announces the
 * outcome with locationChanged. The public steps become a Navigation, which navigate performs at
 * once or holds in m_pending while leaveRun awaits the page's guard. A change of session or
 * onboarding state goes through refresh instead, which skips the guards and raises m_generation so
 * that a coroutine still waiting finds itself outdated. The constructor fills the stack and no
 * later step empties it.
 */
#include "app/app_router.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/log/log.h"
#include "data/session/session_providers.h"
#include "shared/utils/route_pop_guards.h"

namespace korvella {

AppRouter::AppRouter(ProviderContainer& container, QObject* parent)
    : QObject(parent)
    , m_container(&container) {
    // Filled before the listeners are added, because refresh compares against the top entry. No
    // signal goes out for it, so a view reads location() for its first page.
    m_stack.append(resolve(QStringLiteral("/")));
    m_auth = container.listen(authStateProvider, [this](const AuthState&) { refresh(); });
    m_onboarding =
        container.listen(onboardingControllerProvider, [this](const AsyncValue<OnboardingState>&) { refresh(); });
}

AppRouter::~AppRouter() = default;

RedirectInputs AppRouter::redirectInputs() const {
    RedirectInputs inputs;
    if (!m_container)
        return inputs;
    const AuthState& auth = m_container->read(authStateProvider);
    inputs.status = auth.status;
    inputs.userId = auth.user ? auth.user->id() : QString();
    // Until the onboarding state has a value, the inputs keep their default for it.
    const AsyncValue<OnboardingState>& onboarding = m_container->read(onboardingControllerProvider);
    if (const OnboardingState* value = onboarding.valuePtr())
        inputs.onboarding = *value;
    return inputs;
}

QString AppRouter::resolve(const QString& location) const {
    return resolveRedirects(redirectInputs(), location, maxRedirects);
}

void AppRouter::go(const QString& location) {
    navigate({Step::go, location});
}

void AppRouter::push(const QString& location) {
    navigate({Step::push, location});
}

void AppRouter::replace(const QString& location) {
    navigate({Step::replace, location});
}

void AppRouter::pop() {
    if (!canPop())
        return;
    // A page with unsaved work keeps itself and pops itself once that work is done.
    if (m_container && !m_container->read(routePopGuardsProvider)->allowsPop(location()))
        return;
    // No location is needed: popNow finds its target in the stack.
    navigate({Step::pop, QString()});
}

void AppRouter::navigate(Navigation navigation) {
    if (m_leaving) {
        // The guard already running decides for this one too: no second save, and one place to end at.
        m_pending = std::move(navigation);
        return;
    }
    LeaveGuard guard = leaveGuards().guardFor(location());
    if (!guard) {
        perform(navigation);
        return;
    }
    // Both members are set before the coroutine starts: a guard that answers without waiting lets
    // leaveRun finish inside detach, and setting m_leaving afterwards would leave it true for
    // good.
    m_leaving = true;
    const Leaving way = navigation.step == Step::pop ? Leaving::back : Leaving::elsewhere;
    m_pending = std::move(navigation);
    detach(leaveRun(this, std::move(guard), way, m_generation), QStringLiteral("AppRouter"));
}

// Static, with everything passed by value, because the router may be destroyed while the guard is
// awaited; self is then null.
QCoro::Task<> AppRouter::leaveRun(QPointer<AppRouter> self, LeaveGuard guard, Leaving way, quint64 generation) {
    bool allowed = false;
    try {
        allowed = co_await guard(way);
    } catch (const CancelledError&) {
        // A cancelled guard counts as a refusal and is not logged. The other failures also leave
        // allowed false, so the page stays.
        allowed = false;
    } catch (const std::exception& error) {
        logError(QStringLiteral("AppRouter"), QStringLiteral("leave guard failed"), error);
    } catch (...) {
        logLine(QStringLiteral("AppRouter: leave guard failed"));
    }
    // A redirect in between already moved on and owns the state now.
    if (!self || self->m_generation != generation)
        co_return;
    // Cleared before perform, so that a navigation started from a locationChanged slot gets its
    // own guard check instead of being parked in m_pending.
    self->m_leaving = false;
    std::optional<Navigation> navigation = std::exchange(self->m_pending, std::nullopt);
    if (allowed && navigation)
        self->perform(*navigation);
}

void AppRouter::perform(const Navigation& navigation) {
    switch (navigation.step) {
    case Step::go:
        goNow(navigation.location);
        break;
    case Step::push:
        pushNow(navigation.location);
        break;
    case Step::replace:
        replaceNow(navigation.location);
        break;
    case Step::pop:
        popNow();
        break;
    }
}

void AppRouter::goNow(const QString& location) {
    const QString target = resolve(location);
    m_stack = QStringList{target};
    emit locationChanged(target, false);
}

void AppRouter::pushNow(const QString& location) {
    // The shells are compared after the redirects. From [A, B], pushing C of the same shell gives
    // [A, B, C]; a C of another shell, or one without a route, gives [C].
    const QString target = resolve(location);
    const auto from = routeTable::match(this->location());
    const auto to = routeTable::match(target);
    // A push into the other shell replaces the stack: the pages of one shell never stack on the other's.
    if (!from || !to || from->route->shell != to->route->shell) {
        goNow(target);
        return;
    }
    m_stack.append(target);
    emit locationChanged(target, true);
}

void AppRouter::replaceNow(const QString& location) {
    const QString target = resolve(location);
    const auto from = routeTable::match(this->location());
    const auto to = routeTable::match(target);
    // Like a push, a replacement into the other shell starts a new stack.
    if (m_stack.size() < 2 || !from || !to || from->route->shell != to->route->shell) {
        goNow(target);
        return;
    }
    m_stack.last() = target;
    // Still reported as pushed, since other pages remain under it: [A, B] became [A, C].
    emit locationChanged(target, true);
}

void AppRouter::popNow() {
    if (!canPop())
        return;
    m_stack.removeLast();
    // refresh checks just the top entry, so the uncovered one may need a redirect by now.
    const QString top = resolve(m_stack.last());
    setTop(top, false);
}

// Keeps the entries below when the location stands; a redirected one replaces the whole stack.
void AppRouter::setTop(const QString& location, bool pushed) {
    if (!m_stack.isEmpty() && m_stack.last() == location) {
        emit locationChanged(location, pushed);
        return;
    }
    m_stack = QStringList{location};
    emit locationChanged(location, pushed);
}

void AppRouter::refresh() {
    ++m_refreshCount;
    const QString current = location();
    const QString target = resolve(current);
    if (target == current)
        return;
    // A redirect (sign-out) never waits for a leave guard, and a navigation waiting for one is dropped.
    ++m_generation;
    // The outdated leaveRun returns without clearing this flag, and navigate would park every
    // later request if it stayed set.
    m_leaving = false;
    m_pending.reset();
    goNow(target);
}

void goToLocation(ProviderContainer& container, const QString& location) {
    container.read(appRouterProvider)->go(location);
}

void pushRoute(ProviderContainer& container, const QString& location) {
    container.read(appRouterProvider)->push(location);
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<AppRouter>> appRouterProvider =
    Provider<std::shared_ptr<AppRouter>>([](Ref& ref) {
        // Created without a QObject parent, which would be a second owner beside the shared
        // pointer.
        auto router = std::make_shared<AppRouter>(ref.container());
        return router;
    });

} // namespace korvella
