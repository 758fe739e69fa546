#pragma once

#include <QColor>
#include <QWidget>

namespace korvella {

// Shows one icon glyph at a fixed size; the colour defaults to the theme's secondary text colour.
class IconView : public QWidget {
    Q_OBJECT
public:
    explicit IconView(char32_t codePoint = 0, qreal size = 20, QWidget* parent = nullptr);

    void setCodePoint(char32_t codePoint);
    char32_t codePoint() const { return m_codePoint; }
    void setIconSize(qreal size);
    qreal iconSize() const { return m_size; }
    // An invalid colour follows the theme.
    void setColor(const QColor& color);
    // Flip horizontally while the layout runs right to left (arrows, chevrons, lists).
    void setMirroredInRightToLeft(bool on);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t m_codePoint;
    qreal m_size;
    QColor m_color;
    bool m_mirrorInRtl = false;
};

} // namespace korvella
