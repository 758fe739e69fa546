#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

namespace korvella {

// The filled "Try again" button of the full error state.
class RetryButton : public QWidget {
    Q_OBJECT
public:
    explicit RetryButton(std::function<void()> onPressed, QWidget* parent = nullptr);

    void setOnPressed(std::function<void()> onPressed) { m_onPressed = std::move(onPressed); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void press();

    std::function<void()> m_onPressed;
    bool m_pressed = false;
    bool m_hovered = false;
    bool m_keyboardFocus = false;
};

}  // namespace korvella
