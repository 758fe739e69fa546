#include "shared/components/sidebar/sidebar_destination_row.h"

#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/text_painting.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace korvella {

namespace {
constexpr double kBarGap = 12; // the selection bar runs this far left of the box
constexpr double kRadius = 9;
constexpr int kHeight = 36;

TextStyle sidebarDestinationRowLabelStyle(bool selected) {
    TextStyle s;
    s.size = 13.5;
    s.weight = selected ? 600 : 500;
    return s;
}
TextStyle sidebarDestinationRowCountStyle(bool selected) {
    TextStyle s;
    s.size = 11;
    s.weight = selected ? 700 : 600;
    return s;
}
} // namespace

SidebarDestinationRow::SidebarDestinationRow(Destination destination, RouteNavigator* navigator, QWidget* parent)
    : PressableControl({}, parent)
    , m_navigator(navigator) {
    // Also when this is the current destination: the router decides what a repeated go does.
    setOnPressed([this] {
        if (m_navigator)
            m_navigator->go(m_destination.route);
    });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setDestination(std::move(destination));
}

void SidebarDestinationRow::setDestination(Destination destination) {
    m_destination = std::move(destination);
    setAccessibleName(accessibleLabel(m_destination));
    update();
}

QString SidebarDestinationRow::accessibleLabel(const Destination& d) {
    QStringList parts{d.label};
    if (d.selected)
        parts << QStringLiteral("Selected");
    if (d.count)
        parts << QStringLiteral("%1 items").arg(*d.count);
    return parts.join(QStringLiteral(", "));
}

QRectF SidebarDestinationRow::boxRect() const {
    return QRectF(kBarGap, 0, width() - kBarGap, height());
}

QSize SidebarDestinationRow::sizeHint() const {
    return {220, kHeight};
}
QSize SidebarDestinationRow::minimumSizeHint() const {
    return {int(kBarGap) + 60, kHeight};
}

void SidebarDestinationRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const bool selected = m_destination.selected;
    const QRectF box = boxRect();
    QColor fill = Qt::transparent;
    if (selected)
        fill = colors.accentSoft;
    else if (hovered())
        fill = withOpacity(colors.textPrimary, 0.03);
    if (pressed())
        fill = blendColors(fill, withOpacity(colors.textPrimary, 0.08), 0.6); // the ink of a tap
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, kRadius, kRadius);
    if (selected) {
        QPainterPath bar;
        const QRectF barRect(0, 8, 3, std::max(0.0, height() - 16.0));
        bar.addRoundedRect(barRect.adjusted(-3, 0, 0, 0), 3, 3); // square on the left, round on the right
        p.save();
        p.setClipRect(barRect);
        p.fillPath(bar, accentColor);
        p.restore();
    }

    const double padding = 12;
    const QRectF icon(box.left() + padding, box.center().y() - 8, 16, 16);
    IconPainter::paint(p, icon, selected ? m_destination.activeIcon : m_destination.icon, 16,
                       selected ? accentColor : colors.textSecondary);

    double right = box.right() - padding;
    if (m_destination.count) {
        const TextBlock count{sidebarDestinationRowCountStyle(selected), QString::number(*m_destination.count),
                              Qt::AlignRight, 1, true};
        const QSizeF size = count.measure(box.width());
        const QRectF countRect(right - size.width(), box.center().y() - size.height() / 2, size.width(), size.height());
        count.paint(p, countRect, selected ? colors.danger : colors.textTertiary);
        right = countRect.left() - 4;
    }
    const TextBlock label{sidebarDestinationRowLabelStyle(selected), m_destination.label, Qt::AlignLeft, 1};
    const double labelLeft = icon.right() + 10;
    const QSizeF labelSize = label.measure(std::max(1.0, right - labelLeft));
    label.paint(p,
                QRectF(labelLeft, box.center().y() - labelSize.height() / 2, std::max(1.0, right - labelLeft),
                       labelSize.height()),
                selected ? colors.textPrimary : colors.textBody);
    if (keyboardFocus())
        paintFocusRing(p, box, kRadius);
}

} // namespace korvella
