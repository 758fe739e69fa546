#include "features/tasks/tomorrow_screen.h"

#include "core/async/detached.h"
#include "features/tasks/task_bulk_action_items.h"
#include "features/tasks/task_lists.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/task_screen_labels.h"
#include "shared/components/detail_panel/detail_panel_state.h"
#include "shared/components/hooks/list_slot_hooks.h"
#include "shared/components/page_states/empty_state.h"
#include "shared/utils/date_labels.h"
#include "shared/utils/motion_settings.h"

namespace korvella {

TomorrowScreen::TomorrowScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : ListScreenFrame(container, navigator, QStringLiteral("tomorrow"), parent) {
    setBulkActions(bulkActionItems(container, this, QStringLiteral("tomorrow")));
    rebuildOn(tasksProvider);
    rebuildOn(todayAnchorProvider);
    rebuildOn(tomorrowTasksProvider);
    rebuildOn(completedTomorrowTasksProvider);
    // Today's note card shows here only while the detail panel does not show it beside the list.
    rebuildOn(detailPanelDockedProvider);
    rebuildOn(detailPanelVisibleProvider);
    beforeRefresh = [this] { this->container().invalidate(todayAnchorProvider); };
    detach(container.read(tasksProvider.notifier()).refresh(), QStringLiteral("[TomorrowScreen]"));
    rebuild();
}

void TomorrowScreen::rebuild() {
    ProviderContainer& c = container();
    const QList<Task> tomorrow = c.read(tomorrowTasksProvider);
    const QList<Task> completed = c.read(completedTomorrowTasksProvider);
    Header header;
    header.title = QStringLiteral("Tomorrow");
    header.subtitle = formatHeaderDate(c.read(todayAnchorProvider).addDays(1));
    header.completedCount = completed.size();
    header.defaultDueDate = nextLocalMidnight(*c.read(taskClockProvider));
    header.weatherDay = c.read(todayAnchorProvider).addDays(1);
    setHeader(header);
    setSelectionIds(taskIdsOf(tomorrow));
    if (!showDataState(c.read(tasksProvider)))
        return;

    QVector<TaskListItem> items;
    const ListSlotHooks& hooks = slotHooks();
    if (hooks.dayAgenda) {
        ProviderContainer* cp = &c;
        const Date day = c.read(todayAnchorProvider).addDays(1);
        appendSlot(
            items, QStringLiteral("events:") + day.toString(),
            [cp, hook = hooks.dayAgenda, day](QWidget* p) {
                return hook(*cp, day, QStringLiteral("No events tomorrow"), p);
            },
            ListSlotShape::card);
    }
    if (hooks.dailyNoteCard && !isDetailPanelShownBeside(c)) {
        ProviderContainer* cp = &c;
        const bool compact = isCompactWidth(this);
        appendSlot(
            items, QStringLiteral("daily-note:") + QString::number(compact),
            [cp, hook = hooks.dailyNoteCard, compact](QWidget* p) { return hook(*cp, compact, p); },
            ListSlotShape::card);
    }
    if (tomorrow.isEmpty()) {
        items.append(fill(QStringLiteral("empty"), [] {
            return new EmptyState({.icon = std::nullopt,
                                   .title = QStringLiteral("No tasks for tomorrow"),
                                   .subtitle = QStringLiteral("Plan ahead by adding tasks for tomorrow")});
        }));
        showItems(std::move(items));
        return;
    }
    const QList<Task> shown = filterByPriority(sortTasks(tomorrow, sortOption()), priorityFilter());
    const bool drag = dragAllowed();
    appendGroup(items, {.key = QStringLiteral("tomorrow"), .tasks = shown, .draggable = drag, .zones = drag});
    if (showCompleted() && !completed.isEmpty())
        appendGroup(items, {.key = QStringLiteral("completed"),
                            .tasks = completed,
                            .title = QStringLiteral("Completed"),
                            .count = int(completed.size()),
                            .completedStyle = true,
                            .firstPosition = int(shown.size())});
    items.append(spacer());
    showItems(std::move(items));
}

} // namespace korvella
