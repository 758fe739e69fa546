// Gallery pages of the task views: the metadata line under a row's title with its chips, the priority pickers
// and chips, a row's hover actions and accessories, and the task lists' empty states.
#include "core/storage/preferences_store.h"
#include "core/time/zone_provider.h"
#include "data/preferences/list_preferences.h"
#include "features/projects/project_providers.h"
#include "features/tags/entity_tags_cache.h"
#include "features/tags/tag_chip_list.h"
#include "features/tags/tag_providers.h"
#include "features/tasks/priority_views.h"
#include "features/tasks/task_list_view_options.h"
#include "features/tasks/task_lookups.h"
#include "features/tasks/task_metadata_view.h"
#include "features/tasks/task_property_chips.h"
#include "features/tasks/task_row_accessories.h"
#include "features/tasks/task_row_trailing.h"
#include "features/tasks/view_options_menu.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/page_states/loading_placeholder.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "support/project_overrides.h"
#include "support/tag_overrides.h"
#include "support/task_view_rig.h"
#include "ui/gallery.h"

#include <QBoxLayout>
#include <QEnterEvent>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>

using namespace korvella;

namespace {

Task task(const char* id, const char* title, Task::Patch patch = {}) {
    return test::makeTask(QString::fromLatin1(id)).copyWith({.title = QString::fromLatin1(title)}).copyWith(patch);
}

Tag tasksTag(const char* id, const char* color) {
    Tag::Fields f;
    f.id = QString::fromLatin1(id);
    f.name = QString::fromLatin1(id);
    f.color = QString::fromLatin1(color);
    f.createdAt = DateTime::utc(2026, 1, 1);
    f.updatedAt = DateTime::utc(2026, 1, 1);
    return Tag(std::move(f));
}

// A rig that lives for the gallery run: Monday 9 March 2026, 10:00 in UTC.
test::TaskViewRig& rigFor(QList<Task> tasks, std::vector<ProviderOverride> more = {}) {
    static ScopedLocalZone zone(QByteArrayLiteral("UTC"));
    static std::vector<std::unique_ptr<test::TaskViewRig>> kept;
    kept.push_back(std::make_unique<test::TaskViewRig>(std::move(tasks), QList<Task>{}, DateTime::utc(2026, 3, 9, 10),
                                                       std::move(more)));
    return *kept.back();
}

// A row's title as the task row will draw it, so the metadata shows in place.
InlineChip* title(const QString& text, QWidget* parent) {
    InlineChip::Look look;
    look.text = text;
    look.style = TextStyle::make(14, 500);
    look.textColor = ChipColor::palette(&AppColors::textPrimary);
    auto* label = new InlineChip(look, parent);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return label;
}

} // namespace

KORVELLA_GALLERY_PAGE(task_metadata, QSize(520, 560), [](gallery::Page& page) {
    const Task parent = task("p", "Plan the spring trip");
    const QList<Task> shown = {
        task("a", "Book the flights",
             {.description = QStringLiteral("**Compare** prices on [three sites](https://example.com) first"),
              .dueDate = DateTime::utc(2026, 3, 8, 17),
              .hasDueTime = true,
              .reminderOffsets = QList<qint64>{15}}),
        task("b", "Renew passport",
             {.dueDate = DateTime::utc(2026, 3, 10), .deadline = DateTime::utc(2026, 3, 11), .parentId = "p"}),
        task("c", "Water the plants",
             {.dueDate = DateTime::utc(2026, 3, 9, 15), .hasDueTime = true, .isRecurring = true}),
        task("d", "Pay rent", {.deadline = DateTime::utc(2026, 3, 6)}),
        task("e", "Clean the garage", {.dueDate = DateTime::utc(2026, 3, 20), .deadline = DateTime::utc(2026, 4, 2)}),
        task("f", "Done yesterday",
             {.dueDate = DateTime::utc(2026, 3, 8), .completedAt = DateTime::utc(2026, 3, 8, 18)}),
        parent,
        task("g", "Bare task"),
    };
    QList<Task> all = shown;
    all << task("s1", "Sub", {.parentId = "p"}) << task("s2", "Sub", {.parentId = "p"});
    test::TaskViewRig& rig =
        rigFor(all, {test::tagsFrom({tasksTag("travel", "#3B82F6"), tasksTag("home", "#7A8560"),
                                     tasksTag("errand", "#D99C3B"), tasksTag("money", "#B0432A")})});
    rig.subtaskCounts[QStringLiteral("p")] = {1, 2};
    auto& tags = rig.container.read(entityTagsCacheProvider.notifier());
    tags.setEntry(entityTagKey(QStringLiteral("task"), QStringLiteral("a")),
                  {QStringLiteral("travel"), QStringLiteral("money")});
    tags.setEntry(
        entityTagKey(QStringLiteral("task"), QStringLiteral("p")),
        {QStringLiteral("travel"), QStringLiteral("home"), QStringLiteral("errand"), QStringLiteral("money")});
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(12);
    for (const Task& t : shown) {
        column->addWidget(title(t.title(), page.canvas));
        auto* line = new TaskRowMetadata(rig.container, page.canvas);
        line->setTask(t, ChipColor::palette(&AppColors::textSecondary), t.completedAt().has_value(), [] {});
        column->addWidget(line);
    }
    column->addStretch(1);
    rig.container.flush();
    runSync(rig.container.future(parentTaskCountsProvider(QStringLiteral("p"))));
    rig.container.flush();
});

KORVELLA_GALLERY_PAGE(task_priority, QSize(560, 300), [](gallery::Page& page) {
    auto* row = new QHBoxLayout(page.canvas);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(24);
    auto* pickerHost = new QWidget(page.canvas);
    pickerHost->setFixedWidth(170);
    row->addWidget(pickerHost, 0, Qt::AlignTop);
    auto* trigger =
        new PriorityTriggerMenu(QStringLiteral("me"), {}, std::make_shared<PriorityMenuController>(), page.canvas);
    row->addWidget(trigger, 0, Qt::AlignTop);
    auto* chips = new QVBoxLayout;
    chips->setSpacing(10);
    for (TaskPriority p : {TaskPriority::high, TaskPriority::medium, TaskPriority::low, TaskPriority::none}) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(new PriorityChip(p, page.canvas));
        line->addWidget(new PriorityChipCompact(p, page.canvas));
        line->addWidget(new PriorityRing(p, page.canvas));
        line->addWidget(title(priorityName(p), page.canvas));
        line->addStretch(1);
        chips->addLayout(line);
    }
    chips->addStretch(1);
    row->addLayout(chips, 1);
    page.canvas->window()->show();
    showPriorityMenu(pickerHost, TaskPriority::medium, {}, QPoint(20, 20));
    page.advance(std::chrono::milliseconds(400));
});

KORVELLA_GALLERY_PAGE(task_row_accessories, QSize(520, 300), [](gallery::Page& page) {
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(14);
    auto* actions = new TaskRowHoverActions({}, page.canvas);
    column->addWidget(actions, 0, Qt::AlignLeft);
    static const ManualClock clock(DateTime::utc(2026, 3, 9, 10));
    static ScopedLocalZone zone(QByteArrayLiteral("UTC"));
    static const TimezoneService service([] { return QString(); });
    const DayLabelContext context{&clock, &service};
    const PreviewDueLabel::Input inputs[] = {
        {DateTime::utc(2026, 3, 8), false, true, QStringLiteral("Every day")},
        {DateTime::utc(2026, 3, 10, 15, 30), true, false, std::nullopt},
        {DateTime::utc(2026, 3, 27), false, false, std::nullopt},
    };
    for (const auto& input : inputs) {
        auto* label = new PreviewDueLabel(page.canvas);
        label->setInput(input, context);
        column->addWidget(label, 0, Qt::AlignLeft);
    }
    column->addWidget(new LoadingPlaceholder(std::nullopt, {}, 2), 1);
    page.canvas->window()->show();
    // The second button as the pointer leaves it over.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(actions->priorityButton(), &enter);
    page.advance(std::chrono::milliseconds(200));
});

KORVELLA_GALLERY_PAGE(task_empty_states, QSize(900, 420), [](gallery::Page& page) {
    auto* grid = new QHBoxLayout(page.canvas);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(new InboxEmptyState([] {}, page.canvas));
    grid->addWidget(new TodayEmptyState(
        QStringLiteral("All clear."), QStringLiteral("Enjoy the rest of your day."), [] {}, page.canvas));
    grid->addWidget(new PriorityFilterEmptyState(
        QStringLiteral("No high priority tasks in Today."), [] {}, page.canvas));
    grid->addWidget(new CompletedEmptyState(page.canvas));
    page.advance(std::chrono::milliseconds(800));
});

namespace {

Project galleryProject(const char* id, const char* name, const char* color) {
    Project::Fields f;
    f.id = QString::fromLatin1(id);
    f.name = QString::fromLatin1(name);
    f.color = QString::fromLatin1(color);
    f.createdAt = DateTime::utc(2026, 1, 1);
    f.updatedAt = f.createdAt;
    return Project(std::move(f));
}

AreaWithProjects galleryArea(const char* id, const char* name, const char* color,
                             QList<ProjectWithSubprojects> projects = {}) {
    AreaWithProjects::Fields f;
    f.id = QString::fromLatin1(id);
    f.name = QString::fromLatin1(name);
    f.color = QString::fromLatin1(color);
    f.projects = std::move(projects);
    return AreaWithProjects(std::move(f));
}

} // namespace

KORVELLA_GALLERY_PAGE(task_property_chips, QSize(560, 260), [](gallery::Page& page) {
    static ScopedLocalZone zone(QByteArrayLiteral("UTC"));
    static const ManualClock clock(DateTime::utc(2026, 3, 9, 10));
    ProjectWithSubprojects::Fields tree;
    tree.id = QStringLiteral("garden");
    tree.name = QStringLiteral("Garden and the long hedge");
    tree.color = QStringLiteral("#3B82F6");
    const QList<AreaWithProjects> areas{
        galleryArea("home", "Home", "#7A8560", {ProjectWithSubprojects(std::move(tree))})};
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(10);
    const std::pair<std::optional<DateTime>, bool> schedules[] = {
        {std::nullopt, false},
        {DateTime::local(2026, 3, 8), false},
        {DateTime::local(2026, 3, 9, 15), false},
        {DateTime::local(2026, 3, 12), true},
        {DateTime::local(2026, 4, 2), false},
    };
    auto* scheduleRow = new QHBoxLayout;
    for (const auto& [date, recurring] : schedules) {
        auto* chip = new SchedulePropertyChip({}, clock, page.canvas);
        chip->setValue(date, recurring);
        scheduleRow->addWidget(chip);
    }
    scheduleRow->addStretch(1);
    column->addLayout(scheduleRow);
    auto* otherRow = new QHBoxLayout;
    otherRow->addWidget(new PriorityPropertyChip(0xE4EC, AppColors::of(page.canvas).textSecondary, {}, page.canvas));
    otherRow->addWidget(new PriorityPropertyChip(PriorityChipCompact::glyph, accentColor, {}, page.canvas));
    auto* none = new LocationPropertyChip({}, page.canvas);
    otherRow->addWidget(none);
    auto* project = new LocationPropertyChip({}, page.canvas);
    project->setValue(std::nullopt, QStringLiteral("garden"), areas);
    otherRow->addWidget(project);
    auto* areaChip = new LocationPropertyChip({}, page.canvas);
    areaChip->setValue(QStringLiteral("home"), std::nullopt, areas);
    otherRow->addWidget(areaChip);
    otherRow->addStretch(1);
    column->addLayout(otherRow);

    // Row ends: breadcrumbs of a project, an area and the Inbox, and the hover actions beside one.
    static std::vector<std::unique_ptr<ProviderContainer>> kept;
    kept.push_back(std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
        test::projectsOverride(
            AsyncValue<QList<Project>>::data({galleryProject("garden", "Garden and the long hedge", "#3B82F6")})),
        test::areasWithProjectsOverride(AsyncValue<QList<AreaWithProjects>>::data(areas))}));
    ProviderContainer& container = *kept.back();
    const std::pair<const char*, const char*> places[] = {{"garden", nullptr}, {nullptr, "home"}, {nullptr, nullptr}};
    bool first = true;
    for (const auto& [projectId, areaId] : places) {
        auto* line = new QHBoxLayout;
        line->addWidget(title(QStringLiteral("A task in a list"), page.canvas), 1);
        auto* trailing = new TaskRowTrailingArea(container, nullptr, {}, page.canvas);
        Task t = test::makeTask(QStringLiteral("t"))
                     .copyWith({.areaId = areaId ? std::optional<QString>(QString::fromLatin1(areaId)) : std::nullopt,
                                .projectId =
                                    projectId ? std::optional<QString>(QString::fromLatin1(projectId)) : std::nullopt});
        trailing->setState(t, first, false, true);
        first = false;
        line->addWidget(trailing);
        column->addLayout(line);
    }
    column->addStretch(1);
});

KORVELLA_GALLERY_PAGE(task_view_options, QSize(560, 760), [](gallery::Page& page) {
    static QTemporaryDir dir;
    static std::vector<std::unique_ptr<PreferencesStore>> stores;
    static std::vector<std::unique_ptr<ProviderContainer>> kept;
    stores.push_back(std::make_unique<PreferencesStore>(dir.path() + (page.dark ? "/dark" : "/light")));
    kept.push_back(std::make_unique<ProviderContainer>(
        std::vector<ProviderOverride>{listPreferencesStoreProvider.overrideWithValue(stores.back().get())}));
    ProviderContainer& container = *kept.back();
    setTaskSort(container, QStringLiteral("project_p1"), TaskSortOption::dueDateDesc);
    setTaskPriorityFilter(container, QStringLiteral("project_p1"), TaskPriorityFilter::high);
    toggleShowCompleted(container, QStringLiteral("project_p1"));
    // Placed by hand: the menu opens under its button before any layout would have run.
    auto* plain = new ViewOptionsMenu(container, {.listKey = QStringLiteral("inbox")}, page.canvas);
    plain->move(20, 12);
    auto* menu = new ViewOptionsMenu(
        container, {.listKey = QStringLiteral("project_p1"), .projectId = QStringLiteral("p1")}, page.canvas);
    menu->setCompletedCount(3);
    menu->move(page.canvas->window()->width() - 52, 12);
    container.flush();
    page.canvas->window()->show();
    menu->open();
    page.advance(std::chrono::milliseconds(400));
});

KORVELLA_GALLERY_PAGE(task_list_header, QSize(560, 140), [](gallery::Page& page) {
    static QTemporaryDir dir;
    static std::vector<std::unique_ptr<PreferencesStore>> stores;
    static std::vector<std::unique_ptr<ProviderContainer>> kept;
    stores.push_back(std::make_unique<PreferencesStore>(dir.path() + (page.dark ? "/dark" : "/light")));
    kept.push_back(std::make_unique<ProviderContainer>(
        std::vector<ProviderOverride>{listPreferencesStoreProvider.overrideWithValue(stores.back().get())}));
    ProviderContainer& container = *kept.back();
    setTaskSort(container, QStringLiteral("inbox"), TaskSortOption::manual);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 12, 0, 0);
    // A bar of its own (the list is back to its defaults: no dot) ...
    column->addWidget(new TaskListViewOptions(container, {.listKey = QStringLiteral("inbox")}, page.canvas));
    // ... and the bare row inside a screen header (never configured: the dot).
    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 0, 20, 0);
    header->addWidget(title(QStringLiteral("Today"), page.canvas), 1);
    header->addWidget(
        new TaskListViewOptions(container, {.listKey = QStringLiteral("today"), .inHeader = true}, page.canvas));
    column->addLayout(header);
    column->addStretch(1);
    container.flush();
});
