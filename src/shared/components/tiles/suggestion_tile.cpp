#include "shared/components/tiles/suggestion_tile.h"

#include "shared/components/animation/animation_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/text_painting.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace korvella {

namespace {

constexpr double kSuggestionTilePadX = 14;
constexpr double kSuggestionTilePadY = 12;
constexpr double kSuggestionTileRadius = 12;
constexpr double kGapBelow = 8;
constexpr double kSuggestionTileGlyph = 18;
constexpr double kSuggestionTileGlyphGap = 12;
constexpr double kArrow = 14;
constexpr char32_t kArrowGlyph = 0xF579;

TextBlock textBlock(const QString& text) {
    return TextBlock{TextStyle::make(14, 400, 0.25, 1.43), text};
}

} // namespace

SuggestionTile::SuggestionTile(AssistantSuggestion suggestion, std::function<void(const QString&)> onSelected,
                               QWidget* parent)
    : QWidget(parent)
    , m_suggestion(std::move(suggestion))
    , m_onSelected(std::move(onSelected))
    , m_look(new AnimationController(this, std::chrono::milliseconds(150))) {
    setAttribute(Qt::WA_Hover);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(m_suggestion.text);
    connect(m_look, &AnimationController::valueChanged, this, [this] { update(); });
}

double SuggestionTile::textWidth(double width) const {
    return std::max(1.0, width - 2 * kSuggestionTilePadX - kSuggestionTileGlyph - kSuggestionTileGlyphGap - kArrow);
}

int SuggestionTile::heightForWidth(int width) const {
    const double text = textBlock(m_suggestion.text).measure(textWidth(width)).height();
    return int(std::ceil(2 * kSuggestionTilePadY + std::max(kSuggestionTileGlyph, text) + kGapBelow));
}

QSize SuggestionTile::sizeHint() const {
    return {320, heightForWidth(320)};
}

QRectF SuggestionTile::boxRect() const {
    return QRectF(0, 0, width(), height() - kGapBelow).adjusted(0.5, 0.5, -0.5, -0.5);
}

QColor SuggestionTile::currentFill() const {
    return blendColors(QColor(Qt::transparent), withOpacity(accentColor, 0.05), m_look->value());
}

QColor SuggestionTile::currentOutline() const {
    return blendColors(AppColors::of(this).border, withOpacity(accentColor, 0.30), m_look->value());
}

void SuggestionTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF box = boxRect();
    p.setPen(QPen(currentOutline(), 1));
    p.setBrush(currentFill());
    p.drawRoundedRect(box, kSuggestionTileRadius, kSuggestionTileRadius);

    const QRectF inner =
        QRectF(0, 0, width(), height() - kGapBelow)
            .adjusted(kSuggestionTilePadX, kSuggestionTilePadY, -kSuggestionTilePadX, -kSuggestionTilePadY);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QColor glyphColor = m_hovered ? accentColor : colors.textSecondary;
    const QColor textColor = m_hovered ? accentColor : colors.textPrimary;
    const QColor arrowColor = m_hovered ? withOpacity(accentColor, 0.7) : withOpacity(colors.textSecondary, 0.5);
    const TextBlock block = textBlock(m_suggestion.text);
    const double tw = textWidth(width());
    const double th = block.measure(tw).height();
    const QRectF glyph(rtl ? inner.right() - kSuggestionTileGlyph : inner.left(),
                       inner.top() + (inner.height() - kSuggestionTileGlyph) / 2, kSuggestionTileGlyph,
                       kSuggestionTileGlyph);
    const QRectF text(rtl ? inner.left() + kArrow : inner.left() + kSuggestionTileGlyph + kSuggestionTileGlyphGap,
                      inner.top() + (inner.height() - th) / 2, tw, th);
    const QRectF arrow(rtl ? inner.left() : inner.right() - kArrow, inner.top() + (inner.height() - kArrow) / 2, kArrow,
                       kArrow);
    IconPainter::paint(p, glyph, m_suggestion.icon, kSuggestionTileGlyph, glyphColor);
    TextBlock shown = block;
    if (rtl)
        shown.alignment = Qt::AlignRight;
    shown.paint(p, text, textColor);
    IconPainter::paint(p, arrow, kArrowGlyph, kArrow, arrowColor, rtl);
}

void SuggestionTile::setHovered(bool hovered) {
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    m_look->animateTo(hovered ? 1.0 : 0.0);
    update();
}

void SuggestionTile::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovered(true);
}

void SuggestionTile::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovered(false);
    m_pressed = false;
}

void SuggestionTile::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void SuggestionTile::mouseReleaseEvent(QMouseEvent* event) {
    const bool fire = m_pressed && event->button() == Qt::LeftButton && boxRect().contains(event->position());
    m_pressed = false;
    event->accept();
    if (fire && m_onSelected)
        m_onSelected(m_suggestion.text);
}

} // namespace korvella
