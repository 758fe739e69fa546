#include "features/projects/location_search.h"

#include "shared/components/icon/material_icon_resolver.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/text_utils.h"

#include <algorithm>

namespace korvella {

namespace {

std::optional<QColor> orColor(std::optional<QColor> own, const std::optional<QColor>& inherited) {
    return own ? own : inherited;
}

} // namespace

QList<LocationSuggestion> LocationSearchList(const QList<AreaWithProjects>& areas, const QString& query) {
    QList<LocationSuggestion> out;
    if (matchesQuery(QStringLiteral("inbox"), query))
        out.append(
            LocationSuggestion{QStringLiteral("Inbox"), LocationChoice::inbox(), kLocationInboxGlyph, std::nullopt, 0});
    const bool blank = query.trimmed().isEmpty();
    for (const AreaWithProjects& area : areas) {
        const bool areaMatches = matchesQuery(area.name(), query);
        const auto subMatches = [&](const Project& sub) { return matchesQuery(sub.name(), query); };
        QList<const ProjectWithSubprojects*> kept;
        for (const ProjectWithSubprojects& project : area.projects()) {
            const auto& subs = project.subprojects();
            if (areaMatches || matchesQuery(project.name(), query) || std::any_of(subs.begin(), subs.end(), subMatches))
                kept.append(&project);
        }
        if (!areaMatches && kept.isEmpty())
            continue;
        const std::optional<QColor> areaColor = parseHexColor(area.color());
        out.append(LocationSuggestion{area.name(), LocationChoice::area(area.id()), resolveMaterialIcon(area.icon()),
                                      areaColor, 0});
        for (const ProjectWithSubprojects* project : kept) {
            const std::optional<QColor> projectColor = orColor(parseHexColor(project->color()), areaColor);
            out.append(LocationSuggestion{project->name(), LocationChoice::project(project->id()), kLocationFolderGlyph,
                                          projectColor, 1});
            const bool allSubs = areaMatches || blank || matchesQuery(project->name(), query);
            for (const Project& sub : project->subprojects()) {
                if (!allSubs && !subMatches(sub))
                    continue;
                out.append(LocationSuggestion{sub.name(), LocationChoice::project(sub.id()), kLocationFolderGlyph,
                                              orColor(parseHexColor(sub.color()), projectColor), 2});
            }
        }
    }
    return out;
}

LocationSuggestionList::LocationSuggestionList(QString query)
    : m_query(std::move(query)) {
    rebuild();
}

void LocationSuggestionList::setQuery(const QString& query) {
    if (query == m_query)
        return;
    m_query = query;
    m_selectedIndex = 0;
    rebuild();
}

void LocationSuggestionList::setAreas(QList<AreaWithProjects> areas) {
    m_areas = std::move(areas);
    m_available = true;
    rebuild();
}

void LocationSuggestionList::setUnavailable() {
    m_areas.clear();
    m_available = false;
    rebuild();
}

void LocationSuggestionList::previous() {
    const auto n = int(m_entries.size());
    if (n == 0)
        return;
    m_selectedIndex = (m_selectedIndex + n - 1) % n;
}

void LocationSuggestionList::next() {
    const auto n = int(m_entries.size());
    if (n == 0)
        return;
    m_selectedIndex = (m_selectedIndex + 1) % n;
}

std::optional<LocationChoice> LocationSuggestionList::chosen() const {
    if (m_selectedIndex < 0 || m_selectedIndex >= m_entries.size())
        return std::nullopt;
    return m_entries[m_selectedIndex].location;
}

void LocationSuggestionList::rebuild() {
    m_entries = m_available ? LocationSearchList(m_areas, m_query) : QList<LocationSuggestion>{};
}

} // namespace korvella
