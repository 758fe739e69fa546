#pragma once

#include "data/models/area.h"
#include "data/models/project.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace korvella {

// Where a note row says a note lives: "Inbox" without area and project; an area's name ("Area" when the tree does
// not hold it); a project's or sub-project's name, searched through every area in list order, then among the
// projects outside any area (`standalone`: the tree does not hold those), "Project" when none matches.
QString noteLocationLabel(const std::optional<QString>& areaId, const QList<AreaWithProjects>& areas,
                          const std::optional<QString>& projectId, const QList<Project>& standalone = {});

// The colour of that place: a project's own colour, else its area's; a sub-project's own, else its parent
// project's, else the area's; a project outside any area its own; an area's own. A colour that does not read
// counts as none; with none, or a place neither list holds, `defaultColor`.
QColor noteLocationColor(const std::optional<QString>& areaId, const QList<AreaWithProjects>& areas,
                         const QColor& defaultColor, const std::optional<QString>& projectId,
                         const QList<Project>& standalone = {});

} // namespace korvella
