#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <array>

class QMouseEvent;

namespace korvella {

// The band inside a frameless window's sides where the pointer resizes it, and how far along the sides each
// corner reaches (so a corner is easy to hit without taking more of the content).
struct ResizeBand {
    int edge = 5;
    int corner = 16;
};

// The sides a press at `point` (window coordinates) resizes; none inside the band or outside the window.
Qt::Edges resizeEdgesAt(QSize window, QPoint point, ResizeBand band = {});

// The pointer shape over those sides.
Qt::CursorShape resizeCursorFor(Qt::Edges edges);

// The geometry after dragging `edges` of a window of geometry `start` by `delta`: the opposite sides stay where
// they are and the size stays within `minimum` … `maximum` (the resize where the window system offers none).
QRect resizedGeometry(QRect start, Qt::Edges edges, QPoint delta, QSize minimum, QSize maximum);

// Whether the window is resized from its edges now: not maximised, full screen or minimised, nor of a fixed size.
bool resizableFromEdges(const QWidget* window);

// Maximises the window, or restores it when it is maximised.
void toggleMaximize(QWidget* window);

// Resize edges of a frameless top-level window: four invisible strips over its sides, above its content, whose
// pointer shows the resize shape of the side or corner under it. Dragging one resizes the window through the
// window system (QWindow::startSystemResize), or by hand where the system offers no resize. The strips hide while
// the window is maximised or full screen. Owned by the window.
class WindowResizeEdges : public QObject {
    Q_OBJECT
public:
    explicit WindowResizeEdges(QWidget* window, ResizeBand band = {});
    ResizeBand band() const { return m_band; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();
    void keepOnTop();
    QPointer<QWidget> m_window;
    ResizeBand m_band;
    std::array<QWidget*, 4> m_strips{};
    bool m_raising = false;
};

// What dragging a title bar does, installed on the widget that is dragged (an event filter of it): once the
// pointer has moved the drag distance with the left button down, the window system moves the window
// (QWindow::startSystemMove; by hand where it cannot), never in full screen; a double click maximises or restores
// it. The move starts with the pan, not with the press, so a click and a double click stay the window's own.
class WindowDragHandle : public QObject {
    Q_OBJECT
public:
    explicit WindowDragHandle(QWidget* area);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Drag { none, pressed, bySystem, byHand };
    QWidget* m_area;
    Drag m_drag = Drag::none;
    QPoint m_pressGlobal;
    QPoint m_windowStart;
};

} // namespace korvella
