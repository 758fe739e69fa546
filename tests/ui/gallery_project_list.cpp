// A project's list view (sections, a collapsed one with its count, the unsectioned group, completed tasks, drop
// slots and a find mark) and its rows one by one: section headers at rest, hovered, lit by a drop and renaming,
// the unsectioned header, the add-section row idle, hovered and editing, and the add-note row.
#include "data/preferences/list_preferences.h"
#include "features/projects/add_note_row.h"
#include "features/projects/add_section_row.h"
#include "features/projects/project_list_view.h"
#include "features/projects/section_header.h"
#include "features/tasks/task_view_options.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/utils/list_selection.h"
#include "support/project_state_rig.h"
#include "ui/gallery.h"

#include <QEnterEvent>
#include <QLabel>
#include <QVBoxLayout>

using namespace korvella;

namespace {

// Shows one project's list as a whole, its rows in single states, and the list during a selection.
// Each page builds a fresh rig holding the same sections and tasks, loads its providers to
// completion, and only then creates widgets on the rig's container. States that normally need a
// pointer, a drag or typing are set by calling the widgets or sending them events after the window
// is shown. Provider changes are flushed before the view is rebuilt, and time is advanced last.
Task projectListGalleryTask(const char* id, const char* title, std::optional<const char*> sectionId, qint64 order,
                            TaskPriority priority = TaskPriority::none) {
    Task::Fields f;
    f.id = QString::fromLatin1(id);
    f.title = QString::fromUtf8(title);
    f.projectId = QStringLiteral("p");
    if (sectionId)
        f.sectionId = QString::fromLatin1(*sectionId);
    f.sortOrder = order;
    f.priority = priority;
    f.createdAt = DateTime::utc(2026, 3, 1, 9);
    f.updatedAt = f.createdAt;
    return Task(std::move(f));
}

test::ProjectStateRig& projectListGalleryRig(gallery::Page& page) {
    // Rigs stay alive until the program ends, since widgets keep using their containers after the
    // page function returns. The pointers keep the returned reference valid when the vector grows.
    static std::vector<std::unique_ptr<test::ProjectStateRig>> kept;
    QList<Section> sections{
        test::makeSection("s1", "p", "Groceries", 0), test::makeSection("s2", "p", "Errands", 1000),
        test::makeSection("s3", "p", "A section whose name is far too long to fit on one line", 2000)};
    // Only "Errands" is collapsed. It holds tasks c and d, so its header has two tasks to count
    // while their rows are folded away.
    sections[1] = sections[1].copyWith({.isCollapsed = true});
    QList<Task> active{projectListGalleryTask("a", "Oat milk and bread", "s1", 0, TaskPriority::high),
                       projectListGalleryTask("b", "Apples for the week", "s1", 1000),
                       projectListGalleryTask("c", "Post the parcel", "s2", 0),
                       projectListGalleryTask("d", "Return the library books", "s2", 1000),
                       projectListGalleryTask("e", "Plan the route", "s3", 0),
                       projectListGalleryTask("f", "Call the plumber", std::nullopt, 0),
                       projectListGalleryTask("g", "Renew the parking permit", std::nullopt, 1000)};
    QList<Task> completed{projectListGalleryTask("x", "Pay the rent", std::nullopt, 0)
                              .copyWith({.completedAt = DateTime::utc(2026, 3, 8, 9)})};
    // Active and completed tasks are passed as separate lists, matching the two task providers
    // awaited below.
    kept.push_back(std::make_unique<test::ProjectStateRig>(QList<AreaWithProjects>{}, QList<Project>{}, sections,
                                                           active, completed));
    test::ProjectStateRig& rig = *kept.back();
    setProviderScope(page.canvas, rig.container);
    // Waits for all three loads here, so pages can read tasks and sections at once and get data
    // instead of a loading state.
    runSync(rig.container.future(tasksProvider));
    runSync(rig.container.future(completedTasksProvider));
    runSync(rig.container.future(projectSectionsProvider(QStringLiteral("p"))));
    return rig;
}

// The event goes straight to the widget without a real pointer, and no leave event follows, so the
// hover lasts until the capture.
void projectListGalleryHover(QWidget* w) {
    QEnterEvent enter(QPointF(40, 10), QPointF(40, 10), QPointF(40, 10));
    QCoreApplication::sendEvent(w, &enter);
}

} // namespace

KORVELLA_GALLERY_PAGE(project_list_view, QSize(480, 820), [](gallery::Page& page) {
    test::ProjectStateRig& rig = projectListGalleryRig(page);
    ProviderContainer& container = rig.container;
    // Manual sorting makes the tasks' sortOrder decide their place, for example a (0) before b
    // (1000) in "Groceries". The key "project_p" must be the one given to the view below, or the
    // view would not see this setting.
    setTaskSort(container, QStringLiteral("project_p"), TaskSortOption::manual);
    // This flips the setting rather than turning it on, so the result depends on the starting
    // value in the page's fresh container.
    toggleShowCompleted(container, QStringLiteral("project_p"));
    container.flush();
    auto* layout = new QVBoxLayout(page.canvas);
    layout->setContentsMargins(0, 0, 0, 0);
    // The factory returns a more general type. The unchecked cast is valid only as long as it
    // creates a ProjectListView.
    auto* view = static_cast<ProjectListView*>(
        createProjectListView(container, QStringLiteral("p"), QStringLiteral("project_p"), page.canvas));
    layout->addWidget(view);
    page.canvas->window()->show();
    // Builds the rows immediately instead of waiting for a scheduled update, so the find below
    // works on a filled list.
    view->rebuildNow();
    InScreenFindState find;
    find.isOpen = true;
    // A frequent word gives many hits: of the task titles only "Oat milk and bread" lacks it.
    find.query = QStringLiteral("the");
    const FindItems items = view->findItems(find.query);
    // The marks combine the query state with the items found for that same query; after a change
    // to either, both must be computed again.
    view->setFindMarks(FindMarks(find, items));
    page.advance(std::chrono::milliseconds(600));
});

KORVELLA_GALLERY_PAGE(project_list_rows, QSize(480, 640), [](gallery::Page& page) {
    test::ProjectStateRig& rig = projectListGalleryRig(page);
    ProviderContainer& container = rig.container;
    const QList<Section> sections = container.read(sortedProjectSectionsProvider(QStringLiteral("p")));
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(4);
    const auto caption = [&](const char* text) {
        auto* label = new QLabel(QString::fromUtf8(text), page.canvas);
        label->setContentsMargins(16, 6, 16, 0);
        column->addWidget(label);
    };
    // Adds a new header for the section at the given index and returns it, so the caller can
    // change its state later. The index must lie between 0 and 2, as the rig has three sections.
    const auto header = [&](int index) {
        auto* h = new SectionHeader(container, page.canvas);
        h->setSection(sections.at(index));
        column->addWidget(h);
        return h;
    };
    caption("Expanded, collapsed with its count, a long name:");
    header(0);
    header(1);
    header(2);
    caption("Hovered, lit by a drop, renaming:");
    // Three separate widgets show the same first section, so any difference between them comes
    // from the state set further down.
    SectionHeader* hovered = header(0);
    SectionHeader* lit = header(0);
    SectionHeader* renaming = header(0);
    caption("Unsectioned group, add section (idle, hovered, editing), add note:");
    column->addWidget(new UnsectionedGroupHeader(container, QStringLiteral("p"), page.canvas));
    column->addWidget(new AddSectionRow(container, QStringLiteral("p"), page.canvas));
    auto* addHovered = new AddSectionRow(container, QStringLiteral("p"), page.canvas);
    column->addWidget(addHovered);
    auto* addEditing = new AddSectionRow(container, QStringLiteral("p"), page.canvas);
    column->addWidget(addEditing);
    column->addWidget(new AddNoteRow(container, QStringLiteral("p"), page.canvas));
    column->addStretch(1);
    // The window is shown once all the rows are in the column, and the states are set after that,
    // on widgets already visible.
    page.canvas->window()->show();
    projectListGalleryHover(hovered);
    // Calls the drop handler directly with a task that has no section. With no leave or drop
    // afterwards, the header stays lit.
    lit->dragEntered(DragPayload::of(projectListGalleryTask("a", "a", std::nullopt, 0)));
    renaming->startRename();
    projectListGalleryHover(addHovered);
    addEditing->startEditing();
    // Delivers the events queued by the calls above before the animations are advanced.
    QCoreApplication::processEvents();
    page.advance(std::chrono::milliseconds(400));
});

KORVELLA_GALLERY_PAGE(project_list_selecting, QSize(480, 620), [](gallery::Page& page) {
    test::ProjectStateRig& rig = projectListGalleryRig(page);
    ProviderContainer& container = rig.container;
    setTaskSort(container, QStringLiteral("project_p"), TaskSortOption::manual);
    toggleShowCompleted(container, QStringLiteral("project_p"));
    container.flush();
    auto* layout = new QVBoxLayout(page.canvas);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = static_cast<ProjectListView*>(
        createProjectListView(container, QStringLiteral("p"), QStringLiteral("project_p"), page.canvas));
    layout->addWidget(view);
    page.canvas->window()->show();
    // Plain rows without slots while selecting; two picked.
    const QList<Task> drawn = view->rows().drawnTasks();
    // Both indexes are read below, so with fewer than two drawn tasks the page stays without a
    // selection.
    if (drawn.size() >= 2) {
        auto& selections = container.read(listSelectionsProvider.notifier());
        // Starting the selection already picks the first task. Toggling then adds the second;
        // toggling the first again would take it back out.
        selections.startSelection(QStringLiteral("project_p"), QStringLiteral("task"), drawn[0].id());
        selections.toggleSelection(QStringLiteral("project_p"), drawn[1].id());
    }
    // The flush passes the selection on to its dependents first, so that the rebuild draws the
    // rows in their selecting form.
    container.flush();
    view->rebuildNow();
    page.advance(std::chrono::milliseconds(600));
});
