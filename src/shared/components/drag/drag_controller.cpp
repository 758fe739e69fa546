#include "shared/components/drag/drag_controller.h"

#include "shared/components/drag/drop_target.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

namespace korvella {

DropTarget* DropTarget::accepting(QWidget* widget, const DragPayload& payload, QWidget** targetWidget) {
    for (QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        auto* target = dynamic_cast<DropTarget*>(w);
        if (target && target->acceptsDrag(payload)) {
            if (targetWidget)
                *targetWidget = w;
            return target;
        }
    }
    if (targetWidget)
        *targetWidget = nullptr;
    return nullptr;
}

DragSession::DragSession(QWidget* window, QWidget* source, DragPayload payload, const QPixmap& image,
                         std::optional<QPoint> hotSpot)
    : QWidget(window)
    , m_payload(std::move(payload))
    , m_source(source)
    , m_image(image)
    , m_scrollTimer(new QTimer(this)) {
    setObjectName(QStringLiteral("dragSession"));
    // The image never hides what lies under the pointer from the hit test; the grab still brings it the mouse.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::StrongFocus);
    resize(m_image.deviceIndependentSize().toSize());
    m_hotSpot = hotSpot.value_or(QPoint(width() / 2, height() / 2));
    m_scrollTimer->setInterval(16);
    connect(m_scrollTimer, &QTimer::timeout, this, [this] {
        QWidget* under = widgetAt(m_lastGlobal);
        autoScroll(under, m_lastGlobal);
        setHovered(under);
    });
}

DragSession::~DragSession() {
    // Its window going mid-drag still ends it, so whoever marked the drag (a dragged task) hears of it. The
    // targets may be going too: none is told.
    if (!m_ended) {
        m_ended = true;
        emit ended(false);
    }
}

void DragSession::begin(QPoint globalPos) {
    m_previousFocus = QApplication::focusWidget();
    show();
    raise();
    // The offscreen platform cannot grab (and says so on every try); its tests drive the session directly.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        grabMouse(Qt::ClosedHandCursor);
    setFocus(Qt::OtherFocusReason);
    moveTo(globalPos);
    m_pointerMoved = false; // the start is no move
}

DropTarget* DragSession::hovered() const {
    return m_hovered ? dynamic_cast<DropTarget*>(m_hovered.data()) : nullptr;
}

QWidget* DragSession::widgetAt(QPoint globalPos) const {
    QWidget* window = parentWidget();
    const QPoint local = window->mapFromGlobal(globalPos);
    if (!window->rect().contains(local))
        return nullptr;
    QWidget* w = window->childAt(local);
    return w ? w : window;
}

void DragSession::setHovered(QWidget* under) {
    QWidget* targetWidget = nullptr;
    DropTarget* target = under ? DropTarget::accepting(under, m_payload, &targetWidget) : nullptr;
    if (targetWidget != m_hovered) {
        if (DropTarget* old = hovered())
            old->dragLeft();
        m_hovered = targetWidget;
        if (target)
            target->dragEntered(m_payload);
    }
    if (target)
        target->dragMoved(m_payload, targetWidget->mapFromGlobal(m_lastGlobal));
}

void DragSession::autoScroll(QWidget* under, QPoint globalPos) {
    QAbstractScrollArea* area = nullptr;
    for (QWidget* w = under; w && !area; w = w->isWindow() ? nullptr : w->parentWidget())
        area = qobject_cast<QAbstractScrollArea*>(w);
    int step = 0;
    if (area) {
        const int y = area->viewport()->mapFromGlobal(globalPos).y();
        if (y < autoScrollMargin)
            step = -autoScrollStep;
        else if (y > area->viewport()->height() - autoScrollMargin)
            step = autoScrollStep;
    }
    QScrollBar* bar = area ? area->verticalScrollBar() : nullptr;
    const bool canMove =
        bar && ((step < 0 && bar->value() > bar->minimum()) || (step > 0 && bar->value() < bar->maximum()));
    if (!canMove) {
        m_scrollTimer->stop();
        return;
    }
    bar->setValue(bar->value() + step);
    // A pointer resting in the edge band keeps the area scrolling.
    if (!m_scrollTimer->isActive())
        m_scrollTimer->start();
}

void DragSession::setImage(const QPixmap& image) {
    m_image = image;
    resize(m_image.deviceIndependentSize().toSize());
    update();
}

void DragSession::moveTo(QPoint globalPos) {
    if (m_ended)
        return;
    m_lastGlobal = globalPos;
    m_pointerMoved = true;
    move(parentWidget()->mapFromGlobal(globalPos) - m_hotSpot);
    QWidget* under = widgetAt(globalPos);
    autoScroll(under, globalPos);
    setHovered(under);
}

void DragSession::dropAt(QPoint globalPos) {
    if (m_ended)
        return;
    m_lastGlobal = globalPos;
    QWidget* targetWidget = nullptr;
    QWidget* under = widgetAt(globalPos);
    DropTarget* target = under ? DropTarget::accepting(under, m_payload, &targetWidget) : nullptr;
    if (target && targetWidget != m_hovered) {
        // Dropped where no move arrived first: the target still sees the drag come in.
        setHovered(under);
    }
    QPointer<QWidget> guard = targetWidget;
    const DragPayload payload = m_payload;
    const QPoint local = targetWidget ? targetWidget->mapFromGlobal(globalPos) : QPoint();
    if (target)
        m_hovered = nullptr; // the target hears of the drop, not of a leave
    finish(target != nullptr);
    if (target && guard)
        target->dropped(payload, local);
}

void DragSession::cancel() {
    if (m_ended)
        return;
    finish(false);
}

void DragSession::finish(bool dropped) {
    m_ended = true;
    m_scrollTimer->stop();
    if (DropTarget* old = hovered())
        old->dragLeft();
    m_hovered = nullptr;
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
    hide();
    if (m_previousFocus)
        m_previousFocus->setFocus(Qt::OtherFocusReason);
    emit ended(dropped);
    deleteLater();
}

void DragSession::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setOpacity(0.9);
    p.drawPixmap(0, 0, m_image);
}

void DragSession::mouseMoveEvent(QMouseEvent* event) {
    moveTo(event->globalPosition().toPoint());
}

void DragSession::mouseReleaseEvent(QMouseEvent* event) {
    dropAt(event->globalPosition().toPoint());
}

void DragSession::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape)
        cancel();
    else
        QWidget::keyPressEvent(event);
}

DragController::DragController(QWidget* window)
    : QObject(window)
    , m_window(window) {
    setObjectName(QStringLiteral("dragController"));
}

DragController* DragController::of(QWidget* widget) {
    QWidget* window = widget->window();
    if (auto* controller = window->findChild<DragController*>(QString(), Qt::FindDirectChildrenOnly))
        return controller;
    return new DragController(window);
}

DragSession* DragController::start(QWidget* source, DragPayload payload, const QPixmap& image, QPoint globalPos,
                                   std::optional<QPoint> hotSpot) {
    if (m_active)
        m_active->cancel();
    auto* session = new DragSession(m_window, source, std::move(payload), image, hotSpot);
    m_active = session;
    connect(session, &DragSession::ended, this, [this, session] {
        if (m_active == session) {
            m_active = nullptr;
            emit activeChanged();
        }
    });
    emit activeChanged();
    session->begin(globalPos);
    return session;
}

DragSession* DragController::active() const {
    return m_active && !m_active->hasEnded() ? m_active.data() : nullptr;
}

} // namespace korvella
