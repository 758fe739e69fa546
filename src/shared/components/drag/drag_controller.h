#pragma once

#include "shared/components/drag/drag_payload.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <optional>

class QTimer;

namespace korvella {

class DropTarget;

// One drag in progress: its image follows the pointer inside the window while it holds the mouse, the drop
// target under the pointer is told as the pointer enters, moves over and leaves it, and a release drops there.
// Escape cancels. Nothing spins an event loop meanwhile; the session deletes itself once it has ended.
class DragSession : public QWidget {
    Q_OBJECT
public:
    ~DragSession() override;

    const DragPayload& payload() const { return m_payload; }
    // The widget the drag started from, while it exists.
    QWidget* source() const { return m_source; }
    // The accepting target under the pointer, if any.
    DropTarget* hovered() const;
    QWidget* hoveredWidget() const { return m_hovered; }
    bool hasEnded() const { return m_ended; }
    // Where the pointer sits in the image.
    QPoint hotSpot() const { return m_hotSpot; }
    // Where the pointer was last moved to (global), none before its first move after the start: views that
    // follow the pointer during the drag (a board's auto-scroll) read it, since the drag holds the mouse.
    std::optional<QPoint> lastPointerPosition() const {
        return m_pointerMoved ? std::optional<QPoint>(m_lastGlobal) : std::nullopt;
    }

    const QPixmap& image() const { return m_image; }
    // A new picture under the pointer (an animated card), held at the same hot spot.
    void setImage(const QPixmap& image);

    // What the pointer does while the drag holds it; public so callers and tests can drive it.
    void moveTo(QPoint globalPos);
    void dropAt(QPoint globalPos);
    void cancel();

    // Near the top or bottom edge of a scrolling area the area scrolls this far per step.
    static constexpr int autoScrollMargin = 32;
    static constexpr int autoScrollStep = 8;

signals:
    // Once, when the drag ends; `dropped` when a target took it. Sent before the target's drop handler runs.
    void ended(bool dropped);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class DragController;
    DragSession(QWidget* window, QWidget* source, DragPayload payload, const QPixmap& image,
                std::optional<QPoint> hotSpot);
    void begin(QPoint globalPos);
    QWidget* widgetAt(QPoint globalPos) const;
    void setHovered(QWidget* widget);
    void autoScroll(QWidget* under, QPoint globalPos);
    void finish(bool dropped);

    DragPayload m_payload;
    QPointer<QWidget> m_source;
    QPixmap m_image;
    QPoint m_hotSpot;
    QPointer<QWidget> m_hovered;
    QPointer<QWidget> m_previousFocus;
    QTimer* m_scrollTimer;
    QPoint m_lastGlobal;
    bool m_pointerMoved = false;
    bool m_ended = false;
};

// The drag controller of one window: starts drags and knows the one in progress. It lives as a child of the
// window, made on first use, so every view of a window reaches the same drag and different windows do not share.
class DragController : public QObject {
    Q_OBJECT
public:
    // The controller of `widget`'s window.
    static DragController* of(QWidget* widget);

    // Starts a drag from `source` at `globalPos`, ending any drag in progress first. `hotSpot` is where the
    // pointer sits in `image`, its centre when none.
    DragSession* start(QWidget* source, DragPayload payload, const QPixmap& image, QPoint globalPos,
                       std::optional<QPoint> hotSpot = std::nullopt);
    // The drag in progress, if any.
    DragSession* active() const;

signals:
    void activeChanged();

private:
    explicit DragController(QWidget* window);

    QPointer<QWidget> m_window;
    QPointer<DragSession> m_active;
};

} // namespace korvella
