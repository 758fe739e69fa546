/*
 * Finds the screen that belongs to a location such as "/tasks/42?tab=notes". A fixed, ordered
 * table holds the patterns, built by small helpers that set the shell and transition of each row.
 * match() strips the location to its path, walks the table from the top and returns the first row
 * that fits, with its parameters and query values. Redirect rows are returned like the others;
 * following them is left to the caller.
 */
#include "app/route_table.h"

#include <QUrl>
#include <QUrlQuery>

namespace korvella {

// An absent name gives nullopt. A parameter that is present is never empty, as match() skips empty
// segments.
std::optional<QString> RouteMatch::param(const QString& name) const {
    const auto it = params.find(name);
    return it == params.end() ? std::nullopt : std::optional<QString>(*it);
}

// Tells a missing key from an empty value: "?q=" gives an empty string for q, no q at all gives
// nullopt.
std::optional<QString> RouteMatch::queryValue(const QString& name) const {
    const auto it = query.find(name);
    return it == query.end() ? std::nullopt : std::optional<QString>(*it);
}

namespace routeTable {

namespace {

// Only the title is read as UTF-8; pattern and screen must stay within Latin-1.
RouteDef signIn(const char* pattern, const char* screen, const char* title) {
    return {QString::fromLatin1(pattern), QString::fromLatin1(screen), QString::fromUtf8(title),
            RouteShell::signIn,           PageTransition::plain,       {}};
}

RouteDef plain(const char* pattern, const char* screen, const char* title) {
    return {QString::fromLatin1(pattern), QString::fromLatin1(screen),
            QString::fromUtf8(title),     RouteShell::main,
            PageTransition::plain,        {}};
}

// Differs from plain() only in the transition. Most rows with a parameter use it, but
// "/settings/help/:slug" and "/filters/:id" are plain.
RouteDef sliding(const char* pattern, const char* screen, const char* title) {
    return {QString::fromLatin1(pattern), QString::fromLatin1(screen),
            QString::fromUtf8(title),     RouteShell::main,
            PageTransition::sliding,      {}};
}

// Screen and title stay empty because the row leads elsewhere: its last field names the location
// to open instead.
RouteDef toToday(const char* pattern) {
    return {QString::fromLatin1(pattern),  QString(), QString(), RouteShell::main, PageTransition::plain,
            QStringLiteral("/tasks/today")};
}

} // namespace

// Built once, on the first call. Matches point into this table, so it must stay unchanged while
// the program runs. Only rows with equally many segments compete: "/memories" and
// "/memories/manage" can stand in either order.
const QList<RouteDef>& routes() {
    // The fixed task views come before /tasks/:id, so their last segments never match as an id.
    static const QList<RouteDef> table{
        signIn("/", "start", ""),
        signIn("/login", "login", "Sign in"),
        signIn("/register", "register", "Create Account"),
        signIn("/onboarding", "onboarding", "Welcome"),
        toToday("/home"),
        toToday("/tasks"),
        toToday("/chat"),
        plain("/tasks/today", "today", "Today"),
        plain("/tasks/inbox", "inbox", "Inbox"),
        plain("/tasks/tomorrow", "tomorrow", "Tomorrow"),
        plain("/tasks/next7days", "next7Days", "Next 7 Days"),
        plain("/tasks/someday", "someday", "Someday"),
        plain("/tasks/completed", "completed", "Completed"),
        plain("/calendar", "calendar", "Calendar"),
        sliding("/tasks/:id", "taskDetail", "Task"),
        sliding("/areas/:id", "area", "Area"),
        sliding("/dates/:date", "date", "Date"),
        plain("/memories/manage", "memoriesManage", "Hidden memories"),
        plain("/memories", "memories", "Looking Back"),
        sliding("/projects/:id", "project", "Project"),
        plain("/notes", "notes", "Notes"),
        sliding("/notes/:id", "noteDetail", "Note"),
        plain("/people", "people", "People"),
        sliding("/people/:id", "person", "Person"),
        plain("/organizations", "organizations", "Organizations"),
        sliding("/organizations/:id", "organization", "Organization"),
        plain("/goals", "goals", "Goals"),
        sliding("/goals/:id", "goal", "Goal"),
        plain("/habits", "habits", "Habits"),
        sliding("/habits/:id", "habit", "Habit"),
        plain("/favorites", "favorites", "Favorites"),
        plain("/graph", "graph", "Connections"),
        plain("/settings", "settings", "Settings"),
        plain("/settings/action-permissions", "actionPermissions", "Action permissions"),
        plain("/settings/sidebar", "sidebarSettings", "Sidebar"),
        plain("/settings/bottom-bar", "bottomBarSettings", "Bottom bar"),
        plain("/settings/archived-projects", "archivedProjects", "Archived projects"),
        plain("/settings/archived-people", "archivedPeople", "Archived people"),
        plain("/settings/archived-organizations", "archivedOrganizations", "Archived organizations"),
        plain("/settings/knowledge", "knowledge", "Knowledge"),
        plain("/settings/help", "help", "Help"),
        plain("/settings/help/:slug", "helpGuide", "Help"),
        plain("/statistics", "statistics", "Statistics"),
        plain("/analytics/yearly", "yearInReview", "Year in review"),
        plain("/profile", "profile", "Profile"),
        plain("/profile/sessions", "sessions", "Sessions"),
        sliding("/tags/:id", "tag", "Tag"),
        plain("/filters/:id", "filter", "Filter"),
    };
    return table;
}

// Cuts at the first '?' and then at the first '#', so "/tasks/7?x=1#top" gives "/tasks/7" and
// "/notes#a" gives "/notes".
QString pathOf(const QString& location) {
    const int q = location.indexOf(QLatin1Char('?'));
    QString path = q < 0 ? location : location.left(q);
    const int hash = path.indexOf(QLatin1Char('#'));
    return hash < 0 ? path : path.left(hash);
}

// For "/tasks/42?tab=notes" the segments are "tasks" and "42". The fixed two-segment rows fail on
// "42", then "/tasks/:id" fits with id = "42", and the query holds tab = "notes". A location
// without a leading slash, or one that no row fits, gives nullopt.
std::optional<RouteMatch> match(const QString& location) {
    const QString path = pathOf(location);
    // Skipping empty parts leaves "/" with no segments, just like the start row's pattern, so the
    // two match.
    const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    for (const RouteDef& route : routes()) {
        const QStringList parts = route.pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (parts.size() != segments.size())
            continue;
        // A trailing slash is a different location ("/tasks/" is not "/tasks").
        if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
            continue;
        // Fresh for each row, so a row that fails halfway leaves no parameters behind.
        QHash<QString, QString> params;
        bool ok = true;
        for (int i = 0; i < parts.size() && ok; ++i) {
            // A ':' segment accepts any text and stores it under the name without the colon; other
            // segments must be equal, case included. The first mismatch ends the loop.
            if (parts[i].startsWith(QLatin1Char(':'))) {
                params.insert(parts[i].mid(1), segments[i]);
            } else {
                ok = parts[i] == segments[i];
            }
        }
        if (!ok)
            continue;
        RouteMatch m;
        // Points at the static table's entry, so it stays valid after the return.
        m.route = &route;
        m.location = location;
        m.path = path;
        m.params = std::move(params);
        // Searched in the full location, since the path has already lost its query.
        const int q = location.indexOf(QLatin1Char('?'));
        if (q >= 0) {
            const QUrlQuery query(location.mid(q + 1));
            for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded))
                m.query.insert(key, value);
        }
        return m;
    }
    return std::nullopt;
}

} // namespace routeTable

} // namespace korvella
