/*
 * Reports how much of the watcher's area its frame shows, the frame being the nearest scroll
 * area's viewport or else the window. Show, hide, move, resize, reparenting and scrolling all go
 * to scheduleCheck, which folds a burst of them into one later check. That check finds the current
 * scroll area with attach, measures, and calls back only when the share differs from the last one.
 */
#include "shared/components/layout/visibility_watcher.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollBar>
#include <QTimer>

namespace korvella {

VisibilityWatcher::VisibilityWatcher(QString key, QWidget* child, std::function<void(double)> onChanged,
                                     QWidget* parent)
    : QWidget(parent)
    , m_key(std::move(key))
    , m_child(child)
    , m_onChanged(std::move(onChanged)) {
    // No layout: a layout would answer for this view's height instead of the child.
    if (m_child)
        m_child->setParent(this);
    setSizePolicy(m_child ? m_child->sizePolicy() : QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
}

QSize VisibilityWatcher::sizeHint() const {
    return m_child ? m_child->sizeHint() : QSize();
}

QSize VisibilityWatcher::minimumSizeHint() const {
    return m_child ? m_child->minimumSizeHint() : QSize();
}

bool VisibilityWatcher::hasHeightForWidth() const {
    return m_child && m_child->hasHeightForWidth();
}

int VisibilityWatcher::heightForWidth(int width) const {
    return m_child ? m_child->heightForWidth(width) : 0;
}

double VisibilityWatcher::measure() const {
    if (!isVisible() || width() <= 0 || height() <= 0)
        return 0;
    QWidget* frame = m_viewport ? m_viewport.data() : window();
    // mapTo needs an ancestor as its target; the watcher itself is the frame when it is its own
    // window.
    if (!frame || (frame != this && !frame->isAncestorOf(this)))
        return 0;
    const QRect mine(mapTo(frame, QPoint(0, 0)), size());
    const QRect shown = mine.intersected(frame->rect());
    if (shown.isEmpty())
        return 0;
    // A share of area: a 200 by 100 watcher with 25 rows of pixels showing gives 5000 / 20000 =
    // 0.25.
    return double(shown.width()) * shown.height() / (double(mine.width()) * mine.height());
}

void VisibilityWatcher::check() {
    // Cleared first, so the callback can schedule another check, and a timer still queued after a
    // direct call finds nothing to do.
    m_checkPending = false;
    attach();
    const double fraction = measure();
    // m_fraction starts at -1, which no measurement returns, so the first check reports even a
    // share of 0.
    if (fraction == m_fraction)
        return;
    // Stored before the callback, so visibleFraction already gives the new share inside it.
    m_fraction = fraction;
    if (m_onChanged)
        m_onChanged(fraction);
}

void VisibilityWatcher::scheduleCheck() {
    if (m_checkPending)
        return;
    m_checkPending = true;
    // After the frame: a scroll moves the rows once its value has changed.
    QTimer::singleShot(0, this, [this] {
        if (m_checkPending)
            check();
    });
}

void VisibilityWatcher::attach() {
    QAbstractScrollArea* area = nullptr;
    for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        // The watcher must lie inside the viewport: a child of the scroll area placed outside it
        // does not scroll with the contents. The nearest match wins.
        if (auto* candidate = qobject_cast<QAbstractScrollArea*>(up);
            candidate && candidate->viewport() && candidate->viewport()->isAncestorOf(this)) {
            area = candidate;
            break;
        }
    }
    if (area == m_area)
        return;
    // m_area is a QPointer: it is null once the old area is destroyed, and its connections went
    // with it.
    if (m_area) {
        m_area->verticalScrollBar()->disconnect(this);
        m_area->horizontalScrollBar()->disconnect(this);
        if (m_viewport)
            m_viewport->removeEventFilter(this);
    }
    m_area = area;
    m_viewport = area ? area->viewport() : nullptr;
    if (!area)
        return;
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { scheduleCheck(); });
    connect(area->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { scheduleCheck(); });
    // A viewport can change size without moving the watcher, which would then get no event of its
    // own.
    m_viewport->installEventFilter(this);
}

bool VisibilityWatcher::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    // A new parent can mean another scroll area; the scheduled check looks it up again.
    case QEvent::ParentChange:
        scheduleCheck();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool VisibilityWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_viewport && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        scheduleCheck();
    return QWidget::eventFilter(watched, event);
}

void VisibilityWatcher::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Without a layout, the child gets its size only here.
    if (m_child)
        m_child->setGeometry(rect());
    scheduleCheck();
}

} // namespace korvella
