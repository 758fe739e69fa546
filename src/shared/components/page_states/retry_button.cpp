/*
 * Sizes and paints a pill-shaped button with an icon and a label, leaving press, hover and focus
 * state to PressableControl. sizeHint and paintEvent use the same paddings, so a change in one
 * needs the same change in the other.
 */
#include "shared/components/page_states/retry_button.h"

#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/theme.h"

#include <QFontMetricsF>
#include <QPainter>

namespace korvella {

namespace {
constexpr char32_t kRefreshGlyph = 0xE514;
const QString kLabel = QStringLiteral("Try again");

TextStyle labelStyle(const QWidget* w) {
    return Theme::of(w).text.labelLarge;
}
} // namespace

RetryButton::RetryButton(std::function<void()> onPressed, QWidget* parent)
    : PressableControl(std::move(onPressed), parent) {
    setAccessibleName(kLabel);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize RetryButton::sizeHint() const {
    const QFontMetricsF metrics(labelStyle(this).font());
    // Left padding, icon, gap, label and right padding: a label 60 wide gives 24 + 18 + 8 + 60 +
    // 24 = 134.
    return {int(std::ceil(24 + 18 + 8 + metrics.horizontalAdvance(kLabel) + 24)), 40};
}

void RetryButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    const double radius = box.height() / 2;
    QColor fill = accentColor;
    // Pressed is tested first, since the pointer is normally over the button during a press as
    // well.
    if (pressed())
        fill = fill.darker(112);
    else if (hovered())
        fill = fill.lighter(106);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, radius, radius);
    const QRectF icon(24, (box.height() - 18) / 2, 18, 18);
    IconPainter::paint(p, icon, kRefreshGlyph, 18, Qt::white);
    p.setFont(labelStyle(this).font());
    p.setPen(Qt::white);
    p.drawText(QRectF(icon.right() + 8, 0, box.width() - icon.right() - 8 - 24, box.height()),
               Qt::AlignVCenter | Qt::AlignLeft, kLabel);
    // Painted last so that the fill does not cover the ring.
    if (keyboardFocus())
        paintFocusRing(p, box, radius);
}

} // namespace korvella
