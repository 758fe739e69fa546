/*
 * Draws the floating pill with its round badge and toggles the assistant's panel on a click or key
 * press. Three provider watches and the window width feed plain fields, and each change ends in
 * `refresh()`, which brings badge, accessible name, pulse and visibility in line with them. Two
 * animations run beside that: the pulse only scales what is painted, while the label's progress
 * changes the size hint. The owner therefore has to place the button again whenever
 * `placementChanged` is emitted.
 */
#include "features/assistant/panel/assistant_entry_button.h"

#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/assistant/panel/assistant_glyphs.h"
#include "features/knowledge/knowledge_providers.h"
#include "features/settings/synced_toggles.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/ai_panel_state.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace korvella {

namespace {
const QColor entryPaleTerracotta{0xF4, 0xC8, 0xBB};
const QColor entryPeach{0xF4, 0xA0, 0x88};
const QColor entryDarkTerracotta{0xB0, 0x43, 0x2A};
const TextStyle entryLabelStyle = TextStyle::make(13, 600, -0.065, 1.2);
// The narrowest window that still shows the button: 600 does, 599 does not.
constexpr int entryCompactWidth = 600;

QString entryLabelText() {
    return QStringLiteral("Ask Korvella");
}

// Measured once, on the first call, and kept. The text is drawn from x = 50, 2 past the 48 wide
// badge, so the 19 added to its advance leave 17 free at the right end.
int entryLabelWidth() {
    static const int width = QFontMetrics(entryLabelStyle.font()).horizontalAdvance(entryLabelText()) + 2 + 16 + 1;
    return width;
}
} // namespace

// ---- AssistantBadgeIcon

AssistantBadgeIcon::AssistantBadgeIcon(qint64 count, bool hasPending, QWidget* parent)
    : QWidget(parent)
    , m_count(count)
    , m_hasPending(hasPending) {
    setFixedSize(48, 48);
    // Mouse events reach the button underneath as if the badge were not there.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AssistantBadgeIcon::setCount(qint64 count, bool hasPending) {
    // `refresh()` calls this for changes of every kind, so equal values must not cost a repaint.
    if (count == m_count && hasPending == m_hasPending)
        return;
    m_count = count;
    m_hasPending = hasPending;
    update();
}

// The cut at ten keeps the pill short: 9 gives "9", while 10 and 250 both give "9+".
QString AssistantBadgeIcon::badgeTextFor(qint64 count) {
    return count >= 10 ? QStringLiteral("9+") : QString::number(count);
}

QString AssistantBadgeIcon::badgeText() const {
    return m_hasPending ? badgeTextFor(m_count) : QString();
}

void AssistantBadgeIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(7, 7, 34, 34);
    const QPointF middle = circle.center();
    // The glow's centre sits up and to the left of the middle: from (24, 24) it moves by 5.1 and
    // 6.8 to (18.9, 17.2). The farthest rim of the circle is 25.5 away and the gradient reaches
    // 30.6, so a little colour remains at the edge.
    const QPointF focus(middle.x() - 0.3 * 17, middle.y() - 0.4 * 17);
    QRadialGradient gradient(focus, 0.9 * 34);
    gradient.setColorAt(0, withOpacity(entryPeach, 0.45));
    gradient.setColorAt(0.6, withOpacity(accentColor, 0.12));
    gradient.setColorAt(1, withOpacity(accentColor, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawEllipse(circle);
    IconPainter::paint(p, QRectF(14, 14, 20, 20), assistantGlyphs::sparkle, 20, entryDarkTerracotta);
    if (!m_hasPending)
        return;
    const QString text = badgeTextFor(m_count);
    QFont font = TextStyle::make(9.5, 700, 0, 1.0).font();
    const QFontMetricsF metrics(font);
    // At least 16 each way, so a single digit gets a round badge; longer text widens it.
    const qreal w = std::max<qreal>(16, metrics.horizontalAdvance(text) + 8);
    const qreal h = std::max<qreal>(16, metrics.height() + 2);
    // Anchored by its right edge at x = 42, so it grows to the left: 16 wide starts at 26, 20 wide
    // at 22.
    const QRectF pill(48 - 6 - w, 6, w, h);
    p.setBrush(accentColor);
    // The outline has the colour the button fills its pill with, which sets the badge off from the
    // mark.
    p.setPen(QPen(AppColors::of(this).surfaceRaised, 1.5));
    p.drawRoundedRect(pill, h / 2, h / 2);
    p.setPen(Qt::white);
    p.setFont(font);
    p.drawText(pill, Qt::AlignCenter, text);
}

// ---- AssistantEntryButton

bool assistantEntryButtonShown(bool aiEnabled, int windowWidth, bool panelOpen) {
    return aiEnabled && windowWidth >= entryCompactWidth && !panelOpen;
}

QString assistantEntryButtonLabel(qint64 pending) {
    // The spoken label gives the exact number, also where the badge shows "9+".
    if (pending > 0)
        return QStringLiteral("Open AI assistant, ") + QString::number(pending) + QStringLiteral(" pending reviews");
    return QStringLiteral("Open AI assistant");
}

AssistantEntryButton::AssistantEntryButton(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_badge(new AssistantBadgeIcon(0, false, this))
    , m_pulse(new AnimationController(this, std::chrono::milliseconds(2000)))
    , m_label(new AnimationController(this, std::chrono::milliseconds(200))) {
    setObjectName(QStringLiteral("assistantEntryButton"));
    setAttribute(Qt::WA_Hover);
    // Tab reaches the button, but a click on it does not take the focus from elsewhere.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    m_badge->move(0, 0);
    connect(m_pulse, &AnimationController::valueChanged, this, [this] { update(); });
    // The size hint follows the label's progress, so the geometry is announced at each step, not
    // only at the end.
    connect(m_label, &AnimationController::valueChanged, this, [this] {
        updateGeometry();
        emit placementChanged();
        update();
    });
    // The watches come after the badge and the animations exist, because their callbacks run
    // `refresh()`, which uses them.
    m_enabledSub = watch(container, aiEnabledProvider, this, [this](bool on) {
        m_aiEnabled = on;
        refresh();
    });
    m_panelSub = watch(container, aiPanelProvider, this, [this](bool open) {
        m_panelOpen = open;
        refresh();
    });
    m_statsSub = watch(container, patchStatsProvider, this, [this](const AsyncValue<PatchStatsResponse>& stats) {
        m_pending = pendingPatchCount(stats);
        refresh();
    });
}

AssistantEntryButton::~AssistantEntryButton() = default;

void AssistantEntryButton::setWindowWidth(int width) {
    if (width == m_windowWidth)
        return;
    m_windowWidth = width;
    refresh();
}

bool AssistantEntryButton::shouldShow() const {
    return assistantEntryButtonShown(m_aiEnabled, m_windowWidth, m_panelOpen);
}

bool AssistantEntryButton::isPulsing() const {
    return m_pulse->isAnimating();
}

// Goes from 1.0 up to 1.05 where the curve gives 1. Without pending reviews, or with the panel
// open, it is 1.0 whatever the pulse's value is.
double AssistantEntryButton::scale() const {
    if (m_pending <= 0 || m_panelOpen)
        return 1.0;
    static const Curve curve = Curves::easeInOut();
    return 1.0 + 0.05 * curve.transform(m_pulse->value());
}

void AssistantEntryButton::refresh() {
    m_badge->setCount(m_pending, m_pending > 0);
    setAccessibleName(assistantEntryButtonLabel(m_pending));
    if (m_panelOpen || m_pending <= 0) {
        m_pulse->setValue(0);
    } else if (!m_pulse->isAnimating() && !reduceMotionOf(this)) {
        // Started only when it is not running, so a refresh for another reason does not restart
        // the beat midway.
        m_pulse->repeatReverse();
    }
    // `show == isHidden()` holds exactly when the wish and the current state differ, so
    // `placementChanged` is not emitted for a refresh that leaves visibility alone.
    const bool show = shouldShow();
    // Hidden explicitly: a child left unhidden would show with its parent.
    if (show == isHidden()) {
        setVisible(show);
        emit placementChanged();
    }
    update();
}

// Folded it is the 48 square of the badge; with a label width of 120 and the label half open it is
// 48 + 60 = 108.
QSize AssistantEntryButton::sizeHint() const {
    return {48 + int(std::round(entryLabelWidth() * m_label->value())), 48};
}

void AssistantEntryButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const double s = scale();
    // Scales about the centre: the middle moves to the origin, is scaled there and moves back.
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(s, s);
    p.translate(-width() / 2.0, -height() / 2.0);
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The two soft shadows under the pill.
    for (int i = 3; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(QColor(0x3C, 0x28, 0x14), 0.025));
        p.drawRoundedRect(pill.translated(0, 2).adjusted(-i, -i, i, i), 24 + i, 24 + i);
        p.setBrush(withOpacity(QColor(0xB9, 0x48, 0x2F), 0.05));
        p.drawRoundedRect(pill.translated(0, 6).adjusted(i * 2, 0, -i * 2, i), 20, 20);
    }
    p.setPen(QPen(m_hovered ? entryPaleTerracotta : colors.borderStrong, 1));
    p.setBrush(colors.surfaceRaised);
    p.drawRoundedRect(pill, 24, 24);
    const double labelShown = m_label->value();
    if (labelShown > 0) {
        p.save();
        // The text is laid out at its full width and clipped to what lies right of the badge, so
        // it is uncovered as the button widens instead of being squeezed.
        p.setClipRect(QRectF(48, 0, width() - 48, height()));
        p.setPen(colors.textPrimary);
        p.setFont(entryLabelStyle.font());
        p.drawText(QRectF(50, 0, entryLabelWidth(), height()), Qt::AlignLeft | Qt::AlignVCenter, entryLabelText());
        p.restore();
    }
}

void AssistantEntryButton::enterEvent(QEnterEvent*) {
    m_hovered = true;
    if (reduceMotionOf(this))
        m_label->setValue(1);
    else
        m_label->forward();
    update();
}

void AssistantEntryButton::leaveEvent(QEvent*) {
    m_hovered = false;
    if (reduceMotionOf(this))
        m_label->setValue(0);
    else
        m_label->reverse();
    update();
}

// Acts on release and only inside the button, so a press dragged off it does nothing. The button
// hides through the panel watch, not from here.
void AssistantEntryButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_container.read(aiPanelProvider.notifier()).toggle();
}

void AssistantEntryButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        m_container.read(aiPanelProvider.notifier()).toggle();
        return;
    }
    // Other keys go to the base class, which leaves them to the parent.
    QWidget::keyPressEvent(event);
}

} // namespace korvella
