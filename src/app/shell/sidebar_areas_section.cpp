/*
 * Shows the sidebar's tree of areas, projects and subprojects and turns drops on it into changes.
 * SidebarAreasBody watches the areas provider, chooses between spinner, error and list, and hands
 * the data to SidebarAreaList. The list builds its whole tree anew when the areas or an expansion
 * change, but updates counts, progress and selection on the existing rows, which it finds by id.
 * Drop handlers only start a mutation; the tree follows when the changed areas come back through
 * setAreas().
 */
#include "app/shell/sidebar_areas_section.h"

#include "app/shell/sidebar_feature_sections.h"
#include "app/shell/sidebar_project_rows.h"
#include "app/shell/sidebar_row_actions.h"
#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/state/watch.h"
#include "features/notes/note_mutations.h"
#include "features/projects/project_mutations.h"
#include "features/projects/project_progress.h"
#include "features/projects/project_providers.h"
#include "features/tasks/task_organization.h"
#include "shared/components/drag/location_drop_target.h"
#include "shared/components/icon/material_icon_resolver.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/page_states/error_state_view.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/sidebar/reorder_drop_slot.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/sidebar/sidebar_add_button.h"
#include "shared/components/sidebar/sidebar_area_row.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/reorder_slots.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace korvella {

namespace {

QString sidebarTreeSource() {
    return QStringLiteral("[SidebarAreas]");
}

QVBoxLayout* sidebarTreeColumn(QWidget* parent) {
    auto* column = new QVBoxLayout(parent);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

// A note dropped on a project row goes into that project (out of any area); a failure puts it back and shows its
// error toast while the tree is shown.
void sidebarMoveNoteToProject(ProviderContainer& container, QWidget* view, const Note& note, const QString& projectId) {
    // The shared pointer is captured by the detached work, so the notifier stays alive until the
    // move has finished, even if its provider is dropped meanwhile.
    auto notes =
        std::static_pointer_cast<NoteMutations>(container.read(noteMutationsProvider.notifier()).shared_from_this());
    detach(runWithErrorToast(view, [notes, note, projectId] { return notes->moveToProject(note, projectId); }),
           sidebarTreeSource());
}

QStringList sidebarProjectIds(const QList<ProjectWithSubprojects>& projects) {
    QStringList ids;
    for (const ProjectWithSubprojects& p : projects)
        ids << p.id();
    return ids;
}

QStringList sidebarSubprojectIds(const QList<Project>& projects) {
    QStringList ids;
    for (const Project& p : projects)
        ids << p.id();
    return ids;
}

} // namespace

// Sums the projects and their subprojects, with an id missing from `counts` adding 0: a project
// with 3 open tasks and subprojects with 2 and 0 make 5. It works on the data, not the rows, so a
// collapsed area keeps its full count.
int sidebarAreaOpenCount(const AreaWithProjects& area, const QHash<QString, int>& counts) {
    int open = 0;
    for (const ProjectWithSubprojects& project : area.projects()) {
        open += counts.value(project.id());
        for (const Project& sub : project.subprojects())
            open += counts.value(sub.id());
    }
    return open;
}

SidebarAreaList::SidebarAreaList(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_column(sidebarTreeColumn(this)) {
    setObjectName(QStringLiteral("sidebarAreaList"));
    auto* add = new AddAreaButton([this] { addArea(); }, this);
    m_addArea = add;
    m_column->addWidget(add);
    // The callback ignores the new value because applyCounts() reads the provider itself, which
    // lets rebuild() call it as well.
    m_counts = watch(container, projectTaskCountsProvider, this, [this](const QHash<QString, int>&) { applyCounts(); });
}

void SidebarAreaList::addArea() {
    // A hook set in the provider replaces the built-in way of adding an area; the two never both
    // run.
    const SidebarFeatureHooks hooks = m_container.read(sidebarFeatureHooksProvider);
    if (hooks.addArea)
        hooks.addArea(this);
    else
        sidebarRowActions::addArea(m_container, this, m_navigator);
}

void SidebarAreaList::setAreas(const QList<AreaWithProjects>& areas, const QString& location) {
    m_location = location;
    // m_built tells a first, empty list from an unchanged one: without it, an empty first result
    // would equal the initial m_areas and no tree would be built. For equal areas the rows stay,
    // along with their hover and drag state, and only the selection is brought up to date.
    if (m_built && areas == m_areas) {
        applySelection();
        return;
    }
    m_areas = areas;
    m_built = true;
    rebuild();
}

void SidebarAreaList::setLocation(const QString& location) {
    m_location = location;
    applySelection();
}

void SidebarAreaList::rebuild() {
    // A drop or a press on an old row can lead here while its handler still runs: the old tree goes later.
    if (m_tree) {
        // Hiding the focused row would let Qt pass the focus down the chain as if Tab was pressed, ringing an
        // unrelated control (a row just deleted from its menu still holds the focus its dialog gave back).
        if (m_tree->isAncestorOf(QApplication::focusWidget()))
            setFocus(Qt::OtherFocusReason);
        m_tree->hide();
        m_column->removeWidget(m_tree);
        m_tree->deleteLater();
    }
    // These hold pointers into the old tree, so they are emptied before new rows register
    // themselves; a lookup by id then finds a row of the new tree or nothing.
    m_progress.clear();
    m_areaRows.clear();
    m_projectRows.clear();
    m_areaSlots.clear();
    m_projectSlots.clear();
    m_subprojectSlots.clear();
    m_tree = new QWidget(this);
    m_tree->setObjectName(QStringLiteral("sidebarAreaTree"));
    QVBoxLayout* column = sidebarTreeColumn(m_tree);
    auto areaSlot = [this](int index) {
        auto* slot = ReorderDropSlot::of<AreaDragData>(
            index, [this](const AreaDragData& area, int at) { dropArea(area, at); }, 0, m_tree);
        m_areaSlots << slot;
        return slot;
    };
    // There is one slot more than there are areas, each index naming the gap before the area of
    // that index: three areas get slots 0 to 3, with 3 after the last one.
    column->addWidget(areaSlot(0));
    for (qsizetype i = 0; i < m_areas.size(); ++i) {
        column->addWidget(buildArea(m_areas[i], m_tree));
        column->addWidget(areaSlot(int(i + 1)));
    }
    // Index 0 keeps the tree above the add button, which was put in the column by the constructor.
    m_column->insertWidget(0, m_tree);
    // Fresh rows know neither their open count nor whether they are selected, so both are applied
    // once all rows are registered.
    applyCounts();
    applySelection();
}

// Returns an item holding the area's row inside its drop target and, when expanded, its projects
// with a reorder slot around each. The callbacks capture the area's id and look the row up when
// they run, since they are made before the row exists.
QWidget* SidebarAreaList::buildArea(const AreaWithProjects& area, QWidget* parent) {
    auto* item = new QWidget(parent);
    item->setObjectName(QStringLiteral("area_") + area.id());
    QVBoxLayout* column = sidebarTreeColumn(item);
    const QString areaId = area.id();
    // The map records collapsed areas, so an id it has never seen counts as expanded and a new
    // area appears open. It is not cleared by rebuild(), which is how the choice outlives the
    // rows.
    const bool expanded = !m_collapsedAreas.value(areaId);
    SidebarAreaRow::State state{area};
    state.expanded = expanded;
    // Changes one part of the row's state by copying the current one, so hover, drag, count and
    // selection do not overwrite each other.
    auto update = [this, areaId](auto change) {
        if (SidebarAreaRow* row = m_areaRows.value(areaId)) {
            SidebarAreaRow::State next = row->state();
            change(next);
            row->setState(next);
        }
    };
    SidebarAreaRow::Actions actions;
    actions.onHoverChanged = [update](bool on) { update([on](SidebarAreaRow::State& s) { s.hovered = on; }); };
    actions.onDragStarted = [update] { update([](SidebarAreaRow::State& s) { s.dragging = true; }); };
    actions.onDragCompleted = [update] { update([](SidebarAreaRow::State& s) { s.dragging = false; }); };
    // A cancelled drag has to clear the dragging mark just as a completed one does, or the row
    // would keep looking dragged.
    actions.onDragCancelled = actions.onDragCompleted;
    actions.onToggleExpanded = [this, areaId] {
        m_collapsedAreas[areaId] = !m_collapsedAreas.value(areaId);
        // This runs inside a handler of the row that is being replaced, which works because
        // rebuild() deletes the old tree only later.
        rebuild();
    };
    actions.onContextMenu = [this, areaId](QPoint at) {
        SidebarAreaRow* row = m_areaRows.value(areaId);
        // The area is taken from the row's state at the time of the click, not from the one passed
        // in when the row was built.
        if (row)
            sidebarRowActions::openAreaMenu({m_container, row, this, m_navigator, {}}, row->state().area, at);
    };
    actions.onAddProject = [this, areaId] {
        SidebarAreaRow* row = m_areaRows.value(areaId);
        if (row)
            sidebarRowActions::addProject({m_container, row, this, m_navigator, {}}, row->state().area);
    };
    actions.dragFeedback = [this, areaId]() -> QPixmap {
        SidebarAreaRow* row = m_areaRows.value(areaId);
        if (!row)
            return {};
        // An area whose color cannot be parsed gets an invalid QColor, and a row that is gone
        // gives an empty picture.
        const AreaWithProjects& a = row->state().area;
        return sidebarDragChip(row, a.name(), resolveMaterialIcon(a.icon()),
                               parseRgbHexColor(a.color()).value_or(QColor()));
    };
    auto* row = new SidebarAreaRow(state, actions, m_navigator);
    m_areaRows.insert(areaId, row);
    auto* target = LocationDropTarget::forArea(
        row, areaId,
        [this](const Task& task, const QString& id) {
            auto organize = std::static_pointer_cast<TaskOrganizationNotifier>(
                m_container.read(taskOrganizationProvider.notifier()).shared_from_this());
            detach(runWithErrorToast(this, [organize, task, id] { return organize->moveTaskToArea(task, id); }),
                   sidebarTreeSource());
        },
        [this](const Note& note, const QString& id) {
            // Into the area, out of any project.
            auto notes = std::static_pointer_cast<NoteMutations>(
                m_container.read(noteMutationsProvider.notifier()).shared_from_this());
            detach(runWithErrorToast(this, [notes, note, id] { return notes->moveToArea(note, id); }),
                   sidebarTreeSource());
        },
        item);
    column->addWidget(target);
    // A collapsed or empty area gets no project slots at all, so nothing can be reordered there.
    if (!expanded || area.projects().isEmpty())
        return item;
    // The reference is used throughout the loop below, which is sound only as long as nothing
    // called there adds to m_projectSlots; buildProject() fills m_subprojectSlots and
    // m_projectRows instead.
    QList<ReorderDropSlot*>& levelSlots = m_projectSlots[areaId];
    auto projectSlot = [this, areaId, item, &levelSlots](int index) {
        // The last argument lets a slot take only projects of this same area: slots reorder within
        // a level and do not move a project between areas.
        auto* slot = ReorderDropSlot::of<ProjectDragData>(
            index, [this, areaId](const ProjectDragData& p, int at) { dropProject(areaId, p, at); }, 16, item,
            [areaId](const ProjectDragData& p) { return p.areaId == areaId; });
        levelSlots << slot;
        return slot;
    };
    column->addWidget(projectSlot(0));
    for (qsizetype j = 0; j < area.projects().size(); ++j) {
        column->addWidget(buildProject(area, area.projects()[j], item));
        column->addWidget(projectSlot(int(j + 1)));
    }
    return item;
}

// Built like an area one level down: the row in its drop target, then the subprojects between
// their slots. Subproject rows go into the same m_projectRows map, so counts and selection treat
// both kinds alike.
QWidget* SidebarAreaList::buildProject(const AreaWithProjects& area, const ProjectWithSubprojects& project,
                                       QWidget* parent) {
    auto* item = new QWidget(parent);
    item->setObjectName(QStringLiteral("projectItem_") + project.id());
    QVBoxLayout* column = sidebarTreeColumn(item);
    const QString projectId = project.id();
    const bool expanded = !m_collapsedProjects.value(projectId);
    SidebarProjectRow::State state;
    state.project = SidebarRowProject::of(project);
    // The row is given the area it is listed under, whatever the project itself says.
    state.project.areaId = area.id();
    state.depth = 1;
    state.expanded = expanded;
    state.hasChildren = !project.subprojects().isEmpty();
    SidebarProjectRow::Actions actions;
    actions.onToggleExpanded = [this, projectId] {
        m_collapsedProjects[projectId] = !m_collapsedProjects.value(projectId);
        // As with areas, the flip is stored by id and the whole tree is built again to show it.
        rebuild();
    };
    actions.onContextMenu = [this, projectId](QPoint at) {
        if (SidebarProjectRow* row = m_projectRows.value(projectId))
            sidebarRowActions::openProjectMenu({m_container, row, this, m_navigator, {}}, row->state().project, false,
                                               at);
    };
    actions.onAddSubproject = [this, projectId] {
        if (SidebarProjectRow* row = m_projectRows.value(projectId))
            sidebarRowActions::addSubproject({m_container, row, this, m_navigator, {}}, row->state().project);
    };
    auto* row = new SidebarProjectRow(state, actions, m_navigator);
    m_projectRows.insert(projectId, row);
    auto moveHere = [this](const Task& task, const QString& id) {
        auto organize = std::static_pointer_cast<TaskOrganizationNotifier>(
            m_container.read(taskOrganizationProvider.notifier()).shared_from_this());
        // The mutation takes a list of tasks, so the single dropped one is wrapped; a failure is
        // reported through a toast tied to this list.
        detach(runWithErrorToast(this, [organize, task, id] { return organize->moveTasksToProject({task}, id); }),
               sidebarTreeSource());
    };
    auto moveNoteHere = [this](const Note& note, const QString& id) {
        sidebarMoveNoteToProject(m_container, this, note, id);
    };
    column->addWidget(new LocationDropTarget(row, projectId, moveHere, moveNoteHere, item));
    // The row is already in m_projectRows here; its progress arrives separately from the open
    // count, through a watch of its own.
    watchProgress(projectId, row);
    if (!expanded || project.subprojects().isEmpty())
        return item;
    // This reference too must outlive the loop; buildSubproject() adds nothing to
    // m_subprojectSlots.
    QList<ReorderDropSlot*>& levelSlots = m_subprojectSlots[projectId];
    const QString areaId = area.id();
    auto subSlot = [this, areaId, projectId, item, &levelSlots](int index) {
        auto* slot = ReorderDropSlot::of<SubprojectDragData>(
            index,
            [this, areaId, projectId](const SubprojectDragData& p, int at) {
                dropSubproject(areaId, projectId, p, at);
            },
            32, item, [projectId](const SubprojectDragData& p) { return p.parentId == projectId; });
        // Only subprojects of this parent are accepted by the slot. One with parentId "a" dropped
        // between the children of "b" is refused.
        levelSlots << slot;
        return slot;
    };
    column->addWidget(subSlot(0));
    for (qsizetype k = 0; k < project.subprojects().size(); ++k) {
        column->addWidget(buildSubproject(area, project, project.subprojects()[k], item));
        column->addWidget(subSlot(int(k + 1)));
    }
    return item;
}

// The deepest level, so there is no item around the row: the drop target itself is returned, and
// the row gets no actions for expanding or adding children. The menu is opened with true where a
// project's row passes false.
QWidget* SidebarAreaList::buildSubproject(const AreaWithProjects&, const ProjectWithSubprojects& parentProject,
                                          const Project& subproject, QWidget* parent) {
    SidebarProjectRow::State state;
    state.project = SidebarRowProject::of(subproject);
    state.project.parentProjectId = parentProject.id();
    state.depth = 2;
    const QString projectId = subproject.id();
    SidebarProjectRow::Actions actions;
    actions.onContextMenu = [this, projectId](QPoint at) {
        if (SidebarProjectRow* row = m_projectRows.value(projectId))
            sidebarRowActions::openProjectMenu({m_container, row, this, m_navigator, {}}, row->state().project, true,
                                               at);
    };
    auto* row = new SidebarProjectRow(state, actions, m_navigator);
    m_projectRows.insert(projectId, row);
    auto moveHere = [this](const Task& task, const QString& id) {
        auto organize = std::static_pointer_cast<TaskOrganizationNotifier>(
            m_container.read(taskOrganizationProvider.notifier()).shared_from_this());
        detach(runWithErrorToast(this, [organize, task, id] { return organize->moveTasksToProject({task}, id); }),
               sidebarTreeSource());
    };
    auto moveNoteHere = [this](const Note& note, const QString& id) {
        sidebarMoveNoteToProject(m_container, this, note, id);
    };
    auto* target = new LocationDropTarget(row, projectId, moveHere, moveNoteHere, parent);
    watchProgress(projectId, row);
    return target;
}

void SidebarAreaList::watchProgress(const QString& projectId, SidebarProjectRow* row) {
    QPointer<SidebarProjectRow> guard = row;
    // The handle is kept until the next rebuild clears m_progress. The guard covers an update that
    // comes after the row was deleted.
    m_progress.push_back(
        watch(m_container, shownProjectProgressProvider(projectId), row, [guard](const TaskCounts& counts) {
            if (guard)
                guard->setProgress(counts.completed, counts.total);
        }));
}

// Area rows show the sum over their projects, project rows only their own tasks: with 3 open in a
// project and 2 in its subproject, the area shows 5, the project 3 and the subproject 2.
void SidebarAreaList::applyCounts() {
    const QHash<QString, int>& counts = m_container.read(projectTaskCountsProvider);
    for (const AreaWithProjects& area : m_areas) {
        if (SidebarAreaRow* row = m_areaRows.value(area.id())) {
            SidebarAreaRow::State next = row->state();
            next.openCount = sidebarAreaOpenCount(area, counts);
            row->setState(next);
        }
    }
    // Rows exist only for expanded branches, so the loop goes over the registered rows rather than
    // over the data.
    for (auto it = m_projectRows.cbegin(); it != m_projectRows.cend(); ++it)
        it.value()->setOpenCount(counts.value(it.key()));
}

void SidebarAreaList::applySelection() {
    for (auto it = m_areaRows.cbegin(); it != m_areaRows.cend(); ++it) {
        // The match is exact: "/areas/7" selects the area with id 7, while a longer path below it
        // selects none.
        const bool selected = m_location == QStringLiteral("/areas/") + it.key();
        if (it.value()->state().selected != selected) {
            SidebarAreaRow::State next = it.value()->state();
            next.selected = selected;
            it.value()->setState(next);
        }
    }
    for (auto it = m_projectRows.cbegin(); it != m_projectRows.cend(); ++it)
        it.value()->setSelected(m_location == QStringLiteral("/projects/") + it.key());
}

// Works out the new order of ids and leaves m_areas alone, so the rows move only when the provider
// delivers the changed list. An area that has vanished since the drag began is ignored, as is a
// drop for which reorderedBySlot() gives no new order.
void SidebarAreaList::dropArea(const AreaDragData& area, int slot) {
    QStringList ids;
    for (const AreaWithProjects& a : m_areas)
        ids << a.id();
    if (!ids.contains(area.id))
        return;
    const std::optional<QStringList> next = reorderedBySlot(ids, area.id, slot);
    if (!next)
        return;
    // The mutation shows the new order at once and brings the old one back when the server refuses.
    auto mutations =
        std::static_pointer_cast<AreaMutations>(m_container.read(areaMutationsProvider.notifier()).shared_from_this());
    detach(runWithErrorToast(this, [mutations, order = *next] { return mutations->reorderAreas(order); }),
           sidebarTreeSource());
}

void SidebarAreaList::dropProject(const QString& areaId, const ProjectDragData& project, int slot) {
    // The slot has already checked the area; the check here keeps the handler correct for other
    // callers too.
    if (project.areaId != areaId)
        return;
    for (const AreaWithProjects& area : m_areas) {
        if (area.id() != areaId)
            continue;
        const QStringList ids = sidebarProjectIds(area.projects());
        if (!ids.contains(project.id))
            return;
        const std::optional<QStringList> next = reorderedBySlot(ids, project.id, slot);
        if (!next)
            return;
        // Ordered in the tree and the flat list at once; a refusal restores both.
        auto mutations = std::static_pointer_cast<ProjectMutations>(
            m_container.read(projectMutationsProvider.notifier()).shared_from_this());
        // The area's id goes in the second argument and the parent stays empty; for subprojects it
        // is the other way round. Swapping them would order the wrong level.
        detach(runWithErrorToast(this, [mutations, order = *next,
                                        areaId] { return mutations->reorderProjects(order, areaId, std::nullopt); }),
               sidebarTreeSource());
        return;
    }
}

// Finds the parent through its area, then reorders the ids as they stand now, not as they were
// when the slot was built. If the area, the parent or the subproject is no longer there, nothing
// is sent.
void SidebarAreaList::dropSubproject(const QString& areaId, const QString& parentId,
                                     const SubprojectDragData& subproject, int slot) {
    for (const AreaWithProjects& area : m_areas) {
        if (area.id() != areaId)
            continue;
        for (const ProjectWithSubprojects& parent : area.projects()) {
            if (parent.id() != parentId)
                continue;
            const QStringList ids = sidebarSubprojectIds(parent.subprojects());
            if (!ids.contains(subproject.id))
                return;
            const std::optional<QStringList> next = reorderedBySlot(ids, subproject.id, slot);
            if (!next)
                return;
            auto mutations = std::static_pointer_cast<ProjectMutations>(
                m_container.read(projectMutationsProvider.notifier()).shared_from_this());
            detach(runWithErrorToast(this,
                                     [mutations, order = *next, parentId] {
                                         return mutations->reorderProjects(order, std::nullopt, parentId);
                                     }),
                   sidebarTreeSource());
            return;
        }
    }
}

QStringList SidebarAreaList::areaNames() const {
    QStringList names;
    for (const AreaWithProjects& area : m_areas)
        names << area.name();
    return names;
}

// Spinner box and list are put in the column at once, the error view only when first needed. The
// watch comes last because refresh() uses all of them. Its handle m_areas is not the list of
// areas, which SidebarAreaList keeps under the same name.
SidebarAreasBody::SidebarAreasBody(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_column(new QVBoxLayout(this))
    , m_spinnerBox(new QWidget(this))
    , m_list(new SidebarAreaList(container, navigator, this)) {
    setObjectName(QStringLiteral("sidebarAreasBody"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    auto* spinnerRow = new QHBoxLayout(m_spinnerBox);
    spinnerRow->setContentsMargins(20, 20, 20, 20);
    spinnerRow->addStretch(1);
    spinnerRow->addWidget(new LoadingSpinner(20, 2, std::nullopt, m_spinnerBox));
    spinnerRow->addStretch(1);
    m_column->addWidget(m_spinnerBox);
    m_column->addWidget(m_list);
    m_areas = watch(container, areasWithProjectsProvider, this,
                    [this](const AsyncValue<QList<AreaWithProjects>>&) { refresh(); });
}

void SidebarAreasBody::setLocation(const QString& location) {
    if (location == m_location)
        return;
    // Kept here as well as in the list, since refresh() passes it on with the next areas.
    m_location = location;
    m_list->setLocation(location);
}

void SidebarAreasBody::refresh() {
    const AsyncValue<QList<AreaWithProjects>>& areas = m_container.read(areasWithProjectsProvider);
    // An error is shown only once loading has stopped. During a retry the code falls through to
    // the last list if there is one, else to the spinner; an error that stands hides even a list
    // loaded earlier.
    if (areas.hasError() && !areas.isLoading()) {
        auto retry = [this] {
            detach(m_container.read(areasWithProjectsProvider.notifier()).refresh(), sidebarTreeSource());
        };
        if (!m_error) {
            m_error = new ErrorStateView(areas.error(), retry, true, this);
            // Index 1 lies between the spinner box and the list. The view is made once and later
            // only given the new error, and since nothing else is stored in m_error here, the cast
            // below holds.
            m_column->insertWidget(1, m_error);
        } else {
            static_cast<ErrorStateView*>(m_error)->setError(areas.error());
        }
        show(Shows::error);
        return;
    }
    // A reload keeps showing the last list.
    if (const auto* value = areas.valuePtr()) {
        m_list->setAreas(*value, m_location);
        show(Shows::list);
        return;
    }
    // Reached with neither a settled error nor a value, as on the first load.
    show(Shows::spinner);
}

// Makes exactly one of the three visible; the error view may not exist yet. The parent is told as
// well, because swapping a spinner for a long tree changes the height it has to give.
void SidebarAreasBody::show(Shows what) {
    m_shows = what;
    m_spinnerBox->setVisible(what == Shows::spinner);
    if (m_error)
        m_error->setVisible(what == Shows::error);
    m_list->setVisible(what == Shows::list);
    updateGeometry();
    if (parentWidget())
        parentWidget()->updateGeometry();
}

} // namespace korvella
