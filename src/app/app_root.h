#pragma once

#include "core/state/subscription.h"

#include <QWidget>

namespace korvella {

class AppRouter;
class ProviderContainer;
class RouterView;

// The one view of the main window's container: the themes, the router's pages and the app-wide reactions.
class AppRoot : public QWidget {
    Q_OBJECT
public:
    explicit AppRoot(ProviderContainer& container, QWidget* parent = nullptr);
    RouterView* routerView() const { return m_view; }
    // Whether the operating system currently prefers a dark appearance.
    static bool systemPrefersDark();

protected:
    bool event(QEvent* event) override;

private:
    void applyTheme();
    ProviderContainer& m_container;
    RouterView* m_view;
    bool m_wasSignedIn = false;
    Subscription m_theme;
    Subscription m_auth;
};

} // namespace korvella
