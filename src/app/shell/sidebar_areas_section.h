#pragma once

#include "core/state/subscription.h"
#include "data/models/area.h"

#include <QHash>
#include <QList>
#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace korvella {

class ProviderContainer;
class ReorderDropSlot;
class RouteNavigator;
class SidebarAreaRow;
class SidebarProjectRow;
struct AreaDragData;
struct ProjectDragData;
struct SubprojectDragData;

// The open tasks an area row shows: its top-level projects' and their direct sub-projects'; a project missing
// from `counts` adds 0, and tasks filed in the area without a project are not counted.
int sidebarAreaOpenCount(const AreaWithProjects& area, const QHash<QString, int>& counts);

// The area tree of the wide sidebar: a slot, then per area its item and a slot; each expanded area holds its
// projects between slots, each expanded project its sub-projects. Rows are dragged to reorder them inside their
// own list; tasks dropped on an area or project row move there. Expanded states live as long as the list.
class SidebarAreaList : public QWidget {
    Q_OBJECT
public:
    SidebarAreaList(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);

    // Rebuilds the tree when the areas changed, else only follows the location.
    void setAreas(const QList<AreaWithProjects>& areas, const QString& location);
    // The selected row follows the location ("/areas/<id>", "/projects/<id>", exactly).
    void setLocation(const QString& location);
    QStringList areaNames() const;

    SidebarAreaRow* areaRow(const QString& areaId) const { return m_areaRows.value(areaId); }
    SidebarProjectRow* projectRow(const QString& projectId) const { return m_projectRows.value(projectId); }
    // The slots of the areas, of one area's projects, of one project's sub-projects; empty when not shown.
    QList<ReorderDropSlot*> areaSlots() const { return m_areaSlots; }
    QList<ReorderDropSlot*> projectSlots(const QString& areaId) const { return m_projectSlots.value(areaId); }
    QList<ReorderDropSlot*> subprojectSlots(const QString& projectId) const {
        return m_subprojectSlots.value(projectId);
    }
    QWidget* addAreaButton() const { return m_addArea; }

    // The reorder rule of every level: an item found in the level's list moves by the slot rule and the new
    // order is sent; anything else (an item of another list, a drop beside itself) changes nothing.
    void dropArea(const AreaDragData& area, int slot);
    void dropProject(const QString& areaId, const ProjectDragData& project, int slot);
    void dropSubproject(const QString& areaId, const QString& parentId, const SubprojectDragData& subproject, int slot);

private:
    void rebuild();
    void applyCounts();
    void applySelection();
    QWidget* buildArea(const AreaWithProjects& area, QWidget* parent);
    QWidget* buildProject(const AreaWithProjects& area, const ProjectWithSubprojects& project, QWidget* parent);
    QWidget* buildSubproject(const AreaWithProjects& area, const ProjectWithSubprojects& parentProject,
                             const Project& subproject, QWidget* parent);
    void watchProgress(const QString& projectId, SidebarProjectRow* row);
    void addArea();

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    QVBoxLayout* m_column;
    QWidget* m_tree = nullptr;
    QWidget* m_addArea;
    QList<AreaWithProjects> m_areas;
    bool m_built = false;
    QString m_location;
    QHash<QString, bool> m_collapsedAreas;
    QHash<QString, bool> m_collapsedProjects;
    QHash<QString, SidebarAreaRow*> m_areaRows;
    QHash<QString, SidebarProjectRow*> m_projectRows;
    QList<ReorderDropSlot*> m_areaSlots;
    QHash<QString, QList<ReorderDropSlot*>> m_projectSlots;
    QHash<QString, QList<ReorderDropSlot*>> m_subprojectSlots;
    Subscription m_counts;
    std::vector<Subscription> m_progress;
};

// The body of the "Areas" section: a spinner while the areas load, the compact error line (with retry when the
// failure is retryable) after a failure, the area tree otherwise.
class SidebarAreasBody : public QWidget {
    Q_OBJECT
public:
    enum class Shows { spinner, error, list };
    SidebarAreasBody(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);
    void setLocation(const QString& location);
    Shows shows() const { return m_shows; }
    SidebarAreaList* list() const { return m_list; }
    QWidget* errorView() const { return m_error; }

private:
    void show(Shows what);
    void refresh();
    ProviderContainer& m_container;
    QVBoxLayout* m_column;
    QWidget* m_spinnerBox;
    QWidget* m_error = nullptr;
    SidebarAreaList* m_list;
    QString m_location;
    Shows m_shows = Shows::spinner;
    Subscription m_areas;
};

} // namespace korvella
