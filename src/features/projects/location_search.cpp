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

// How well a name answers the typed text: 0 the whole name, 1 its start, 2 the start of a later word, 3 inside a
// word; none when only a descendant matched and the entry is there to show where that one lives.
std::optional<int> matchRank(const QString& label, const QString& lowerQuery) {
    const QString name = label.toLower();
    const qsizetype at = name.indexOf(lowerQuery);
    if (at < 0)
        return std::nullopt;
    if (name == lowerQuery)
        return 0;
    if (at == 0)
        return 1;
    for (qsizetype from = at; from >= 0; from = name.indexOf(lowerQuery, from + 1))
        if (!name[from - 1].isLetterOrNumber())
            return 2;
    return 3;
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
    m_cursorMoved = false;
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
    m_cursorMoved = true;
}

void LocationSuggestionList::next() {
    const auto n = int(m_entries.size());
    if (n == 0)
        return;
    m_selectedIndex = (m_selectedIndex + 1) % n;
    m_cursorMoved = true;
}

std::optional<LocationChoice> LocationSuggestionList::chosen() const {
    if (m_selectedIndex < 0 || m_selectedIndex >= m_entries.size())
        return std::nullopt;
    return m_entries[m_selectedIndex].location;
}

void LocationSuggestionList::rebuild() {
    m_entries = m_available ? LocationSearchList(m_areas, m_query) : QList<LocationSuggestion>{};
    const QString q = m_query.trimmed().toLower();
    if (q.isEmpty() || m_entries.isEmpty()) {
        if (!m_cursorMoved)
            m_selectedIndex = 0;
        return;
    }
    // Enter takes the marked entry, so the best match of the text is marked, not the area shown above it: the
    // Inbox and each area with its tree stay together, the group holding the better match first.
    struct Group {
        qsizetype from;
        qsizetype to;
        int rank;
        qsizetype best; // index of its best entry within the group's entries
    };
    QList<Group> groups;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].depth == 0 || groups.isEmpty())
            groups.append({i, i + 1, 4, i});
        Group& group = groups.last();
        group.to = i + 1;
        if (const std::optional<int> rank = matchRank(m_entries[i].label, q); rank && *rank < group.rank) {
            group.rank = *rank;
            group.best = i;
        }
    }
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.rank < b.rank; });
    QList<LocationSuggestion> ordered;
    ordered.reserve(m_entries.size());
    qsizetype best = 0;
    for (const Group& group : groups) {
        if (&group == &groups.first())
            best = group.best - group.from;
        for (qsizetype i = group.from; i < group.to; ++i)
            ordered.append(m_entries[i]);
    }
    m_entries = std::move(ordered);
    if (!m_cursorMoved)
        m_selectedIndex = int(best);
}

} // namespace korvella
