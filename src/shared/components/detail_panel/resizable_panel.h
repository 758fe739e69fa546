#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace korvella {

class AnimationController;

// The drag strip on a resizable panel's left edge: moving left widens the panel.
class PanelResizeHandle : public QWidget {
    Q_OBJECT
public:
    PanelResizeHandle(QString label, QWidget* parent = nullptr);
    std::function<double()> currentWidth;
    std::function<void(double)> onResize;
    std::function<void()> onDragStart;
    std::function<void()> onDragEnd;
    bool dragging() const { return m_dragging; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_hovering = false;
    bool m_dragging = false;
    double m_startWidth = 0;
    double m_startX = 0;
};

// A right-hand panel whose box animates its width (200 ms) between `width` and 0; the child keeps the full
// width and is clipped, so it never reflows while the box moves. No animation while dragging.
class ResizablePanel : public QWidget {
    Q_OBJECT
public:
    ResizablePanel(QWidget* child, QString label, QWidget* parent = nullptr);
    void setPanelWidth(double width);
    void setPanelVisible(bool visible);
    // Ends a running width animation at its target (a panel that starts closed).
    void finishAnimation();
    double panelWidth() const { return m_width; }
    bool panelVisible() const { return m_visible; }
    // The box's current width.
    int boxWidth() const;
    PanelResizeHandle* handle() const { return m_handle; }
    std::function<void(double requested)> onResize;
    QSize sizeHint() const override;

signals:
    void boxWidthChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void animate();
    QWidget* m_child;
    PanelResizeHandle* m_handle;
    AnimationController* m_extent;
    double m_width = 320;
    bool m_visible = true;
    double m_animFrom = 0;
    double m_animTo = 0;
};

} // namespace korvella
