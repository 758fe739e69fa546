#include "app/shell/sidebar_search_button.h"

#include "app/shell/command_palette.h"
#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"

#include <QPainter>

namespace korvella {

namespace {
constexpr char32_t sidebarSearchButtonSearchGlyph = 0xE567;
}

SidebarSearchButton::SidebarSearchButton(QWidget* parent)
    : PressableControl({}, parent) {
    setObjectName(QStringLiteral("sidebarSearchButton"));
    const QString tooltip = tooltipText(runsOnMacOS());
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(36);
    setOnPressed([this] { openCommandPalette(this); });
}

QString SidebarSearchButton::shortcutText(bool macOS) {
    return macOS ? QStringLiteral("\u2318K") : QStringLiteral("Ctrl+K");
}

bool SidebarSearchButton::runsOnMacOS() {
#ifdef Q_OS_MACOS
    return true;
#else
    return false;
#endif
}

void SidebarSearchButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(hovered() ? colors.borderStrong : colors.border, 1));
    p.setBrush(colors.surface);
    p.drawRoundedRect(box, 8, 8);
    IconPainter::paint(p, QRectF(8, 0, 20, height()), sidebarSearchButtonSearchGlyph, 17, colors.textTertiary);

    const QFont capFont = TextStyle::make(11, 600).font();
    const QString cap = shortcutText(runsOnMacOS());
    const int capWidth = QFontMetrics(capFont).horizontalAdvance(cap) + 12;
    const QRectF capBox(width() - 8 - capWidth, (height() - 20) / 2.0, capWidth, 20);
    p.setPen(colors.border);
    p.setBrush(colors.surfaceSunken);
    p.drawRoundedRect(capBox, 4, 4);
    p.setFont(capFont);
    p.setPen(colors.textTertiary);
    p.drawText(capBox, Qt::AlignCenter, cap);

    p.setFont(TextStyle::make(13, 400).font());
    p.setPen(colors.textTertiary);
    p.drawText(QRectF(34, 0, capBox.left() - 40, height()), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Search\u2026"));
    if (keyboardFocus())
        paintFocusRing(p, box, 8);
}

} // namespace korvella
