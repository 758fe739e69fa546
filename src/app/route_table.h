#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace korvella {

enum class RouteShell { signIn, main };
enum class PageTransition { plain, sliding };

// One entry of the route table: its path pattern (":name" segments are parameters), its shell and how it enters.
struct RouteDef {
    QString pattern;
    QString screen; // the screen's role name, e.g. "today", "taskDetail"
    QString title;  // shown by the stand-in page of a screen that belongs to a later feature
    RouteShell shell = RouteShell::main;
    PageTransition transition = PageTransition::plain;
    QString redirectTo; // a route-level redirect; empty when none
};

// A location matched against the table.
struct RouteMatch {
    const RouteDef* route = nullptr;
    QString location; // as asked, with any query
    QString path;     // the matched location (no query)
    QHash<QString, QString> params;
    QHash<QString, QString> query;
    std::optional<QString> param(const QString& name) const;
    std::optional<QString> queryValue(const QString& name) const;
};

// The main window's route table, in matching order.
namespace routeTable {
const QList<RouteDef>& routes();
// Nothing when no route matches (the page-not-found view shows instead).
std::optional<RouteMatch> match(const QString& location);
QString pathOf(const QString& location);
} // namespace routeTable

} // namespace korvella
