#include "shared/components/rows/swipe_action_row.h"

#include "shared/components/animation/animation_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/rows/child_frame.h"
#include "shared/components/theme/text_style.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace korvella {

using namespace std::chrono_literals;

namespace {
constexpr double kArmedLook = 40; // the icon grows once the row is this far out
constexpr double kSwipeActionRowPadding = 24;
constexpr double kIconSize = 24;

TextStyle swipeActionRowLabelStyle() {
    TextStyle style;
    style.size = 12;
    style.weight = 500;
    style.letterSpacing = 0.5;
    style.height = 1.33;
    return style;
}
} // namespace

SwipeActionRow::SwipeActionRow(QWidget* child, std::optional<SwipeAction> startAction,
                               std::optional<SwipeAction> endAction, QWidget* parent)
    : QWidget(parent)
    , m_frame(new ChildFrame(child, this))
    , m_start(std::move(startAction))
    , m_end(std::move(endAction))
    , m_gesture(m_start.has_value(), m_end.has_value(), kThreshold)
    , m_snap(new AnimationController(this, 200ms))
    , m_iconScale(new AnimationController(this, 100ms)) {
    connect(m_snap, &AnimationController::valueChanged, this, [this] { refresh(); });
    connect(m_snap, &AnimationController::statusChanged, this, [this](AnimationStatus status) {
        if (status == AnimationStatus::Completed) {
            m_gesture.setDragging(false);
            refresh();
        }
    });
    connect(m_iconScale, &AnimationController::valueChanged, this, [this] { update(); });
}

QWidget* SwipeActionRow::child() const {
    return m_frame->child();
}

void SwipeActionRow::setActions(std::optional<SwipeAction> startAction, std::optional<SwipeAction> endAction) {
    m_start = std::move(startAction);
    m_end = std::move(endAction);
    m_gesture = SwipeGesture(m_start.has_value(), m_end.has_value(), kThreshold);
    m_snap->stop();
    m_iconScale->setValue(0);
    m_pressed = false;
    refresh();
}

double SwipeActionRow::displayedOffset() const {
    if (m_snap->isAnimating())
        return m_snapFrom * (1.0 - Curves::bouncySpring()(m_snap->value()));
    return m_gesture.offset();
}

bool SwipeActionRow::showsBackground() const {
    return m_gesture.dragging() || m_snap->isAnimating();
}

bool SwipeActionRow::visuallyArmed(bool endSide) const {
    const double o = m_gesture.offset();
    return endSide ? o > kArmedLook : o < -kArmedLook;
}

void SwipeActionRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    m_rejected = false;
    m_pressPos = event->position();
    event->accept();
}

void SwipeActionRow::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressed)
        return QWidget::mouseMoveEvent(event);
    const QPointF pos = event->position();
    if (m_rejected)
        return;
    if (!m_gesture.dragging() || m_snap->isAnimating()) {
        const QPointF moved = pos - m_pressPos;
        const double slop = QApplication::startDragDistance();
        if (std::abs(moved.x()) < slop && std::abs(moved.y()) < slop)
            return;
        // The first direction past the slop decides: a vertical move belongs to the list's scrolling.
        if (std::abs(moved.x()) <= std::abs(moved.y())) {
            m_rejected = true;
            return;
        }
        beginDrag(pos.x());
        return;
    }
    dragTo(pos.x());
}

void SwipeActionRow::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_pressed)
        return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    if (m_gesture.dragging() && !m_snap->isAnimating())
        endDrag();
}

void SwipeActionRow::beginDrag(double x) {
    m_snap->stop();
    m_gesture.begin();
    m_lastX = x;
    refresh();
}

void SwipeActionRow::dragTo(double x) {
    const double dx = x - m_lastX;
    m_lastX = x;
    const bool wasArmed = m_gesture.offset() > kArmedLook || m_gesture.offset() < -kArmedLook;
    const bool justArmed = m_gesture.update(dx);
    refresh();
    if (justArmed)
        emit armedFeedback();
    const bool isArmed = visuallyArmed(true) || visuallyArmed(false);
    if (isArmed != wasArmed) {
        if (isArmed)
            m_iconScale->forward();
        else
            m_iconScale->reverse();
    }
}

void SwipeActionRow::endDrag() {
    const auto fired = m_gesture.end();
    if (std::abs(m_gesture.releaseOffset()) >= kThreshold)
        emit releaseFeedback();
    m_snapFrom = m_gesture.releaseOffset();
    m_iconScale->reverse();
    m_snap->forward(0.0);
    refresh();
    // The callback may start work of its own; nothing here waits for it.
    if (fired == SwipeGesture::Fired::EndAction && m_end && m_end->onAction)
        m_end->onAction();
    else if (fired == SwipeGesture::Fired::StartAction && m_start && m_start->onAction)
        m_start->onAction();
}

void SwipeActionRow::refresh() {
    m_frame->setChildOffset(QPointF(displayedOffset(), 0));
    update();
}

void SwipeActionRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_frame->setGeometry(rect());
}

QSize SwipeActionRow::sizeHint() const {
    return m_frame->sizeHint();
}
bool SwipeActionRow::hasHeightForWidth() const {
    return m_frame->hasHeightForWidth();
}
int SwipeActionRow::heightForWidth(int width) const {
    return m_frame->heightForWidth(width);
}

void SwipeActionRow::paintEvent(QPaintEvent*) {
    if (!showsBackground())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    struct Part {
        const SwipeAction* action;
        bool endSide;
    };
    std::vector<Part> parts;
    if (m_end)
        parts.push_back({&*m_end, true});
    if (m_start)
        parts.push_back({&*m_start, false});
    if (parts.empty())
        return;
    const double partWidth = double(width()) / double(parts.size());
    const double scale = 1.0 + 0.2 * m_iconScale->value();
    const QFont font = swipeActionRowLabelStyle().font();
    const QFontMetricsF metrics(font);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const Part& part = parts[i];
        const QRectF box(partWidth * double(i), 0, partWidth, height());
        p.fillRect(box, part.action->color);
        const QRectF inner = box.adjusted(kSwipeActionRowPadding, 0, -kSwipeActionRowPadding, 0);
        // Only the side being revealed grows; its scale follows the armed look over 100 ms.
        const bool revealed = part.endSide ? displayedOffset() > 0 : displayedOffset() < 0;
        const bool hasLabel = part.action->label.has_value();
        const double contentHeight = kIconSize + (hasLabel ? 4 + metrics.height() : 0);
        const double labelWidth = hasLabel ? metrics.horizontalAdvance(*part.action->label) : 0;
        const double contentWidth = std::max(kIconSize, labelWidth);
        const double left = part.endSide ? inner.left() : inner.right() - contentWidth;
        const QRectF content(left, box.center().y() - contentHeight / 2, contentWidth, contentHeight);
        p.save();
        const double s = revealed ? scale : 1.0;
        p.translate(content.center());
        p.scale(s, s);
        p.translate(-content.center());
        const QRectF iconBox(content.center().x() - kIconSize / 2, content.top(), kIconSize, kIconSize);
        IconPainter::paint(p, iconBox, part.action->icon, kIconSize, Qt::white);
        if (hasLabel) {
            p.setFont(font);
            p.setPen(Qt::white);
            p.drawText(QRectF(content.left(), iconBox.bottom() + 4, content.width(), metrics.height()),
                       Qt::AlignHCenter | Qt::AlignTop, *part.action->label);
        }
        p.restore();
    }
}

} // namespace korvella
