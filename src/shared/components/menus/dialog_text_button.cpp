#include "shared/components/menus/dialog_text_button.h"

#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"

#include <QFontMetrics>
#include <QPainter>

namespace korvella {

namespace {

constexpr int buttonHeight = 36;

QFont buttonFont() {
    return TextStyle::make(14, 600).font();
}

} // namespace

DialogTextButton::DialogTextButton(QString label, std::optional<QColor> color, std::function<void()> onPressed,
                                   QWidget* parent)
    : PressableControl(std::move(onPressed), parent)
    , m_label(std::move(label))
    , m_color(color) {
    setAccessibleName(m_label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(QFontMetrics(buttonFont()).horizontalAdvance(m_label) + 28, buttonHeight);
}

void DialogTextButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QColor color = m_slot ? colors.*m_slot : m_color.value_or(colors.textPrimary);
    if (hovered() || keyboardFocus() || pressed()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(color, pressed() ? 0.14 : 0.08));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    p.setPen(color);
    p.setFont(buttonFont());
    p.drawText(rect(), Qt::AlignCenter, m_label);
}

} // namespace korvella
