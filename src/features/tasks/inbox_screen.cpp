/*
 * Builds the Inbox from its open tasks, a notes group that a hook may supply, and the completed
 * tasks. The constructor registers the providers and runs the first rebuild, which reads them all
 * again and hands the frame a complete list of items. A change of selection also goes straight to
 * applySelectionKind, which switches the bulk actions and ids between tasks and notes. Drops
 * arrive through onDrop and end in dropTask, which leaves the new order to the organization
 * notifier.
 */
#include "features/tasks/inbox_screen.h"

#include "core/async/detached.h"
#include "features/tasks/task_bulk_action_items.h"
#include "features/tasks/task_list_rows.h"
#include "features/tasks/task_lists.h"
#include "features/tasks/task_organization.h"
#include "features/tasks/task_screen_labels.h"
#include "shared/components/hooks/list_slot_hooks.h"
#include "shared/components/hooks/quick_add_hook.h"
#include "shared/components/list/list_row_group.h"
#include "shared/components/page_states/empty_state.h"
#include "shared/utils/list_selection.h"

#include <QPointer>

#include <algorithm>

namespace korvella {

InboxScreen::InboxScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : ListScreenFrame(container, navigator, QStringLiteral("inbox"), parent) {
    setBulkActions(bulkActionItems(container, this, QStringLiteral("inbox")));
    // A missing hook and a null result both leave m_notes null, and later uses check for that.
    if (const auto& hook = slotHooks().inboxNotes)
        m_notes = hook(container, navigator, this);
    // Scheduled, so several changes in one turn of the event loop cost one rebuild.
    if (m_notes)
        connect(m_notes, &ListRowGroup::changed, this, [this] { scheduleRebuild(); });
    // At once, not after the turn: the bar that a selection brings shows the actions of its kind from the start.
    m_watches.push_back(
        container.listen(listSelectionsProvider, [this](const ListSelections&) { applySelectionKind(); }));
    rebuildOn(tasksProvider);
    rebuildOn(inboxTasksProvider);
    rebuildOn(inboxNotesCountProvider);
    rebuildOn(completedInboxTasksProvider);
    onDrop = [this](const QString& group, const QList<Task>& shown, const Task& task, int index) {
        if (group == QLatin1String("tasks"))
            dropTask(shown, task, index);
    };
    // Not awaited: the rebuild below shows what the providers hold now.
    detach(container.read(tasksProvider.notifier()).silentRefresh(), QStringLiteral("[InboxScreen]"));
    rebuild();
}

// A task that is not in shown came from another list and is inserted; one that is there is moved.
// Ids are compared, since the dragged copy may differ from the listed task in other fields.
void InboxScreen::dropTask(const QList<Task>& shown, const Task& task, int index) {
    const auto at = std::find_if(shown.begin(), shown.end(), [&](const Task& t) { return t.id() == task.id(); });
    auto& organization = container().read(taskOrganizationProvider.notifier());
    if (at == shown.end()) {
        QList<Task> ordered = shown;
        // Clamped to the valid insert positions: with three tasks shown, an index of 5 appends at
        // 3.
        ordered.insert(std::clamp<qsizetype>(index, 0, ordered.size()), task);
        detach(organization.reorderTasks(std::move(ordered), QString()), QStringLiteral("[InboxScreen]"));
        return;
    }
    if (at - shown.begin() == index)
        return;
    detach(organization.reorderTaskInList(task, index, shown), QStringLiteral("[InboxScreen]"));
}

void InboxScreen::applySelectionKind() {
    const SelectionState* selecting = selection();
    // Without a selection this is false, so the bar falls back to the task actions.
    const bool notes = m_notes && selecting && selecting->itemKind == m_notes->selectionKind();
    // m_selectingNotes starts empty, which differs from both true and false, so the first call
    // always sets the actions. Later calls do so only when the kind changes.
    if (m_selectingNotes != notes) {
        m_selectingNotes = notes;
        setBulkActions(notes ? m_notes->bulkActions() : bulkActionItems(container(), this, listKey()));
    }
    // Set on each call, because the ids can change while the kind stays the same.
    setSelectionIds(notes ? m_notes->selectionIds() : taskIdsOf(container().read(inboxTasksProvider)));
}

void InboxScreen::rebuild() {
    ProviderContainer& c = container();
    const QList<Task> inbox = c.read(inboxTasksProvider);
    const qsizetype notes = c.read(inboxNotesCountProvider);
    const QList<Task> completed = c.read(completedInboxTasksProvider);
    // Counted before the priority filter, so filtering does not change the subtitle. Three tasks
    // and two notes read "5 items"; completed tasks are left out.
    const qsizetype itemCount = inbox.size() + notes;
    Header header;
    header.title = QStringLiteral("Inbox");
    header.subtitle = itemCount == 0 ? QStringLiteral("Nothing to triage")
                                     : countLabel(itemCount, QStringLiteral("item"), QStringLiteral("items"));
    header.completedCount = completed.size();
    // Header and selection are brought up to date before the data state is checked, so they are
    // current even when no items follow.
    setHeader(header);
    applySelectionKind();
    if (!showDataState(c.read(tasksProvider)))
        return;

    QVector<TaskListItem> items;
    if (inbox.isEmpty() && notes == 0) {
        // The list keeps the factory and the button keeps its callback, so both hold a guarded
        // pointer to the screen.
        QPointer<InboxScreen> self(this);
        items.append(fill(QStringLiteral("empty"), [self] {
            return new EmptyState({.icon = std::nullopt,
                                   .title = QStringLiteral("Inbox Zero"),
                                   .subtitle = QStringLiteral("New tasks land here until you file them.")},
                                  new AccentTextButton(QStringLiteral("Add task"), [self] {
                                      if (self)
                                          openQuickAdd(self->container(), self, {});
                                  }));
        }));
        showItems(std::move(items));
        return;
    }
    const TaskPriorityFilter filter = priorityFilter();
    const QList<Task> shown = filterByPriority(sortTasks(inbox, sortOption()), filter);
    // Only for tasks hidden by the filter. An inbox that holds nothing but notes gets no such
    // message.
    if (shown.isEmpty() && !inbox.isEmpty() && filter != TaskPriorityFilter::all)
        items.append(priorityFilterMessage(QStringLiteral(" priority tasks in inbox.")));
    // Rows can be dragged in any sort order, to be dropped elsewhere, but the gaps between them
    // take drops only in manual order.
    if (!shown.isEmpty())
        appendGroup(items, {.key = QStringLiteral("tasks"),
                            .tasks = shown,
                            .title = QStringLiteral("Tasks"),
                            .count = int(shown.size()),
                            .draggable = !isSelecting(),
                            .zones = dragAllowed()});
    // The notes continue the rows' positions after the shown tasks.
    if (m_notes) {
        m_notes->setFirstPosition(int(shown.size()));
        appendRowGroup(items, m_notes);
    }
    // Completed rows start after the unfiltered count. With five tasks filtered to two and three
    // notes, the notes start at 2 and the completed rows at 8, so the ranges do not overlap as
    // long as each note takes one position.
    if (showCompleted() && !completed.isEmpty())
        appendGroup(items, {.key = QStringLiteral("completed"),
                            .tasks = completed,
                            .title = QStringLiteral("Completed"),
                            .count = int(completed.size()),
                            .completedStyle = true,
                            .firstPosition = int(itemCount),
                            .firstEntrance = int(itemCount)});
    items.append(spacer());
    showItems(std::move(items));
}

} // namespace korvella
