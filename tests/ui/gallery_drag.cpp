// Gallery pages of drag and drop: the drop zone between list rows at rest and open under a dragged task, the
// section insertion slot at rest and active, a sidebar project lit by a dragged task, and the draggable task row
// (hovered with its grip, faded while dragged) with the card that follows the pointer.
#include "core/state/provider_container.h"
#include "features/tasks/draggable_task_row.h"
#include "shared/components/drag/dragged_task.h"
#include "shared/components/drag/location_drop_target.h"
#include "shared/components/drag/optimistic_drag_target.h"
#include "shared/components/drag/section_insertion_slot.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "ui/gallery.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace korvella;
using namespace std::chrono_literals;

namespace {

// A stand-in row: a line of text on the surface, with a hairline below.
class PlainRow : public QWidget {
public:
    PlainRow(QString text, int height, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_text(std::move(text))
        , m_height(height) {}
    // The height is a preference, not a fixed size: the rows keep it because the stretch at the
    // end of each column takes the spare room.
    QSize sizeHint() const override { return {200, m_height}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Colours are looked up at each paint, so the row follows the theme of the window it is
        // in.
        const AppColors& colors = AppColors::of(this);
        p.fillRect(rect(), colors.surface);
        p.setPen(colors.border);
        // The last pixel row inside the widget: a row 44 high draws its line at y 43. At y 44 it
        // would be clipped.
        p.drawLine(0, height() - 1, width(), height() - 1);
        p.setFont(TextStyle::make(14, 500, 0, 1.2).font());
        p.setPen(colors.textPrimary);
        p.drawText(rect().adjusted(16, 0, -16, 0), Qt::AlignVCenter | Qt::AlignLeft, m_text);
    }

private:
    QString m_text;
    int m_height;
};

// Fixed dates keep the picture the same from run to run. Pages that need other values change them
// through copyWith, and the project passed in decides which project counts as the task's own.
Task galleryTask(const QString& projectId) {
    Task::Fields f;
    f.id = QStringLiteral("gallery-task");
    f.title = QStringLiteral("Send the quarterly report");
    f.projectId = projectId;
    f.createdAt = DateTime::utc(2026, 1, 1, 9);
    f.updatedAt = DateTime::utc(2026, 1, 1, 9);
    return Task(std::move(f));
}

// The targets and rows go on using the container after the builder returns, so it is kept for the
// run.
ProviderContainer& keptContainer() {
    static std::vector<std::unique_ptr<ProviderContainer>> kept;
    kept.push_back(std::make_unique<ProviderContainer>());
    return *kept.back();
}

} // namespace

KORVELLA_GALLERY_PAGE(drag_drop_zones, QSize(420, 460), [](gallery::Page& page) {
    ProviderContainer& container = keptContainer();
    const Task task = galleryTask(QStringLiteral("p2"));
    // Puts the page into the state of a running drag before the targets are built; no real drag
    // takes place.
    container.read(draggedTaskProvider.notifier()).setState(task);
    auto* layout = new QVBoxLayout(page.canvas);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(0);
    OptimisticDragTarget* open = nullptr;
    // Four zones around three rows: zone i stands before row i + 1, and zone 3 follows the last
    // row. The one remembered has index 2, so it opens between Row 2 and Row 3.
    for (int i = 0; i <= 3; ++i) {
        auto* zone = new OptimisticDragTarget(container, i, {}, page.canvas);
        layout->addWidget(zone);
        if (i == 2)
            open = zone;
        if (i < 3)
            layout->addWidget(new PlainRow(QStringLiteral("Row %1").arg(i + 1), 44, page.canvas));
    }
    layout->addSpacing(24);
    SectionInsertionSlot* active = nullptr;
    // The second slot is the active one, between the two section cards; the first stays at rest
    // above them for comparison.
    for (int i = 0; i < 2; ++i) {
        auto* slot = new SectionInsertionSlot({}, {}, {}, page.canvas);
        layout->addWidget(slot);
        if (i == 1)
            active = slot;
        layout->addWidget(new PlainRow(QStringLiteral("Section card %1").arg(i + 1), 40, page.canvas));
    }
    layout->addSpacing(24);
    // The task belongs to p2, so dropping it on p1 would move it. The target below stands for the
    // task's own project and is never entered.
    auto* lit = new LocationDropTarget(new PlainRow(QStringLiteral("Project one (lit)"), 36), QStringLiteral("p1"), {},
                                       {}, page.canvas);
    layout->addWidget(lit);
    layout->addSpacing(8);
    layout->addWidget(new LocationDropTarget(new PlainRow(QStringLiteral("Project two (its own)"), 36),
                                             QStringLiteral("p2"), {}, {}, page.canvas));
    layout->addStretch();
    // Delivers the dragged task to the targets before they are entered. The handlers are then
    // called directly, in place of the events a pointer would cause.
    container.flush();
    open->dragEntered(DragPayload::of(task));
    active->setActive(true);
    lit->dragEntered(DragPayload::of(task));
    page.advance(200ms);
});

KORVELLA_GALLERY_PAGE(drag_task_rows, QSize(600, 360), [](gallery::Page& page) {
    ProviderContainer& container = keptContainer();
    auto* layout = new QVBoxLayout(page.canvas);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(4);
    // One title that fits and one that doesn't, with a high priority and with none.
    const std::pair<TaskPriority, QString> cards[] = {
        {TaskPriority::high, QStringLiteral("Send the quarterly report")},
        {TaskPriority::none, QStringLiteral("A task whose title is far too long to fit on the card, so that it ends "
                                            "in an ellipsis")}};
    for (const auto& [priority, title] : cards) {
        const Task task = galleryTask(QStringLiteral("p1")).copyWith({.title = title, .priority = priority});
        auto* image = new QLabel(page.canvas);
        // The card that follows the pointer is drawn as an image for a row 600 wide, the width of
        // this page, and a label shows it like any other widget.
        image->setPixmap(DraggableTaskRow::dragCard(task, 600, page.canvas).image);
        layout->addWidget(image);
    }
    auto* hovered = new DraggableTaskRow(container, page.canvas);
    // The two rows have different task ids, so that the dragged task set below stands for just one
    // of them.
    hovered->bind(galleryTask(QStringLiteral("p1"))
                      .copyWith({.id = QStringLiteral("hovered"), .title = QStringLiteral("Hovered: the grip shows")}));
    layout->addWidget(hovered);
    const Task draggedTask =
        galleryTask(QStringLiteral("p1"))
            .copyWith({.id = QStringLiteral("dragged"), .title = QStringLiteral("Dragged: the row fades to half")});
    auto* dragged = new DraggableTaskRow(container, page.canvas);
    dragged->bind(draggedTask);
    layout->addWidget(dragged);
    layout->addStretch();
    page.canvas->window()->layout();
    // The rows need their final place before the hover below, which converts a point inside the
    // row to screen coordinates.
    page.advance(400ms);
    const QPointF at(60, 20);
    // There is no real pointer, so the hover is made by sending an enter event to the inner row.
    // sendEvent() delivers it before returning, so the event can live on the stack.
    QEnterEvent enter(at, at, hovered->row()->mapToGlobal(at));
    QApplication::sendEvent(hovered->row(), &enter);
    // Naming this row's own task as the dragged one is what puts it into the dragged look. The
    // flush delivers that, and the time after it lets the fade finish before the picture.
    container.read(draggedTaskProvider.notifier()).setState(draggedTask);
    container.flush();
    page.advance(400ms);
});
