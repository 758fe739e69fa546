/*
 * Draws the small parts of the tag views: one line of text, a thin divider and the palette of a
 * bare line edit. The two widgets look their colours up while painting, whereas the line edit
 * keeps a copied palette, so applyInputPalette has to run again before a new theme reaches it.
 */
#include "features/tags/tag_view_parts.h"

#include "shared/utils/color_utils.h"

#include <QLineEdit>
#include <QPainter>

#include <cmath>

namespace korvella {

TagText::TagText(QString text, TextStyle style, QColor AppColors::*slot, QWidget* parent, Qt::Alignment alignment)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_style(std::move(style))
    , m_slot(slot)
    , m_alignment(alignment) {
    setAccessibleName(m_text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TagText::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(m_text);
    // The width hint depends on the text, so the layout has to ask again; a repaint alone would
    // keep the old width.
    updateGeometry();
    update();
}

void TagText::setFixedColor(std::optional<QColor> color) {
    m_fixed = color;
    update();
}

QSize TagText::sizeHint() const {
    const QFontMetrics metrics(m_style.font());
    return {metrics.horizontalAdvance(m_text) + contentsMargins().left() + contentsMargins().right(),
            int(std::ceil(metrics.height())) + contentsMargins().top() + contentsMargins().bottom()};
}

QSize TagText::minimumSizeHint() const {
    // The zero width lets a layout squeeze the text below its full length, which is when
    // paintEvent cuts it.
    return {0, sizeHint().height()};
}

void TagText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QFont font = m_style.font();
    p.setFont(font);
    // A fixed colour wins over the slot; setFixedColor with nullopt brings the slot back.
    p.setPen(m_fixed ? *m_fixed : AppColors::of(this).*m_slot);
    const QRect box = contentsRect();
    p.drawText(box, int(m_alignment), QFontMetrics(font).elidedText(m_text, Qt::ElideRight, box.width()));
}

TagDivider::TagDivider(QWidget* parent)
    : QWidget(parent) {
    setFixedHeight(1);
}

void TagDivider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), withOpacity(AppColors::of(this).border, 0.5));
}

void applyInputPalette(QLineEdit* input) {
    const AppColors& colors = AppColors::of(input);
    QPalette palette = input->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, colors.textPrimary);
    palette.setColor(QPalette::PlaceholderText, withOpacity(colors.textSecondary, 0.6));
    // setPalette sends a palette change event, so skipping an equal palette keeps a caller that
    // reacts to that event from looping.
    if (palette != input->palette())
        input->setPalette(palette);
}

} // namespace korvella
