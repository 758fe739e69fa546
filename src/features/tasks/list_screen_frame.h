#pragma once

#include "core/state/subscription.h"
#include "core/time/date.h"
#include "core/time/date_time.h"
#include "data/models/task.h"
#include "features/tasks/task_list_model.h"
#include "features/tasks/task_list_rows.h"
#include "features/tasks/task_view_options.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QStackedWidget;
class QVBoxLayout;

namespace korvella {

class ProviderContainer;
class RouteNavigator;
class VirtualListView;
class PullToRefresh;
class SelectionScaffold;
struct BulkAction;
struct ListSlotHooks;
struct SelectionState;
struct SelectableRowState;
class TaskRowEntrances;

// The frame every task list screen shares: the page header with the view options, the body chosen by the state
// of its data (loading, error, data), and one VirtualListView over a TaskListModel that the screen fills with
// rows on every rebuild. It owns the tap rule, the group rows with their drop zones and pull-to-refresh.
class ListScreenFrame : public QWidget {
    Q_OBJECT
public:
    struct Header {
        QString title;
        std::optional<QString> subtitle;
        std::optional<int> doneCount;
        std::optional<int> totalCount;
        std::optional<qint64> completedCount;   // the view options' "Show Completed (n)"
        std::optional<DateTime> defaultDueDate; // the header's add button presets it
        bool showViewOptions = true;
        std::optional<Date> weatherDay; // the weather chip of this day beside the title
        friend bool operator==(const Header&, const Header&) = default;
    };
    enum class BodyState { loading, error, data };

    ListScreenFrame(ProviderContainer& container, RouteNavigator* navigator, QString listKey,
                    QWidget* parent = nullptr);
    ~ListScreenFrame() override;

    const QString& listKey() const { return m_listKey; }
    ProviderContainer& container() const { return m_container; }
    TaskListModel* model() const { return m_model; }
    VirtualListView* list() const { return m_list; }
    // The header's view, rebuilt when its fields change; nullptr without header (Completed draws its own).
    QWidget* headerWidget() const { return m_header; }
    const Header& header() const { return m_headerFields; }
    BodyState bodyState() const { return m_state; }
    QWidget* bodyWidget() const;

    void setHeader(const Header& header);
    // What the selection bar's "Select all" selects (the view's tasks before sorting and filtering) and its actions.
    void setSelectionIds(const QStringList& ids);
    void setBulkActions(QList<BulkAction> actions);
    SelectionScaffold* scaffold() const { return m_scaffold; }
    void clearHeader();
    // A screen's own header in place of the page header (the area's tile, toolbar and tabs); the frame owns it
    // from then on, and the next setHeaderWidget, setHeader or clearHeader deletes it.
    void setHeaderWidget(QWidget* header);
    void showLoading(std::optional<QString> title = std::nullopt);
    void showError(std::exception_ptr error, std::function<void()> retry);
    void showItems(QVector<TaskListItem> items);

    // Rows of one group: optional header, a zone above the first row and after each row while `draggable`.
    struct Group {
        QString key; // "today", "overdue", a day "2026-03-09"
        QList<Task> tasks;
        std::optional<QString> title; // none: rows without a header
        std::optional<int> count;
        bool collapsible = false;
        bool collapsed = false;
        bool danger = false;
        bool completedStyle = false;
        bool draggable = false; // rows can be dragged
        bool zones = false;     // drop zones between the rows
        int firstPosition = 0;
        int firstEntrance = 0;
    };
    void appendGroup(QVector<TaskListItem>& items, const Group& group);
    // A row another feature fills (events, Looking Back, daily note, habits, the Inbox's notes): built once by
    // `build` on first show; without a builder (an empty hook) no row is added. A card keeps the page's margin
    // while the column spans the page (ListSlotFrame).
    void appendSlot(QVector<TaskListItem>& items, const QString& key, std::function<QWidget*(QWidget* parent)> build,
                    ListSlotShape shape = ListSlotShape::rows);
    const ListSlotHooks& slotHooks() const;
    // "No matching tasks" with "No " + the filter's word + `suffix` and "Clear filters".
    TaskListItem priorityFilterMessage(const QString& suffix) const;
    // The body by the state of a loaded value: loading and error views, or true when its data can show.
    template <class T> bool showDataState(const T& state, std::function<void()> retry = {});
    static QStringList taskIdsOf(const QList<Task>& tasks);
    static TaskListItem spacer(int height = 80, const QString& key = QStringLiteral("spacer"));
    static TaskListItem slot(const QString& key, std::function<QWidget*()> make);
    static TaskListItem fill(const QString& key, std::function<QWidget*()> make, int minimumHeight = 240);
    static TaskListItem message(const QString& key, const QString& title, const QString& text);
    static TaskListItem text(const QString& key, const QString& text);

    // What the list's rows do; the screens replace the ones they differ in.
    std::function<void(const QString& key)> onHeaderToggled;
    std::function<void(const QString& key)> onMessageAction; // "Clear filters" of a message row
    std::function<void(const QString& key)> onLoadMore;
    // A released pull runs this first (Today's anchor), then the global refresh, with the indicator up until
    // the refresh completed.
    std::function<void()> beforeRefresh;
    // A task dropped on a zone of `group` (shown as `shown`) at `index`; by default a reorder within the group.
    std::function<void(const QString& group, const QList<Task>& shown, const Task& task, int index)> onDrop;
    void dropOnZone(const QString& zoneKey, const Task& task);

    // The tap rule: in selection mode toggle, with the panel docked open it there, else the task's page.
    void tapTask(const QString& taskId);
    // A long press outside selection mode starts it with the task.
    void longPressTask(const QString& taskId);
    bool isSelecting() const;
    const SelectionState* selection() const;
    TaskSortOption sortOption() const;
    TaskPriorityFilter priorityFilter() const;
    bool showCompleted() const;
    // Draggable rows and drop zones: manual sort outside selection mode.
    bool dragAllowed() const;

    // Runs the global refresh without waiting; failures report themselves.
    void runGlobalRefresh();
    // What a released pull does; a pull while one runs joins it.
    QCoro::Task<> refreshFromPull();
    PullToRefresh* pullToRefresh() const { return m_pull; }
    // The error view's retry: the active task list loads again.
    void invalidateTasks();

protected:
    // Calls rebuild() once in the next turn of the event loop, however often it is asked.
    void scheduleRebuild();
    virtual void rebuild() = 0;
    // Subscriptions that schedule a rebuild when the watched value changes.
    template <class P> void rebuildOn(const P& provider);
    std::vector<Subscription> m_watches;

private:
    void installDelegates();
    // Binds a task row (plain or draggable) with its item and the selection state its SelectableListItem gives.
    void applySelection(QWidget* row, bool draggable, const SelectableRowState& state);
    void setState(BodyState state);

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    QString m_listKey;
    QVBoxLayout* m_column;
    QWidget* m_header = nullptr;
    Header m_headerFields;
    bool m_hasHeader = false;
    QStackedWidget* m_stack;
    QWidget* m_loading = nullptr;
    QWidget* m_error = nullptr;
    VirtualListView* m_list;
    TaskListModel* m_model;
    PullToRefresh* m_pull;
    SelectionScaffold* m_scaffold;
    BodyState m_state = BodyState::loading;
    bool m_rebuildPending = false;
    QHash<QString, QList<Task>> m_groupTasks; // the tasks of each group as shown, for drops
    QHash<QWidget*, TaskListItem> m_rowItems; // what each task row widget is bound to
    std::shared_ptr<TaskRowEntrances> m_entrances;
};

} // namespace korvella

#include "core/state/provider_container.h"

namespace korvella {
template <class T> bool ListScreenFrame::showDataState(const T& state, std::function<void()> retry) {
    if (state.hasValue())
        return true;
    if (state.hasError())
        showError(
            state.error(), retry ? std::move(retry) : [this] { invalidateTasks(); });
    else
        showLoading();
    return false;
}

template <class P> void ListScreenFrame::rebuildOn(const P& provider) {
    QPointer<ListScreenFrame> self(this);
    m_watches.push_back(m_container.listen(provider, [self](const auto&) {
        if (self)
            self->scheduleRebuild();
    }));
}
} // namespace korvella
