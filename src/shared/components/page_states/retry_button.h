#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

namespace korvella {

// The retry control of the error states: a filled "Try again" button, or a small refresh icon button.
class RetryButton : public QWidget {
    Q_OBJECT
public:
    enum class Look { Filled, Icon };

    RetryButton(Look look, std::function<void()> onPressed, QWidget* parent = nullptr);

    void setOnPressed(std::function<void()> onPressed) { m_onPressed = std::move(onPressed); }
    void setIconColor(const QColor& color);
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

    Look m_look;
    std::function<void()> m_onPressed;
    QColor m_iconColor = Qt::white;
    bool m_pressed = false;
    bool m_hovered = false;
    bool m_keyboardFocus = false;
};

}  // namespace korvella
