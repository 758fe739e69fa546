/*
 * Measures and draws a gold pill with the earned points and, when the level rose, a second line of
 * text under it. One text function feeds the measuring, the drawing and the accessible name, so
 * the three agree. The static functions take the values as arguments, so a caller can measure
 * first and then draw with its own painter; the widget passes its two fields to the same
 * functions.
 */
#include "features/statistics/xp_award_badge.h"

#include "features/statistics/stats_number_forms.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace korvella {
namespace {

const QColor kXpBadgeGold{0xB5, 0x8A, 0x4C};
constexpr double kXpBadgePadX = 12;
constexpr double kXpBadgePadY = 4;
constexpr double kXpBadgeGap = 8;

TextStyle xpBadgeStyle() {
    return TextStyle::make(12, 700, 0.5);
}

// The text width is rounded up before the padding is added, so a text 50.3 wide gives 51 + 24 =
// 75.
QSizeF xpBadgePillSize(qint64 xpEarned) {
    const QFontMetricsF metrics(xpBadgeStyle().font());
    return {std::ceil(metrics.horizontalAdvance(XpAwardBadge::pillText(xpEarned))) + 2 * kXpBadgePadX,
            std::ceil(xpBadgeStyle().lineHeight()) + 2 * kXpBadgePadY};
}

} // namespace

XpAwardBadge::XpAwardBadge(qint64 xpEarned, bool leveledUp, QWidget* parent)
    : QWidget(parent)
    , m_xpEarned(xpEarned)
    , m_leveledUp(leveledUp) {
    setObjectName(QStringLiteral("xpAwardBadge"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(leveledUp ? pillText(xpEarned) + QStringLiteral(", Level up!") : pillText(xpEarned));
}

QString XpAwardBadge::pillText(qint64 xpEarned) {
    return QStringLiteral("+") + statsNumberText(double(xpEarned), StatsNumberForm::whole) + QStringLiteral(" XP");
}

// With a line height of 15 the pill is 23 high, and the gap and second line bring it to 23 + 8 +
// 15 = 46.
QSizeF XpAwardBadge::contentSize(qint64 xpEarned, bool leveledUp) {
    QSizeF size = xpBadgePillSize(xpEarned);
    if (leveledUp) {
        const QFontMetricsF metrics(xpBadgeStyle().font());
        size.setWidth(std::max(size.width(), std::ceil(metrics.horizontalAdvance(QStringLiteral("Level up!")))));
        size.setHeight(size.height() + kXpBadgeGap + std::ceil(xpBadgeStyle().lineHeight()));
    }
    return size;
}

// Nothing is clipped or scaled to `box`, so it should be at least `contentSize` for the same
// values.
void XpAwardBadge::paint(QPainter& p, const QRectF& box, qint64 xpEarned, bool leveledUp) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const QSizeF pill = xpBadgePillSize(xpEarned);
    const QRectF chip(box.center().x() - pill.width() / 2, box.top(), pill.width(), pill.height());
    QColor fill = kXpBadgeGold, edge = kXpBadgeGold;
    fill.setAlphaF(0.12f);
    edge.setAlphaF(0.30f);
    p.setPen(QPen(edge, 1));
    p.setBrush(fill);
    // The half-pixel inset keeps the 1-wide outline inside the chip.
    p.drawRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    p.setFont(xpBadgeStyle().font());
    p.setPen(kXpBadgeGold);
    p.drawText(chip, Qt::AlignCenter, pillText(xpEarned));
    if (leveledUp) {
        const QRectF line(box.left(), chip.bottom() + kXpBadgeGap, box.width(), xpBadgeStyle().lineHeight());
        p.setPen(accentColor);
        p.drawText(line, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Level up!"));
    }
    p.restore();
}

QSize XpAwardBadge::sizeHint() const {
    const QSizeF size = contentSize(m_xpEarned, m_leveledUp);
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

void XpAwardBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(rect()), m_xpEarned, m_leveledUp);
}

} // namespace korvella
