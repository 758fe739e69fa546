/*
 * Turns mouse input on a window's own widgets into resizing and moving that window. The free
 * functions compute edges, cursors and geometry from plain values, while the strips and the event
 * filters feed them events. A press only records its start, a later move hands the drag to the
 * window system or, if that declines, to manual geometry changes, and the release ends it. Drags
 * are measured in global coordinates because the widget under the pointer moves with the window.
 * WindowResizeEdges keeps its strips aligned with the window's sides and stacked above the other
 * child widgets.
 */
#include "shared/components/window/window_frame.h"

#include <QApplication>
#include <QChildEvent>
#include <QMouseEvent>
#include <QWindow>

#include <algorithm>

namespace korvella {

Qt::Edges resizeEdgesAt(QSize window, QPoint point, ResizeBand band) {
    if (!QRect(QPoint(0, 0), window).contains(point))
        return {};
    const int x = point.x();
    const int y = point.y();
    const int w = window.width();
    const int h = window.height();
    const bool left = x < band.edge;
    // The last pixel column is w - 1, so a 200 pixel wide window with an edge of 5 has its right
    // band at 195 to 199.
    const bool right = x >= w - band.edge;
    const bool top = y < band.edge;
    const bool bottom = y >= h - band.edge;
    // The corner reach counts only along the band: a point near a corner but deeper than `edge` on
    // both axes belongs to the content.
    if (!left && !right && !top && !bottom)
        return {};
    // With the default band, (10, 2) lies in the top band and 10 < 16, so it gives left and top;
    // (20, 2) gives top alone. The else branches keep opposite sides from being set together in a
    // window so small that its bands overlap.
    Qt::Edges edges;
    // Inside the band a corner reaches `corner` pixels along both of its sides.
    if (left || ((top || bottom) && x < band.corner))
        edges |= Qt::LeftEdge;
    else if (right || ((top || bottom) && x >= w - band.corner))
        edges |= Qt::RightEdge;
    if (top || ((left || right) && y < band.corner))
        edges |= Qt::TopEdge;
    else if (bottom || ((left || right) && y >= h - band.corner))
        edges |= Qt::BottomEdge;
    return edges;
}

Qt::CursorShape resizeCursorFor(Qt::Edges edges) {
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        // Left with top, or neither of them (right with bottom), lie on the same falling diagonal;
        // the two mixed pairs lie on the other.
        const bool falling = bool(edges & Qt::LeftEdge) == bool(edges & Qt::TopEdge);
        return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    if (horizontal)
        return Qt::SizeHorCursor;
    if (vertical)
        return Qt::SizeVerCursor;
    return Qt::ArrowCursor;
}

QRect resizedGeometry(QRect start, Qt::Edges edges, QPoint delta, QSize minimum, QSize maximum) {
    // std::clamp requires low <= high, so the upper limit is raised to the minimum when the two
    // contradict each other.
    const auto bounded = [](int value, int low, int high) { return std::clamp(value, low, std::max(low, high)); };
    QRect out = start;
    if (edges & Qt::LeftEdge) {
        const int width = bounded(start.width() - delta.x(), minimum.width(), maximum.width());
        // The left side follows from the clamped width, so the right side stays put even at a size
        // limit. QRect::right() is left + width - 1, hence the + 1: left 100 and width 300 dragged
        // by -20 give width 320 and left 400 - 320 = 80.
        out.setLeft(start.right() + 1 - width);
    } else if (edges & Qt::RightEdge) {
        out.setWidth(bounded(start.width() + delta.x(), minimum.width(), maximum.width()));
    }
    if (edges & Qt::TopEdge) {
        const int height = bounded(start.height() - delta.y(), minimum.height(), maximum.height());
        out.setTop(start.bottom() + 1 - height);
    } else if (edges & Qt::BottomEdge) {
        out.setHeight(bounded(start.height() + delta.y(), minimum.height(), maximum.height()));
    }
    return out;
}

bool resizableFromEdges(const QWidget* window) {
    if (!window)
        return false;
    if (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return false;
    // A window fixed along only one axis still counts as resizable; in a manual resize the
    // clamping holds that axis.
    return window->minimumSize() != window->maximumSize();
}

void toggleMaximize(QWidget* window) {
    if (!window)
        return;
    if (window->isMaximized())
        window->showNormal();
    else
        window->showMaximized();
}

namespace {

// One side's strip of the resize band; the corners are where two strips overlap.
class ResizeStrip : public QWidget {
public:
    ResizeStrip(QWidget* window, ResizeBand band, const char* name)
        : QWidget(window)
        , m_band(band) {
        setObjectName(QString::fromLatin1(name));
        // Without tracking, moves arrive only while a button is down, and the cursor could not
        // change between side and corner on hover.
        setMouseTracking(true);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void mouseMoveEvent(QMouseEvent* event) override {
        QWidget* top = parentWidget();
        const QPoint global = event->globalPosition().toPoint();
        // Hover moves, and moves after a press that was not taken, only choose the cursor.
        if (!(event->buttons() & Qt::LeftButton) || m_drag == Drag::none) {
            // A window given a fixed size keeps its strips until its next resize or state change.
            if (resizableFromEdges(top))
                setCursor(resizeCursorFor(edgesAt(event->position().toPoint())));
            else
                unsetCursor();
            return;
        }
        if (m_drag == Drag::pressed) {
            // Started with the first move, not the press: a click on an edge leaves no resize running. A move
            // where the press was (as the platform repeats it on entering) is no move yet.
            if (global == m_pressGlobal)
                return;
            // There is no handle until the native window exists; that case falls through to the
            // manual resize.
            QWindow* handle = top->windowHandle();
            if (handle && handle->startSystemResize(m_edges)) {
                m_drag = Drag::bySystem;
                return;
            }
            m_drag = Drag::byHand;
        }
        // Each step starts from the geometry at the press and the whole distance since, so clamped
        // steps leave no accumulated error. Once the system has the drag, moves change nothing
        // here.
        if (m_drag == Drag::byHand)
            top->setGeometry(
                resizedGeometry(m_start, m_edges, global - m_pressGlobal, top->minimumSize(), top->maximumSize()));
    }

    void mousePressEvent(QMouseEvent* event) override {
        // QWidget's handler ignores the press, which lets it travel on to the window.
        if (event->button() != Qt::LeftButton || !resizableFromEdges(parentWidget()))
            return QWidget::mousePressEvent(event);
        m_edges = edgesAt(event->position().toPoint());
        if (!m_edges)
            return QWidget::mousePressEvent(event);
        m_drag = Drag::pressed;
        m_pressGlobal = event->globalPosition().toPoint();
        m_start = parentWidget()->geometry();
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        // Releasing another button leaves the drag running.
        if (event->button() == Qt::LeftButton)
            m_drag = Drag::none;
    }

private:
    enum class Drag { none, pressed, bySystem, byHand };
    // Hit testing uses window coordinates, so where two strips overlap it does not matter which
    // one is on top. Local (2, 2) in the right strip of a 200 pixel wide window becomes (197, 2),
    // which is right and top.
    Qt::Edges edgesAt(QPoint local) const { return resizeEdgesAt(parentWidget()->size(), mapToParent(local), m_band); }
    ResizeBand m_band;
    Drag m_drag = Drag::none;
    Qt::Edges m_edges;
    QPoint m_pressGlobal;
    // The window's geometry at the press, left unchanged for the whole drag.
    QRect m_start;
};

} // namespace

WindowResizeEdges::WindowResizeEdges(QWidget* window, ResizeBand band)
    : QObject(window)
    , m_window(window)
    , m_band(band) {
    setObjectName(QStringLiteral("korvella.windowResizeEdges"));
    // relayout() relies on this order: top, bottom, left, right.
    m_strips = {new ResizeStrip(window, band, "windowResizeTop"), new ResizeStrip(window, band, "windowResizeBottom"),
                new ResizeStrip(window, band, "windowResizeLeft"), new ResizeStrip(window, band, "windowResizeRight")};
    // The strips are left out because raising them causes z-order events of their own. Children
    // that are not widgets have no stacking order to watch.
    for (QObject* child : window->children()) {
        if (child->isWidgetType() && std::find(m_strips.begin(), m_strips.end(), child) == m_strips.end())
            child->installEventFilter(this);
    }
    window->installEventFilter(this);
    relayout();
    keepOnTop();
}

// Only observes: the base class returns false, so the window and its children still receive every
// event.
bool WindowResizeEdges::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::ChildAdded: {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            // The child may still be under construction here, so nothing beyond its widget flag is
            // relied on. A new child is stacked above the strips, so they are raised again.
            if (child->isWidgetType() && std::find(m_strips.begin(), m_strips.end(), child) == m_strips.end()) {
                child->installEventFilter(this);
                keepOnTop();
            }
            break;
        }
        case QEvent::Resize:
        case QEvent::WindowStateChange:
        case QEvent::Show:
            relayout();
            break;
        default:
            break;
        }
    } else if (event->type() == QEvent::ZOrderChange) {
        // Overlays and toasts raise themselves over the content; the edges stay above them.
        keepOnTop();
    }
    return QObject::eventFilter(watched, event);
}

void WindowResizeEdges::keepOnTop() {
    if (m_raising)
        return;
    // Stops a z-order event that arrives during the loop from starting the loop again.
    m_raising = true;
    for (QWidget* strip : m_strips)
        strip->raise();
    m_raising = false;
}

void WindowResizeEdges::relayout() {
    if (!m_window)
        return;
    const int w = m_window->width();
    const int h = m_window->height();
    const int e = m_band.edge;
    m_strips[0]->setGeometry(0, 0, w, e);
    m_strips[1]->setGeometry(0, h - e, w, e);
    m_strips[2]->setGeometry(0, 0, e, h);
    m_strips[3]->setGeometry(w - e, 0, e, h);
    // Hidden strips take no mouse input, so content reaching the sides of a maximised window gets
    // its clicks.
    const bool shown = resizableFromEdges(m_window);
    for (QWidget* strip : m_strips)
        strip->setVisible(shown);
}

WindowDragHandle::WindowDragHandle(QWidget* area)
    : QObject(area)
    , m_area(area) {
    // This object is a child of `area`, so the plain m_area pointer does not outlive its widget in
    // normal use.
    area->installEventFilter(this);
}

bool WindowDragHandle::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_area)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() != Qt::LeftButton)
            return false;
        m_drag = Drag::pressed;
        m_pressGlobal = press->globalPosition().toPoint();
        // pos() and move() both include any window frame, so the start position can be passed back
        // with just the distance added.
        m_windowStart = m_area->window()->pos();
        return true;
    }
    case QEvent::MouseMove: {
        auto* move = static_cast<QMouseEvent*>(event);
        if (!(move->buttons() & Qt::LeftButton) || m_drag == Drag::none || m_drag == Drag::bySystem)
            return false;
        QWidget* top = m_area->window();
        const QPoint moved = move->globalPosition().toPoint() - m_pressGlobal;
        if (m_drag == Drag::pressed) {
            // Waiting moves are consumed but the state stays pressed. With a drag distance of 10,
            // a move by (6, 3) still waits and one by (6, 4) starts the drag.
            if (top->isFullScreen() || moved.manhattanLength() < QApplication::startDragDistance())
                return true;
            QWindow* handle = top->windowHandle();
            if (handle && handle->startSystemMove()) {
                m_drag = Drag::bySystem;
                return true;
            }
            m_drag = Drag::byHand;
        }
        if (!top->isMaximized())
            top->move(m_windowStart + moved);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        m_drag = Drag::none;
        return true;
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        // The button is still down after the second press; clearing the state keeps further moves
        // from dragging the window from the first press's position.
        m_drag = Drag::none;
        toggleMaximize(m_area->window());
        return true;
    default:
        return false;
    }
}

} // namespace korvella
