#include "features/tasks/today_screen.h"

#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "core/time/device_timezone.h"
#include "features/tasks/task_bulk_action_items.h"
#include "features/tasks/task_list_rows.h"
#include "features/tasks/task_lists.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/task_screen_labels.h"
#include "shared/components/detail_panel/detail_panel_state.h"
#include "shared/components/hooks/list_slot_hooks.h"
#include "shared/components/hooks/quick_add_hook.h"
#include "shared/components/page_states/empty_state.h"
#include "shared/utils/date_labels.h"
#include "shared/utils/motion_settings.h"

#include <QRandomGenerator>
#include <QSet>

namespace korvella {

namespace {
const QString kListKey = QStringLiteral("today");

} // namespace

const QList<std::pair<QString, QString>>& TodayScreen::emptyMessages() {
    static const QList<std::pair<QString, QString>> pool{
        {QStringLiteral("All clear."), QStringLiteral("Add a task or pull one from Anytime.")},
        {QStringLiteral("Nothing left for today. Well done!"),
         QStringLiteral("Take a break or plan ahead for tomorrow.")},
        {QStringLiteral("Your day is free. Time for something creative?"),
         QStringLiteral("Start a new project or explore an idea.")},
        {QStringLiteral("Clean slate today."), QStringLiteral("What would you like to accomplish?")},
        {QStringLiteral("Nothing waiting."), QStringLiteral("Add a task or enjoy the moment.")},
        {QStringLiteral("Today is yours."), QStringLiteral("Plan something meaningful or recharge.")},
    };
    return pool;
}

TodayScreen::TodayScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : ListScreenFrame(container, navigator, kListKey, parent) {
    setBulkActions(bulkActionItems(container, this, kListKey));
    rebuildOn(tasksProvider);
    rebuildOn(todayAnchorProvider);
    rebuildOn(todayTasksProvider);
    rebuildOn(overdueTasksProvider);
    rebuildOn(completedTodayTasksProvider);
    // The daily note card leaves the list while the docked detail panel shows today's note.
    rebuildOn(detailPanelDockedProvider);
    rebuildOn(detailPanelVisibleProvider);
    onHeaderToggled = [this](const QString& key) {
        if (key == QLatin1String("header:overdue"))
            m_overdueCollapsed = !m_overdueCollapsed;
        else if (key == QLatin1String("header:completed"))
            m_completedCollapsed = !m_completedCollapsed;
        rebuild();
    };
    beforeRefresh = [this] { this->container().invalidate(todayAnchorProvider); };
    detach(container.read(tasksProvider.notifier()).refresh(), QStringLiteral("[TodayScreen]"));
    rebuild();
}

QWidget* TodayScreen::makeEmptyState() {
    const auto& [title, message] = emptyMessages()[m_emptyIndex];
    QPointer<TodayScreen> self(this);
    auto* add = new AccentTextButton(QStringLiteral("Add task"), [self] {
        if (self)
            openQuickAdd(self->container(), self, {.date = self->container().read(taskClockProvider)->today()});
    });
    m_empty = new EmptyState({.icon = std::nullopt, .title = title, .subtitle = message}, add);
    return m_empty;
}

void TodayScreen::rebuild() {
    ProviderContainer& c = container();
    const Date today = c.read(todayAnchorProvider);
    const QList<Task> overdue = c.read(overdueTasksProvider);
    QSet<QString> overdueIds;
    overdueIds.reserve(overdue.size());
    for (const Task& t : overdue)
        overdueIds.insert(t.id());
    QList<Task> todayOnly;
    for (const Task& t : c.read(todayTasksProvider))
        if (!overdueIds.contains(t.id()))
            todayOnly.append(t);
    const QList<Task> completed = c.read(completedTodayTasksProvider);

    Header header;
    header.title = QStringLiteral("Today");
    header.subtitle = formatHeaderDate(today);
    header.doneCount = int(completed.size());
    header.totalCount = int(completed.size() + todayOnly.size() + overdue.size());
    header.completedCount = completed.size();
    header.defaultDueDate = startOfToday(*c.read(taskClockProvider));
    header.weatherDay = today;
    setHeader(header);
    setSelectionIds(taskIdsOf(overdue) + taskIdsOf(todayOnly));

    if (!showDataState(c.read(tasksProvider)))
        return;

    const bool showDone = showCompleted() && !completed.isEmpty();
    QVector<TaskListItem> items;
    items.reserve(2 * (overdue.size() + todayOnly.size() + completed.size()) + 16); // a row and its drop zone each
    const ListSlotHooks& hooks = slotHooks();
    ProviderContainer* cp = &c;
    if (hooks.dayAgenda)
        appendSlot(
            items, QStringLiteral("events:") + today.toString(),
            [cp, hook = hooks.dayAgenda, today](QWidget* p) {
                return hook(*cp, today, QStringLiteral("No events today"), p);
            },
            ListSlotShape::card);
    if (hooks.lookingBackBar)
        appendSlot(
            items, QStringLiteral("looking-back"),
            [cp, hook = hooks.lookingBackBar](QWidget* p) { return hook(*cp, p); }, ListSlotShape::card);
    if (hooks.dailyNoteCard && !isDetailPanelShownBeside(c)) {
        const bool compact = isCompactWidth(this);
        appendSlot(
            items, QStringLiteral("daily-note:") + QString::number(compact),
            [cp, hook = hooks.dailyNoteCard, compact](QWidget* p) { return hook(*cp, compact, p); },
            ListSlotShape::card);
    }
    // The habits due today show in the empty view too: a day without tasks can still have habits to do.
    const auto appendHabits = [&](auto& list) {
        if (!hooks.habits)
            return;
        QPointer<TodayScreen> self(this);
        const bool collapsed = m_habitsCollapsed;
        appendSlot(list, QStringLiteral("habits:") + QString::number(collapsed),
                   [cp, hook = hooks.habits, collapsed, self](QWidget* p) {
                       return hook(
                           *cp, collapsed,
                           [self] {
                               if (!self)
                                   return;
                               self->m_habitsCollapsed = !self->m_habitsCollapsed;
                               self->scheduleRebuild();
                           },
                           p);
                   });
    };
    if (todayOnly.isEmpty() && overdue.isEmpty() && !showDone) {
        // The empty view draws its message once each time it comes.
        if (m_bodyShown || m_emptyIndex < 0) {
            m_emptyIndex = int(QRandomGenerator::global()->bounded(int(emptyMessages().size())));
            if (m_empty) {
                const auto& [title, message] = emptyMessages()[m_emptyIndex];
                m_empty->setContent({.icon = std::nullopt, .title = title, .subtitle = message});
            }
        }
        m_bodyShown = false;
        appendHabits(items);
        items.append(fill(QStringLiteral("empty"), [this] { return makeEmptyState(); }));
        showItems(std::move(items));
        return;
    }
    if (!m_bodyShown) {
        // A new body starts with every group open.
        m_overdueCollapsed = m_completedCollapsed = m_habitsCollapsed = false;
        m_bodyShown = true;
        m_emptyIndex = -1;
    }

    const TaskSortOption sort = sortOption();
    const TaskPriorityFilter filter = priorityFilter();
    const QList<Task> overdueShown = filterByPriority(sortTasks(overdue, sort), filter);
    const QList<Task> todayShown = filterByPriority(sortTasks(todayOnly, sort), filter);
    const bool drag = dragAllowed();

    if (overdueShown.isEmpty() && todayShown.isEmpty() && filter != TaskPriorityFilter::all)
        items.append(priorityFilterMessage(QStringLiteral(" priority tasks for today.")));
    if (!overdueShown.isEmpty())
        appendGroup(items, {.key = QStringLiteral("overdue"),
                            .tasks = overdueShown,
                            .title = QStringLiteral("Overdue"),
                            .count = int(overdueShown.size()),
                            .collapsible = true,
                            .collapsed = m_overdueCollapsed,
                            .danger = true,
                            .draggable = drag,
                            .zones = drag,
                            .firstPosition = 0,
                            .firstEntrance = 0});
    if (!todayShown.isEmpty())
        appendGroup(items, {.key = QStringLiteral("today"),
                            .tasks = todayShown,
                            .title = QStringLiteral("Today"),
                            .count = int(todayShown.size()),
                            .draggable = drag,
                            .zones = drag,
                            .firstPosition = int(overdueShown.size()),
                            .firstEntrance = int(overdueShown.size())});
    appendHabits(items);
    if (showDone) {
        items.append(spacer(16, QStringLiteral("gap:completed")));
        const int first = int(overdueShown.size() + todayShown.size());
        appendGroup(items, {.key = QStringLiteral("completed"),
                            .tasks = completed,
                            .title = QStringLiteral("Completed"),
                            .count = int(completed.size()),
                            .collapsible = true,
                            .collapsed = m_completedCollapsed,
                            .completedStyle = true,
                            .firstPosition = first,
                            .firstEntrance = first});
    }
    items.append(spacer());
    showItems(std::move(items));
}

} // namespace korvella
