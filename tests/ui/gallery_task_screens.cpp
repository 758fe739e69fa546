// Gallery pages of the task list screens on fixed lists (no server), and of the section headers.
#include "core/state/provider_container.h"
#include "core/time/clock.h"
#include "features/calendar/event_agenda.h"
#include "features/notes/daily_note_cards.h"
#include "features/tasks/completed_tasks.h"
#include "features/tasks/completed_tasks_screen.h"
#include "features/tasks/inbox_screen.h"
#include "features/tasks/next7_days_screen.h"
#include "features/tasks/someday_screen.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/tasks_notifier.h"
#include "features/tasks/today_screen.h"
#include "features/tasks/tomorrow_screen.h"
#include "shared/components/hooks/list_slot_hooks.h"
#include "shared/components/sections/collapsible_section_header.h"
#include "support/daily_note_view_rig.h"
#include "support/shell_fakes.h"
#include "ui/gallery.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <memory>
#include <vector>

using namespace korvella;

namespace {

// Wednesday 11 March 2026, noon UTC.
const DateTime kNow = DateTime::utc(2026, 3, 11, 12);

Task screenTask(const char* id, const char* title, std::optional<DateTime> due,
                TaskPriority priority = TaskPriority::none, std::optional<DateTime> completedAt = std::nullopt) {
    Task::Fields f;
    f.id = QString::fromLatin1(id);
    f.title = QString::fromUtf8(title);
    f.dueDate = due;
    f.priority = priority;
    f.completedAt = completedAt;
    f.createdAt = DateTime::utc(2026, 1, 1);
    f.updatedAt = f.createdAt;
    return Task(std::move(f));
}

class FixedTasks : public TasksNotifier {
public:
    explicit FixedTasks(QList<Task> tasks)
        : m_tasks(std::move(tasks)) {}
    QCoro::Task<QList<Task>> build(Ref&) override { co_return m_tasks; }

private:
    QList<Task> m_tasks;
};

class FixedCompleted : public CompletedTasks {
public:
    explicit FixedCompleted(QList<Task> tasks)
        : m_tasks(std::move(tasks)) {}
    QCoro::Task<QList<Task>> build(Ref&) override { co_return m_tasks; }

private:
    QList<Task> m_tasks;
};

// A container for the gallery run with the given lists, kept alive until the gallery ends.
ProviderContainer& containerWith(QList<Task> active, QList<Task> completed) {
    static ManualClock clock{kNow};
    static std::vector<std::unique_ptr<ProviderContainer>> kept;
    kept.push_back(std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
        tasksProvider.overrideWith([active] { return std::make_shared<FixedTasks>(active); }),
        completedTasksProvider.overrideWith([completed] { return std::make_shared<FixedCompleted>(completed); }),
        taskClockProvider.overrideWithValue(&clock)}));
    return *kept.back();
}

template <class Screen> void taskScreensShowScreen(gallery::Page& page, ProviderContainer& container) {
    auto* layout = new QVBoxLayout(page.canvas);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* screen = new Screen(container, nullptr);
    layout->addWidget(screen);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    page.advance(std::chrono::milliseconds(600));
}

const QList<Task> kDay{
    screenTask("o1", "Renew the parking permit", DateTime::utc(2026, 3, 9), TaskPriority::high),
    screenTask("o2", "Send the March invoice", DateTime::utc(2026, 3, 10), TaskPriority::medium),
    screenTask("t1", "Review the quarterly plan with the team before the offsite", DateTime::utc(2026, 3, 11),
               TaskPriority::high),
    screenTask("t2", "Call the dentist", DateTime::utc(2026, 3, 11), TaskPriority::low),
    screenTask("t3", "Water the plants", DateTime::utc(2026, 3, 11)),
    screenTask("n1", "Book train tickets", DateTime::utc(2026, 3, 12)),
    screenTask("n2", "Draft the newsletter", DateTime::utc(2026, 3, 13), TaskPriority::medium),
    screenTask("n3", "Pick up the dry cleaning", DateTime::utc(2026, 3, 16)),
    screenTask("s1", "Learn to bake sourdough", std::nullopt),
    screenTask("s2", "Plan a trip to Lisbon", std::nullopt, TaskPriority::low),
};
const QList<Task> kDone{
    screenTask("d1", "Pay the electricity bill", DateTime::utc(2026, 3, 11), TaskPriority::none,
               DateTime::utc(2026, 3, 11, 9)),
    screenTask("d2", "Reply to Anna", std::nullopt, TaskPriority::none, DateTime::utc(2026, 3, 10, 17)),
    screenTask("d3", "Submit the expense report", std::nullopt, TaskPriority::none, DateTime::utc(2026, 3, 2, 10)),
    screenTask("d4", "Renew the passport", std::nullopt, TaskPriority::none, DateTime::utc(2025, 12, 30, 10)),
};

GoogleCalendarEvent taskScreensEvent(const char* id, const char* title, const char* start, const char* end) {
    return GoogleCalendarEvent(GoogleCalendarEvent::Fields{
        .id = QString::fromLatin1(id),
        .summary = QString::fromUtf8(title),
        .start = GoogleEventDateTime(GoogleEventDateTime::Fields{.dateTime = QString::fromLatin1(start)}),
        .end = GoogleEventDateTime(GoogleEventDateTime::Fields{.dateTime = QString::fromLatin1(end)})});
}

// Today with its cards (the day's events and today's note) in the container of a signed-in user with a daily note.
ProviderContainer& taskScreensWithCards() {
    static ManualClock clock{kNow};
    static std::vector<std::unique_ptr<test::DailyNoteViewRig>> kept;
    kept.push_back(std::make_unique<test::DailyNoteViewRig>(
        QList<Note>{test::todaysDailyNote(QStringLiteral("Morning run along the river, 5 km."),
                                          {QStringLiteral("Morning run along the river, 5 km."),
                                           QStringLiteral("Call the plumber about the kitchen sink.")})},
        std::vector<ProviderOverride>{
            tasksProvider.overrideWith([] { return std::make_shared<FixedTasks>(kDay); }),
            completedTasksProvider.overrideWith([] { return std::make_shared<FixedCompleted>(kDone); }),
            taskClockProvider.overrideWithValue(&clock)}));
    ProviderContainer& c = kept.back()->container();
    ListSlotHooks& hooks = *c.read(listSlotHooksProvider);
    hooks.dayAgenda = [](ProviderContainer&, Date, const QString& emptyText, QWidget* parent) -> QWidget* {
        auto* card = new EventAgendaCard({}, parent);
        card->setContent(
            {taskScreensEvent("standup", "Team standup", "2026-03-11T09:00:00Z", "2026-03-11T09:15:00Z"),
             taskScreensEvent("review", "Quarterly plan review", "2026-03-11T14:00:00Z", "2026-03-11T15:00:00Z")},
            {}, {}, emptyText);
        return card;
    };
    hooks.dailyNoteCard = [](ProviderContainer& container, bool compact, QWidget* parent) -> QWidget* {
        static test::RecordingNavigator navigator;
        return new TodayNoteCard(container, &navigator, compact, parent);
    };
    return c;
}

} // namespace

KORVELLA_GALLERY_PAGE(tasks_today, QSize(760, 720), [](gallery::Page& page) {
    taskScreensShowScreen<TodayScreen>(page, containerWith(kDay, kDone));
});

// The page a 1280 window leaves beside the sidebar and a docked assistant: the list's column spans it.
KORVELLA_GALLERY_PAGE(tasks_today_beside_assistant, QSize(600, 760),
                      [](gallery::Page& page) { taskScreensShowScreen<TodayScreen>(page, taskScreensWithCards()); });

KORVELLA_GALLERY_PAGE(tasks_today_empty, QSize(560, 520),
                      [](gallery::Page& page) { taskScreensShowScreen<TodayScreen>(page, containerWith({}, {})); });

KORVELLA_GALLERY_PAGE(tasks_tomorrow, QSize(560, 420), [](gallery::Page& page) {
    taskScreensShowScreen<TomorrowScreen>(page, containerWith(kDay, kDone));
});

KORVELLA_GALLERY_PAGE(tasks_next7days, QSize(560, 720), [](gallery::Page& page) {
    taskScreensShowScreen<Next7DaysScreen>(page, containerWith(kDay, kDone));
});

KORVELLA_GALLERY_PAGE(tasks_inbox, QSize(560, 720), [](gallery::Page& page) {
    taskScreensShowScreen<InboxScreen>(page, containerWith(kDay, kDone));
});

KORVELLA_GALLERY_PAGE(tasks_someday_empty, QSize(560, 520),
                      [](gallery::Page& page) { taskScreensShowScreen<SomedayScreen>(page, containerWith({}, {})); });

KORVELLA_GALLERY_PAGE(tasks_completed, QSize(560, 720), [](gallery::Page& page) {
    taskScreensShowScreen<CompletedTasksScreen>(page, containerWith({}, kDone));
});

KORVELLA_GALLERY_PAGE(section_headers, QSize(480, 360), [](gallery::Page& page) {
    auto* layout = new QVBoxLayout(page.canvas);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new CollapsibleSectionHeader(
        {.title = QStringLiteral("Overdue"), .count = 3, .onToggle = [] {}, .showChevron = true, .danger = true}));
    layout->addWidget(new CollapsibleSectionHeader({.title = QStringLiteral("Completed"),
                                                    .count = 12,
                                                    .onToggle = [] {},
                                                    .showChevron = true,
                                                    .collapsed = true}));
    layout->addWidget(new CollapsibleSectionHeader({.title = QStringLiteral("Notes"), .icon = char32_t(0xE873)}));
    layout->addWidget(new CollapsibleSectionHeader(
        {.title = QStringLiteral("A very long section title that has to be cut before the count and rule"),
         .count = 1024}));
    layout->addWidget(
        new DayHeader({.title = QStringLiteral("Tomorrow"), .subtitle = QStringLiteral("Mar 12"), .count = 4}));
    layout->addWidget(new DayHeader({.title = QStringLiteral("Friday"),
                                     .subtitle = QStringLiteral("Mar 13"),
                                     .count = 2,
                                     .child = new QLabel(QStringLiteral("☀ 14°"))}));
    layout->addStretch(1);
});
