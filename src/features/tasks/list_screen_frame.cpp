/*
 * Carries what task list screens share: a header, a body that switches between list, loading and
 * error view, selection, pull to refresh and the delegates that make and bind rows. A screen's
 * rebuild composes items with appendGroup and the small item builders and passes them to
 * showItems, which feeds the model. Two maps lead back from widgets to data: m_rowItems gives the
 * item behind a row, m_groupTasks the tasks behind a drop zone. Taps, long presses and drops
 * change providers, and scheduleRebuild gathers the resulting changes into one rebuild per turn of
 * the event loop.
 */
#include "features/tasks/list_screen_frame.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/log/log.h"
#include "data/sync/sync_providers.h"
#include "features/tasks/draggable_task_row.h"
#include "features/tasks/task_list_rows.h"
#include "features/tasks/task_list_view_options.h"
#include "features/tasks/task_organization.h"
#include "features/tasks/task_row.h"
#include "features/tasks/tasks_notifier.h"
#include "shared/components/detail_panel/detail_panel_state.h"
#include "shared/components/drag/optimistic_drag_target.h"
#include "shared/components/find/find_matches.h"
#include "shared/components/frames/page_header.h"
#include "shared/components/frames/page_scroll_registry.h"
#include "shared/components/hooks/list_slot_hooks.h"
#include "shared/components/list/pull_to_refresh.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/page_states/error_state_view.h"
#include "shared/components/page_states/loading_placeholder.h"
#include "shared/components/sections/collapsible_section_header.h"
#include "shared/components/selection/multi_select_action_bar.h"
#include "shared/components/selection/selectable_list_item.h"
#include "shared/components/selection/selection_scaffold.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/list_selection.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QStringBuilder>
#include <QTimer>
#include <QVBoxLayout>

namespace korvella {

namespace {
constexpr int kMaxContentWidth = 720;
constexpr int kZoneHeight = 8;
constexpr double kPullThreshold = 40;
// Serves both as the kind of a task selection and as the prefix of task row keys.
const QString kTaskKind = QStringLiteral("task");

// Centres its one child at no more than kMaxContentWidth.
class CentredColumn : public QWidget {
public:
    explicit CentredColumn(QWidget* child, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_child(child) {
        child->setParent(this);
    }

protected:
    // A page 1000 px wide gives a child of 720 px at x = 140; a page of 500 px is filled from x =
    // 0.
    void resizeEvent(QResizeEvent*) override {
        const int w = std::min(width(), kMaxContentWidth);
        // Marked before the child resizes, so the slots laid out then read the new state.
        setListColumnSpansPage(this, width() < kMaxContentWidth);
        m_child->setGeometry((width() - w) / 2, 0, w, height());
    }

private:
    QWidget* m_child;
};
} // namespace

// Nests the widgets as CentredColumn, SelectionScaffold, column and stack. The header is not made
// here; setHeader or setHeaderWidget puts it above the stack later. Several children are created
// without a parent and get one when they are added to their container.
ListScreenFrame::ListScreenFrame(ProviderContainer& container, RouteNavigator* navigator, QString listKey,
                                 QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_listKey(std::move(listKey))
    , m_stack(new QStackedWidget)
    , m_list(new VirtualListView)
    , m_model(new TaskListModel(this))
    , m_entrances(std::make_shared<TaskRowEntrances>()) {
    auto* column = new QWidget;
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_column->addWidget(m_stack, 1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Ids and actions start empty and are filled by setSelectionIds and setBulkActions. The member
    // key is used because the parameter has been moved from.
    m_scaffold = new SelectionScaffold(container, m_listKey, {}, {}, column);
    outer->addWidget(new CentredColumn(m_scaffold));

    m_model->setView(m_list);
    // Delegates are in place before the view gets its model, so no row is requested that nothing
    // can make.
    installDelegates();
    m_list->setModel(m_model);
    m_list->setAccessibleName(m_listKey);
    // The list stays in the stack for good, while loading and error views are added and removed
    // around it.
    m_stack->addWidget(m_list);
    // While this screen is the one shown last, the main frame's page keys scroll its list.
    container.read(activeScrollControllerProvider)->track(m_list, this);
    m_pull = new PullToRefresh(
        m_list, [this] { detach(refreshFromPull(), QStringLiteral("[ListScreenFrame]")); }, this, kPullThreshold);
    m_pull->showIndicator(accentColor);

    // Defaults that a screen may replace. The message action clears the priority filter, which
    // fits the message from priorityFilterMessage.
    onHeaderToggled = [](const QString&) {};
    onMessageAction = [this](const QString&) {
        setTaskPriorityFilter(m_container, m_listKey, TaskPriorityFilter::all);
    };
    onLoadMore = [](const QString&) {};

    rebuildOn(isSelectingProvider(m_listKey));
    rebuildOn(taskSortProvider(m_listKey));
    rebuildOn(taskPriorityFilterProvider(m_listKey));
    rebuildOn(showCompletedProvider);
}

// Subscriptions end first, so no provider change can reach members that are already being
// destroyed.
ListScreenFrame::~ListScreenFrame() {
    m_watches.clear();
}

QWidget* ListScreenFrame::bodyWidget() const {
    return m_stack->currentWidget();
}

// The callbacks set here are kept by the model and by row widgets and run much later, so they
// reach the screen through a guarded pointer and do nothing once it is gone.
void ListScreenFrame::installDelegates() {
    QPointer<ListScreenFrame> self(this);
    // Task rows sit in a SelectableListItem, which hands them the selection state; the list's own choices come
    // from the item at each bind.
    const auto makeRow = [self, &container = m_container](bool draggable, QWidget* parent) -> QWidget* {
        // The type of the inner row is fixed here for the widget's whole life. The draggable flag
        // captured below tells applySelection which type to cast to.
        QWidget* inner = draggable ? static_cast<QWidget*>(new DraggableTaskRow(container))
                                   : static_cast<QWidget*>(new TaskRow(container));
        return new SelectableListItem(
            container, inner,
            [self, inner, draggable](const SelectableRowState& state) {
                if (self)
                    self->applySelection(inner, draggable, state);
            },
            parent);
    };
    const auto bindRow = [self](QWidget* w, const TaskListItem& item) {
        if (!self)
            return;
        auto* selectable = static_cast<SelectableListItem*>(w);
        // Stored before setItem, which leads to applySelection looking the item up by its row. The
        // other way round the row would be bound to its previous item, or not at all.
        self->m_rowItems.insert(selectable->row(), item);
        // setItem hands the row its selection state, which binds it through applySelection: once is enough.
        selectable->setItem(self->m_listKey, item.task->id(), kTaskKind);
    };
    // Both kinds share bindRow, since it deals only with the SelectableListItem around the row.
    m_model->setDelegate(TaskListRowKind::task,
                         {.create = [makeRow](QWidget* parent) { return makeRow(false, parent); }, .bind = bindRow});
    m_model->setDelegate(TaskListRowKind::draggableTask,
                         {.create = [makeRow](QWidget* parent) { return makeRow(true, parent); }, .bind = bindRow});
    m_model->setDelegate(
        TaskListRowKind::sectionHeader,
        {.create = [](QWidget* parent) -> QWidget* { return new CollapsibleSectionHeader({}, parent); },
         .bind =
             [self](QWidget* w, const TaskListItem& item) {
                 // Built from scratch at each bind, so a header reused for a fixed section carries
                 // no toggle from its former one.
                 CollapsibleSectionHeader::Fields f;
                 f.title = item.title;
                 f.count = item.count;
                 f.showChevron = item.collapsible;
                 f.collapsed = item.collapsed;
                 f.danger = item.danger;
                 if (item.collapsible) {
                     // The key is copied because the toggle runs long after this bind has
                     // returned.
                     f.onToggle = [self, key = item.key] {
                         if (self && self->onHeaderToggled)
                             self->onHeaderToggled(key);
                     };
                 }
                 static_cast<CollapsibleSectionHeader*>(w)->setFields(std::move(f));
             }});
    m_model->setDelegate(TaskListRowKind::dayHeader,
                         {.create = [](QWidget* parent) -> QWidget* { return new DayHeader({}, parent); },
                          .bind =
                              [](QWidget* w, const TaskListItem& item) {
                                  static_cast<DayHeader*>(w)->setFields({.title = item.title,
                                                                         .subtitle = item.subtitle,
                                                                         .count = item.count.value_or(0)});
                              }});
    m_model->setDelegate(TaskListRowKind::zone,
                         {.create = [self, &container = m_container](QWidget* parent) -> QWidget* {
                              // Index and handler are placeholders until bind sets them.
                              return new OptimisticDragTarget(container, 0, {}, parent);
                          },
                          .bind =
                              [self](QWidget* w, const TaskListItem& item) {
                                  auto* zone = static_cast<OptimisticDragTarget*>(w);
                                  zone->setIndex(item.zoneIndex);
                                  // The index is read again at the drop: rows above may have come or gone.
                                  zone->setOnAccept([self, key = item.key](const Task& task, int) {
                                      if (self)
                                          self->dropOnZone(key, task);
                                  });
                              }});
    m_model->setDelegate(TaskListRowKind::spacer, {.create = [](QWidget* parent) -> QWidget* {
                                                       auto* w = new QWidget(parent);
                                                       // Mouse events on the blank space go to the widget
                                                       // beneath it.
                                                       w->setAttribute(Qt::WA_TransparentForMouseEvents);
                                                       return w;
                                                   },
                                                   .bind = {}});
    m_model->setDelegate(TaskListRowKind::message, {.create = [self](QWidget* parent) -> QWidget* {
                                                        auto* row = new ListMessageRow(parent);
                                                        return row;
                                                    },
                                                    .bind =
                                                        [self](QWidget* w, const TaskListItem& item) {
                                                            auto* row = static_cast<ListMessageRow*>(w);
                                                            row->setTexts(item.title, item.subtitle);
                                                            // Replaced at each bind, so a reused row reports the
                                                            // key of the message it shows now.
                                                            row->onAction = [self, key = item.key] {
                                                                if (self && self->onMessageAction)
                                                                    self->onMessageAction(key);
                                                            };
                                                        }});
    m_model->setDelegate(TaskListRowKind::loadMore,
                         {.create = [](QWidget* parent) -> QWidget* { return new LoadMoreRow(parent); },
                          .bind =
                              [self](QWidget* w, const TaskListItem& item) {
                                  auto* row = static_cast<LoadMoreRow*>(w);
                                  row->setState(item.title, item.busy);
                                  row->onPressed = [self, key = item.key] {
                                      if (self && self->onLoadMore)
                                          self->onLoadMore(key);
                                  };
                              }});
    m_model->setDelegate(
        TaskListRowKind::text,
        {.create = [](QWidget* parent) -> QWidget* { return new ListTextRow(parent); },
         .bind = [](QWidget* w, const TaskListItem& item) { static_cast<ListTextRow*>(w)->setText(item.title); }});
}

// Rebuilds pass the ids again each time; an equal list leaves the scaffold alone.
void ListScreenFrame::setSelectionIds(const QStringList& ids) {
    if (ids != m_scaffold->allIds())
        m_scaffold->setAllIds(ids);
}

void ListScreenFrame::setBulkActions(QList<BulkAction> actions) {
    m_scaffold->setActions(std::move(actions));
}

// Builds a new PageHeader when the fields change. Screens call this on each rebuild, and equal
// fields return early, so the header and the view options in it are not replaced under the user.
void ListScreenFrame::setHeader(const Header& header) {
    // The flag is needed besides the comparison: a first header could equal the default fields,
    // and after clearHeader the stored fields describe a header that is gone.
    if (m_hasHeader && header == m_headerFields)
        return;
    m_headerFields = header;
    m_hasHeader = true;
    PageHeader::Fields f;
    f.title = header.title;
    f.subtitle = header.subtitle;
    // A total that is missing or zero shows no progress. With a total of 4 and no done count, the
    // header gets 0 of 4.
    if (header.totalCount && *header.totalCount >= 1) {
        f.doneCount = header.doneCount.value_or(0);
        f.totalCount = header.totalCount;
    }
    f.insets = QMargins(20, 12, 20, 14);
    if (header.showViewOptions) {
        TaskListViewOptions::Config config;
        config.listKey = m_listKey;
        config.completedCount = header.completedCount;
        if (header.defaultDueDate)
            config.defaultDueDate = header.defaultDueDate->date();
        config.inHeader = true;
        f.secondAction = new TaskListViewOptions(m_container, std::move(config));
    }
    if (header.weatherDay) {
        if (const auto& hook = slotHooks().weatherChip)
            f.extra = hook(m_container, *header.weatherDay, nullptr);
    }
    auto* fresh = new PageHeader(std::move(f));
    if (m_header) {
        // The new header takes the old one's place in the column. The old one is deleted later,
        // since this call may have come from one of its own controls.
        m_column->replaceWidget(m_header, fresh);
        m_header->deleteLater();
    } else {
        m_column->insertWidget(0, fresh);
    }
    m_header = fresh;
}

// Takes over a header made by the screen; null leaves the column without one. It must not be the
// header already in place, because clearHeader schedules that one for deletion.
void ListScreenFrame::setHeaderWidget(QWidget* header) {
    clearHeader();
    if (!header)
        return;
    m_column->insertWidget(0, header);
    m_header = header;
}

void ListScreenFrame::clearHeader() {
    if (m_header) {
        m_column->removeWidget(m_header);
        m_header->deleteLater();
        m_header = nullptr;
    }
    // Makes the next setHeader build a header even if its fields equal the last ones.
    m_hasHeader = false;
}

void ListScreenFrame::setState(BodyState state) {
    m_state = state;
    // Null when the view for the state has not been made yet, so showLoading and showError add
    // theirs to the stack before calling this.
    QWidget* want = state == BodyState::loading ? m_loading : state == BodyState::error ? m_error : m_list;
    // Switched before the old view is removed; removing the current page would let the stack pick
    // another one for a moment.
    if (want)
        m_stack->setCurrentWidget(want);
    // The other state's view goes, so a later error or loading state starts fresh.
    if (state != BodyState::loading && m_loading) {
        m_stack->removeWidget(m_loading);
        m_loading->deleteLater();
        m_loading = nullptr;
    }
    if (state != BodyState::error && m_error) {
        m_stack->removeWidget(m_error);
        m_error->deleteLater();
        m_error = nullptr;
    }
}

// The title matters only when a placeholder is created. Repeated calls while loading keep the
// running one.
void ListScreenFrame::showLoading(std::optional<QString> title) {
    if (m_state == BodyState::loading && m_loading)
        return;
    if (!m_loading) {
        m_loading = new LoadingPlaceholder(std::move(title));
        m_stack->addWidget(m_loading);
    }
    setState(BodyState::loading);
}

void ListScreenFrame::showError(std::exception_ptr error, std::function<void()> retry) {
    if (!m_error) {
        m_error = new ErrorStateView(error, std::move(retry));
        m_stack->addWidget(m_error);
    } else {
        // The cast holds because m_error is only ever set to an ErrorStateView, just above. A
        // repeated error updates that view in place, with the newest retry.
        auto* view = static_cast<ErrorStateView*>(m_error);
        view->setError(error);
        view->setOnRetry(std::move(retry));
    }
    setState(BodyState::error);
}

// Expects the groups to have been added with appendGroup first, as that fills m_groupTasks. A
// collapsed group with a title keeps its entry, because its header item still names the group.
void ListScreenFrame::showItems(QVector<TaskListItem> items) {
    // Groups no longer shown take no drops.
    for (auto it = m_groupTasks.begin(); it != m_groupTasks.end();) {
        const bool shown =
            std::any_of(items.begin(), items.end(), [&](const TaskListItem& i) { return i.group == it.key(); });
        // erase returns the next entry, so the loop must not advance a second time.
        it = shown ? std::next(it) : m_groupTasks.erase(it);
    }
    m_model->setItems(std::move(items));
    if (m_state != BodyState::data)
        setState(BodyState::data);
}

// Appends a header, then rows with drop zones around them. Tasks A and B give zone 0, A, zone 1,
// B, zone 2, so a zone's index is the place in the shown list where a drop goes in. A collapsed
// group ends after its header.
void ListScreenFrame::appendGroup(QVector<TaskListItem>& items, const Group& group) {
    m_groupTasks.insert(group.key, group.tasks);
    if (group.title) {
        TaskListItem h;
        h.kind = TaskListRowKind::sectionHeader;
        h.key = QStringLiteral("header:") + group.key;
        h.group = group.key;
        h.title = *group.title;
        h.count = group.count;
        h.collapsible = group.collapsible;
        h.collapsed = group.collapsed;
        h.danger = group.danger;
        items.append(std::move(h));
    }
    if (group.collapsed)
        return;
    const SelectionState* sel = selection();
    // Completed rows neither take zones nor can be dragged, whatever the group asks for.
    const bool zones = group.zones && !group.completedStyle;
    const auto zone = [&](const QString& after, int index) {
        TaskListItem z;
        z.kind = TaskListRowKind::zone;
        // Named after the task above it, so a zone keeps its key when rows elsewhere shift its
        // index. The first zone has nothing above it and ends with the colon.
        z.key = QStringLiteral("zone:") % group.key % QLatin1Char(':') % after; // one allocation each
        z.group = group.key;
        z.zoneIndex = index;
        z.height = kZoneHeight;
        return z;
    };
    // An empty group gets no zone, so nothing can be dropped into it here.
    if (zones && !group.tasks.isEmpty())
        items.append(zone(QString(), 0));
    for (int i = 0; i < group.tasks.size(); ++i) {
        const Task& t = group.tasks[i];
        TaskListItem row;
        row.kind = TaskListRowKind::task;
        // The group is not part of the key, so a task keeps its key when it moves between groups.
        // A task listed in two groups at once would give two rows the same key.
        row.key = kTaskKind % QLatin1Char(':') % t.id();
        row.task = t;
        row.group = group.key;
        // Positions continue from the group's offset: with firstPosition 8 the second row gets 9.
        row.position = group.firstPosition + i;
        row.entranceIndex = group.firstEntrance + i;
        row.completedStyle = group.completedStyle;
        row.draggable = group.draggable && !group.completedStyle;
        row.selectionMode = sel != nullptr;
        row.selected = sel && sel->selectedIds.contains(t.id());
        items.append(std::move(row));
        if (zones)
            items.append(zone(t.id(), i + 1));
    }
}

TaskListItem ListScreenFrame::spacer(int height, const QString& key) {
    TaskListItem s;
    s.kind = TaskListRowKind::spacer;
    s.key = key;
    s.height = height;
    return s;
}

// make is stored and run later by the list, so whatever it captures has to stay valid until then.
TaskListItem ListScreenFrame::slot(const QString& key, std::function<QWidget*()> make) {
    TaskListItem s;
    s.kind = TaskListRowKind::slot;
    s.key = key;
    s.make = std::move(make);
    return s;
}

// Like slot, but height carries the minimum height.
TaskListItem ListScreenFrame::fill(const QString& key, std::function<QWidget*()> make, int minimumHeight) {
    TaskListItem s;
    s.kind = TaskListRowKind::fill;
    s.key = key;
    s.make = std::move(make);
    s.height = minimumHeight;
    return s;
}

// The text travels in the subtitle field, which the delegate passes on to the row. The key comes
// back through onMessageAction when the row's action is used.
TaskListItem ListScreenFrame::message(const QString& key, const QString& title, const QString& text) {
    TaskListItem m;
    m.kind = TaskListRowKind::message;
    m.key = key;
    m.title = title;
    m.subtitle = text;
    return m;
}

TaskListItem ListScreenFrame::text(const QString& key, const QString& text) {
    TaskListItem m;
    m.kind = TaskListRowKind::text;
    m.key = key;
    m.title = text;
    return m;
}

// Points into the provider's own value, so use the result at once and do not keep it across a
// change of the selections. Null means that this list is not selecting.
const SelectionState* ListScreenFrame::selection() const {
    const ListSelections& all = m_container.read(listSelectionsProvider);
    const auto it = all.constFind(m_listKey);
    return it == all.constEnd() ? nullptr : &*it;
}

// An entry without selected ids still counts as selecting.
bool ListScreenFrame::isSelecting() const {
    return selection() != nullptr;
}

TaskSortOption ListScreenFrame::sortOption() const {
    return m_container.read(taskSortProvider(m_listKey));
}

TaskPriorityFilter ListScreenFrame::priorityFilter() const {
    return m_container.read(taskPriorityFilterProvider(m_listKey));
}

// A list that has no entry hides its completed tasks.
bool ListScreenFrame::showCompleted() const {
    return m_container.read(showCompletedProvider).value(m_listKey, false);
}

// In other sort orders the sort decides a task's place, so a drop position would mean nothing.
bool ListScreenFrame::dragAllowed() const {
    return sortOption() == TaskSortOption::manual && !isSelecting();
}

// The one place where task rows are bound. SelectableListItem calls it with the current selection
// state, and the rest comes from the item that bindRow stored. A row without a stored item is left
// untouched.
void ListScreenFrame::applySelection(QWidget* row, bool draggable, const SelectableRowState& state) {
    const auto it = m_rowItems.constFind(row);
    if (it == m_rowItems.constEnd() || !it->task)
        return;
    const TaskListItem& item = *it;
    QPointer<ListScreenFrame> self(this);
    TaskRowOptions options;
    options.showLocation = item.showLocation;
    options.animateEntrance = true;
    options.entranceDelay = taskRowEntranceDelay(item.entranceIndex);
    options.completedStyle = item.completedStyle;
    options.highlightQuery = item.highlightQuery;
    // Taken from state and not from the item, whose selection fields date from the last rebuild.
    options.selectionMode = state.selectionMode;
    options.selected = state.selected;
    options.entrances = m_entrances;
    options.navigator = m_navigator;
    options.onTap = [self, id = item.task->id()] {
        if (self)
            self->tapTask(id);
    };
    // Outside selection mode a long press starts it with this task; inside it a long press does nothing.
    options.onContextMenu = state.onLongPress ? state.onLongPress : [] {};
    // The flag has to match the type chosen when the row was made, as these casts are unchecked.
    if (draggable)
        static_cast<DraggableTaskRow*>(row)->bind(*item.task, std::move(options));
    else
        static_cast<TaskRow*>(row)->bind(*item.task, std::move(options));
    // A row whose parent is something else, or that has none, simply gets no tint.
    if (auto* selectable = qobject_cast<SelectableListItem*>(row->parentWidget()))
        selectable->setTint(findMarkTint(item.findMark));
}

// Finds the zone by its key at the moment of the drop and does nothing if it has gone. A screen
// with onDrop decides about the task itself, including one from another list; otherwise only a
// task of the same group is reordered.
void ListScreenFrame::dropOnZone(const QString& zoneKey, const Task& task) {
    const TaskListItem* zone = m_model->itemAt(m_model->indexOfKey(zoneKey));
    if (!zone)
        return;
    // A copy, so the list stays intact if handling the drop changes m_groupTasks.
    const QList<Task> shown = m_groupTasks.value(zone->group);
    if (onDrop) {
        onDrop(zone->group, shown, task, zone->zoneIndex);
        return;
    }
    // A task from another group changes nothing.
    const bool inGroup = std::any_of(shown.begin(), shown.end(), [&](const Task& t) { return t.id() == task.id(); });
    if (!inGroup)
        return;
    detach(m_container.read(taskOrganizationProvider.notifier()).reorderTaskInList(task, zone->zoneIndex, shown),
           QStringLiteral("[ListScreenFrame]"));
}

// While selecting, a tap toggles the task. Otherwise it opens in the docked detail panel, or on
// its own page if no panel is docked; with neither panel nor navigator nothing happens.
void ListScreenFrame::tapTask(const QString& taskId) {
    if (isSelecting()) {
        m_container.read(listSelectionsProvider.notifier()).toggleSelection(m_listKey, taskId);
        return;
    }
    if (isDetailPanelDocked(m_container))
        DetailPanel::openTask(m_container, taskId);
    else if (m_navigator)
        m_navigator->push(QStringLiteral("/tasks/") + taskId);
}

void ListScreenFrame::longPressTask(const QString& taskId) {
    // Keeps a running selection from being started again with just this task.
    if (isSelecting())
        return;
    m_container.read(listSelectionsProvider.notifier()).startSelection(m_listKey, kTaskKind, taskId);
}

void ListScreenFrame::invalidateTasks() {
    m_container.invalidate(tasksProvider);
}

// Keeps the order of the tasks. setSelectionIds compares lists in order, so a mere reordering
// counts as a change.
QStringList ListScreenFrame::taskIdsOf(const QList<Task>& tasks) {
    QStringList ids;
    ids.reserve(tasks.size());
    for (const Task& t : tasks)
        ids << t.id();
    return ids;
}

// The suffix brings its own leading space. If the filter is named "High", the Inbox reads "No high
// priority tasks in inbox."
TaskListItem ListScreenFrame::priorityFilterMessage(const QString& suffix) const {
    return message(QStringLiteral("filter-empty"), QStringLiteral("No matching tasks"),
                   QStringLiteral("No ") + taskPriorityFilterName(priorityFilter()).toLower() + suffix);
}

const ListSlotHooks& ListScreenFrame::slotHooks() const {
    return *m_container.read(listSlotHooksProvider);
}

// Without a build function no row is added. When build itself returns null the row is already in
// the list, and its factory gives no widget.
void ListScreenFrame::appendSlot(QVector<TaskListItem>& items, const QString& key,
                                 std::function<QWidget*(QWidget* parent)> build, ListSlotShape shape) {
    if (!build)
        return;
    items.append(slot(QStringLiteral("slot:") + key, [build = std::move(build), shape]() -> QWidget* {
        QWidget* child = build(nullptr);
        return child ? new ListSlotFrame(child, shape) : nullptr;
    }));
}

void ListScreenFrame::runGlobalRefresh() {
    detach(m_container.read(globalRefreshProvider)(), QStringLiteral("[ListScreenFrame]"));
}

// Runs the global refresh with the pull indicator showing. The screen can be destroyed while this
// waits, so after the co_await members are reached only through self.
QCoro::Task<> ListScreenFrame::refreshFromPull() {
    if (m_pull->isRefreshing())
        co_return;
    QPointer<ListScreenFrame> self(this);
    m_pull->setRefreshing(true);
    if (beforeRefresh)
        beforeRefresh();
    try {
        // Action and task are kept in locals, so they live in the coroutine's frame until the
        // refresh ends, even if the provider's value changes meanwhile.
        const GlobalRefresh action = m_container.read(globalRefreshProvider);
        QCoro::Task<> running = action();
        co_await running;
    } catch (const CancelledError&) {
        if (self)
            self->m_pull->setRefreshing(false);
        // Cancellation is passed on to the caller once the indicator is reset, while the errors
        // below end here with a log line.
        throw;
    } catch (const std::exception& error) {
        // The refresh reports its own failures; the indicator only has to go away.
        logLine(QStringLiteral("[ListScreenFrame] Refresh failed: ") + errorText(error));
    }
    // Reached after success and after a logged failure alike.
    if (self)
        self->m_pull->setRefreshing(false);
}

// Five changes in one turn lead to a single rebuild, run when control returns to the event loop.
// With this as its context, the timer does not fire once the screen is gone.
void ListScreenFrame::scheduleRebuild() {
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before rebuild, so a change made during it can schedule the next one.
        m_rebuildPending = false;
        rebuild();
    });
}

} // namespace korvella
