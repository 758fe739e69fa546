#pragma once

#include "app/route_table.h"
#include "core/state/provider.h"

#include <QHash>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace korvella {

class AppRouter;
class ProviderContainer;

// Builds the screen of a matched route.
using ScreenFactory = std::function<QWidget*(const RouteMatch& match, ProviderContainer& container, AppRouter& router)>;

// The screens of the routes by role name; a role without a screen yet shows a plain page with its title.
class ScreenRegistry {
public:
    // Replaces an earlier factory of the same role.
    void add(const QString& screen, ScreenFactory factory);
    bool has(const QString& screen) const { return m_factories.contains(screen); }
    QWidget* build(const RouteMatch& match, ProviderContainer& container, AppRouter& router) const;

private:
    QHash<QString, ScreenFactory> m_factories;
};

// The screen registry of one container; the composition function adds the screens.
extern const Provider<std::shared_ptr<ScreenRegistry>> screenRegistryProvider;

// The screens of the start-up and session roads: start, login, register, onboarding.
void addSessionScreens(ScreenRegistry& registry);

// "Page not found" and a button that goes to the Today list.
class PageNotFoundView : public QWidget {
    Q_OBJECT
public:
    PageNotFoundView(AppRouter& router, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The start view: a centred progress ring while the session or the onboarding state is not known.
class StartView : public QWidget {
    Q_OBJECT
public:
    explicit StartView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace korvella
