// Gallery pages of the notes in their places: a project's Notes tab, an area's notes and the Inbox's Notes group,
// over fixed lists (no server).
#include "app/app_theme.h"
#include "app/stock_widget_styler.h"
#include "core/state/provider_container.h"
#include "core/time/clock.h"
#include "features/notes/note_drop_zone.h"
#include "features/notes/note_mutations.h"
#include "features/notes/note_providers.h"
#include "features/notes/notes_notifier.h"
#include "features/projects/area_screen.h"
#include "features/projects/note_group_list.h"
#include "features/projects/project_notes_view.h"
#include "features/projects/project_providers.h"
#include "features/projects/project_screen.h"
#include "features/tags/tag_providers.h"
#include "features/tasks/completed_tasks.h"
#include "features/tasks/inbox_screen.h"
#include "features/tasks/task_list_model.h"
#include "features/tasks/tasks_notifier.h"
#include "shared/components/drag/drag_payload.h"
#include "shared/components/hooks/list_slot_hooks.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/scope/provider_scope.h"
#include "support/project_overrides.h"
#include "support/tag_fixtures.h"
#include "ui/gallery.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include <memory>
#include <vector>

using namespace korvella;

namespace {

// The note ages are counted back from this clock and noteClockProvider hands out its address, so
// it is static, and a note's age is the same on each run.
const ManualClock& notePlacesGalleryClock() {
    static const ManualClock clock(DateTime::utc(2026, 3, 9, 10));
    return clock;
}

class NotePlacesGalleryNotes : public NotesNotifier {
public:
    explicit NotePlacesGalleryNotes(QList<Note> notes)
        : m_notes(std::move(notes)) {}
    QCoro::Task<QList<Note>> build(Ref&) override {
        // Returned from a copy, so m_notes stays whole and a rebuild of the provider yields the
        // same list.
        QList<Note> notes = m_notes;
        co_return notes;
    }

private:
    QList<Note> m_notes;
};

class NotePlacesGalleryTasks : public TasksNotifier {
public:
    explicit NotePlacesGalleryTasks(QList<Task> tasks)
        : m_tasks(std::move(tasks)) {}
    QCoro::Task<QList<Task>> build(Ref&) override { co_return m_tasks; }

private:
    QList<Task> m_tasks;
};

class NotePlacesGalleryCompleted : public CompletedTasks {
public:
    QCoro::Task<QList<Task>> build(Ref&) override { co_return QList<Task>(); }
};

// Builds a note that belongs to a project, an area or neither, depending on which id is given;
// null for both makes an inbox note. Null content leaves the field unset, as in i2.
Note notePlacesGalleryNote(const char* id, const char* title, const char* content, const char* projectId,
                           const char* areaId, int daysAgo, qint64 sortOrder = 0) {
    Note::Fields f;
    f.id = QString::fromLatin1(id);
    f.title = QString::fromUtf8(title);
    if (content)
        f.content = QString::fromUtf8(content);
    if (projectId)
        f.projectId = QString::fromLatin1(projectId);
    if (areaId)
        f.areaId = QString::fromLatin1(areaId);
    f.sortOrder = sortOrder;
    f.createdAt = DateTime::utc(2026, 1, 1);
    // Ages count back in whole days: 9 gives 28 February, 10:00 UTC. The cast widens daysAgo
    // before the multiplication, so the product is not limited to int.
    f.updatedAt = notePlacesGalleryClock().nowUtc().addSeconds(-std::int64_t(daysAgo) * 86400);
    return Note(std::move(f));
}

Task notePlacesGalleryTask(const char* id, const char* title, const char* projectId) {
    Task::Fields f;
    f.id = QString::fromLatin1(id);
    f.title = QString::fromUtf8(title);
    if (projectId)
        f.projectId = QString::fromLatin1(projectId);
    f.createdAt = DateTime::utc(2026, 1, 1);
    f.updatedAt = f.createdAt;
    return Task(std::move(f));
}

// Project JSON for Project::fromJson, also nested in the area's project list. The area id is fixed
// to a1, so the area built in notePlacesGalleryContainer has to keep that id.
Json notePlacesGalleryProject(const char* id, const char* name, const char* color) {
    return Json{{"id", id},
                {"name", name},
                {"color", color},
                {"icon", nullptr},
                {"area_id", "a1"},
                {"parent_project_id", nullptr},
                {"view_mode", "list"},
                {"sort_order", 0},
                {"default_tab", "notes"},
                {"archived_at", nullptr},
                {"created_at", "2026-01-01T00:00:00.000Z"},
                {"updated_at", "2026-01-01T00:00:00.000Z"},
                {"version", 1}};
}

// Four notes sit in project p1, two in area a1 and two in neither; p2 has none, which the empty
// page relies on. By sortOrder the project notes run n2 (0), n1 (1000), n3 (2000), n4 (3000),
// unlike their order here. The manual page takes entry 2, n3, as the dragged note, so add new
// notes after it.
const QList<Note>& notePlacesGalleryNotes() {
    static const QList<Note> notes{
        notePlacesGalleryNote("n1", "Seed order", "Tomatoes, two kinds of beans and the **early** peas", "p1", nullptr,
                              0, 1000),
        notePlacesGalleryNote("n2", "Where the beds go", "South fence for the squash, herbs by the door", "p1", nullptr,
                              2, 0),
        notePlacesGalleryNote("n3", "", "Compost bins: turn them every two weeks\nand keep them damp", "p1", nullptr, 5,
                              2000),
        notePlacesGalleryNote("n4", "Watering rota", "Mornings before nine", "p1", nullptr, 9, 3000)
            .copyWith({.isPinned = true}),
        notePlacesGalleryNote("h1", "Insurance numbers", "Policy and the broker's line", nullptr, "a1", 1),
        notePlacesGalleryNote("h2", "Paint colours for the hall", "Warm grey, and white for the doors", nullptr, "a1",
                              4),
        notePlacesGalleryNote("i1", "Ideas for the weekend", "Market, then the long walk by the river", nullptr,
                              nullptr, 0),
        notePlacesGalleryNote("i2", "Book to lend Sam", nullptr, nullptr, nullptr, 3),
    };
    return notes;
}

// The caller's overrides stay ahead of the shared ones pushed here, so pass only providers this
// function does not set itself, as the manual page does with its sort preference. Call it before
// building the view, which needs the returned container and should find the scope and the inbox
// hook in place.
ProviderContainer& notePlacesGalleryContainer(gallery::Page& page, std::vector<ProviderOverride> more = {}) {
    const QList<Project> projects{Project::fromJson(notePlacesGalleryProject("p1", "Vegetable garden", "#8CA381")),
                                  Project::fromJson(notePlacesGalleryProject("p2", "Kitchen renovation", "#D99C3B"))};
    // The area repeats the two projects of the flat list because the two providers are overridden
    // separately; change both together or the area and project pages disagree.
    Json area{{"id", "a1"},
              {"name", "Home"},
              {"color", "#6B9DAE"},
              {"icon", "58136"},
              {"sort_order", 0},
              {"default_tab", "notes"},
              {"projects", Json::array({notePlacesGalleryProject("p1", "Vegetable garden", "#8CA381"),
                                        notePlacesGalleryProject("p2", "Kitchen renovation", "#D99C3B")})}};
    const QList<Task> tasks{notePlacesGalleryTask("t1", "Order seeds for the spring beds", "p1"),
                            notePlacesGalleryTask("t2", "File the receipts", nullptr),
                            notePlacesGalleryTask("t3", "Call the plumber back", nullptr)};
    const QList<Note> notes = notePlacesGalleryNotes();
    auto tags = std::make_shared<test::FakeTagRepository>();
    more.push_back(noteClockProvider.overrideWithValue(&notePlacesGalleryClock()));
    more.push_back(notesProvider.overrideWith([notes] { return std::make_shared<NotePlacesGalleryNotes>(notes); }));
    more.push_back(tasksProvider.overrideWith([tasks] { return std::make_shared<NotePlacesGalleryTasks>(tasks); }));
    more.push_back(completedTasksProvider.overrideWith([] { return std::make_shared<NotePlacesGalleryCompleted>(); }));
    more.push_back(test::projectsOverride(projects));
    more.push_back(test::areasWithProjectsOverride(QList<AreaWithProjects>{AreaWithProjects::fromJson(area)}));
    more.push_back(tagRepositoryProvider.overrideWithValue(std::static_pointer_cast<TagRepository>(tags)));
    auto* container = new ProviderContainer(std::move(more), page.canvas);
    setProviderScope(page.canvas, *container);
    // Hands makeInboxNoteGroup to the list slots here, so that it is in place before a page builds
    // InboxScreen.
    container->read(listSlotHooksProvider)->inboxNotes = &makeInboxNoteGroup;
    return *container;
}

// The map has one entry, and its key must equal the one handed to the view: project_p1 in the
// manual page.
ProviderOverride notePlacesGallerySort(const char* key, NoteSortOption option) {
    return noteSortPreferencesProvider.overrideWithValue(
        QMap<QString, NoteSortOption>{{QString::fromLatin1(key), option}});
}

// Brings the page to rest: styles the window for the page's theme, lets loading finish, moves time
// on and delivers the events this caused. Callers put the view on the canvas first.
void notePlacesGallerySettle(gallery::Page& page, ProviderContainer& container) {
    static const AppTheme light = AppTheme::light();
    static const AppTheme dark = AppTheme::dark();
    StockWidgetStyler::instance().install(page.canvas->window(), page.dark ? dark : light);
    // Events and container updates can give each other more work, so they alternate for ten
    // rounds.
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        container.flush();
    }
    page.advance(std::chrono::milliseconds(600));
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

// The layout attaches itself to the canvas and addWidget makes the canvas the view's parent, so
// views may be built without one. Returning W* spares the manual page a cast. A widget holds one
// layout, so call this once per page.
template <class W> W* notePlacesGalleryFill(gallery::Page& page, W* view) {
    auto* layout = new QVBoxLayout(page.canvas);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    return view;
}

} // namespace

KORVELLA_GALLERY_PAGE(project_notes_tab, QSize(760, 620), [](gallery::Page& page) {
    ProviderContainer& container = notePlacesGalleryContainer(page);
    notePlacesGalleryFill(page, new ProjectScreen(container, nullptr, QStringLiteral("p1")));
    notePlacesGallerySettle(page, container);
});

// p2 exists in the container but no note carries its id, so the empty state comes from loaded
// data.
KORVELLA_GALLERY_PAGE(project_notes_tab_empty, QSize(600, 260), [](gallery::Page& page) {
    ProviderContainer& container = notePlacesGalleryContainer(page);
    notePlacesGalleryFill(page, new ProjectNotesView(container, QStringLiteral("p2"), QStringLiteral("project_p2")));
    notePlacesGallerySettle(page, container);
});

// Sorted by hand: the zones between the rows, the one under the first note open for a dragged note.
KORVELLA_GALLERY_PAGE(project_notes_tab_manual, QSize(600, 620), [](gallery::Page& page) {
    ProviderContainer& container =
        notePlacesGalleryContainer(page, {notePlacesGallerySort("project_p1", NoteSortOption::manual)});
    auto* view = notePlacesGalleryFill(
        page, new ProjectNotesView(container, QStringLiteral("p1"), QStringLiteral("project_p1")));
    // The rows must be loaded before a zone can be looked up by its key.
    notePlacesGallerySettle(page, container);
    // The zone is found through the key of n2, the note with the lowest sortOrder, so the lookup
    // does not depend on a fixed row number.
    const int row = view->model()->indexOfKey(view->group()->zoneKey(QStringLiteral("n2")));
    // The cast yields null when the row has no widget or one of another type; the page is then
    // drawn with the zone closed.
    if (auto* zone = qobject_cast<NoteDropZone*>(view->list()->widgetForRow(row)))
        zone->dragEntered(DragPayload::of(notePlacesGalleryNotes()[2]));
    // A second settle gives the zone time to open.
    notePlacesGallerySettle(page, container);
});

KORVELLA_GALLERY_PAGE(area_notes, QSize(760, 560), [](gallery::Page& page) {
    ProviderContainer& container = notePlacesGalleryContainer(page);
    notePlacesGalleryFill(page, new AreaScreen(container, nullptr, QStringLiteral("a1")));
    notePlacesGallerySettle(page, container);
});

// The notes i1 and i2, with neither project nor area, belong here beside the tasks t2 and t3,
// which have no project.
KORVELLA_GALLERY_PAGE(inbox_notes, QSize(760, 620), [](gallery::Page& page) {
    ProviderContainer& container = notePlacesGalleryContainer(page);
    notePlacesGalleryFill(page, new InboxScreen(container, nullptr));
    notePlacesGallerySettle(page, container);
});
