/*
 * Draws a clickable row with a plus sign in a circle and a label, both of which shift to the
 * accent colour under the pointer. Entering and leaving move one hover value between 0 and 1; each
 * change requests a repaint, and paintEvent() derives the colours from that value. Presses go
 * through PressableControl, which receives the click callback wrapped with feedback.
 */
#include "shared/components/rows/add_entity_row.h"

#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/animation/curves.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/box_shadow.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"

#include <QFontMetricsF>
#include <QPainter>

#include <chrono>
#include <cmath>

namespace korvella {

namespace {

TextStyle addEntityLabelStyle() {
    return TextStyle::make(14, 400);
}

} // namespace

AddEntityRow::AddEntityRow(QString label, std::function<void()> onClicked, QWidget* parent)
    : PressableControl(
          [onClicked = std::move(onClicked)] {
              // Feedback comes before the callback and also happens when no callback was given.
              selectionFeedback();
              if (onClicked)
                  onClicked();
          },
          parent)
    , m_label(std::move(label))
    , m_hover(new AnimationController(this, std::chrono::milliseconds(150))) {
    setObjectName(QStringLiteral("addEntityRow"));
    setAccessibleName(m_label);
    setCursor(Qt::PointingHandCursor);
    // sizeHint() measures m_label, so this has to follow the label's initialisation.
    setFixedHeight(sizeHint().height());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_hover, &AnimationController::valueChanged, this, [this] { update(); });
}

double AddEntityRow::hoverProgress() const {
    return m_hover->value();
}

void AddEntityRow::click() {
    activate();
}

QSize AddEntityRow::sizeHint() const {
    const double text = QFontMetricsF(addEntityLabelStyle().font()).horizontalAdvance(m_label);
    // Rounded up so that a fractional text width doesn't leave the label short of room.
    return {int(std::ceil(kPaddingX + kCircle + kGap + text + kPaddingX)), kPaddingY + kCircle + kPaddingY};
}

void AddEntityRow::enterEvent(QEnterEvent* event) {
    PressableControl::enterEvent(event);
    // With reduced motion the value jumps straight to its end instead of running the 150 ms
    // animation.
    if (reduceMotionOf(this))
        m_hover->setValue(1);
    else
        m_hover->animateTo(1);
}

void AddEntityRow::leaveEvent(QEvent* event) {
    PressableControl::leaveEvent(event);
    if (reduceMotionOf(this))
        m_hover->setValue(0);
    else
        m_hover->animateTo(0);
}

void AddEntityRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    // Eased once here and used for both ink and tint: at 0.5 the ink is halfway to the accent and
    // the circle's tint has opacity 0.05.
    const double h = Curves::easeOut()(m_hover->value());
    const QColor ink = lerpColor(withOpacity(colors.textSecondary, 0.6), accentColor, h);
    const bool rtl = isRightToLeft();
    // Right-to-left layouts mirror the row: the circle sits at the right edge and the text starts
    // at the left padding, ending one gap before the circle.
    const QRectF circle(rtl ? width() - kPaddingX - kCircle : kPaddingX, (height() - kCircle) / 2.0, kCircle, kCircle);
    if (h > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(accentColor, 0.1 * h));
        p.drawEllipse(circle);
    }
    p.setFont(TextStyle::make(18, 300, 0, 1).font());
    p.setPen(ink);
    p.drawText(circle, Qt::AlignCenter, QStringLiteral("+"));
    const double textWidth = width() - 2 * kPaddingX - kCircle - kGap;
    // In a row too narrow for padding, circle and gap the remaining width is negative, so it is
    // held at 0.
    const QRectF text(rtl ? kPaddingX : circle.right() + kGap, 0, std::max(0.0, textWidth), height());
    paintOneLine(p, text, addEntityLabelStyle(), m_label, ink);
    if (keyboardFocus())
        paintFocusRing(p, QRectF(rect()).adjusted(4, 2, -4, -2), 8);
}

} // namespace korvella
