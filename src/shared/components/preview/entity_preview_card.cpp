/*
 * Lays out and paints a tappable summary card that either unfolds a body or runs an open action.
 * The constructor builds a header row and, when a body was given, a hidden block with a divider,
 * the body and perhaps an open button. Presses arrive through activateAt() and pass to tap(),
 * which toggles setExpanded() or calls onOpen. Whether there is a body steers the rest:
 * expandable(), endMark() and tap() depend on it, and m_expansion and m_chevron stay null without
 * it. The layout places an empty widget for the end mark, and paintEvent() draws the glyph over
 * that spot.
 */
#include "shared/components/preview/entity_preview_card.h"

#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/preview/preview_card_parts.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kPreviewChevronGlyph = 0xE246; // expand_more
constexpr char32_t kPreviewArrowGlyph = 0xE09C;   // arrow_forward
constexpr double kPreviewCardRadius = 10;
constexpr int kPreviewEndMark = 20;

TextStyle previewTitleStyle() {
    return TextStyle::make(14, 600, 0, 1.35);
}
TextStyle previewSubtitleStyle() {
    return TextStyle::make(12, 400, 0, 1.35);
}
TextStyle previewOpenStyle() {
    return TextStyle::make(12, 600, 0.2);
}

// The small "Open …" button with an arrow, in the card's accent colour.
class PreviewOpenButton : public PressableControl {
public:
    PreviewOpenButton(QString label, ChipColor color, std::function<void()> onOpen, QWidget* parent = nullptr)
        : PressableControl(std::move(onOpen), parent)
        , m_label(std::move(label))
        , m_color(std::move(color)) {
        setAccessibleName(m_label);
        setAccessibleRole(this, QAccessible::Button);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(previewOpenStyle().font());
        // Left pad 10, label, gap 4, arrow 14 and right pad 10, rounded up: a label 51.3 wide
        // gives 89.3, so 90. paintEvent() uses the same offsets, so change both together.
        return {int(std::ceil(10 + metrics.horizontalAdvance(m_label) + 4 + 14 + 10)), 28};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QColor ink = previewInk(m_color.resolve(this), this);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(ink, hovered() || pressed() ? 0.18 : 0.1));
        p.drawRoundedRect(QRectF(rect()), 6, 6);
        if (keyboardFocus()) {
            p.setPen(QPen(ink, 2));
            p.setBrush(Qt::NoBrush);
            // The 2-wide pen is centred on its path, so pulling the rectangle in by 1 keeps the
            // whole ring inside the widget.
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        }
        const TextStyle style = previewOpenStyle();
        const QFontMetricsF metrics(style.font());
        p.setFont(style.font());
        p.setPen(ink);
        const double mid = height() / 2.0;
        p.drawText(QPointF(10, mid - metrics.height() / 2 + metrics.ascent()), m_label);
        const double arrowLeft = 10 + metrics.horizontalAdvance(m_label) + 4;
        IconPainter::paint(p, QRectF(arrowLeft, mid - 7, 14, 14), kPreviewArrowGlyph, 14, ink,
                           layoutDirection() == Qt::RightToLeft);
    }

private:
    QString m_label;
    ChipColor m_color;
};

// A one-pixel line in the border colour.
class PreviewDivider : public QWidget {
public:
    explicit PreviewDivider(QWidget* parent = nullptr)
        : QWidget(parent) {
        setFixedHeight(1);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), AppColors::of(this).border);
    }
};

} // namespace

// The base gets an empty callback because tap() decides what a press does. The body must read
// m_fields, as the parameter has been moved from.
EntityPreviewCard::EntityPreviewCard(EntityPreviewCardFields fields, QWidget* parent)
    : PressableControl({}, parent)
    , m_fields(std::move(fields)) {
    setAccessibleRole(this, QAccessible::Button);
    setAccessibleName(m_fields.subtitle && !m_fields.subtitle->isEmpty()
                          ? m_fields.title + QStringLiteral(", ") + *m_fields.subtitle
                          : m_fields.title);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    m_header = new QWidget(this);
    m_header->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(10);
    if (m_fields.leading)
        headerRow->addWidget(m_fields.leading, 0, Qt::AlignTop);

    auto* text = new QVBoxLayout;
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(2);
    m_title = new PreviewText(m_fields.title, previewTitleStyle(), std::max(1, m_fields.titleMaxLines),
                              m_fields.titleStruck ? ChipColor::palette(&AppColors::textSecondary)
                                                   : ChipColor::palette(&AppColors::textPrimary));
    m_title->setStruck(m_fields.titleStruck);
    text->addWidget(m_title);
    if (m_fields.subtitle && !m_fields.subtitle->isEmpty()) {
        m_subtitle = new PreviewText(*m_fields.subtitle, previewSubtitleStyle(), std::max(1, m_fields.subtitleMaxLines),
                                     ChipColor::palette(&AppColors::textSecondary));
        text->addWidget(m_subtitle);
    }
    if (!m_fields.chips.isEmpty()) {
        text->addSpacing(2);
        text->addWidget(new PreviewChipRow(m_fields.chips));
    }
    // The title, subtitle and chip row are created without a parent; adding their column to the
    // header's layout makes them children of m_header. The stretch of 1 gives the text the width
    // that the other views leave.
    headerRow->addLayout(text, 1);
    if (m_fields.trailing) {
        m_fields.trailing->setAttribute(Qt::WA_TransparentForMouseEvents);
        headerRow->addWidget(m_fields.trailing, 0, Qt::AlignVCenter);
    }
    m_endSpace = new QWidget;
    m_endSpace->setFixedSize(kPreviewEndMark, kPreviewEndMark);
    m_endSpace->setAttribute(Qt::WA_TransparentForMouseEvents);
    headerRow->addWidget(m_endSpace, 0, Qt::AlignVCenter);
    // This must follow addWidget(), which gives the widget its parent: showing a parentless widget
    // would open it as a window. When there is no mark the hidden widget takes no room in the row.
    m_endSpace->setVisible(endMark() != EndMark::none);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kStripeWidth + 12, 10, 12, 10);
    column->setSpacing(0);
    column->addWidget(m_header);

    if (m_fields.body) {
        m_expansion = new QWidget(this);
        auto* expansion = new QVBoxLayout(m_expansion);
        expansion->setContentsMargins(0, 10, 0, 0);
        expansion->setSpacing(10);
        expansion->addWidget(new PreviewDivider);
        expansion->addWidget(m_fields.body);
        if (m_fields.onOpen) {
            m_openButton =
                new PreviewOpenButton(m_fields.openLabel, m_fields.accent, [this] { m_fields.onOpen(this); });
            expansion->addWidget(m_openButton, 0, Qt::AlignRight);
        }
        column->addWidget(m_expansion);
        m_expansion->hide();
        m_chevron = new AnimationController(this, std::chrono::milliseconds(kChevronMs));
        connect(m_chevron, &AnimationController::valueChanged, this, [this] { update(); });
    }
}

EntityPreviewCard::~EntityPreviewCard() = default;

EntityPreviewCard::EndMark EntityPreviewCard::endMark() const {
    if (expandable())
        return EndMark::chevron;
    return m_fields.onOpen ? EndMark::arrow : EndMark::none;
}

double EntityPreviewCard::chevronTurn() const {
    return m_chevron ? Curves::easeInOut()(m_chevron->value()) : 0.0;
}

// Does nothing without a body or when the state is unchanged. The first test also guards the
// pointers below, since m_expansion and m_chevron are created together with the body.
void EntityPreviewCard::setExpanded(bool expanded) {
    if (!expandable() || expanded == m_expanded)
        return;
    m_expanded = expanded;
    // The body appears or goes at once; just the chevron is animated.
    m_expansion->setVisible(expanded);
    if (reduceMotionOf(this))
        m_chevron->setValue(expanded ? 1.0 : 0.0);
    else if (expanded)
        m_chevron->forward();
    else
        m_chevron->reverse();
    // Showing or hiding the expansion changes the size the card asks for, so the parent layout has
    // to measure it again.
    updateGeometry();
    update();
}

// A body takes precedence over onOpen, so an expandable card opens its item through the button
// inside. With neither, a tap has no effect.
void EntityPreviewCard::tap() {
    if (expandable()) {
        setExpanded(!m_expanded);
        return;
    }
    if (m_fields.onOpen)
        m_fields.onOpen(this);
}

// With a header 40 high, the top margin of 10 puts the expansion at y 50, so the rectangle is 50
// high and the body lies outside it. isVisible() is also false while the card itself is not shown,
// and then the full height is returned.
QRect EntityPreviewCard::headerRect() const {
    // The header row with the card's padding around it: the whole card while collapsed.
    const int bottom = m_expansion && m_expansion->isVisible() ? m_expansion->geometry().top() : height();
    return {0, 0, width(), bottom};
}

QRectF EntityPreviewCard::pressArea() const {
    return QRectF(headerRect());
}

void EntityPreviewCard::activateAt(QPoint) {
    tap();
}

void EntityPreviewCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    // The half-unit inset centres the 1-wide border on the outermost pixels, so the stroke covers
    // 0 to 1 instead of being cut in half by the widget's edge.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, kPreviewCardRadius, kPreviewCardRadius);
    // The hover fill appears just on cards where a tap does something.
    p.fillPath(shape, hovered() && (expandable() || m_fields.onOpen) ? colors.surfaceRaised : colors.surface);
    p.save();
    // The clip rounds the stripe's corners to the card's shape. It is lifted before the border is
    // drawn, or the outer half of that stroke would be lost.
    p.setClipPath(shape);
    p.fillRect(QRectF(0, 0, kStripeWidth, height()), m_fields.accent.resolve(this));
    p.restore();
    p.setPen(QPen(colors.border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    if (keyboardFocus()) {
        p.setPen(QPen(accentColor, 2));
        p.drawRoundedRect(card.adjusted(1, 1, -1, -1), kPreviewCardRadius - 1, kPreviewCardRadius - 1);
    }

    const EndMark mark = endMark();
    if (mark == EndMark::none)
        return;
    // m_endSpace is placed relative to m_header, so the header's position is added to reach card
    // coordinates.
    const QRectF end = QRectF(m_endSpace->geometry()).translated(m_header->pos());
    p.save();
    // With the origin at the centre of the mark, the chevron turns in place; the glyph box then
    // runs from -10 to 10.
    p.translate(end.center());
    if (mark == EndMark::chevron)
        p.rotate(180.0 * chevronTurn());
    const QRectF glyph(-kPreviewEndMark / 2.0, -kPreviewEndMark / 2.0, kPreviewEndMark, kPreviewEndMark);
    IconPainter::paint(p, glyph, mark == EndMark::chevron ? kPreviewChevronGlyph : kPreviewArrowGlyph,
                       mark == EndMark::chevron ? 20 : 16, colors.textTertiary,
                       mark == EndMark::arrow && layoutDirection() == Qt::RightToLeft);
    p.restore();
}

} // namespace korvella
