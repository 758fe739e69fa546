/*
 * Works out from a location which day, project or area is current, giving up with an empty
 * selection at the first check that fails.
 */
#include "shared/components/sidebar/sidebar_selection.h"

#include <QStringList>
#include <QUrl>

namespace korvella {

SidebarSelection parseSidebarSelection(const QString& location, Date today) {
    const QUrl url(location, QUrl::StrictMode);
    // QUrl calls a location relative when it has no scheme, so "//host/projects/7" would pass
    // without the separate host check.
    if (!url.isValid() || !url.isRelative() || !url.host().isEmpty())
        return {};
    const QString path = url.path(QUrl::FullyDecoded);
    if (!path.startsWith(QLatin1Char('/')))
        return {};
    // Dropping the leading slash keeps the first segment from being empty: "/projects/42/notes"
    // gives "projects", "42" and "notes", and the third is ignored.
    const QStringList segments = path.mid(1).split(QLatin1Char('/'));
    if (segments.size() < 2)
        return {};
    const QString& first = segments.at(0);
    const QString& second = segments.at(1);
    SidebarSelection selection;
    if (first == QLatin1String("tasks") && second == QLatin1String("today"))
        selection.dueDate = today;
    else if (first == QLatin1String("projects") && !second.isEmpty())
        selection.projectId = second;
    else if (first == QLatin1String("areas") && !second.isEmpty())
        selection.areaId = second;
    return selection;
}

} // namespace korvella
