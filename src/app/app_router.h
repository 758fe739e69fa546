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

namespace korvella {

class ProviderContainer;

// The main window's router: the location stack, the global and route-level redirects (at most 5 in a row)
// and the refresh that re-runs them whenever the session or the onboarding state changes.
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
    // Steps back unless the page on top refuses (routePopGuardsProvider).
    void pop() override;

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
    void refresh();
    void setTop(const QString& location, bool pushed);

    QPointer<ProviderContainer> m_container;
    QStringList m_stack;
    int m_refreshCount = 0;
    Subscription m_auth;
    Subscription m_onboarding;
};

extern const Provider<std::shared_ptr<AppRouter>> appRouterProvider;

// Navigation for views: replace, or stack.
void goToLocation(ProviderContainer& container, const QString& location);
void pushRoute(ProviderContainer& container, const QString& location);

} // namespace korvella
