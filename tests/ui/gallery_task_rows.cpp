// Task rows, their checkbox, the item menu and the completion prompt.
#include "core/state/provider_container.h"
#include "core/time/clock.h"
#include "features/tasks/completing_task_ids.h"
#include "features/tasks/completion_checkbox.h"
#include "features/tasks/task_item_menu.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/task_row.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/scope/provider_scope.h"
#include "ui/gallery.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace korvella;

namespace {

const ManualClock& galleryClock() {
    static const ManualClock clock(DateTime::utc(2026, 3, 9, 10));
    return clock;
}

ProviderContainer& containerOf(gallery::Page& page) {
    auto* container = new ProviderContainer({taskClockProvider.overrideWithValue(&galleryClock())}, page.canvas);
    setProviderScope(page.canvas, *container);
    return *container;
}

Task taskRowsGalleryTask(const QString& id, const QString& title, TaskPriority priority = TaskPriority::none,
                         std::optional<DateTime> due = std::nullopt, bool timed = false) {
    Task::Fields f;
    f.id = id;
    f.title = title;
    f.priority = priority;
    f.dueDate = due;
    f.hasDueTime = timed;
    f.createdAt = DateTime::utc(2026, 3, 1, 9);
    f.updatedAt = f.createdAt;
    return Task(std::move(f));
}

TaskRow* addRow(ProviderContainer& container, QVBoxLayout* column, const Task& task, TaskRowOptions options = {}) {
    auto* row = new TaskRow(container);
    row->bind(task, std::move(options));
    row->setFixedHeight(row->heightForWidth(560));
    column->addWidget(row);
    return row;
}

} // namespace

KORVELLA_GALLERY_PAGE(task_rows, QSize(560, 700), [](gallery::Page& page) {
    ProviderContainer& container = containerOf(page);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    addRow(container, column, taskRowsGalleryTask(QStringLiteral("a"), QStringLiteral("Water the plants")));
    addRow(container, column,
           taskRowsGalleryTask(QStringLiteral("b"), QStringLiteral("Call the dentist"), TaskPriority::high,
                               DateTime::utc(2026, 3, 9, 15), true));
    addRow(container, column,
           taskRowsGalleryTask(QStringLiteral("c"), QStringLiteral("Send the invoice"), TaskPriority::medium,
                               DateTime::utc(2026, 3, 6)));
    addRow(container, column,
           taskRowsGalleryTask(
               QStringLiteral("d"),
               QStringLiteral("Read through the long contract draft and mark every clause that needs a second "
                              "look before the meeting with the lawyers on Thursday afternoon"),
               TaskPriority::low, DateTime::utc(2026, 3, 12)));
    // Completing: bound while its completion runs, it shows the check and the strike.
    container.read(completingTaskIdsProvider.notifier()).tryBegin(QStringLiteral("e"));
    addRow(container, column, taskRowsGalleryTask(QStringLiteral("e"), QStringLiteral("Book the train tickets")));
    Task done = taskRowsGalleryTask(QStringLiteral("f"), QStringLiteral("Renew the passport"), TaskPriority::high)
                    .copyWith({.completedAt = DateTime::utc(2026, 3, 8, 18)});
    addRow(container, column, done, {.completedStyle = true});
    addRow(container, column, taskRowsGalleryTask(QStringLiteral("g"), QStringLiteral("Pick a selected row")),
           {.onTap = [] {}, .selectionMode = true, .selected = true});
    addRow(container, column, taskRowsGalleryTask(QStringLiteral("h"), QStringLiteral("An unselected row")),
           {.onTap = [] {}, .selectionMode = true});
    addRow(container, column, taskRowsGalleryTask(QStringLiteral("i"), QStringLiteral("Indented for a grip")),
           {.indented = true});
    TaskRow* hovered =
        addRow(container, column, taskRowsGalleryTask(QStringLiteral("j"), QStringLiteral("Hovered row")));
    column->addStretch();
    page.advance(std::chrono::milliseconds(50));
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(hovered, &enter);
});

KORVELLA_GALLERY_PAGE(task_checkboxes, QSize(520, 120), [](gallery::Page& page) {
    auto* row = new QHBoxLayout(page.canvas);
    auto add = [row](bool value, std::optional<QColor> color) {
        auto* box = new TaskCompletionCheckbox();
        box->bind(value, color, {});
        row->addWidget(box);
        return box;
    };
    add(false, std::nullopt);
    add(false, QColor(0xB0, 0x43, 0x2A));
    add(false, QColor(0xD9, 0x9C, 0x3B));
    add(false, QColor(0x3E, 0x57, 0x66));
    add(true, std::nullopt);
    add(true, QColor(0xB0, 0x43, 0x2A));
    // Mid-check: the fill done, the tick past its end in the overshoot.
    TaskCompletionCheckbox* moving = add(false, std::nullopt);
    row->addWidget(new CircleCheckbox(false, {}, 18, 1.5));
    row->addWidget(new CircleCheckbox(true, {}, 24, 2));
    row->addStretch();
    moving->setValue(true);
    page.advance(std::chrono::milliseconds(150));
});

KORVELLA_GALLERY_PAGE(task_item_menu, QSize(420, 360), [](gallery::Page& page) {
    showTaskItemMenu(page.canvas, QPoint(24, 44), TaskItemMenuOptions{.isRecurring = true}, {});
    page.advance(std::chrono::milliseconds(400));
});

KORVELLA_GALLERY_PAGE(task_complete_prompt, QSize(560, 320), [](gallery::Page& page) {
    askChoice(page.canvas, QStringLiteral("Complete this task?"),
              QStringLiteral("It still has 3 incomplete subtasks. Complete them too, or just this task?"),
              {DialogChoice{QStringLiteral("Cancel"), QStringLiteral("cancel")},
               DialogChoice{QStringLiteral("Complete anyway"), QStringLiteral("parentOnly")},
               DialogChoice{QStringLiteral("Complete all"), QStringLiteral("all"), std::nullopt, true}},
              {});
    page.advance(std::chrono::milliseconds(400));
});
