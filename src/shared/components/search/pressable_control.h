#pragma once

#include <QWidget>

#include <functional>

namespace korvella {

// Base of the painted buttons: press and release inside, Enter or Space, hover and keyboard-focus flags.
class PressableControl : public QWidget {
    Q_OBJECT
public:
    explicit PressableControl(std::function<void()> onPressed, QWidget* parent = nullptr);

    void setOnPressed(std::function<void()> onPressed) { m_onPressed = std::move(onPressed); }

protected:
    bool pressed() const { return m_pressed; }
    bool hovered() const { return m_hovered; }
    bool keyboardFocus() const { return m_keyboardFocus; }
    // The area that takes presses; the whole widget unless a subclass says otherwise.
    virtual QRectF pressArea() const { return QRectF(rect()); }
    // Whether presses, Enter and Space act now; while not, they go on as for a plain widget.
    virtual bool takesPresses() const { return true; }
    void activate();
    // What an activation does, given where: the release point, or the centre for a key. Runs `onPressed`.
    virtual void activateAt(QPoint globalPos);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::function<void()> m_onPressed;
    bool m_pressed = false;
    bool m_hovered = false;
    bool m_keyboardFocus = false;
};

} // namespace korvella
