// Gallery pages of the task detail's fields: the panel's property rows for a few kinds of task, and the full
// screen's side section for an open and a completed recurring task.
#include "core/time/zone_provider.h"
#include "features/goals/goal_providers.h"
#include "features/projects/project_providers.h"
#include "features/tags/entity_tags_cache.h"
#include "features/tags/tag_providers.h"
#include "features/task_detail/task_detail_rows.h"
#include "features/task_detail/task_detail_side_section.h"
#include "features/tasks/recurrence_text.h"
#include "shared/components/theme/app_colors.h"
#include "support/location_fixtures.h"
#include "support/project_overrides.h"
#include "support/tag_overrides.h"
#include "support/task_view_rig.h"
#include "ui/gallery.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QPainter>

using namespace korvella;

namespace {

// The title is set first and the patch is applied last, so a title in the patch would win. With
// the default patch the fixture's other values stay as they are. Titles go through fromLatin1 and
// should be plain ASCII.
Task gtdTask(const char* id, const char* title, Task::Patch patch = {}) {
    return test::makeTask(QString::fromLatin1(id)).copyWith({.title = QString::fromLatin1(title)}).copyWith(patch);
}

// The goal's id is what a task's goalId must equal for the goal row to find its title.
Goal gtdGoal(const char* id, const char* title) {
    Goal::Fields f;
    f.id = QString::fromLatin1(id);
    f.userId = QStringLiteral("u1");
    f.title = QString::fromLatin1(title);
    f.createdAt = DateTime::utc(2026, 1, 1);
    f.updatedAt = f.createdAt;
    return Goal(std::move(f));
}

// A rig that lives for the gallery run: Monday 9 March 2026, 10:00 UTC, with projects, areas, goals and tags.
test::TaskViewRig& gtdRig() {
    // Set on the first call and held until the program ends, so dates are worked out in UTC
    // whatever zone the machine is in.
    static ScopedLocalZone zone(QByteArrayLiteral("UTC"));
    static std::vector<std::unique_ptr<test::TaskViewRig>> kept;
    // Every call adds a new rig, so the tag entries one page writes do not show up on another. The
    // list holds pointers, which keeps the returned references valid when it grows.
    kept.push_back(std::make_unique<test::TaskViewRig>(
        QList<Task>{}, QList<Task>{}, DateTime::utc(2026, 3, 9, 10),
        std::vector<ProviderOverride>{
            test::projectsOverride(AsyncValue<QList<Project>>::data(
                {test::locationProject("web", "Website relaunch with a rather long name", "#3B82F6"),
                 test::locationProject("old", "Old project", "#7A8560")
                     .copyWith({.archivedAt = DateTime::utc(2026, 2, 1)})})),
            test::areasWithProjectsOverride(AsyncValue<QList<AreaWithProjects>>::data(test::locationAreas())),
            activeGoalsProvider.overrideWithValue(QList<Goal>{gtdGoal("g1", "Run a marathon")}),
            test::tagsFrom({test::makeTag("travel", "travel", "#3B82F6"), test::makeTag("home", "home", "#7A8560"),
                            test::makeTag("errand", "errand", "#D99C3B"),
                            test::makeTag("money", "money", "#B0432A")})}));
    test::TaskViewRig& rig = *kept.back();
    // Waits for the tags to load before the rig is handed out; otherwise the rows could be built
    // while the tags are still pending.
    runSync(rig.container.future(tagsProvider));
    return rig;
}

// The panel's property list for one task, as the panel lays it out (without its header and description).
QWidget* gtdPanel(ProviderContainer& container, const Task& task, QWidget* parent) {
    // The panel belongs to the parent widget and the rows to the panel, so nothing here needs
    // deleting by hand.
    auto* panel = new QWidget(parent);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* heading = new TaskDetailValueText(panel);
    heading->setTextStyle(TextStyle::make(15, 700));
    heading->setText(task.title());
    column->addWidget(heading);
    column->addSpacing(6);
    auto* schedule = new TaskDetailScheduleRow(container, panel);
    auto* deadline = new TaskDetailDeadlineRow(container, panel);
    auto* priority = new TaskDetailPriorityRow(container, panel);
    auto* location = new TaskDetailLocationRow(container, panel);
    auto* tags = new TaskDetailTagsRow(container, panel);
    auto* goal = new TaskDetailGoalRow(container, panel);
    // The rows share no state through the panel: each gets the task separately, so a new row added
    // here needs its own setTask.
    schedule->setTask(task);
    deadline->setTask(task);
    priority->setTask(task);
    location->setTask(task);
    tags->setTask(task);
    goal->setTask(task);
    // Handlers that do nothing stand in for the real actions. The schedule row takes onTap, while
    // the five rows below take onTapAt, which also receives a point.
    schedule->onTap = [] {};
    // A braced list needs a single element type, hence the casts to the common base. The schedule
    // row is left out of this loop because its handler is set above.
    for (TaskDetailPropertyRow* row :
         {static_cast<TaskDetailPropertyRow*>(deadline), static_cast<TaskDetailPropertyRow*>(priority),
          static_cast<TaskDetailPropertyRow*>(location), static_cast<TaskDetailPropertyRow*>(tags),
          static_cast<TaskDetailPropertyRow*>(goal)})
        row->onTapAt = [](QPoint) {};
    // The order of this list is the order of the rows on screen. The schedule row is among them
    // here, so the common type is QWidget.
    for (QWidget* row :
         {static_cast<QWidget*>(schedule), static_cast<QWidget*>(deadline), static_cast<QWidget*>(priority),
          static_cast<QWidget*>(location), static_cast<QWidget*>(tags), static_cast<QWidget*>(goal)})
        column->addWidget(row);
    // On the page below this holds just for "Water the plants", so the other three panels go
    // straight from the goal row to "More actions".
    if (task.isRecurring()) {
        auto* value = new TaskDetailValueText;
        value->setAlignment(Qt::AlignRight);
        // Gives a long repeat text a second line.
        value->setMaxLines(2);
        value->setText(formatRecurrence(task));
        column->addWidget(new TaskDetailPropertyRow(0xE3BB, QStringLiteral("Repeats"), value, panel));
    }
    // This row is an action with no value to show, so it gets null in place of a value widget.
    auto* more = new TaskDetailPropertyRow(0xE402, QStringLiteral("More actions"), nullptr, panel);
    more->onTap = [] {};
    column->addWidget(more);
    auto* details = new TaskDetailDetailsBlock(container, panel);
    details->setTask(task);
    column->addWidget(details);
    // Takes the spare height in a grid cell, so the shorter panel of a pair keeps its rows
    // together at the top.
    column->addStretch(1);
    return panel;
}

} // namespace

KORVELLA_GALLERY_PAGE(task_detail_rows, QSize(800, 1040), [](gallery::Page& page) {
    test::TaskViewRig& rig = gtdRig();
    // Tags are not part of the task: they are looked up in this cache by entity type and id. The
    // entries are written before the panels are built. "a" and "d" get none, so their tag rows
    // stand for a task without an entry.
    auto& cache = rig.container.read(entityTagsCacheProvider.notifier());
    cache.setEntry(
        entityTagKey(QStringLiteral("task"), QStringLiteral("b")),
        {QStringLiteral("travel"), QStringLiteral("home"), QStringLiteral("errand"), QStringLiteral("money")});
    cache.setEntry(entityTagKey(QStringLiteral("task"), QStringLiteral("c")), {QStringLiteral("home")});
    // Read these against the rig's clock, 9 March 10:00. "b" is three days past its due date and
    // four past its deadline; "c" is due today at 15:00; "d" was completed an hour ago.
    // "archived-goal" and "gone" are ids the rig has no goal or project for, so those rows must
    // cope with a failed lookup. Fields in a patch have to follow their declaration order.
    const QList<Task> tasks = {
        gtdTask("a", "Bare task"),
        gtdTask("b", "Renew the passport",
                {.dueDate = DateTime::utc(2026, 3, 6),
                 .priority = TaskPriority::high,
                 .projectId = QStringLiteral("web"),
                 .deadline = DateTime::utc(2026, 3, 5),
                 .goalId = QStringLiteral("g1")}),
        gtdTask("c", "Water the plants",
                {.dueDate = DateTime::utc(2026, 3, 9, 15),
                 .hasDueTime = true,
                 .priority = TaskPriority::medium,
                 .areaId = QStringLiteral("work"),
                 .isRecurring = true,
                 .recurrenceFrequency = RecurrenceFrequency::weekly,
                 .recurrenceInterval = 1,
                 .recurrenceWeekdays = QList<qint64>{0, 2, 4},
                 .deadline = DateTime::utc(2026, 3, 11),
                 .goalId = QStringLiteral("archived-goal")}),
        gtdTask("d", "Book the venue",
                {.dueDate = DateTime::utc(2026, 3, 14),
                 .priority = TaskPriority::low,
                 .projectId = QStringLiteral("gone"),
                 .completedAt = DateTime::utc(2026, 3, 9, 9),
                 .deadline = DateTime::utc(2026, 3, 12)}),
    };
    auto* grid = new QGridLayout(page.canvas);
    grid->setContentsMargins(20, 16, 20, 16);
    grid->setHorizontalSpacing(32);
    grid->setVerticalSpacing(20);
    // Fills the grid two to a row: index 2 lands in row 1, column 0, and index 3 in row 1, column
    // 1.
    for (int i = 0; i < tasks.size(); ++i)
        grid->addWidget(gtdPanel(rig.container, tasks[i], page.canvas), i / 2, i % 2);
    // Comes last, so that updates the new panels have queued in the container are delivered before
    // the picture.
    rig.container.flush();
});

KORVELLA_GALLERY_PAGE(task_detail_side_section, QSize(560, 720), [](gallery::Page& page) {
    test::TaskViewRig& rig = gtdRig();
    // The entry is for "r" alone; the completed copy below has the id "s" and so finds no tags
    // here.
    rig.container.read(entityTagsCacheProvider.notifier())
        .setEntry(entityTagKey(QStringLiteral("task"), QStringLiteral("r")),
                  {QStringLiteral("travel"), QStringLiteral("home")});
    // Due at 9:00 with the rig's clock at 10:00, so it is an hour late, and its deadline was the
    // day before. Project "old" is the rig's archived one. The series ends after 6, with 3
    // completed and 1 skipped, so it is still running.
    const Task open = gtdTask("r", "Water the plants",
                              {.dueDate = DateTime::utc(2026, 3, 9, 9),
                               .hasDueTime = true,
                               .durationMinutes = 90,
                               .priority = TaskPriority::high,
                               .projectId = QStringLiteral("old"),
                               .createdAt = DateTime::utc(2026, 3, 2, 9),
                               .reminderOffsets = QList<qint64>{15},
                               .isRecurring = true,
                               .recurrenceFrequency = RecurrenceFrequency::weekly,
                               .recurrenceInterval = 2,
                               .recurrenceEndCount = 6,
                               .recurrenceCompletedCount = 3,
                               .recurrenceSkippedCount = 1,
                               .deadline = DateTime::utc(2026, 3, 8),
                               .goalId = QStringLiteral("g1")});
    // Starts from the open task and keeps what the patch doesn't name, such as the weekly rule
    // with interval 2. Leaving out projectId or goalId would keep the old values, so they are set
    // to cleared. The completed count equals the end count, 6 of 6, so this series has run its
    // full length.
    const Task done = open.copyWith({.id = QStringLiteral("s"),
                                     .dueDate = DateTime::utc(2026, 3, 12),
                                     .hasDueTime = false,
                                     .priority = TaskPriority::none,
                                     .areaId = QStringLiteral("home"),
                                     .projectId = cleared,
                                     .completedAt = DateTime::utc(2026, 3, 9, 8),
                                     .recurrenceCompletedCount = 6,
                                     .deadline = DateTime::utc(2026, 3, 11),
                                     .goalId = cleared});
    auto* row = new QHBoxLayout(page.canvas);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(40);
    // The braced list copies both tasks, and the same steps build both sections, so the two
    // columns differ only by their task.
    for (const Task& task : {open, done}) {
        auto* side = new TaskDetailSideSection(rig.container, page.canvas);
        // Fixed at the width the section itself declares, so the row cannot squeeze or stretch it.
        side->setFixedWidth(TaskDetailSideSection::preferredWidth);
        // The six handlers do nothing. Five of them receive an optional point, so they must accept
        // a call without a position.
        side->setHandlers({.openSchedule = [] {},
                           .openDeadline = [](std::optional<QPoint>) {},
                           .openPriority = [](std::optional<QPoint>) {},
                           .openLocation = [](std::optional<QPoint>) {},
                           .openTags = [](std::optional<QPoint>) {},
                           .openGoal = [](std::optional<QPoint>) {}});
        side->setTask(task);
        row->addWidget(side, 0, Qt::AlignTop);
    }
    row->addStretch(1);
    rig.container.flush();
});
