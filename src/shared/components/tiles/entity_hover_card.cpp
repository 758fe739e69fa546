#include "shared/components/tiles/entity_hover_card.h"

#include "shared/components/icon/icon_painter.h"
#include "shared/components/shadow/shadow_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/entity_kinds.h"
#include "shared/utils/text_utils.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

constexpr double kEdge = 8;
constexpr double kRoomAbove = 70;
constexpr double kEntityHoverCardRadius = 8;
constexpr double kInner = 12;
constexpr double kSquare = 36;
constexpr double kGap = 10;
constexpr double kTrailingGlyph = 12;
constexpr char32_t kTrailingArrow = 0xE09C;

TextStyle entityHoverCardTitleStyle() {
    return TextStyle::make(14, 600, 0.25, 1.43);
}
TextStyle kindStyle() {
    return TextStyle::make(11, 500, 0, 1.45);
}

const QList<BoxShadow>& raisedShadow() {
    static const QList<BoxShadow> shadow{BoxShadow{QColor(0, 0, 0, 38), {0, 2}, 5, 0}};
    return shadow;
}

} // namespace

QPointF entityHoverCardPosition(double windowWidth, const QPointF& anchorPosition, const QSizeF& anchorSize) {
    const double width = EntityHoverCard::kCardWidth;
    double left = anchorPosition.x() + anchorSize.width() / 2 - width / 2;
    if (left < kEdge)
        left = kEdge;
    if (left + width > windowWidth - kEdge)
        left = windowWidth - width - kEdge;
    double top = anchorPosition.y() - kRoomAbove - kEdge;
    if (top < kEdge)
        top = anchorPosition.y() + anchorSize.height() + kEdge;
    return {left, top};
}

EntityHoverCard::EntityHoverCard(HoverCardEntity entity, QColor color, QPointF anchorPosition, QSizeF anchorSize,
                                 QWidget* parent)
    : QWidget(parent)
    , m_entity(std::move(entity))
    , m_color(color)
    , m_anchorPosition(anchorPosition)
    , m_anchorSize(anchorSize) {
    m_entity.title = toWellFormedText(m_entity.title);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(m_entity.title + QStringLiteral(", ") + entityTypeLabel(m_entity.kind));
    resize(sizeHint());
}

QPointF EntityHoverCard::cardPosition(double windowWidth) const {
    return entityHoverCardPosition(windowWidth, m_anchorPosition, m_anchorSize);
}

QPoint EntityHoverCard::widgetPosition(int windowWidth) const {
    const QPointF card = cardPosition(windowWidth);
    return QPoint(int(std::lround(card.x())) - kShadowMargin, int(std::lround(card.y())) - kShadowMargin);
}

double EntityHoverCard::cardHeight() const {
    const double column = entityHoverCardTitleStyle().lineHeight() + 2 + kindStyle().lineHeight();
    return 2 * (1 + kInner) + std::max(kSquare, column);
}

QRectF EntityHoverCard::cardRect() const {
    return {double(kShadowMargin), double(kShadowMargin), kCardWidth, cardHeight()};
}

QSize EntityHoverCard::sizeHint() const {
    return {int(kCardWidth) + 2 * kShadowMargin, int(std::ceil(cardHeight())) + 2 * kShadowMargin};
}

QRectF EntityHoverCard::titleRect() const {
    const QRectF inner = cardRect().adjusted(1 + kInner, 1 + kInner, -(1 + kInner), -(1 + kInner));
    const double left = inner.left() + kSquare + kGap;
    const double right = inner.right() - kTrailingGlyph;
    const double column = entityHoverCardTitleStyle().lineHeight() + 2 + kindStyle().lineHeight();
    const double top = inner.top() + (inner.height() - column) / 2;
    return {left, top, std::max(0.0, right - left), entityHoverCardTitleStyle().lineHeight()};
}

QString EntityHoverCard::shownTitle() const {
    const QFontMetricsF metrics(entityHoverCardTitleStyle().font());
    return metrics.elidedText(m_entity.title, Qt::ElideRight, titleRect().width());
}

void EntityHoverCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF card = cardRect();
    ShadowPainter::paint(p, card, kEntityHoverCardRadius, raisedShadow());
    p.setPen(Qt::NoPen);
    p.setBrush(colors.surface);
    p.drawRoundedRect(card, kEntityHoverCardRadius, kEntityHoverCardRadius);
    p.setPen(QPen(withOpacity(colors.border, 0.5), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kEntityHoverCardRadius, kEntityHoverCardRadius);

    const QRectF inner = card.adjusted(1 + kInner, 1 + kInner, -(1 + kInner), -(1 + kInner));
    const QRectF square(inner.left(), inner.top() + (inner.height() - kSquare) / 2, kSquare, kSquare);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(m_color, 0.12));
    p.drawRoundedRect(square, kEntityHoverCardRadius, kEntityHoverCardRadius);
    IconPainter::paint(p, square, entityTypeIcon(m_entity.kind), 20, m_color);

    const QRectF title = titleRect();
    const TextStyle ts = entityHoverCardTitleStyle();
    const QFontMetricsF tm(ts.font());
    p.setFont(ts.font());
    p.setPen(colors.textPrimary);
    p.drawText(QPointF(title.left(), title.top() + (ts.lineHeight() - tm.height()) / 2 + tm.ascent()), shownTitle());

    const TextStyle ks = kindStyle();
    const QFontMetricsF km(ks.font());
    const double kindTop = title.bottom() + 2;
    p.setFont(ks.font());
    p.setPen(colors.textSecondary);
    p.drawText(QPointF(title.left(), kindTop + (ks.lineHeight() - km.height()) / 2 + km.ascent()),
               km.elidedText(entityTypeLabel(m_entity.kind), Qt::ElideRight, title.width()));

    const QRectF arrow(inner.right() - kTrailingGlyph, inner.top() + (inner.height() - kTrailingGlyph) / 2,
                       kTrailingGlyph, kTrailingGlyph);
    IconPainter::paint(p, arrow, kTrailingArrow, kTrailingGlyph, withOpacity(colors.textSecondary, 0.5),
                       layoutDirection() == Qt::RightToLeft);
}

void EntityHoverCard::dismiss() {
    if (m_dismissed)
        return;
    m_dismissed = true;
    if (m_onDismiss)
        m_onDismiss();
}

void EntityHoverCard::mouseMoveEvent(QMouseEvent* event) {
    // The shadow's room is no part of the card.
    if (!cardRect().contains(event->position()))
        dismiss();
    event->ignore();
}

void EntityHoverCard::mousePressEvent(QMouseEvent* event) {
    event->ignore();
}

void EntityHoverCard::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    dismiss();
}

} // namespace korvella
