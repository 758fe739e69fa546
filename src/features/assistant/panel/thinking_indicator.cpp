/*
 * Paints a small bubble with three moving dots while two repeating animations drive it. One
 * animation sets the bubble's scale and the other the dots' height and opacity; both only ask for
 * a repaint, and paintEvent reads their current values. sizeHint and paintEvent share the same
 * paddings and text width, so a change to one measure has to be made in both.
 */
#include "features/assistant/panel/thinking_indicator.h"

#include "shared/components/animation/animation_controller.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace korvella {

namespace {
const TextStyle thinkingStyle = [] {
    TextStyle s = TextStyle::make(12, 400);
    return s;
}();
QString thinkingText() {
    return QStringLiteral("Thinking");
}
int thinkingTextWidth() {
    // Measured in italics because paintEvent draws the label in italics; the extra unit covers
    // slanted ink past the advance.
    QFont font = thinkingStyle.font();
    font.setItalic(true);
    return QFontMetrics(font).horizontalAdvance(thinkingText()) + 1;
}
} // namespace

ThinkingIndicator::ThinkingIndicator(bool showLabel, QWidget* parent)
    : QWidget(parent)
    , m_showLabel(showLabel)
    , m_cycle(new AnimationController(this, std::chrono::milliseconds(1400)))
    , m_breath(new AnimationController(this, std::chrono::milliseconds(2000))) {
    setAccessibleName(thinkingText());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_cycle, &AnimationController::valueChanged, this, [this] { update(); });
    connect(m_breath, &AnimationController::valueChanged, this, [this] { update(); });
    if (!reduceMotionOf(this)) {
        m_cycle->repeat();
        m_breath->repeatReverse();
    } else {
        // Without motion the breath rests at its end, where the scale is 0.8 + 0.2 = 1, so the
        // bubble stands still at full size.
        m_breath->setValue(1);
    }
}

double ThinkingIndicator::dotPhase(double t, int j) {
    // Each dot runs 0.2 of a cycle ahead of the one before, wrapped into 0..1. For t = 0.9 and j =
    // 2, 1.3 wraps to 0.3, and sin(0.3π) gives about 0.81.
    const double p = std::fmod(t + 0.2 * j, 1.0);
    return std::sin(p * std::numbers::pi);
}

QSize ThinkingIndicator::sizeHint() const {
    // Padding 16/12 around three 8-unit dots with 4 between, plus the label; room for the rise and the shadow.
    const int dots = 8 * 3 + 4 * 2;
    const int w = 16 + dots + (m_showLabel ? 10 + thinkingTextWidth() : 0) + 16;
    return {w + 4, 12 + 16 + 12 + 6};
}

void ThinkingIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    static const Curve ease = Curves::easeInOut();
    const double scale = 0.8 + 0.2 * ease.transform(m_breath->value());
    const QSize hint = sizeHint();
    const QRectF box(2, 2, hint.width() - 4, hint.height() - 6);
    p.translate(box.center());
    p.scale(scale, scale);
    p.translate(-box.center());
    for (int i = 3; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(accentColor, 0.025));
        p.drawRoundedRect(box.translated(0, 2).adjusted(-i, -i, i, i), 16 + i, 16 + i);
    }
    p.setPen(QPen(colors.border, 1));
    p.setBrush(colors.surface);
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    const double t = m_cycle->value();
    double x = box.left() + 16;
    const double midY = box.center().y();
    for (int j = 0; j < 3; ++j) {
        const double s = dotPhase(t, j);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(accentColor, 0.4 + 0.6 * s));
        // A dot only moves upwards from the middle line: by 0 at s = 0 and by 4 at s = 1.
        p.drawEllipse(QRectF(x, midY - 4 - 4 * s, 8, 8));
        x += 8 + (j < 2 ? 4 : 0);
    }
    if (m_showLabel) {
        QFont font = thinkingStyle.font();
        font.setItalic(true);
        p.setFont(font);
        p.setPen(colors.textSecondary);
        p.drawText(QRectF(x + 10, box.top(), thinkingTextWidth(), box.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   thinkingText());
    }
}

} // namespace korvella
