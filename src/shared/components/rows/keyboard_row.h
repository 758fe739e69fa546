#pragma once

#include <QPoint>
#include <QWidget>

#include <functional>

namespace korvella {

class ChildFrame;

// Makes a row reachable from the keyboard: Enter opens, Space toggles, Delete deletes, the menu key or
// Shift+F10 opens its menu; a 2-pixel accent ring shows while it has keyboard focus.
class KeyboardRow : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onOpen;
        std::function<void()> onToggle; // Space falls back to onOpen
        std::function<void()> onDelete;
        std::function<void(QPoint globalPosition)> onContextMenu;
    };

    KeyboardRow(QWidget* child, Callbacks callbacks, QWidget* parent = nullptr);

    // Rebinding a recycled row.
    void setCallbacks(Callbacks callbacks) { m_callbacks = std::move(callbacks); }
    // Disabled, the row adds nothing: no focus stop, no keys, no ring.
    void setRowEnabled(bool enabled);
    bool rowEnabled() const { return m_enabled; }
    void setFocusRadius(double radius);
    double focusRadius() const { return m_focusRadius; }
    bool showFocus() const { return m_showFocus; }
    QWidget* child() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setShowFocus(bool show);

    ChildFrame* m_frame;
    QWidget* m_ring;
    Callbacks m_callbacks;
    bool m_enabled = true;
    bool m_showFocus = false;
    double m_focusRadius = 12;
};

} // namespace korvella
