// Sectioned task cards: chips of each kind and colour, a description preview, find marks, a completing card, the
// drag placeholder and the drag card, and the section menu.
#include "core/state/provider_container.h"
#include "core/time/clock.h"
#include "features/tasks/completing_task_ids.h"
#include "features/tasks/section_menu.h"
#include "features/tasks/sectioned_task_row.h"
#include "features/tasks/task_providers.h"
#include "shared/components/scope/provider_scope.h"
#include "ui/gallery.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QVBoxLayout>

using namespace korvella;

namespace {

// Shows the cards and the section menu against a fixed moment, 10:00 UTC on 9 March 2026, so chips
// that depend on today's date do not change from run to run. The card page makes a container with
// that clock, sets it as the canvas's scope, then binds one task after another into a column. What
// a task does not hold is set apart from it: the completing id goes into the container before its
// card exists, and hover arrives as an event once the column is built. The menu page needs no
// container, only sections.
const ManualClock& sectionedGalleryClock() {
    static const ManualClock clock(DateTime::utc(2026, 3, 9, 10));
    return clock;
}

// The override holds the clock's address, not a copy. The clock is a function static, so that
// address stays good for as long as a container may read it.
ProviderContainer& sectionedGalleryContainer(gallery::Page& page) {
    auto* container =
        new ProviderContainer({taskClockProvider.overrideWithValue(&sectionedGalleryClock())}, page.canvas);
    setProviderScope(page.canvas, *container);
    return *container;
}

// Fills only what the cards have in common. Description, dates, priority and the rest keep their
// defaults, and the page adds them per card with copyWith.
Task sectionedGalleryTask(const QString& id, const QString& title) {
    Task::Fields f;
    f.id = id;
    f.title = title;
    f.projectId = QStringLiteral("p");
    f.createdAt = DateTime::utc(2026, 3, 1, 9);
    f.updatedAt = f.createdAt;
    return Task(std::move(f));
}

// Names are read as UTF-8 and may hold any letter; ids are read as Latin-1, so keep them to plain
// ASCII.
Section sectionedGallerySection(const char* id, const char* name) {
    Section::Fields f;
    f.id = QString::fromLatin1(id);
    f.projectId = QStringLiteral("p");
    f.name = QString::fromUtf8(name);
    f.createdAt = DateTime::utc(2026, 3, 1, 9);
    f.updatedAt = f.createdAt;
    return Section(std::move(f));
}

// Binding comes before measuring, because the height follows from the bound texts and chips. The
// 360 is the page's 400 less the column's two side margins of 20; change it together with either
// of them, or cards get the height of another width.
SectionedTaskRow* addCard(ProviderContainer& container, QVBoxLayout* column, const Task& task,
                          SectionedTaskRowOptions options = {}) {
    auto* row = new SectionedTaskRow(container, SectionedTaskRowHost{});
    row->bind(task, std::move(options));
    row->setFixedHeight(row->heightForWidth(360));
    column->addWidget(row);
    return row;
}

} // namespace

KORVELLA_GALLERY_PAGE(sectioned_task_rows, QSize(400, 760), [](gallery::Page& page) {
    ProviderContainer& container = sectionedGalleryContainer(page);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(20, 12, 20, 12);
    column->setSpacing(0);
    addCard(container, column, sectionedGalleryTask(QStringLiteral("a"), QStringLiteral("Water the plants")));
    // Due on the clock's own day. The blank line and the run of spaces in the description show how
    // the preview treats uneven white space.
    addCard(container, column,
            sectionedGalleryTask(QStringLiteral("b"), QStringLiteral("Call the dentist about the crown"))
                .copyWith({.description = QStringLiteral("Ask about the\n\nsecond appointment   and the bill"),
                           .dueDate = DateTime::utc(2026, 3, 9),
                           .hasDueTime = false,
                           .priority = TaskPriority::high}));
    // Both dates are past: the due date by three days, the deadline by seven.
    addCard(container, column,
            sectionedGalleryTask(QStringLiteral("c"), QStringLiteral("Send the invoice"))
                .copyWith({.dueDate = DateTime::utc(2026, 3, 6),
                           .hasDueTime = false,
                           .durationMinutes = 90,
                           .priority = TaskPriority::medium,
                           .deadline = DateTime::utc(2026, 3, 2)}));
    // Both dates are ahead, and the deadline on the 10th, the clock's tomorrow, falls before the
    // due date on the 13th.
    addCard(container, column,
            sectionedGalleryTask(QStringLiteral("d"), QStringLiteral("Weekly review"))
                .copyWith({.dueDate = DateTime::utc(2026, 3, 13),
                           .hasDueTime = false,
                           .durationMinutes = 45,
                           .priority = TaskPriority::low,
                           .isRecurring = true,
                           .deadline = DateTime::utc(2026, 3, 10)}));
    // Title and description are too long for one line at 360. The dates lie 24 and 42 days ahead,
    // in the next month, and no priority is set.
    addCard(container, column,
            sectionedGalleryTask(QStringLiteral("e"),
                                 QStringLiteral("Read through the long contract draft and mark every clause that "
                                                "needs a second look before Thursday's meeting with the lawyers"))
                .copyWith({.description = QStringLiteral("Pages 4 to 19; the annex on liability is the part to "
                                                         "read twice, and the indemnity clause after it too."),
                           .dueDate = DateTime::utc(2026, 4, 2),
                           .hasDueTime = false,
                           .durationMinutes = 120,
                           .deadline = DateTime::utc(2026, 4, 20)}));
    // The query occurs twice in this title, once with a capital, so one card shows how several
    // hits are marked.
    addCard(container, column, sectionedGalleryTask(QStringLiteral("f"), QStringLiteral("Plan the garden plan")),
            {.highlightQuery = QStringLiteral("plan"), .findMark = FindMark::current});
    // Here the query is only the start of a longer word, and the card is a match but not the
    // current one.
    addCard(container, column, sectionedGalleryTask(QStringLiteral("g"), QStringLiteral("Planning poker")),
            {.highlightQuery = QStringLiteral("plan"), .findMark = FindMark::match});
    // The id must be in the set before the card with the same id is bound, so that the card starts
    // out as completing.
    container.read(completingTaskIdsProvider.notifier()).tryBegin(QStringLiteral("h"));
    addCard(container, column, sectionedGalleryTask(QStringLiteral("h"), QStringLiteral("Book the train tickets")));
    SectionedTaskRow* hovered =
        addCard(container, column, sectionedGalleryTask(QStringLiteral("i"), QStringLiteral("A hovered card")));
    auto* dragCard = new QLabel;
    dragCard->setPixmap(SectionedTaskRow::dragCard(
        sectionedGalleryTask(QStringLiteral("j"), QStringLiteral("Dragged card with a long title that is cut"))
            .copyWith({.priority = TaskPriority::high}),
        page.canvas));
    column->addWidget(dragCard);
    column->addStretch();
    // No real pointer is over the page, so the enter event is made by hand. sendEvent delivers it
    // before returning, which is why it can live on the stack.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(hovered, &enter);
    page.advance(std::chrono::milliseconds(300));
});

KORVELLA_GALLERY_PAGE(sectioned_task_menu, QSize(360, 340), [](gallery::Page& page) {
    // The menu takes a global position, so the canvas point is mapped first. The id "s2" names the
    // "Work" section among the items.
    showSectionMenuAt(page.canvas, page.canvas->mapToGlobal(QPoint(24, 16)),
                      sectionMenuItems({sectionedGallerySection("s1", "Errands"), sectionedGallerySection("s2", "Work"),
                                        sectionedGallerySection("s3", "Someday, maybe")},
                                       QStringLiteral("s2")),
                      {});
    page.advance(std::chrono::milliseconds(400));
});
