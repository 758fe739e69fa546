#pragma once

#include "app/shell/nav_destinations.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace korvella {

class BottomBarItem;

// A destination being dragged to the bottom bar: its image follows the pointer inside the window, holding the
// mouse, and a release over a bar item drops the destination there. No nested event loop runs meanwhile.
class DestinationDrag : public QWidget {
    Q_OBJECT
public:
    // Starts a drag over `source`'s window at `globalPos`; `onEnd` runs when it ends, dropped or not.
    static DestinationDrag* start(QWidget* source, NavDestinationId destination, const QPixmap& image, QPoint globalPos,
                                  std::function<void()> onEnd);
    // The drag in progress, if any.
    static DestinationDrag* active();

    NavDestinationId destination() const { return m_destination; }
    BottomBarItem* hovered() const { return m_hovered; }
    // What the pointer does while the drag holds it; public so callers can drive it from their own events.
    void moveTo(QPoint globalPos);
    void dropAt(QPoint globalPos);
    void cancel();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    DestinationDrag(QWidget* window, NavDestinationId destination, const QPixmap& image, std::function<void()> onEnd);
    BottomBarItem* targetAt(QPoint globalPos) const;
    void setHovered(BottomBarItem* item);
    void finish();

    NavDestinationId m_destination;
    QPixmap m_image;
    std::function<void()> m_onEnd;
    QPointer<BottomBarItem> m_hovered;
    bool m_finished = false;
};

} // namespace korvella
