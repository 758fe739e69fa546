#pragma once

#include "shared/components/search/pressable_control.h"

class QTimer;

namespace korvella {

// A sidebar row with a context menu: a secondary click (on release), a long press (at the point where it began)
// or the menu key opens it. The row keeps its own hovered flag, false until the pointer enters.
class SidebarMenuRow : public PressableControl {
    Q_OBJECT
public:
    static constexpr int longPressMs = 500;

    explicit SidebarMenuRow(std::function<void()> onPressed, QWidget* parent = nullptr);

    bool isHovered() const { return hovered(); }
    virtual void showContextMenu(QPoint globalPos) = 0;

protected:
    // Called when the hovered flag changes; the row shows or hides its hover controls.
    virtual void hoverChanged() { update(); }

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void activateAt(QPoint globalPos) override;

private:
    QTimer* m_longPress;
    QPoint m_pressGlobal;
    bool m_longPressed = false;
};

} // namespace korvella
