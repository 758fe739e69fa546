#pragma once

#include "app/app_redirect.h"
#include "app/route_table.h"
#include "core/state/provider.h"
#include "core/state/subscription.h"
#include "shared/components/sidebar/route_navigator.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>

namespace korvella {

class ProviderContainer;

// The main window's router: the location stack, the global and route-level redirects (at most 5 in a row)
// and the refresh that re-runs them whenever the session or the onboarding state changes.
// go, push, replace and pop first await the leave guard of the location being left. While a guard runs,
// further requests do not call it again: the last one asked is the one made once it allows leaving (the guard
// was told how the first one leaves). The
// redirects never wait for a guard and drop a navigation that waits for one.
class AppRouter : public QObject, public RouteNavigator {
    Q_OBJECT
public:
    static constexpr int maxRedirects = 5;

    explicit AppRouter(ProviderContainer& container, QObject* parent = nullptr);
    ~AppRouter() override;

    // Replaces the current location.
    void go(const QString& location) override;
    // Puts the location's page on top of the current one.
    void push(const QString& location) override;
    // Puts the location's page in place of the current one; the pages under it stay.
    void replace(const QString& location) override;
    bool canPop() const override { return m_stack.size() > 1; }
    // Steps back unless the page on top refuses (routePopGuardsProvider, then its leave guard).
    void pop() override;
    // True while a leave guard is being awaited.
    bool isLeaving() const { return m_leaving; }

    QString location() const override { return m_stack.isEmpty() ? QString() : m_stack.last(); }
    const QStringList& stack() const { return m_stack; }
    // Increased by every change of the session or the onboarding state.
    int refreshCount() const { return m_refreshCount; }

    // The location a navigation to `location` ends at after the redirects.
    QString resolve(const QString& location) const;
    RedirectInputs redirectInputs() const;

signals:
    // The current location changed; `pushed` when it went on top of the stack.
    void locationChanged(const QString& location, bool pushed);

private:
    enum class Step { go, push, replace, pop };
    struct Navigation {
        Step step = Step::go;
        QString location;
    };

    void navigate(Navigation navigation);
    void perform(const Navigation& navigation);
    static QCoro::Task<> leaveRun(QPointer<AppRouter> self, LeaveGuard guard, Leaving way, quint64 generation);
    void goNow(const QString& location);
    void pushNow(const QString& location);
    void replaceNow(const QString& location);
    void popNow();
    void refresh();
    void setTop(const QString& location, bool pushed);

    QPointer<ProviderContainer> m_container;
    QStringList m_stack;
    int m_refreshCount = 0;
    bool m_leaving = false;
    // Increased by every redirect, which drops the navigation waiting for a guard.
    quint64 m_generation = 0;
    std::optional<Navigation> m_pending;
    Subscription m_auth;
    Subscription m_onboarding;
};

extern const Provider<std::shared_ptr<AppRouter>> appRouterProvider;

// Navigation for views: replace, or stack.
void goToLocation(ProviderContainer& container, const QString& location);
void pushRoute(ProviderContainer& container, const QString& location);

} // namespace korvella
