/*
 * Turns a project's tasks into a flat list of keyed rows and shows them in a virtualised list.
 * State changes reach the view through provider watches, which schedule one rebuild per event-loop
 * turn; a rebuild reads the inputs, lets buildProjectListRows lay out the rows, and hands them to
 * the model. The delegates then create and bind row widgets on demand, and task rows take a detour
 * through their selection wrapper, which calls back into applyRowState. Binding and dropping both
 * look things up in m_rows, so it must be replaced before the model gets its new items. The view
 * does not edit tasks itself: a drop is sent off as a write, and its effect arrives as another
 * state change.
 */
#include "features/projects/project_list_view.h"

#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "features/projects/project_providers.h"
#include "features/projects/section_header.h"
#include "features/projects/section_providers.h"
#include "features/tasks/sectioned_task_row.h"
#include "features/tasks/task_lists.h"
#include "features/tasks/task_row.h"
#include "shared/components/detail_panel/detail_panel_state.h"
#include "shared/components/drag/dragged_task.h"
#include "shared/components/drag/optimistic_drag_target.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/sections/collapsible_section_header.h"
#include "shared/components/selection/selectable_list_item.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/utils/list_selection.h"

#include <QTimer>
#include <QVBoxLayout>

namespace korvella {
namespace {

const QString kProjectListUnsectioned = QStringLiteral("unsectioned");
const QString kProjectListCompleted = QStringLiteral("completed");

// The prefix keeps section keys apart from the two fixed keys: a section whose id is "completed"
// gets "section:completed", which cannot clash with the completed group in the maps.
QString projectListSectionGroup(const QString& sectionId) {
    return QStringLiteral("section:") + sectionId;
}

TaskListItem projectListSpacer(QString key, int height) {
    TaskListItem item;
    item.kind = TaskListRowKind::spacer;
    item.key = std::move(key);
    item.height = height;
    return item;
}

// Zone 0 is the drop slot above a group's first row. The group and the index travel in the item,
// so dropOnZone can find its target from the row key alone.
TaskListItem projectListTopZone(const QString& group) {
    TaskListItem zone;
    zone.kind = TaskListRowKind::zone;
    zone.key = taskGroupZoneKey(group, 0);
    zone.group = group;
    zone.zoneIndex = 0;
    return zone;
}

// Filters before sorting, so the indexes of the result match the rows on screen and not the stored
// task order.
QList<Task> projectListShown(const QList<Task>& tasks, const ProjectListInputs& in) {
    return sortTasks(filterByPriority(tasks, in.filter), in.sort);
}

} // namespace

// Reads the finished rows instead of the inputs, so tasks hidden by a collapse or by the filter
// are left out. The check on row.task guards the dereference.
QList<Task> ProjectListRows::drawnTasks() const {
    QList<Task> out;
    for (const TaskListItem& row : rows)
        if (row.kind == TaskListRowKind::task && row.task)
            out.append(*row.task);
    return out;
}

// Pure layout: the result depends on the inputs alone, with no widgets or providers involved. The
// order of the appends is the order on screen, and running carries the start index from one group
// to the next.
ProjectListRows buildProjectListRows(const ProjectListInputs& in) {
    ProjectListRows out;
    int running = 0;
    // A drop at a given slot has meaning only when the user sets the order by hand, so other sorts
    // and selection mode get no top slot.
    const bool topSlot = in.sort == TaskSortOption::manual && !in.selecting;
    // Records the group in both maps even when it shows no tasks, then adds its rows. The maps are
    // what dropOnZone and applyRowState use later to turn a group key into its tasks and section.
    // A collapsed section does not come through here and so has no entry.
    const auto group = [&](const QString& key, const QList<Task>& shown, std::optional<QString> sectionId) {
        out.groupTasks.insert(key, shown);
        out.groupSections.insert(key, std::move(sectionId));
        if (!shown.isEmpty() && topSlot)
            out.rows.append(projectListTopZone(key));
        TaskGroupList list;
        list.tasks = shown;
        list.groupKey = key;
        // The index this group's first task has in the whole list, taken from the running total
        // before this group is added to it.
        list.startIndex = running;
        list.sort = in.sort;
        list.selecting = in.selecting;
        list.findActive = in.findActive;
        appendTaskGroupRows(out.rows, list);
    };

    for (const Section& section : in.sections) {
        out.rows.append(projectListSpacer(QStringLiteral("gap:section:") + section.id(), 8));
        TaskListItem header;
        header.kind = TaskListRowKind::sectionHeader;
        header.key = QStringLiteral("sectionHeader:") + section.id();
        header.group = section.id();
        header.title = section.name();
        header.collapsed = section.isCollapsed();
        out.rows.append(std::move(header));
        const QList<Task> open = in.sectionTasks.value(section.id());
        // A collapsed section keeps its gap and header but adds no task rows and no map entries.
        if (!section.isCollapsed())
            group(projectListSectionGroup(section.id()), projectListShown(open, in), section.id());
        // Counts the section's open tasks before the filter, and also while it is collapsed, so
        // neither changes where later groups start. With sections of 3 and 2 open tasks the groups
        // start at 0 and 3, and the unsectioned group at 5.
        running += int(open.size());
    }

    const QList<Task> unsectioned = projectListShown(in.unsectioned, in);
    const bool hasSections = !in.sections.isEmpty();
    // Tests the filtered list, so a filter that hides all unsectioned tasks also removes their
    // header. Without sections the tasks need no header to set them apart.
    if (!unsectioned.isEmpty() && hasSections) {
        out.rows.append(projectListSpacer(QStringLiteral("gap:unsectioned"), 8));
        TaskListItem header;
        // A slot row carries no widget of its own here; rebuildNow gives it a factory, found by
        // this key. Changing the key means changing it there too.
        header.kind = TaskListRowKind::slot;
        header.key = QStringLiteral("header:unsectioned");
        out.rows.append(std::move(header));
    }
    // The collapsed flag counts only while there are sections. Without them no header is drawn, so
    // a flag left set would hide the tasks with nothing on screen to expand them again.
    if (!(hasSections && in.unsectionedCollapsed))
        group(kProjectListUnsectioned, unsectioned, std::nullopt);
    running += int(unsectioned.size());

    if (in.showCompleted && !in.completed.isEmpty()) {
        TaskListItem header;
        header.kind = TaskListRowKind::dayHeader;
        header.key = QStringLiteral("header:completed");
        header.title = QStringLiteral("Completed");
        header.count = int(in.completed.size());
        out.rows.append(std::move(header));
        // The completed group fills the maps by hand instead of going through the group lambda,
        // which would put a drop slot on top in manual sort. It takes no drops between its rows
        // either, hence showDropSlots is false.
        out.groupTasks.insert(kProjectListCompleted, in.completed);
        out.groupSections.insert(kProjectListCompleted, std::nullopt);
        TaskGroupList list;
        list.tasks = in.completed;
        list.groupKey = kProjectListCompleted;
        list.startIndex = running;
        list.sort = in.sort;
        list.completed = true;
        list.showDropSlots = false;
        appendTaskGroupRows(out.rows, list);
    }
    out.rows.append(projectListSpacer(QStringLiteral("gap:end"), 80));
    return out;
}

// ---- the view ---------------------------------------------------------------------------------------------

ProjectListView::ProjectListView(ProviderContainer& container, QString projectId, QString screenKey, QWidget* parent)
    : ProjectBodyView(parent)
    , m_container(container)
    , m_projectId(std::move(projectId))
    , m_screenKey(std::move(screenKey))
    , m_list(new VirtualListView(this))
    , m_model(new TaskListModel(this)) {
    // Toasts of the rows' writes find their container from here even outside an app scope.
    if (!providerContainerOf(this))
        setProviderScope(this, container);
    auto* layout = new QVBoxLayout(this);
    // Cards sit 8 px in from the edges, so a header's chevron lines up with the checkboxes below it.
    layout->setContentsMargins(8, 0, 8, 0);
    layout->addWidget(m_list);
    // The delegates are installed before the list gets its model, so a row kind already has its
    // factory when the list first asks for a widget.
    m_model->setView(m_list);
    installDelegates();
    m_list->setModel(m_model);

    // One watch for each piece of state that can change the layout. An input added to readInputs
    // needs a watch here too, unless a change to it also changes one of these.
    rebuildOn(sortedProjectSectionsProvider(m_projectId));
    rebuildOn(projectTasksProvider(m_projectId));
    rebuildOn(completedProjectTasksProvider(m_projectId));
    rebuildOn(taskSortProvider(m_screenKey));
    rebuildOn(taskPriorityFilterProvider(m_screenKey));
    rebuildOn(showCompletedProvider);
    rebuildOn(unsectionedCollapsedProvider);
    rebuildOn(isSelectingProvider(m_screenKey));
    // Fills the list before the constructor returns, without waiting for the event loop. The
    // caller cannot have connected to itemsChanged yet, so it has to ask for the first items
    // itself.
    rebuildNow();
}

ProjectListView::~ProjectListView() = default;

// The callback ignores the new value, because the rebuild reads all inputs afresh. The
// subscription returned is kept in m_watches, and the watch lasts as long as it does.
template <class P> void ProjectListView::rebuildOn(const P& provider) {
    m_watches.push_back(m_container.listen(provider, [this](const auto&) { scheduleRebuild(); }));
}

// Folds a burst of changes into one rebuild. If a write touches three watched providers in one
// turn, the first call sets the flag and starts the timer, and the other two return at once.
void ProjectListView::scheduleRebuild() {
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    // The zero timer fires once control is back in the event loop. Passing this as context drops
    // the call if the view is destroyed first. The flag is tested again because a direct
    // rebuildNow in between has already done the work and cleared it.
    QTimer::singleShot(0, this, [this] {
        if (m_rebuildPending)
            rebuildNow();
    });
}

ProjectListInputs ProjectListView::readInputs() {
    ProjectListInputs in;
    in.projectId = m_projectId;
    in.sections = m_container.read(sortedProjectSectionsProvider(m_projectId));
    for (const Section& s : in.sections)
        in.sectionTasks.insert(s.id(), m_container.read(sectionTasksProvider({m_projectId, s.id()})));
    in.unsectioned = m_container.read(unsectionedProjectTasksProvider(m_projectId));
    in.completed = m_container.read(completedProjectTasksProvider(m_projectId));
    in.sort = m_container.read(taskSortProvider(m_screenKey));
    in.filter = m_container.read(taskPriorityFilterProvider(m_screenKey));
    // These two providers hold one map for many screens or projects, so a missing entry means the
    // default, false. Note the different keys: the screen for showing completed tasks, the project
    // for the collapse.
    in.showCompleted = m_container.read(showCompletedProvider).value(m_screenKey, false);
    in.unsectionedCollapsed = m_container.read(unsectionedCollapsedProvider).value(m_projectId, false);
    in.selecting = m_container.read(isSelectingProvider(m_screenKey));
    // Find counts as active only with a query that is more than blanks; setFindMarks uses the same
    // test to decide on a rebuild, and the two must agree.
    in.findActive = m_marks.active() && !m_marks.query().trimmed().isEmpty();
    return in;
}

void ProjectListView::rebuildNow() {
    m_rebuildPending = false;
    // Replaced before setItems below, because rows bound during that call look up their section in
    // m_rows.
    m_rows = buildProjectListRows(readInputs());
    // Works on a copy, so the factory that captures this stays out of m_rows, which remains plain
    // layout data.
    QVector<TaskListItem> rows = m_rows.rows;
    for (TaskListItem& row : rows)
        if (row.kind == TaskListRowKind::slot && row.key == QLatin1String("header:unsectioned"))
            row.make = [this]() -> QWidget* { return new UnsectionedGroupHeader(m_container, m_projectId); };
    m_model->setItems(std::move(rows));
    QList<Task> drawn = m_rows.drawnTasks();
    // A rebuild that draws the same tasks in the same order stays silent. m_drawn is updated
    // before the signal, so a listener that calls findItems straight away gets the new list.
    if (drawn != m_drawn) {
        m_drawn = std::move(drawn);
        emit itemsChanged();
    }
}

void ProjectListView::installDelegates() {
    // The lambdas below refer to the container directly, so it must outlive the view and its rows.
    ProviderContainer& container = m_container;
    SectionedTaskRowHost host;
    host.projectSections = [&container](const QString& projectId) {
        return container.read(sortedProjectSectionsProvider(projectId));
    };
    // The drop slots open while a task is on the move.
    host.onDragStarted = [&container](const Task& task, const std::optional<QString>&) {
        container.read(draggedTaskProvider.notifier()).setState(task);
    };
    host.onDragEnded = [&container] { container.read(draggedTaskProvider.notifier()).setState(std::nullopt); };
    // Task rows sit in a SelectableListItem, which hands them the selection state: the sectioned card outside
    // selection mode, a plain task row while selecting and in the completed group.
    const auto wrap = [this, &container](QWidget* inner, QWidget* parent) -> QWidget* {
        return new SelectableListItem(
            container, inner, [this, inner](const SelectableRowState& state) { applyRowState(inner, state); }, parent);
    };
    // Shared by both kinds of task row. The cast relies on both create functions returning the
    // wrapper made by wrap.
    const auto bindTask = [this](QWidget* w, const TaskListItem& item) {
        if (!item.task)
            return;
        auto* selectable = static_cast<SelectableListItem*>(w);
        // Must come before setItem: applyRowState finds the item by its inner row widget and does
        // nothing if there is none. A reused widget simply overwrites its former entry.
        m_rowItems.insert(selectable->row(), item);
        // setItem hands the row its selection state, which binds it through applyRowState.
        selectable->setItem(m_screenKey, item.task->id(), QStringLiteral("task"));
    };
    m_model->setDelegate(TaskListRowKind::draggableTask,
                         {.create = [this, &container, host, wrap](QWidget* parent) -> QWidget* {
                              // The captured host is const inside this lambda, so each row fills
                              // in a copy. The navigator is read when the row is made, not when
                              // the delegates are installed, since setNavigator can run only after
                              // the constructor.
                              SectionedTaskRowHost rowHost = host;
                              rowHost.navigator = m_navigator;
                              return wrap(new SectionedTaskRow(container, std::move(rowHost)), parent);
                          },
                          .bind = bindTask});
    m_model->setDelegate(TaskListRowKind::task, {.create = [&container, wrap](QWidget* parent) -> QWidget* {
                                                     return wrap(new TaskRow(container), parent);
                                                 },
                                                 .bind = bindTask});
    m_model->setDelegate(
        TaskListRowKind::sectionHeader,
        {.create = [&container](QWidget* parent) -> QWidget* { return new SectionHeader(container, parent); },
         .bind =
             [this](QWidget* w, const TaskListItem& item) {
                 // The item carries just the section id in its group field; the section itself is
                 // read from state, so the header gets its current values. If the section has gone
                 // by then, the header is left as it was.
                 for (const Section& s : m_container.read(sortedProjectSectionsProvider(m_projectId)))
                     if (s.id() == item.group) {
                         static_cast<SectionHeader*>(w)->setSection(s);
                         return;
                     }
             }});
    m_model->setDelegate(TaskListRowKind::dayHeader, {.create = [](QWidget* parent) -> QWidget* {
                                                          CollapsibleSectionHeader::Fields f;
                                                          f.insets = QMargins(16, 18, 16, 6);
                                                          return new CollapsibleSectionHeader(std::move(f), parent);
                                                      },
                                                      .bind =
                                                          [](QWidget* w, const TaskListItem& item) {
                                                              auto* header = static_cast<CollapsibleSectionHeader*>(w);
                                                              // Starts from the header's present fields and
                                                              // changes only title and count, so the insets set at
                                                              // creation survive each bind.
                                                              CollapsibleSectionHeader::Fields f = header->fields();
                                                              f.title = item.title;
                                                              f.count = item.count;
                                                              header->setFields(std::move(f));
                                                          }});
    m_model->setDelegate(TaskListRowKind::zone,
                         {.create = [&container](QWidget* parent) -> QWidget* {
                              return new OptimisticDragTarget(container, 0, {}, parent);
                          },
                          .bind =
                              [this](QWidget* w, const TaskListItem& item) {
                                  auto* zone = static_cast<OptimisticDragTarget*>(w);
                                  zone->setIndex(item.zoneIndex);
                                  // The slot is looked up again at the drop: rows above may have come or gone.
                                  zone->setOnAccept(
                                      [this, key = item.key](const Task& task, int) { dropOnZone(key, task); });
                              }});
    m_model->setDelegate(TaskListRowKind::spacer, {.create = [](QWidget* parent) -> QWidget* {
                                                       auto* w = new QWidget(parent);
                                                       w->setAttribute(Qt::WA_TransparentForMouseEvents);
                                                       return w;
                                                   },
                                                   .bind = {}});
}

// Called by the selection wrapper whenever it hands over its state. It joins that state with the
// item stored by bindTask and the current find marks, then binds whichever of the two row types it
// finds.
void ProjectListView::applyRowState(QWidget* row, const SelectableRowState& state) {
    const auto it = m_rowItems.constFind(row);
    if (it == m_rowItems.constEnd() || !it->task)
        return;
    const TaskListItem& item = *it;
    if (auto* card = qobject_cast<SectionedTaskRow*>(row)) {
        SectionedTaskRowOptions options;
        // An unsectioned group, and a key that is not in the map, both give an empty optional,
        // which the card receives as no section.
        options.sectionId = m_rows.groupSections.value(item.group);
        options.highlightQuery = m_marks.query();
        options.findMark = m_marks.markOf(item.task->id());
        if (!state.selectionMode)
            options.onLongPress = state.onLongPress;
        card->bind(*item.task, std::move(options));
        return;
    }
    auto* plain = qobject_cast<TaskRow*>(row);
    if (!plain)
        return;
    TaskRowOptions options;
    options.completedStyle = item.completedStyle;
    options.highlightQuery = m_marks.query();
    options.selectionMode = state.selectionMode;
    options.selected = state.selected;
    options.navigator = m_navigator;
    if (state.onTap) {
        options.onTap = state.onTap;
    } else {
        // Used when selection supplies no tap handler. The docked panel comes first, then the
        // navigator; with neither, a tap does nothing. The docked state is checked at the tap, so
        // docking the panel later needs no new bind.
        options.onTap = [this, id = item.task->id()] {
            if (isDetailPanelDocked(m_container))
                DetailPanel::openTask(m_container, id);
            else if (m_navigator)
                m_navigator->push(QStringLiteral("/tasks/") + id);
        };
    }
    // Outside selection mode a long press starts it with this task; inside it a long press does nothing.
    options.onContextMenu = state.onLongPress ? state.onLongPress : [] {};
    plain->bind(*item.task, std::move(options));
    // A plain row shows its find mark as a tint on the wrapper around it, whereas the sectioned
    // card takes the mark in its options.
    if (auto* selectable = qobject_cast<SelectableListItem*>(plain->parentWidget()))
        selectable->setTint(findMarkTint(m_marks.markOf(item.task->id())));
}

// Resolves the key against the rows as they are now. A slot that has gone, a key that now belongs
// to another kind of row, and a completed task all end the drop without a write.
void ProjectListView::dropOnZone(const QString& key, const Task& task) {
    const TaskListItem* zone = m_model->itemAt(m_model->indexOfKey(key));
    if (!zone || zone->kind != TaskListRowKind::zone || task.completedAt())
        return;
    const QString group = zone->group;
    const int slot = zone->zoneIndex;
    const QList<Task> target = m_rows.groupTasks.value(group);
    const std::optional<QString> sectionId = m_rows.groupSections.value(group);
    // The write gets copies of everything it needs, plus a pointer to the container, because a
    // rebuild may replace m_rows while the write is still running.
    ProviderContainer* container = &m_container;
    const QString projectId = m_projectId;
    const Task dropped = task;
    std::function<QCoro::Task<>()> drop = [container, dropped, slot, target, sectionId, projectId] {
        return handleTaskDrop(*container, dropped, slot, target, sectionId, projectId);
    };
    detach(runWithErrorToast(this, std::move(drop)), QStringLiteral("ProjectListView.drop"));
}

QWidget* ProjectListView::rowWidget(const QString& key) const {
    const int row = m_model->indexOfKey(key);
    QWidget* w = row < 0 ? nullptr : m_list->widgetForRow(row);
    if (auto* selectable = qobject_cast<SelectableListItem*>(w))
        return selectable->row();
    return w;
}

// Searches the drawn tasks only, so a task in a collapsed section is neither counted nor matched.
// matchIds is a subset of itemIds in the same top-to-bottom order.
FindItems ProjectListView::findItems(const QString& query) const {
    FindItems items;
    for (const Task& task : m_drawn) {
        items.itemIds << task.id();
        if (taskMatchKind(task, query))
            items.matchIds << task.id();
    }
    return items;
}

void ProjectListView::setFindMarks(const FindMarks& marks) {
    if (marks == m_marks)
        return;
    // Must be worked out before m_marks is overwritten on the next line. The new marks must in
    // turn be stored before rebuildNow, which reads them through readInputs.
    const bool wasActive = m_marks.active() && !m_marks.query().trimmed().isEmpty();
    m_marks = marks;
    const bool active = m_marks.active() && !m_marks.query().trimmed().isEmpty();
    if (wasActive != active)
        rebuildNow(); // the slots between rows go while find has a query
    // The shown rows take their new marks; rows bound later read them from here.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const TaskListItem* item = m_model->itemAt(row);
        // Rows off screen have no widget and are skipped.
        QWidget* w = item && item->kind == TaskListRowKind::task ? m_list->widgetForRow(row) : nullptr;
        if (w)
            m_model->bindRow(w, row);
    }
}

// A task without a row, for example one in a collapsed section, gives -1 and the list stays where
// it is.
void ProjectListView::revealItem(const QString& id) {
    const int row = m_model->indexOfKey(taskGroupRowKey(id));
    if (row >= 0)
        m_list->ensureVisible(row);
}

// Lets callers create the view knowing only its base type. The Qt parent owns the result; without
// a parent the caller does.
ProjectBodyView* createProjectListView(ProviderContainer& container, const QString& projectId, const QString& screenKey,
                                       QWidget* parent) {
    return new ProjectListView(container, projectId, screenKey, parent);
}

} // namespace korvella
