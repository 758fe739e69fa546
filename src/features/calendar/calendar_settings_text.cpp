/*
 * Measures and paints a single text in one of two modes picked by the line limit. A limit of 1
 * gives a fixed-height line; other limits wrap the text and let the height follow the width. The
 * size hints, heightForWidth and resizeEvent measure with the style's font that painting uses too,
 * and the setters store their value and schedule a repaint.
 */
#include "features/calendar/calendar_settings_text.h"

#include "shared/utils/text_painting.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace korvella {

CalendarPaintedText::CalendarPaintedText(QString text, TextStyle style, QColor AppColors::*role, int maxLines,
                                         QWidget* parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_style(std::move(style))
    , m_role(role)
    , m_maxLines(maxLines) {
    setAccessibleName(m_text);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(m_maxLines != 1);
    setSizePolicy(policy);
    if (m_maxLines == 1)
        setFixedHeight(lineHeight() + 4);
}

void CalendarPaintedText::setText(QString text) {
    if (text == m_text)
        return;
    m_text = std::move(text);
    setAccessibleName(m_text);
    updateGeometry();
    update();
}

void CalendarPaintedText::setColorRole(QColor AppColors::*role) {
    m_role = role;
    // A fixed colour wins in color(), so it must be dropped here or the new role would never show.
    m_fixed.reset();
    update();
}

void CalendarPaintedText::setFixedColor(QColor color) {
    m_fixed = std::move(color);
    update();
}

QColor CalendarPaintedText::color() const {
    if (m_fixed)
        return *m_fixed;
    const AppColors& colors = AppColors::of(this);
    // A null role falls back to the primary text colour.
    return m_role ? colors.*m_role : colors.textPrimary;
}

int CalendarPaintedText::lineHeight() const {
    // The larger of the two spacings is used, so a style with tight leading doesn't cut off tall
    // glyphs.
    return int(std::ceil(std::max<qreal>(QFontMetricsF(m_style.font()).lineSpacing(), m_style.lineHeight())));
}

int CalendarPaintedText::heightForWidth(int width) const {
    if (m_maxLines == 1)
        return lineHeight() + 4;
    // The box is made very tall so that width alone decides the wrapping; a width of 0 or less
    // counts as 1.
    const QRect bounds =
        QFontMetrics(m_style.font()).boundingRect(QRect(0, 0, std::max(1, width), 100000), Qt::TextWordWrap, m_text);
    const int lines = std::max(1, int(std::ceil(double(bounds.height()) / QFontMetrics(m_style.font()).lineSpacing())));
    // With a line spacing of 20 and text 60 high, that is 3 lines: a limit of 2 gives 42, a limit
    // of 0 gives 62.
    return (m_maxLines > 0 ? std::min(lines, m_maxLines) : lines) * QFontMetrics(m_style.font()).lineSpacing() + 2;
}

QSize CalendarPaintedText::sizeHint() const {
    const int natural = QFontMetrics(m_style.font()).horizontalAdvance(m_text) + 2;
    if (m_maxLines == 1)
        return {natural, lineHeight() + 4};
    // Long wrapped text asks for 480 at most and grows in height instead.
    const int width = std::min(natural, 480);
    return {width, heightForWidth(width)};
}

QSize CalendarPaintedText::minimumSizeHint() const {
    return {40, m_maxLines == 1 ? lineHeight() + 4 : QFontMetrics(m_style.font()).lineSpacing()};
}

void CalendarPaintedText::resizeEvent(QResizeEvent*) {
    // Wrapped text asks for the height of its lines at the width it was given, so a parent that sizes by hints
    // (not by height for width) still leaves it room after one more pass.
    if (m_maxLines != 1) {
        const int needed = heightForWidth(width());
        // Setting the minimum can cause another resize; the comparison ends that loop once the
        // height fits.
        if (minimumHeight() != needed)
            setMinimumHeight(needed);
    }
}

void CalendarPaintedText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_maxLines == 1) {
        paintOneLine(p, QRectF(rect()), m_style, m_text, color());
        return;
    }
    p.setFont(m_style.font());
    p.setPen(color());
    // Lines past the last allowed one are clipped with the box.
    p.drawText(rect(), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_text);
}

} // namespace korvella
