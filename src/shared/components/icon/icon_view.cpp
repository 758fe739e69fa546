#include "shared/components/icon/icon_view.h"

#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"

#include <QPainter>

#include <cmath>

namespace korvella {

IconView::IconView(char32_t codePoint, qreal size, QWidget* parent)
    : QWidget(parent)
    , m_codePoint(codePoint)
    , m_size(size) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    // Decorative unless a caller names it; the control around it carries the meaning.
    setAccessibleName(QString());
}

void IconView::setCodePoint(char32_t codePoint) {
    if (codePoint == m_codePoint)
        return;
    m_codePoint = codePoint;
    update();
}

void IconView::setIconSize(qreal size) {
    if (size == m_size)
        return;
    m_size = size;
    updateGeometry();
    update();
}

void IconView::setColor(const QColor& color) {
    m_color = color;
    update();
}

void IconView::setMirroredInRightToLeft(bool on) {
    m_mirrorInRtl = on;
    update();
}

QSize IconView::sizeHint() const {
    const int s = int(std::ceil(m_size));
    return {s, s};
}

void IconView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor color = m_color.isValid() ? m_color : AppColors::of(this).textSecondary;
    IconPainter::paint(p, rect(), m_codePoint, m_size, color, m_mirrorInRtl && layoutDirection() == Qt::RightToLeft);
}

} // namespace korvella
