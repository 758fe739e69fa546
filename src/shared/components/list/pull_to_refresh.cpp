/*
 * Turns left-button drags and upward wheel scrolls at the top of a scroll area into a pull
 * distance, and runs the refresh callback when the pull is let go far enough. Input comes in
 * through an event filter on the application; drag and wheel both feed setPull, which moves the
 * spinner and emits pullChanged. A drag ends at the button release, a wheel pull when its timer
 * runs out, and both end in release.
 */
#include "shared/components/list/pull_to_refresh.h"

#include "shared/components/page_states/loading_spinner.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace korvella {

PullToRefresh::PullToRefresh(QAbstractScrollArea* area, std::function<void()> onRefresh, QObject* parent,
                             double threshold)
    : QObject(parent)
    , m_area(area)
    , m_threshold(threshold)
    , m_onRefresh(std::move(onRefresh))
    , m_wheelEnd(new QTimer(this)) {
    m_wheelEnd->setSingleShot(true);
    // A wheel has no release event, so 180 ms without a counted wheel step stands for letting go.
    m_wheelEnd->setInterval(180);
    connect(m_wheelEnd, &QTimer::timeout, this, [this] { release(); });
    // Presses land on the rows inside the list, not on the viewport, so the whole application is watched
    // and only what happens inside this viewport counts.
    qApp->installEventFilter(this);
}

PullToRefresh::~PullToRefresh() {
    qApp->removeEventFilter(this);
    // The spinner is a child of the area, so the area may have deleted it already; the QPointer is
    // then null and this does nothing.
    delete m_indicator;
}

bool PullToRefresh::atTop() const {
    if (!m_area)
        return false;
    const QScrollBar* bar = m_area->verticalScrollBar();
    return !bar || bar->value() <= bar->minimum();
}

void PullToRefresh::setPull(double pull) {
    // Clamped before the comparison, so dragging on beyond twice the threshold emits no further
    // pullChanged.
    pull = std::clamp(pull, 0.0, m_threshold * 2);
    if (pull == m_pull)
        return;
    m_pull = pull;
    placeIndicator();
    emit pullChanged(pull);
}

void PullToRefresh::showIndicator(QColor color) {
    if (m_indicator || !m_area)
        return;
    m_indicator = new LoadingSpinner(28, 2.5, color, m_area);
    m_indicator->setObjectName(QStringLiteral("pullRefreshIndicator"));
    m_indicator->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_indicator->hide();
    placeIndicator();
}

QWidget* PullToRefresh::indicator() const {
    return m_indicator;
}

void PullToRefresh::setRefreshing(bool refreshing) {
    if (refreshing == m_refreshing)
        return;
    m_refreshing = refreshing;
    placeIndicator();
}

void PullToRefresh::placeIndicator() {
    if (!m_indicator || !m_area)
        return;
    const bool shown = m_refreshing || m_pull > 0;
    if (shown) {
        // Its centre travels with the pull from the top edge to `threshold` below it, and rests there.
        const double travel = m_refreshing ? m_threshold : std::min(m_pull, m_threshold);
        const QSize size = m_indicator->sizeHint();
        // The viewport's geometry is in the area's coordinates, as the spinner's is. With a travel
        // of 64 and a spinner 28 high, its top lands 50 below the viewport's top.
        const QRect viewport = m_area->viewport()->geometry();
        m_indicator->setGeometry(viewport.left() + (viewport.width() - size.width()) / 2,
                                 viewport.top() + int(travel) - size.height() / 2, size.width(), size.height());
        m_indicator->raise();
    }
    m_indicator->setVisible(shown);
}

void PullToRefresh::release() {
    // Read before setPull(0) clears the distance. The pull is back at zero by the time the
    // callback runs.
    const bool far = m_pull >= m_threshold;
    setPull(0);
    if (far && m_onRefresh)
        m_onRefresh();
}

bool PullToRefresh::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Resize && m_indicator && watched == m_area) {
        placeIndicator();
        return false;
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease &&
        type != QEvent::Wheel)
        return false;
    if (!m_area) {
        m_dragging = false;
        return false;
    }
    QWidget* viewport = m_area->viewport();
    // An application filter also sees events sent to objects that are not widgets, such as
    // windows; the cast drops those.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || (widget != viewport && !viewport->isAncestorOf(widget)))
        return false;
    switch (type) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && atTop()) {
            m_dragging = true;
            m_pressAt = mouse->globalPosition().toPoint();
        }
        break;
    }
    case QEvent::MouseMove:
        // Half the pointer's travel counts: with a threshold of 64 the pointer must move down 128
        // pixels. Moving above the press point gives a negative value, which setPull clamps to 0.
        if (m_dragging)
            setPull((static_cast<QMouseEvent*>(event)->globalPosition().toPoint().y() - m_pressAt.y()) * 0.5);
        break;
    case QEvent::MouseButtonRelease:
        if (m_dragging) {
            // Cleared before the synthetic release below, which passes through this same filter:
            // the nested call finds no drag and lets the event reach the widget.
            m_dragging = false;
            if (m_pull <= 0)
                break;
            // A pull is not also a click on the row it started on: that row is released outside itself.
            if (widget != viewport) {
                const QPointF outside(-1, -1);
                QMouseEvent cancel(QEvent::MouseButtonRelease, outside, widget->mapToGlobal(outside), Qt::LeftButton,
                                   Qt::NoButton, Qt::NoModifier);
                QCoreApplication::sendEvent(widget, &cancel);
            }
            release();
            return true;
        }
        break;
    case QEvent::Wheel: {
        // A wheel event passes up from the row to the viewport; it is counted once, there.
        if (widget != viewport)
            break;
        auto* wheel = static_cast<QWheelEvent*>(event);
        // Without a pixel delta, a usual wheel notch of 120 gives 30, so a pull of 15; five
        // notches in quick succession make 75 and pass a threshold of 64.
        const int dy = wheel->pixelDelta().y() != 0 ? wheel->pixelDelta().y() : wheel->angleDelta().y() / 4;
        // While a pull is open, scrolling down shrinks it instead of moving the list, as the event
        // is consumed here.
        if (atTop() && (dy > 0 || m_pull > 0)) {
            setPull(m_pull + dy * 0.5);
            m_wheelEnd->start();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace korvella
