#include "features/tasks/draggable_task_row.h"

#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/tasks/task_row_accessories.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/drag/drag_controller.h"
#include "shared/components/drag/dragged_task.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/shadow/shadow_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

constexpr char32_t gripIcon = 0xE207;
constexpr int cardMargin = 16; // room for the card's shadow around it

// Elevation 8: the umbra, penumbra and ambient shadows of a card lifted off the list.
QList<BoxShadow> elevation8() {
    return {{QColor(0, 0, 0, 51), QPointF(0, 5), 5, -3},
            {QColor(0, 0, 0, 36), QPointF(0, 8), 10, 1},
            {QColor(0, 0, 0, 31), QPointF(0, 3), 14, 2}};
}

} // namespace

// The drag handle: a grip icon that starts the drag once a press on it has moved a little.
class TaskDragGrip : public QWidget {
public:
    TaskDragGrip(std::function<void(QPoint)> onDrag, QWidget* parent)
        : QWidget(parent)
        , m_onDrag(std::move(onDrag)) {
        setObjectName(QStringLiteral("taskDragGrip"));
        setCursor(Qt::OpenHandCursor);
        setAccessibleName(QStringLiteral("Drag to reorder"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QColor color = AppColors::of(this).textSecondary;
        color.setAlphaF(color.alphaF() * 0.7f);
        IconPainter::paint(p, QRectF(rect()), gripIcon, 16, color);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton)
            return;
        m_press = event->globalPosition().toPoint();
        m_pressed = true;
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!m_pressed || !(event->buttons() & Qt::LeftButton))
            return;
        const QPoint at = event->globalPosition().toPoint();
        if ((at - m_press).manhattanLength() < QApplication::startDragDistance())
            return;
        m_pressed = false;
        m_onDrag(at);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        m_pressed = false;
        event->accept();
    }

private:
    std::function<void(QPoint)> m_onDrag;
    QPoint m_press;
    bool m_pressed = false;
};

DraggableTaskRow::DraggableTaskRow(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_row(new TaskRow(container, this))
    , m_fade(new AnimationController(this, fadeDuration)) {
    setObjectName(QStringLiteral("draggableTaskRow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_row);
    // A child of the row, so moving onto the grip keeps the row hovered.
    m_grip = new TaskDragGrip([this](QPoint at) { startDrag(at); }, m_row);
    m_grip->setGeometry(gripRect());
    m_grip->hide();
    connect(m_fade, &AnimationController::valueChanged, this, &DraggableTaskRow::applyOpacity);
    m_dragged = watch(container, draggedTaskProvider, this, [this](const std::optional<Task>& dragged) {
        setDragging(dragged && dragged->id() == task().id() && !task().id().isEmpty(), true);
    });
}

DraggableTaskRow::~DraggableTaskRow() = default;

const Task& DraggableTaskRow::task() const {
    return m_row->task();
}

QWidget* DraggableTaskRow::grip() const {
    return m_grip;
}

void DraggableTaskRow::bind(const Task& task, TaskRowOptions options) {
    const bool sameTask = task.id() == m_row->task().id();
    options.showLocation = true;
    options.animateEntrance = true;
    options.completedStyle = false;
    options.indented = true;
    auto onHover = std::move(options.onHoverChanged);
    options.onHoverChanged = [this, onHover](bool hovered) {
        setHovered(hovered);
        if (onHover)
            onHover(hovered);
    };
    const bool selecting = options.selectionMode;
    m_row->bind(task, std::move(options));
    if (selecting)
        setHovered(false);
    // A recycled row shows at once whether its new task is the dragged one.
    const std::optional<Task>& dragged = m_container.read(draggedTaskProvider);
    setDragging(dragged && dragged->id() == task.id(), sameTask);
}

void DraggableTaskRow::setHovered(bool hovered) {
    hovered = hovered && !m_row->options().selectionMode;
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    // Hidden, the grip takes no clicks: it is reachable only from a hovered row.
    m_grip->setVisible(hovered);
    if (hovered)
        m_grip->raise();
}

void DraggableTaskRow::setDragging(bool dragging, bool animate) {
    if (m_dragging == dragging && (animate || m_fade->value() == (dragging ? 1.0 : 0.0)))
        return;
    m_dragging = dragging;
    if (!animate)
        m_fade->setValue(dragging ? 1.0 : 0.0);
    else if (dragging)
        m_fade->forward();
    else
        m_fade->reverse();
    applyOpacity();
}

double DraggableTaskRow::opacity() const {
    return 1.0 - 0.5 * m_fade->value();
}

void DraggableTaskRow::applyOpacity() {
    const double value = opacity();
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    if (value >= 1.0) {
        if (effect)
            setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect);
    }
    effect->setOpacity(value);
}

void DraggableTaskRow::startDrag(QPoint globalPos) {
    const Task dragged = task();
    if (dragged.id().isEmpty() || m_dragging)
        return;
    const int windowWidth = window()->width();
    const DragCard card = dragCard(dragged, windowWidth, this, 0.0);
    DragSession* session =
        DragController::of(this)->start(this, DragPayload::of(dragged), card.image, globalPos, card.hotSpot);
    if (session->hasEnded())
        return;
    auto* lift = new AnimationController(session, liftDuration);
    QPointer<QWidget> context = this;
    connect(lift, &AnimationController::valueChanged, session, [session, dragged, windowWidth, context](double t) {
        if (context)
            session->setImage(dragCard(dragged, windowWidth, context, t).image);
    });
    lift->forward();
    m_container.read(draggedTaskProvider.notifier()).setState(dragged);
    setHovered(false);
    // The container, not the row, hears the end: a row recycled or gone meanwhile must not leave the task dragged.
    ProviderContainer* container = &m_container;
    connect(session, &DragSession::ended, container, [container, id = dragged.id()] {
        auto& state = container->read(draggedTaskProvider.notifier());
        if (state.state() && state.state()->id() == id)
            state.setState(std::nullopt);
    });
}

DraggableTaskRow::DragCard DraggableTaskRow::dragCard(const Task& task, int windowWidth, QWidget* context,
                                                      double lift) {
    const AppColors& colors = AppColors::of(context);
    const TextStyle titleStyle = TextStyle::make(14, 500, 0, 1.2);
    const QFont titleFont = titleStyle.font();
    const int cardWidth = std::max(120, std::min(int(std::lround(windowWidth * 0.85)), 500));
    const int contentHeight = std::max(20, int(std::ceil(titleStyle.lineHeight())));
    const int cardHeight = contentHeight + 2 * 12;
    const double dpr = context ? context->devicePixelRatioF() : 1.0;

    QPixmap image(QSize(cardWidth + 2 * cardMargin, cardHeight + 2 * cardMargin) * dpr);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(cardMargin, cardMargin, cardWidth, cardHeight);
    if (lift > 0) {
        p.setOpacity(std::min(lift, 1.0));
        ShadowPainter::paint(p, box, 8, elevation8());
        p.setOpacity(1.0);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(colors.surfaceRaised);
    p.drawRoundedRect(box, 8, 8);

    const double midY = box.center().y();
    double x = box.left() + 16;
    IconPainter::paint(p, QRectF(x, midY - 10, 20, 20), gripIcon, 20, colors.textSecondary);
    x += 20 + 12;
    {
        // Rendered from a hidden ring beside the row, so it takes the row's theme.
        PriorityRing ring(task.priority(), context);
        ring.hide();
        ring.render(&p, QPoint(int(x), int(std::lround(midY - 8))), QRegion(), QWidget::DrawChildren);
    }
    x += 16 + 12;
    const QRectF title(x, box.top() + 12, box.right() - 16 - x, contentHeight);
    p.setFont(titleFont);
    p.setPen(colors.textPrimary);
    p.drawText(title, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(titleFont).elidedText(task.title(), Qt::ElideRight, int(title.width())));
    p.end();
    return {image, QPoint(cardMargin + 16 + 10, int(std::lround(midY)))};
}

QSize DraggableTaskRow::sizeHint() const {
    return m_row->sizeHint();
}

int DraggableTaskRow::heightForWidth(int width) const {
    return m_row->heightForWidth(width);
}

} // namespace korvella
