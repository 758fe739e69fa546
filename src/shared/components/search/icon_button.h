#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

namespace korvella {

// A round, painted button showing one glyph; keyboard operable, with a ring only for keyboard focus.
class IconButton : public QWidget {
    Q_OBJECT
public:
    IconButton(char32_t glyph, double iconSize, QSize size, QString accessibleName, std::function<void()> onPressed,
               QWidget* parent = nullptr);

    void setOnPressed(std::function<void()> onPressed) { m_onPressed = std::move(onPressed); }
    void setGlyph(char32_t glyph);
    char32_t glyph() const { return m_glyph; }
    // An invalid colour follows the palette's secondary text colour.
    void setColor(const QColor& color);
    void setMirroredInRightToLeft(bool on) { m_mirror = on; }

    QSize sizeHint() const override { return m_size; }
    QSize minimumSizeHint() const override { return m_size; }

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
    char32_t m_glyph;
    double m_iconSize;
    QSize m_size;
    QColor m_color;
    std::function<void()> m_onPressed;
    bool m_pressed = false;
    bool m_hovered = false;
    bool m_keyboardFocus = false;
    bool m_mirror = false;
};

}  // namespace korvella
