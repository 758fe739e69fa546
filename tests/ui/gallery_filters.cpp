// Gallery pages of the saved filters: the editor sheet, a filter's results page and the sidebar's Filters section,
// over fixed lists (no server).
#include "app/shell/sidebar_filters_section.h"
#include "app/stock_widget_styler.h"
#include "core/state/provider_container.h"
#include "features/filters/filter_editor_sheet.h"
#include "features/filters/filter_providers.h"
#include "features/filters/filter_results_screen.h"
#include "features/notes/notes_notifier.h"
#include "features/projects/project_providers.h"
#include "features/tags/tag_providers.h"
#include "features/tasks/completed_tasks.h"
#include "features/tasks/tasks_notifier.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/sidebar/route_navigator.h"
#include "support/filter_fixtures.h"
#include "support/project_overrides.h"
#include "support/tag_fixtures.h"
#include "ui/gallery.h"

#include <QApplication>
#include <QVBoxLayout>

using namespace korvella;

namespace {

// Serves the fixed tasks in place of the notifier's own loading, so the filter pages need no
// repository for tasks.
class FiltersGalleryTasks final : public TasksNotifier {
public:
    explicit FiltersGalleryTasks(QList<Task> tasks)
        : m_tasks(std::move(tasks)) {}
    QCoro::Task<QList<Task>> build(Ref&) override {
        // The local copy is what leaves the coroutine; the member stays whole for a later rebuild.
        QList<Task> tasks = m_tasks;
        co_return tasks;
    }

private:
    QList<Task> m_tasks;
};

// An empty list of completed tasks, so a filter that also asks for completed ones, such as "f3",
// gets an answer without a request.
class FiltersGalleryCompleted final : public CompletedTasks {
public:
    QCoro::Task<QList<Task>> build(Ref&) override { co_return QList<Task>{}; }
};

// The same arrangement as the tasks notifier, for notes.
class FiltersGalleryNotes final : public NotesNotifier {
public:
    explicit FiltersGalleryNotes(QList<Note> notes)
        : m_notes(std::move(notes)) {}
    QCoro::Task<QList<Note>> build(Ref&) override {
        QList<Note> notes = m_notes;
        co_return notes;
    }

private:
    QList<Note> m_notes;
};

// Navigation that goes nowhere: each move is ignored and there is nothing to pop. The location is
// fixed on filter "f2", the one the results page opens and the sidebar marks.
struct FiltersGalleryNavigator : RouteNavigator {
    void go(const QString&) override {}
    void push(const QString&) override {}
    void replace(const QString&) override {}
    bool canPop() const override { return false; }
    void pop() override {}
    QString location() const override { return QStringLiteral("/filters/f2"); }
};

// Builds a filter from literals. The callback receives default criteria and sets just the fields
// it cares about, so the rest keep their defaults. A null colour leaves the field unset, as for
// "f3".
PinnedFilter filtersGalleryFilter(const char* id, const char* name, const char* color,
                                  std::function<void(FilterCriteria::Fields&)> criteria) {
    FilterCriteria::Fields c;
    criteria(c);
    PinnedFilter::Fields f;
    f.id = QString::fromLatin1(id);
    f.name = QString::fromUtf8(name);
    if (color)
        f.color = QString::fromLatin1(color);
    // The criteria are complete by now, as the callback has already run, so they can be moved into
    // the filter.
    f.criteria = FilterCriteria(std::move(c));
    f.createdAt = DateTime::utc(2026, 1, 1);
    f.updatedAt = f.createdAt;
    return PinnedFilter(std::move(f));
}

// The position and id of "f2" are both relied on: the editor page takes it by index 1, the results
// page and the navigator by id.
QList<PinnedFilter> filtersGalleryFilters() {
    return {filtersGalleryFilter("f1", "Due Today", "#3B82F6", [](auto& c) { c.dueDatePreset = DueDatePreset::today; }),
            filtersGalleryFilter("f2", "High priority work", "#EF4444",
                                 [](auto& c) {
                                     // Checked against the tasks below, the two "Plan ..." tasks
                                     // are high priority. "Water the plants" contains "plan" too,
                                     // inside "plants", so its low priority is what sets it apart.
                                     c.priorities = {QStringLiteral("high")};
                                     c.titleContains = QStringLiteral("plan");
                                 }),
            filtersGalleryFilter("f3", "Waiting on others", nullptr,
                                 [](auto& c) { c.completionStatus = CompletionStatus::all; })};
}

// Only the title and priority vary between the tasks, the two things "f2" looks at; the remaining
// fields keep their defaults or a fixed date.
Task filtersGalleryTask(const char* id, const char* title, TaskPriority priority) {
    Task::Fields f;
    f.id = QString::fromLatin1(id);
    f.title = QString::fromUtf8(title);
    f.priority = priority;
    f.createdAt = DateTime::utc(2026, 1, 1);
    f.updatedAt = f.createdAt;
    return Task(std::move(f));
}

// The text is given along with the title so that a note has content to show or match, and the
// update date is later than the creation date.
Note filtersGalleryNote(const char* id, const char* title, const char* content) {
    Note::Fields f;
    f.id = QString::fromLatin1(id);
    f.title = QString::fromUtf8(title);
    f.content = QString::fromUtf8(content);
    f.createdAt = DateTime::utc(2026, 1, 1);
    f.updatedAt = DateTime::utc(2026, 3, 1);
    return Note(std::move(f));
}

// Builds the container the filter pages share in kind but not in instance: each call makes a new
// one, owned by the canvas, with a fresh tag repository. The caller gets a reference that is good
// for as long as the canvas lives.
ProviderContainer& filtersGalleryContainer(gallery::Page& page) {
    // The stock fields, labels and scroll areas take the app's look, as in the window.
    static const AppTheme light = AppTheme::light();
    // Both themes are built on the first call and reused, so later pages only choose between them
    // by the page's dark flag.
    static const AppTheme dark = AppTheme::dark();
    // Installed on the canvas's window and before the widgets are made, so that they are created
    // under the page's own theme.
    StockWidgetStyler::instance().install(page.canvas->window(), page.dark ? dark : light);
    const QList<Task> tasks{filtersGalleryTask("t1", "Plan the offsite agenda", TaskPriority::high),
                            filtersGalleryTask("t2", "Plan hiring for Q3", TaskPriority::high),
                            filtersGalleryTask("t3", "Water the plants", TaskPriority::low)};
    const QList<Note> notes{filtersGalleryNote("n1", "Planning notes", "What we plan to ship in spring")};
    auto tags = std::make_shared<test::FakeTagRepository>(
        QList<Tag>{test::makeTag("g1", "work", "#3E5766"), test::makeTag("g2", "home", "#D99C3B")});
    std::vector<ProviderOverride> all;
    all.push_back(test::pinnedFiltersOverride(AsyncValue<QList<PinnedFilter>>::data(filtersGalleryFilters())));
    // The list is captured by value because the factory can run after this function's locals are
    // gone.
    all.push_back(tasksProvider.overrideWith([tasks] { return std::make_shared<FiltersGalleryTasks>(tasks); }));
    all.push_back(completedTasksProvider.overrideWith([] { return std::make_shared<FiltersGalleryCompleted>(); }));
    all.push_back(notesProvider.overrideWith([notes] { return std::make_shared<FiltersGalleryNotes>(notes); }));
    all.push_back(test::areasWithProjectsOverride(QList<AreaWithProjects>{}));
    // The cast turns the fake into a pointer to the interface, the type this override is given;
    // both pointers share ownership of the one object.
    all.push_back(tagRepositoryProvider.overrideWithValue(std::static_pointer_cast<TagRepository>(tags)));
    auto* container = new ProviderContainer(std::move(all), page.canvas);
    setProviderScope(page.canvas, *container);
    return *container;
}

// Eight rounds of events and flushes let the notifiers' coroutines finish and their dependants
// rebuild. No time is advanced here, so pages with animations do that themselves.
void settleFiltersGallery(ProviderContainer& container) {
    for (int i = 0; i < 8; ++i) {
        QCoreApplication::processEvents();
        container.flush();
    }
}

} // namespace

KORVELLA_GALLERY_PAGE(filters_editor, QSize(640, 900), [](gallery::Page& page) {
    ProviderContainer& container = filtersGalleryContainer(page);
    // Settled once before the sheet opens, so it starts from loaded tags and lists, and again
    // afterwards for what the sheet itself sets off.
    settleFiltersGallery(container);
    // Index 1 is "f2", the filter with both a priority and a title text, so the sheet opens with
    // several fields filled in.
    showFilterEditorSheet(page.canvas, container, filtersGalleryFilters().value(1));
    settleFiltersGallery(container);
    page.advance(std::chrono::milliseconds(400));
});

KORVELLA_GALLERY_PAGE(filters_results, QSize(800, 700), [](gallery::Page& page) {
    ProviderContainer& container = filtersGalleryContainer(page);
    // Static because the screen is handed a bare pointer and lives on after this lambda returns.
    static FiltersGalleryNavigator navigator;
    auto* layout = new QVBoxLayout(page.canvas);
    layout->setContentsMargins(0, 0, 0, 0);
    // The id has to be one of the fixed filters, here the one whose criteria the sample tasks were
    // written for.
    layout->addWidget(new FilterResultsScreen(container, &navigator, QStringLiteral("f2"), page.canvas));
    settleFiltersGallery(container);
    page.advance(std::chrono::milliseconds(600));
});

KORVELLA_GALLERY_PAGE(filters_sidebar_section, QSize(280, 260), [](gallery::Page& page) {
    ProviderContainer& container = filtersGalleryContainer(page);
    static FiltersGalleryNavigator navigator;
    auto* layout = new QVBoxLayout(page.canvas);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* section = new SavedFiltersSidebarSection(container, &navigator, page.canvas);
    // Taken from the navigator, so the marked row and the reported location stay the same filter.
    section->setLocation(navigator.location());
    layout->addWidget(section);
    layout->addStretch(1);
    settleFiltersGallery(container);
});

// A short window: the sheet leaves the window's top strip, 600 wide and centred, its form scrolling between the
// header and the buttons.
KORVELLA_GALLERY_PAGE(filters_editor_short_window, QSize(1024, 600), [](gallery::Page& page) {
    ProviderContainer& container = filtersGalleryContainer(page);
    settleFiltersGallery(container);
    // With no filter passed the sheet has nothing to edit and opens for a new one.
    showFilterEditorSheet(page.canvas, container, std::nullopt);
    settleFiltersGallery(container);
    page.advance(std::chrono::milliseconds(400));
});
