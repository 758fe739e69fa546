/*
 * Turns a note's area and project ids into the label and the colour of its place. Both public
 * functions decide in the same order: a project id first, an area id only without one, then the
 * fallback. Both find a project through findNoteProject(), so name and colour come from the same
 * match.
 */
#include "features/notes/note_location.h"

#include "shared/utils/color_utils.h"

namespace korvella {

namespace {

// A project or sub-project of the tree with the colours it may fall back to, nearest first.
struct NoteLocationProject {
    QString name;
    // An entry may be empty or unreadable; noteLocationColor() passes over it to the next.
    QList<std::optional<QString>> colors;
};

// The first match ends the search, so areas win over `standalone`. A sub-project without a colour,
// in a blue project of a red area, gives {none, blue, red} and shows blue.
std::optional<NoteLocationProject> findNoteProject(const QList<AreaWithProjects>& areas,
                                                   const QList<Project>& standalone, const QString& projectId) {
    for (const AreaWithProjects& area : areas) {
        for (const ProjectWithSubprojects& project : area.projects()) {
            if (project.id() == projectId)
                return NoteLocationProject{project.name(), {project.color(), area.color()}};
            for (const Project& sub : project.subprojects())
                if (sub.id() == projectId)
                    return NoteLocationProject{sub.name(), {sub.color(), project.color(), area.color()}};
        }
    }
    for (const Project& project : standalone)
        if (project.id() == projectId)
            return NoteLocationProject{project.name(), {project.color()}};
    return std::nullopt;
}

// The result points into `areas`, so it is good only while that list lives unchanged.
const AreaWithProjects* findNoteArea(const QList<AreaWithProjects>& areas, const QString& areaId) {
    for (const AreaWithProjects& area : areas)
        if (area.id() == areaId)
            return &area;
    return nullptr;
}

// An empty id counts as no id: project "" with area "a1" shows the area.
bool hasText(const std::optional<QString>& id) {
    return id && !id->isEmpty();
}

} // namespace

QString noteLocationLabel(const std::optional<QString>& areaId, const QList<AreaWithProjects>& areas,
                          const std::optional<QString>& projectId, const QList<Project>& standalone) {
    // A project id settles the label even when no list holds it; the area is not tried instead.
    if (hasText(projectId)) {
        const std::optional<NoteLocationProject> project = findNoteProject(areas, standalone, *projectId);
        return project ? project->name : QStringLiteral("Project");
    }
    if (hasText(areaId)) {
        const AreaWithProjects* area = findNoteArea(areas, *areaId);
        return area ? area->name() : QStringLiteral("Area");
    }
    return QStringLiteral("Inbox");
}

QColor noteLocationColor(const std::optional<QString>& areaId, const QList<AreaWithProjects>& areas,
                         const QColor& defaultColor, const std::optional<QString>& projectId,
                         const QList<Project>& standalone) {
    if (hasText(projectId)) {
        if (const std::optional<NoteLocationProject> project = findNoteProject(areas, standalone, *projectId))
            for (const std::optional<QString>& color : project->colors)
                if (const std::optional<QColor> read = parseHexColor(color))
                    return *read;
        return defaultColor;
    }
    if (hasText(areaId))
        if (const AreaWithProjects* area = findNoteArea(areas, *areaId))
            return parseHexColor(area->color()).value_or(defaultColor);
    return defaultColor;
}

} // namespace korvella
