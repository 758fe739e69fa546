#include "shared/components/search/search_toggle_button.h"

#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/painters/rounded_box_cache.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"

#include <QPainter>

namespace korvella {

SearchToggleButton::SearchToggleButton(QString accessibleName, std::function<void()> onPressed, QWidget* parent)
    : PressableControl(
          [onPressed = std::move(onPressed)] {
              selectionFeedback();
              if (onPressed)
                  onPressed();
          },
          parent) {
    setObjectName(QStringLiteral("searchToggleButton"));
    setAccessibleName(accessibleName);
    setToolTip(accessibleName);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void SearchToggleButton::setSearchShown(bool shown) {
    if (shown == m_shown)
        return;
    m_shown = shown;
    update();
}

void SearchToggleButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF box(rect());
    if (m_shown) {
        // Blitted: the header is painted again with every keystroke of the search it opens.
        RoundedBoxCache::paint(p, box, RoundedBoxLook{.radius = 10, .fill = withOpacity(accentColor, 0.1)});
    } else if (hovered() || pressed()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(colors.textSecondary, pressed() ? 0.16 : 0.08));
        p.drawRoundedRect(box, 10, 10);
    }
    IconPainter::paint(p, box, glyph(), 20, m_shown ? accentColor : colors.textSecondary);
    if (keyboardFocus())
        paintFocusRing(p, box, 10);
}

} // namespace korvella
