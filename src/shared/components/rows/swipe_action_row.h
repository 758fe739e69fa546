#pragma once

#include "shared/components/rows/swipe_gesture.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

class AnimationController;
class ChildFrame;

// One side's action behind a swipeable row: glyph and label in white on the action's colour.
struct SwipeAction {
    char32_t icon = 0;
    QColor color;
    std::function<void()> onAction;
    std::optional<QString> label;
};

// Slides its row sideways under a horizontal drag and fires the revealed action when let go 80 px or more out.
class SwipeActionRow : public QWidget {
    Q_OBJECT
public:
    static constexpr double kThreshold = 80;

    SwipeActionRow(QWidget* child, std::optional<SwipeAction> startAction, std::optional<SwipeAction> endAction,
                   QWidget* parent = nullptr);

    // Rebinding a recycled row: new actions, and any drag in progress is dropped.
    void setActions(std::optional<SwipeAction> startAction, std::optional<SwipeAction> endAction);
    QWidget* child() const;

    const SwipeGesture& gesture() const { return m_gesture; }
    // Where the row is drawn now: the drag offset, or the spring back while it runs.
    double displayedOffset() const;
    bool showsBackground() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

signals:
    void armedFeedback();   // the haptic when a drag first passes the threshold
    void releaseFeedback(); // the haptic when a release past the threshold fires

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void beginDrag(double x);
    void dragTo(double x);
    void endDrag();
    void refresh();
    bool visuallyArmed(bool endSide) const;

    ChildFrame* m_frame;
    std::optional<SwipeAction> m_start;
    std::optional<SwipeAction> m_end;
    SwipeGesture m_gesture;
    AnimationController* m_snap;
    AnimationController* m_iconScale;
    double m_snapFrom = 0;
    bool m_pressed = false;
    bool m_rejected = false;
    QPointF m_pressPos;
    double m_lastX = 0;
};

} // namespace korvella
