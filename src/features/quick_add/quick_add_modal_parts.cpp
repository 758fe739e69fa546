#include "features/quick_add/quick_add_modal_parts.h"

#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <chrono>
#include <cmath>

namespace korvella {
namespace {

constexpr char32_t kCalendarGlyph = 0xE122;
constexpr char32_t kRepeatGlyph = 0xE3BB;
constexpr char32_t kQuickAddModalPartsFlagGlyph = 0xE28E;
constexpr char32_t kQuickAddModalPartsCloseGlyph = 0xE16A;
constexpr char32_t kTagGlyph = 0xE640;

char32_t pillGlyph(NaturalLanguageTokenType kind) {
    switch (kind) {
    case NaturalLanguageTokenType::date:
        return kCalendarGlyph;
    case NaturalLanguageTokenType::recurrence:
        return kRepeatGlyph;
    case NaturalLanguageTokenType::priority:
        break;
    }
    return kQuickAddModalPartsFlagGlyph;
}

TextStyle tabStyle(bool selected) {
    return TextStyle::make(12, selected ? 700 : 400);
}

TextStyle pillStyle() {
    return TextStyle::make(11, 600);
}

TextStyle submitStyle() {
    return TextStyle::make(14, 600);
}

} // namespace

// ---- QuickAddTypeTab ---------------------------------------------------------------------------------------

QuickAddTypeTab::QuickAddTypeTab(char32_t icon, QString label, std::function<void()> onTap, QWidget* parent)
    : PressableControl(std::move(onTap), parent)
    , m_icon(icon)
    , m_label(std::move(label))
    , m_bar(new AnimationController(this, std::chrono::milliseconds(150))) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_bar, &AnimationController::valueChanged, this, [this] { update(); });
}

void QuickAddTypeTab::setSelected(bool selected) {
    if (m_selected == selected)
        return;
    m_selected = selected;
    if (reduceMotionOf(this))
        m_bar->setValue(selected ? 1 : 0);
    else
        m_bar->animateTo(selected ? 1 : 0);
    update();
}

QSize QuickAddTypeTab::sizeHint() const {
    const double text = QFontMetricsF(tabStyle(true).font()).horizontalAdvance(m_label);
    return {int(std::ceil(4 + 15 + 6 + text + 4)), 30};
}

void QuickAddTypeTab::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QColor color = m_selected ? accentColor : colors.textTertiary;
    const double contentHeight = 24;
    IconPainter::paint(p, QRectF(4, (contentHeight - 15) / 2, 15, 15), m_icon, 15, color);
    const QFont font = tabStyle(m_selected).font();
    p.setFont(font);
    p.setPen(color);
    p.drawText(QRectF(4 + 15 + 6, 0, width() - (4 + 15 + 6), contentHeight), Qt::AlignVCenter | Qt::AlignLeft, m_label);
    if (const double t = m_bar->value(); t > 0) {
        const double w = 24 * t;
        p.setPen(Qt::NoPen);
        p.setBrush(accentColor);
        p.drawRoundedRect(QRectF((width() - w) / 2, contentHeight + 2, w, 1.5), 0.75, 0.75);
    }
    if (keyboardFocus())
        paintFocusRing(p, QRectF(rect()), 4);
}

// ---- QuickAddPillView --------------------------------------------------------------------------------------

QuickAddPillView::QuickAddPillView(const QuickAddPill& pill, std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent)
    , m_pill(pill)
    , m_onDismiss(std::move(onDismiss)) {
    setAccessibleName(pill.label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize QuickAddPillView::sizeHint() const {
    const double text = QFontMetricsF(pillStyle().font()).horizontalAdvance(m_pill.label);
    return {int(std::ceil(8 + 13 + 4 + text + 4 + 12 + 6)), 24};
}

QRectF QuickAddPillView::closeRect() const {
    return {width() - 6.0 - 12, (height() - 12) / 2.0, 12, 12};
}

void QuickAddPillView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(m_pill.color, 0.12));
    p.drawRoundedRect(box, 6, 6);
    IconPainter::paint(p, QRectF(8, (box.height() - 13) / 2, 13, 13), pillGlyph(m_pill.kind), 13, m_pill.color);
    const QFont font = pillStyle().font();
    p.setFont(font);
    p.setPen(m_pill.color);
    const QRectF text(8 + 13 + 4, 0, box.width() - (8 + 13 + 4) - (4 + 12 + 6), box.height());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(font).elidedText(m_pill.label, Qt::ElideRight, text.width() + 0.5));
    IconPainter::paint(p, closeRect(), kQuickAddModalPartsCloseGlyph, 12, m_pill.color);
}

void QuickAddPillView::mouseReleaseEvent(QMouseEvent* event) {
    // Only the close mark dismisses; a little slack around it makes it easier to hit.
    if (event->button() == Qt::LeftButton && closeRect().adjusted(-4, -6, 4, 6).contains(event->position()) &&
        m_onDismiss) {
        event->accept();
        m_onDismiss();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// ---- QuickAddParsePreview ----------------------------------------------------------------------------------

QuickAddParsePreview::QuickAddParsePreview(std::function<void(NaturalLanguageTokenType)> onDismiss, QWidget* parent)
    : QWidget(parent)
    , m_onDismiss(std::move(onDismiss))
    , m_row(new QHBoxLayout(this)) {
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(8);
    m_row->addStretch(1);
}

void QuickAddParsePreview::setPills(const QList<QuickAddPill>& pills) {
    if (pills == m_pills)
        return;
    m_pills = pills;
    for (QuickAddPillView* view : m_views)
        delete view;
    m_views.clear();
    int at = 0;
    for (const QuickAddPill& pill : pills) {
        const NaturalLanguageTokenType kind = pill.kind;
        auto* view = new QuickAddPillView(
            pill,
            [this, kind] {
                // Deferred: dismissing rebuilds the pills, the pressed one among them.
                QMetaObject::invokeMethod(
                    this, [this, kind] { m_onDismiss(kind); }, Qt::QueuedConnection);
            },
            this);
        m_row->insertWidget(at++, view);
        m_views.append(view);
    }
}

// ---- QuickAddSubmitButton ----------------------------------------------------------------------------------

QuickAddSubmitButton::QuickAddSubmitButton(std::function<void()> onTap, QWidget* parent)
    : PressableControl(std::move(onTap), parent)
    , m_spin(new AnimationController(this, std::chrono::milliseconds(900))) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_spin, &AnimationController::valueChanged, this, [this] { update(); });
}

void QuickAddSubmitButton::setLabel(QString label) {
    if (label == m_label)
        return;
    m_label = std::move(label);
    setAccessibleName(m_label);
    updateGeometry();
    update();
}

void QuickAddSubmitButton::setSubmitting(bool submitting) {
    if (submitting == m_submitting)
        return;
    m_submitting = submitting;
    if (submitting && !reduceMotionOf(this))
        m_spin->repeat();
    else
        m_spin->stop();
    update();
}

QSize QuickAddSubmitButton::sizeHint() const {
    const double text = QFontMetricsF(submitStyle().font()).horizontalAdvance(QStringLiteral("Add task"));
    const double own = QFontMetricsF(submitStyle().font()).horizontalAdvance(m_label);
    return {int(std::ceil(std::max(text, own) + 32)), 36};
}

void QuickAddSubmitButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF box(rect());
    const bool enabled = isEnabled() || m_submitting;
    p.setPen(Qt::NoPen);
    QColor fill = enabled ? accentColor : withOpacity(colors.textPrimary, 0.08);
    if (enabled && pressed())
        fill = fill.darker(110);
    else if (enabled && hovered())
        fill = fill.lighter(106);
    p.setBrush(fill);
    p.drawRoundedRect(box, 8, 8);
    if (m_submitting) {
        const double d = 16;
        const QRectF ring(box.center().x() - d / 2, box.center().y() - d / 2, d, d);
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        const int start = int(-m_spin->value() * 360 * 16);
        p.drawArc(ring, start, 270 * 16);
    } else {
        p.setFont(submitStyle().font());
        p.setPen(enabled ? QColor(Qt::white) : withOpacity(colors.textSecondary, 0.6));
        p.drawText(box, Qt::AlignCenter, m_label);
    }
    if (keyboardFocus())
        paintFocusRing(p, box, 8);
}

} // namespace korvella
