#pragma once

#include "core/state/provider.h"
#include "data/models/area.h"
#include "data/models/project.h"
#include "features/projects/project_dialogs.h"
#include "shared/components/menus/context_menu.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

class ProviderContainer;
class RouteNavigator;

// The dialogs the row flows open, with the signatures of project_dialogs.h; tests put scripted answers in.
struct SidebarRowDialogs {
    using AreaDone = std::function<void(std::optional<AreaDialogResult>)>;
    using ProjectDone = std::function<void(std::optional<ProjectDialogResult>)>;
    using EditProjectDone = std::function<void(std::optional<EditProjectResult>)>;
    std::function<void(QWidget*, AreaDone)> createArea;
    std::function<void(QWidget*, const QString& id, const QString& name, const QString& color, const QString& icon,
                       AreaDone)>
        editArea;
    std::function<void(QWidget*, const QString& parentKind, const QString& parentName, ProjectDone)> createProject;
    std::function<void(QWidget*, const QString& id, const QString& name, const QString& color, EditProjectDone)>
        editProject;
    friend bool operator==(const SidebarRowDialogs&, const SidebarRowDialogs&) { return true; }
};

extern const Provider<SidebarRowDialogs> sidebarRowDialogsProvider;

// A project as the row flows need it: a top-level project or a sub-project of the tree.
struct SidebarRowProject {
    QString id;
    QString name;
    std::optional<QString> color;
    std::optional<QString> icon;
    std::optional<QString> areaId;
    std::optional<QString> parentProjectId;
    static SidebarRowProject of(const ProjectWithSubprojects& project);
    static SidebarRowProject of(const Project& project);
};

// Who a flow runs for: the row it was opened on (menus and dialogs open over it and their answers reach only a
// row still shown), the list that holds the row (it outlives the row's rebuilds: a write's error toast and a
// creation's toast need it still shown), the router, and for drawer rows what closes the drawer.
struct RowFlowContext {
    ProviderContainer& container;
    QWidget* row;
    QWidget* host;
    RouteNavigator* navigator = nullptr;
    std::function<void()> closeDrawer;
};

// The menus, the drawer's action sheet and the add flows of the area and project rows of the sidebar and the
// drawer. Every flow runs for one row (`row`): an answer that comes after the row is gone does nothing, and the
// writes' failures show an error toast while the row is still shown.
namespace sidebarRowActions {

// The context menu of an area, project or sub-project row: "Add to favorites" (or "Remove from favorites"),
// "Edit", then "Delete" in the destructive red.
QList<ContextMenuEntry> rowMenuEntries(bool favorited);
// The drawer row's sheet: the favourite entry, "Edit project", "Archive" in the secondary text colour, "Delete"
// in red.
QList<ContextMenuEntry> drawerSheetEntries(const QWidget* context, bool favorited);

void openAreaMenu(const RowFlowContext& context, const AreaWithProjects& area, QPoint globalPos);
// A top-level project row (`subproject` false) or a sub-project row.
void openProjectMenu(const RowFlowContext& context, const SidebarRowProject& project, bool subproject,
                     QPoint globalPos);
// The drawer row's action sheet.
void openDrawerProjectActions(const RowFlowContext& context, const SidebarRowProject& project);

// "Add Area" over `view` (the container from its scope), "Add project" of an area, "Add sub-project" of a project.
void addArea(QWidget* view);
void addArea(ProviderContainer& container, QWidget* view, RouteNavigator* navigator);
void addProject(const RowFlowContext& context, const AreaWithProjects& area);
void addSubproject(const RowFlowContext& context, const SidebarRowProject& parent);

} // namespace sidebarRowActions

} // namespace korvella
