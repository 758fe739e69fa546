// The project board: a collapsed strip, cards with chips, an empty column, "No Section" and the add-section
// column; a second page while a task is dragged ("Drop here", slots, edge fade); the compact board with its dots.
#include "core/state/provider_container.h"
#include "core/time/clock.h"
#include "data/repositories/section_repository.h"
#include "features/projects/board_view.h"
#include "features/projects/project_providers.h"
#include "features/projects/section_providers.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/task_view_options.h"
#include "features/tasks/tasks_notifier.h"
#include "shared/components/scope/provider_scope.h"
#include "ui/gallery.h"

#include <QApplication>

using namespace korvella;

namespace {

// Fills a project board with a small fixed set of tasks and sections and pictures it wide, during
// a drag and narrow. The two fakes hand their lists straight to the providers, so the board runs
// its usual path from provider to columns without a server. Tasks meet their columns through the
// section ids, which must therefore agree between the two lists. The drag is made by setting state
// on a settled board, in the order sort, drag, hovered slot, and not by moving a pointer.
class BoardGalleryTasks final : public TasksNotifier {
public:
    explicit BoardGalleryTasks(QList<Task> tasks)
        : m_tasks(std::move(tasks)) {}
    QCoro::Task<QList<Task>> build(Ref&) override { co_return m_tasks; }

private:
    QList<Task> m_tasks;
};

class BoardGallerySections final : public SectionRepository {
public:
    explicit BoardGallerySections(QList<Section> sections)
        : SectionRepository(nullptr)
        , m_sections(std::move(sections)) {}
    // Ignores the project id and the cancel token, since there is one project. The member is
    // copied out, so asking again gives the same list.
    QCoro::Task<QList<Section>> getSections(QString, std::shared_ptr<CancelToken>) override { co_return m_sections; }

private:
    QList<Section> m_sections;
};

const ManualClock& boardGalleryClock() {
    // 10:00 UTC on 9 March 2026. The due dates below are chosen against it: the newsletter's is
    // this very day, and the printer's, 6 March, is three days past.
    static const ManualClock clock(DateTime::utc(2026, 3, 9, 10));
    return clock;
}

Task boardGalleryTask(const char* id, const char* title, std::optional<const char*> section, qint64 order) {
    Task::Fields f;
    f.id = QString::fromLatin1(id);
    f.title = QString::fromUtf8(title);
    f.projectId = QStringLiteral("p");
    // Without a section the field stays unset, which is what puts a task under "No Section"; an
    // empty id would be a different value.
    if (section)
        f.sectionId = QString::fromLatin1(*section);
    f.sortOrder = order;
    f.createdAt = DateTime::utc(2026, 3, 1, 9);
    f.updatedAt = f.createdAt;
    return Task(std::move(f));
}

Section boardGallerySection(const char* id, const char* name, qint64 order, bool collapsed = false) {
    Section::Fields f;
    f.id = QString::fromLatin1(id);
    f.projectId = QStringLiteral("p");
    f.name = QString::fromUtf8(name);
    f.sortOrder = order;
    f.isCollapsed = collapsed;
    f.createdAt = DateTime::utc(2026, 3, 1, 9);
    f.updatedAt = f.createdAt;
    return Section(std::move(f));
}

ProjectBoardView* boardGalleryBoard(gallery::Page& page) {
    // The orders rise in steps of 1000 and set the columns from left to right. One section starts
    // collapsed, and "Done this week" has no task pointing at it, so it gives the empty column.
    const QList<Section> sections{boardGallerySection("s1", "To do", 0), boardGallerySection("s2", "Waiting", 1000),
                                  boardGallerySection("s3", "Someday and maybe later", 2000, true),
                                  boardGallerySection("s4", "Done this week", 3000)};
    // Each chip has a card that shows it: due date with priority, description, duration. "Order
    // new badges" has a duration alone, and the last two cards have just a title. Three cards in
    // "To do" leave room for a slot between cards on the dragging page.
    const QList<Task> tasks{
        boardGalleryTask("a", "Draft the spring newsletter", "s1", 0)
            .copyWith({.dueDate = DateTime::utc(2026, 3, 9), .hasDueTime = false, .priority = TaskPriority::high}),
        boardGalleryTask("b", "Book the venue for the team offsite in April", "s1", 1000)
            .copyWith({.description = QStringLiteral("Two options left, both near the station")}),
        boardGalleryTask("c", "Order new badges", "s1", 2000).copyWith({.durationMinutes = 45}),
        boardGalleryTask("d", "Reply from the printer", "s2", 0)
            .copyWith({.dueDate = DateTime::utc(2026, 3, 6), .hasDueTime = false, .priority = TaskPriority::medium}),
        boardGalleryTask("e", "Look into a second supplier", "s3", 0),
        boardGalleryTask("f", "Loose idea without a section", std::nullopt, 0),
    };
    // The task list is captured by copy, because the factory can run after this function has
    // returned and its locals are gone.
    auto* container = new ProviderContainer(
        {taskClockProvider.overrideWithValue(&boardGalleryClock()),
         tasksProvider.overrideWith([tasks] { return std::make_shared<BoardGalleryTasks>(tasks); }),
         sectionRepositoryProvider.overrideWithValue(
             std::static_pointer_cast<SectionRepository>(std::make_shared<BoardGallerySections>(sections)))},
        page.canvas);
    setProviderScope(page.canvas, *container);
    auto* board = new ProjectBoardView(*container, QStringLiteral("p"), QStringLiteral("project_p"), page.canvas);
    // The canvas has no layout, so the board is given its full size by hand, before the rounds
    // below let it build its columns.
    board->setGeometry(page.canvas->rect());
    board->show();
    // Sections and tasks come from coroutines, and what they deliver leads to more events, so
    // events and flushes alternate. Columns can be looked up by the caller after this loop.
    for (int i = 0; i < 8; ++i) {
        QCoreApplication::processEvents();
        container->flush();
    }
    return board;
}

} // namespace

KORVELLA_GALLERY_PAGE(project_board, QSize(1180, 560), [](gallery::Page& page) {
    boardGalleryBoard(page);
    page.advance(std::chrono::milliseconds(300));
});

KORVELLA_GALLERY_PAGE(project_board_dragging, QSize(1000, 520), [](gallery::Page& page) {
    ProjectBoardView* board = boardGalleryBoard(page);
    // The same container the board was built with, found again through the scope that
    // boardGalleryBoard set on the canvas.
    ProviderContainer& container = *providerContainerOf(page.canvas);
    // Uses the view key the board was created with, "project_p"; under another key the sort would
    // not reach this board.
    setTaskSort(container, QStringLiteral("project_p"), TaskSortOption::manual);
    // Matches the card in "Waiting" by its id "d" and its section, which are repeated here and
    // have to follow any change in the list above.
    const Task dragged = boardGalleryTask("d", "Reply from the printer", "s2", 0);
    container.read(boardDragProvider.notifier()).setState(BoardDragState{dragged, QStringLiteral("s2")});
    // Lets the board react to the sort and the drag before a column is asked for, so the slot is
    // set on the column as it is during the drag.
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        container.flush();
    }
    if (BoardColumn* todo = board->column(QStringLiteral("s1")))
        todo->setHoveredSlot(1);
    page.advance(std::chrono::milliseconds(300));
});

// Nothing but the width asks for the compact form: the builder is that of the wide page, with 420
// in place of 1180.
KORVELLA_GALLERY_PAGE(project_board_compact, QSize(420, 560), [](gallery::Page& page) {
    boardGalleryBoard(page);
    page.advance(std::chrono::milliseconds(300));
});
