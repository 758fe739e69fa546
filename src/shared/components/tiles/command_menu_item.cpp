#include "shared/components/tiles/command_menu_item.h"

#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace korvella {

namespace {

constexpr double kPadX = 14;
constexpr double kPadY = 7;
constexpr double kGlyph = 18;
constexpr double kGlyphGap = 12;
constexpr double kLineGap = 1;

TextStyle commandMenuItemTitleStyle(bool selected) {
    return TextStyle::make(14, selected ? 600 : 500, 0.25, 1.43).withSize(13.5);
}
TextStyle descriptionStyle() {
    return TextStyle::make(12, 400, 0, 1.33);
}
// Both weights share one line height, so selecting never changes the height.
double columnHeight() {
    return commandMenuItemTitleStyle(false).lineHeight() + kLineGap + descriptionStyle().lineHeight();
}

} // namespace

CommandMenuItem::CommandMenuItem(SlashMenuEntry item, bool selected, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_item(std::move(item))
    , m_selected(selected)
    , m_onTap(std::move(onTap)) {
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(m_item.title);
    setAccessibleDescription(m_item.description);
}

void CommandMenuItem::setSelected(bool selected) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QSize CommandMenuItem::sizeHint() const {
    const QFontMetricsF title(commandMenuItemTitleStyle(true).font());
    const QFontMetricsF description(descriptionStyle().font());
    const double text =
        std::max(title.horizontalAdvance(m_item.title), description.horizontalAdvance(m_item.description));
    return {int(std::ceil(2 * kPadX + kGlyph + kGlyphGap + text)),
            int(std::ceil(2 * kPadY + std::max(kGlyph, columnHeight())))};
}

QSize CommandMenuItem::minimumSizeHint() const {
    return {int(2 * kPadX + kGlyph + kGlyphGap), sizeHint().height()};
}

double CommandMenuItem::columnWidth() const {
    return std::max(0.0, width() - 2 * kPadX - kGlyph - kGlyphGap);
}

QString CommandMenuItem::shownTitle() const {
    return QFontMetricsF(commandMenuItemTitleStyle(m_selected).font())
        .elidedText(m_item.title, Qt::ElideRight, columnWidth());
}

QString CommandMenuItem::shownDescription() const {
    return QFontMetricsF(descriptionStyle().font()).elidedText(m_item.description, Qt::ElideRight, columnWidth());
}

void CommandMenuItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AppColors& colors = AppColors::of(this);
    if (m_selected)
        p.fillRect(rect(), colors.accentSoft);
    if (m_hovered)
        p.fillRect(rect(), colors.surfaceSunken);

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF inner = QRectF(rect()).adjusted(kPadX, kPadY, -kPadX, -kPadY);
    const QRectF glyph(rtl ? inner.right() - kGlyph : inner.left(), inner.top() + (inner.height() - kGlyph) / 2, kGlyph,
                       kGlyph);
    IconPainter::paint(p, glyph, m_item.icon, kGlyph, m_selected ? accentColor : colors.textTertiary);

    const double columnLeft = rtl ? inner.left() : inner.left() + kGlyph + kGlyphGap;
    const double top = inner.top() + (inner.height() - columnHeight()) / 2;
    const auto drawLine = [&](const TextStyle& style, const QString& text, double lineTop, const QColor& color) {
        const QFontMetricsF metrics(style.font());
        const double baseline = lineTop + (style.lineHeight() - metrics.height()) / 2 + metrics.ascent();
        const double x = rtl ? columnLeft + columnWidth() - metrics.horizontalAdvance(text) : columnLeft;
        p.setFont(style.font());
        p.setPen(color);
        p.drawText(QPointF(x, baseline), text);
    };
    const TextStyle title = commandMenuItemTitleStyle(m_selected);
    drawLine(title, shownTitle(), top, m_selected ? colors.textPrimary : colors.textBody);
    drawLine(descriptionStyle(), shownDescription(), top + title.lineHeight() + kLineGap, colors.textSecondary);
}

void CommandMenuItem::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    m_hovered = true;
    update();
}

void CommandMenuItem::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    m_hovered = false;
    m_pressed = false;
    update();
}

void CommandMenuItem::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void CommandMenuItem::mouseReleaseEvent(QMouseEvent* event) {
    const bool fire = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (fire && m_onTap)
        m_onTap();
}

} // namespace korvella
