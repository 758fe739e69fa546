/*
 * Draws a three-way switch for the theme preference, with a raised card that slides to the chosen
 * segment. A tap or key press ends in tapSegment, which only reports the choice through the
 * callback; the card moves when the owner answers with setPreference. That call sets the start and
 * end of the slide, and each animation tick repaints at cardPosition. Painting and hit testing
 * both take their geometry from segmentRect, so what is drawn and what reacts stay aligned.
 */
#include "app/settings/theme_segmented_control.h"

#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/shadow/shadow_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

constexpr double kThemeTrackInset = 3;
constexpr double kThemeTrackRadius = 10;
constexpr double kThemeCardRadius = 8;
constexpr double kThemeSegmentPadding = 12;
constexpr double kThemeIconSize = 16;
constexpr double kThemeIconGap = 6;
constexpr int kThemeControlHeight = 36;

// Shared by sizeHint and paintEvent: both must measure with the same font, or labels could be
// elided at the hinted size.
TextStyle themeSegmentLabelStyle() {
    return TextStyle::make(12, 600);
}

char32_t themeSegmentGlyph(ThemePreference preference) {
    switch (preference) {
    case ThemePreference::system:
        return 0xE30B; // computer
    case ThemePreference::light:
        return 0xF4BC; // wb_sunny
    case ThemePreference::dark:
        return 0xE1B0; // dark_mode
    }
    // Reached only by a value outside the listed enumerators; it gets the system glyph, matching
    // segmentOf, which puts such a value in segment 0.
    return 0xE30B;
}

} // namespace

// Start and end of the slide are the same segment, so the card rests on the initial preference
// whatever the animation value is.
ThemeSegmentedControl::ThemeSegmentedControl(ThemePreference preference, std::function<void(ThemePreference)> onSelect,
                                             QWidget* parent)
    : QWidget(parent)
    , m_preference(preference)
    , m_onSelect(std::move(onSelect))
    , m_motion(std::make_unique<AnimationController>(this, std::chrono::milliseconds(160), std::nullopt, 1.0))
    , m_from(segmentOf(preference))
    , m_to(segmentOf(preference)) {
    setObjectName(QStringLiteral("themeSegmentedControl"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Theme"));
    setAccessibleDescription(labelOf(preference));
    setAccessibleRole(this, QAccessible::PageTabList);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(m_motion.get(), &AnimationController::valueChanged, this, [this] { update(); });
}

ThemeSegmentedControl::~ThemeSegmentedControl() = default;

// The inverse of segmentOf for 0 to 2. Every other index also gives system, so callers check the
// range first, as tapSegment does.
ThemePreference ThemeSegmentedControl::preferenceAt(int segment) {
    switch (segment) {
    case 1:
        return ThemePreference::light;
    case 2:
        return ThemePreference::dark;
    default:
        return ThemePreference::system;
    }
}

int ThemeSegmentedControl::segmentOf(ThemePreference preference) {
    switch (preference) {
    case ThemePreference::system:
        return 0;
    case ThemePreference::light:
        return 1;
    case ThemePreference::dark:
        return 2;
    }
    return 0;
}

QString ThemeSegmentedControl::labelOf(ThemePreference preference) {
    switch (preference) {
    case ThemePreference::system:
        return QStringLiteral("System");
    case ThemePreference::light:
        return QStringLiteral("Light");
    case ThemePreference::dark:
        return QStringLiteral("Dark");
    }
    return {};
}

// Moves the card without calling the callback, so an owner may call it from inside the callback
// without a loop. An unchanged preference returns early and leaves a running slide alone.
void ThemeSegmentedControl::setPreference(ThemePreference preference) {
    if (preference == m_preference)
        return;
    // Must be read before m_to changes, since cardPosition depends on it. A slide from 0 to 2
    // interrupted at an eased value of 0.5 stands at 1, and the next one starts there instead of
    // jumping.
    m_from = cardPosition();
    m_to = segmentOf(preference);
    m_preference = preference;
    setAccessibleDescription(labelOf(preference));
    // With reduced motion, or while nobody can see the slide, the card goes straight to its end:
    // at 1.0 the position equals m_to.
    if (reduceMotionOf(this) || !isVisible())
        m_motion->setValue(1.0);
    else
        m_motion->forward(0.0);
    update();
}

// The position is in segment units and may be fractional: 0.5 is halfway between the first two
// segments.
double ThemeSegmentedControl::cardPosition() const {
    static const Curve curve = Curves::easeOutCubic();
    return m_from + (m_to - m_from) * curve(m_motion->value());
}

// Splits the width inside the track inset equally. At a width of 300 the inner width is 294 and
// each of three segments is 98 wide, so segment 1 starts at 101.
QRectF ThemeSegmentedControl::segmentRect(int segment) const {
    const double inner = width() - 2 * kThemeTrackInset;
    const double each = inner / segmentCount;
    return {kThemeTrackInset + segment * each, kThemeTrackInset, each, height() - 2 * kThemeTrackInset};
}

// Returns -1 on the inset around the segments. QRectF counts its edges as inside, so a point on a
// shared border goes to the left segment.
int ThemeSegmentedControl::segmentAt(QPointF point) const {
    for (int segment = 0; segment < segmentCount; ++segment) {
        if (segmentRect(segment).contains(point))
            return segment;
    }
    return -1;
}

// Leaves m_preference untouched and also reports a tap on the segment already chosen, so the
// callback must accept repeats.
void ThemeSegmentedControl::tapSegment(int segment) {
    if (segment < 0 || segment >= segmentCount)
        return;
    selectionFeedback();
    if (m_onSelect)
        m_onSelect(preferenceAt(segment));
}

QSize ThemeSegmentedControl::sizeHint() const {
    const QFontMetricsF metrics(themeSegmentLabelStyle().font());
    double widest = 0;
    for (int segment = 0; segment < segmentCount; ++segment)
        widest = std::max(widest, metrics.horizontalAdvance(labelOf(preferenceAt(segment))));
    // Segments are equally wide, so the widest label sizes them all. A label of 40 gives 16 + 6 +
    // 40 + 24 = 86 each, and 3 * 86 + 6 = 264 in total.
    const double each = kThemeIconSize + kThemeIconGap + widest + 2 * kThemeSegmentPadding;
    return {int(std::ceil(segmentCount * each + 2 * kThemeTrackInset)), kThemeControlHeight};
}

QSize ThemeSegmentedControl::minimumSizeHint() const {
    return sizeHint();
}

void ThemeSegmentedControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF track(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(colors.surfaceSunken);
    p.drawRoundedRect(track, kThemeTrackRadius, kThemeTrackRadius);

    const double at = cardPosition();
    QRectF card = segmentRect(0);
    // Shifts by whole segment widths: at 0.5 with segments 98 wide, the card's left edge goes from
    // 3 to 52.
    card.translate(at * card.width(), 0);
    ShadowPainter::paint(p, card, kThemeCardRadius, colors.cardShadow);
    p.setPen(Qt::NoPen);
    p.setBrush(colors.surface);
    p.drawRoundedRect(card, kThemeCardRadius, kThemeCardRadius);

    const TextStyle style = themeSegmentLabelStyle();
    const QFont font = style.font();
    const QFontMetricsF metrics(font);
    p.setFont(font);
    for (int segment = 0; segment < segmentCount; ++segment) {
        const ThemePreference preference = preferenceAt(segment);
        // Colors follow the moving card, not the stored preference. At 0.25 the segments get 0.75,
        // 0.25 and 0; the clamp stops distant ones going negative.
        const double nearness = std::clamp(1.0 - std::abs(at - segment), 0.0, 1.0);
        const QRectF box = segmentRect(segment);
        const QString label = labelOf(preference);
        // Caps the label at the room left beside icon, gap and padding: 52 in a segment 98 wide.
        // In a very narrow one this turns negative, hence the max with 0 below.
        const double labelWidth = std::min(metrics.horizontalAdvance(label),
                                           box.width() - kThemeIconSize - kThemeIconGap - 2 * kThemeSegmentPadding);
        const double contentWidth = kThemeIconSize + kThemeIconGap + std::max(0.0, labelWidth);
        const double left = box.left() + (box.width() - contentWidth) / 2;
        const QRectF iconBox(left, box.center().y() - kThemeIconSize / 2, kThemeIconSize, kThemeIconSize);
        IconPainter::paint(p, iconBox, themeSegmentGlyph(preference), kThemeIconSize,
                           blendColors(colors.textTertiary, accentColor, nearness));
        p.setPen(blendColors(colors.textSecondary, colors.textPrimary, nearness));
        const QRectF labelBox(iconBox.right() + kThemeIconGap, box.top(), std::max(0.0, labelWidth), box.height());
        p.drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter,
                   metrics.elidedText(label, Qt::ElideRight, labelBox.width()));
    }
    if (m_keyboardFocus) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(accentColor, 2));
        // A pen 2 wide is centered on its path, so insetting by 1 keeps the whole ring inside the
        // widget.
        p.drawRoundedRect(track.adjusted(1, 1, -1, -1), kThemeTrackRadius, kThemeTrackRadius);
    }
}

void ThemeSegmentedControl::mousePressEvent(QMouseEvent* event) {
    // Pressing another button stores -1, which also cancels a left press in progress.
    m_pressedSegment = event->button() == Qt::LeftButton ? segmentAt(event->position()) : -1;
    event->accept();
}

void ThemeSegmentedControl::mouseReleaseEvent(QMouseEvent* event) {
    // Cleared before any check, so no release leaves an old press behind.
    const int pressed = std::exchange(m_pressedSegment, -1);
    if (event->button() != Qt::LeftButton || pressed < 0)
        return;
    // A tap counts only where it began, so dragging off a segment cancels it.
    if (segmentAt(event->position()) == pressed)
        tapSegment(pressed);
}

void ThemeSegmentedControl::keyPressEvent(QKeyEvent* event) {
    // Arrows step from the stored preference, not from the sliding card. At either end the clamp
    // reports the current segment again.
    const int current = segmentOf(m_preference);
    switch (event->key()) {
    case Qt::Key_Left:
        tapSegment(std::max(0, current - 1));
        break;
    case Qt::Key_Right:
        tapSegment(std::min(segmentCount - 1, current + 1));
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        tapSegment(current);
        break;
    default:
        // Unhandled keys go to the base class, which ignores them so that a parent can receive
        // them, Tab aside.
        QWidget::keyPressEvent(event);
    }
}

void ThemeSegmentedControl::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The ring marks keyboard focus only.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    update();
}

void ThemeSegmentedControl::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    m_keyboardFocus = false;
    update();
}

} // namespace korvella
