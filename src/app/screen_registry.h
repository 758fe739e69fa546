#pragma once

#include "app/route_table.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace korvella {

class AppRouter;
class ProviderContainer;

// Builds the screen of a matched route.
using ScreenFactory = std::function<QWidget*(const RouteMatch& match, ProviderContainer& container, AppRouter& router)>;

// The screens of the routes by role name; a role without a screen yet shows a plain page with its title.
namespace screenRegistry {
void add(const QString& screen, ScreenFactory factory);
QWidget* build(const RouteMatch& match, ProviderContainer& container, AppRouter& router);
} // namespace screenRegistry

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
