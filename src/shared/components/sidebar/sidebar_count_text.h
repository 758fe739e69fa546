#pragma once

#include "shared/components/theme/text_style.h"

#include <QColor>
#include <QWidget>

class QPainter;

namespace korvella {

// The number at the right end of a sidebar row, in full (no cap) with tabular figures so rows of counts line up.
class SidebarCountText : public QWidget {
    Q_OBJECT
public:
    // An invalid colour follows the theme's secondary text colour.
    SidebarCountText(int count, QColor color, QWidget* parent = nullptr);

    void setCount(int count);
    int count() const { return m_count; }
    void setColor(const QColor& color);
    QString text() const { return QString::number(m_count); }

    // "Satoshi" 11, weight 600, line height 1.2.
    static TextStyle style();
    static QSizeF measure(int count);
    // Paints `count` inside `box`, vertically centred, against the box's right edge when `alignRight`.
    static void paint(QPainter& painter, const QRectF& box, int count, const QColor& color, bool alignRight = true);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_count;
    QColor m_color;
};

} // namespace korvella
