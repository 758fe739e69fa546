/*
 * Arranges views supplied by an item card inside a rounded frame, and adds press, fold and hover
 * behaviour. The constructor puts the views into a header row and, if details were given, wraps
 * them with a divider and an optional open button in a FoldBox below. Presses reach tap() through
 * activateAt(); it flips the fold by setExpanded() or runs onOpen. Two animation controllers, one
 * for the chevron and one for the hover shadow, request a repaint as their values change, and
 * paintEvent() reads those values. m_fold and m_chevron are null without details, while m_shadow
 * is set for any frame.
 */
#include "shared/components/preview/entity_result_card_frame.h"

#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/layout/fold_box.h"
#include "shared/components/preview/entity_result_card_parts.h"
#include "shared/components/shadow/shadow_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace korvella {

namespace {

constexpr char32_t kFrameChevronGlyph = 0xE246; // expand_more
constexpr char32_t kFrameArrowGlyph = 0xE09C;   // arrow_forward
constexpr double kFrameRadius = 10;
// This strip belongs to the widget but not to the card that cardRect() describes, which leaves the
// shadow some room to show.
constexpr int kFrameOuterSpace = 4; // above and below the card
constexpr int kFrameInset = 12;

// A one-unit line in the border colour.
class FrameDivider : public QWidget {
public:
    FrameDivider() {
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

// Returns a view without a parent; it gets one when a frame adds it to its layout. A limit below 1
// is raised to 1.
ResultCardText* EntityResultCardFrame::titleText(const QString& text, int maxLines, bool struck) {
    auto* view = new ResultCardText(text, TextStyle::make(14, 500, 0, 1.35), std::max(1, maxLines),
                                    struck ? ChipColor::palette(&AppColors::textSecondary)
                                           : ChipColor::palette(&AppColors::textPrimary));
    view->setStruck(struck);
    return view;
}

ResultCardText* EntityResultCardFrame::subtitleText(const QString& text, int maxLines) {
    return new ResultCardText(text, TextStyle::make(12, 400, 0, 1.35), std::max(1, maxLines),
                              ChipColor::palette(&AppColors::textSecondary, 0.85));
}

EntityResultCardFrame::EntityResultCardFrame(EntityResultCardFrameFields fields, QWidget* parent)
    : PressableControl({}, parent)
    , m_fields(std::move(fields)) {
    setAccessibleRole(this, QAccessible::Button);
    const QString sub = subtitle();
    // The name is composed once, from the views as they are now, for example "Report, Due today".
    // A text changed later is not picked up.
    setAccessibleName(sub.isEmpty() ? title() : title() + QStringLiteral(", ") + sub);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    m_header = new QWidget(this);
    m_header->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(0, 0, 0, 0);
    // Spacing is 0 and the gaps are added by hand next to each optional view, so an absent view
    // leaves no gap behind.
    row->setSpacing(0);
    if (m_fields.leading) {
        m_fields.leading->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(m_fields.leading, 0, Qt::AlignTop);
        row->addSpacing(12);
    }
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (m_fields.title)
        column->addWidget(m_fields.title);
    if (m_fields.subtitle) {
        column->addSpacing(4);
        column->addWidget(m_fields.subtitle);
    }
    if (!m_fields.metaChips.isEmpty()) {
        column->addSpacing(6);
        column->addWidget(new MetaChipRow(m_fields.metaChips));
    }
    row->addLayout(column, 1);
    if (m_fields.trailing) {
        m_fields.trailing->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addSpacing(8);
        row->addWidget(m_fields.trailing, 0, Qt::AlignVCenter);
    }
    if (endMark() != EndMark::none) {
        // These sizes match the glyph boxes in paintEvent(), 18 for the chevron and 12 for the
        // arrow. Without a mark m_endSpace stays null, which paintEvent() checks.
        const int size = endMark() == EndMark::chevron ? 18 : 12;
        row->addSpacing(4);
        m_endSpace = new QWidget;
        m_endSpace->setFixedSize(size, size);
        m_endSpace->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(m_endSpace, 0, Qt::AlignVCenter);
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(kAccentWidth + kFrameInset, kFrameOuterSpace + kFrameInset, kFrameInset,
                              kFrameOuterSpace + kFrameInset);
    outer->setSpacing(0);
    outer->addWidget(m_header);

    if (m_fields.details) {
        auto* details = new QWidget;
        auto* fold = new QVBoxLayout(details);
        // The gap above the divider is inside the folded widget, so it folds away with the
        // details.
        fold->setContentsMargins(0, 12, 0, 0);
        fold->setSpacing(0);
        fold->addWidget(new FrameDivider);
        fold->addSpacing(12);
        fold->addWidget(m_fields.details);
        if (m_fields.onOpen) {
            m_openButton = new OpenItemButton(m_fields.openLabel, m_fields.accent, [this] { m_fields.onOpen(this); });
            fold->addSpacing(8);
            fold->addWidget(m_openButton, 0, Qt::AlignRight);
        }
        m_fold = new FoldBox(details, std::chrono::milliseconds(kFoldMs), Curves::easeInOut(), false);
        outer->addWidget(m_fold);
        m_chevron = new AnimationController(this, std::chrono::milliseconds(kChevronMs));
        connect(m_chevron, &AnimationController::valueChanged, this, [this] { update(); });
    }
    m_shadow = new AnimationController(this, std::chrono::milliseconds(kShadowMs));
    connect(m_shadow, &AnimationController::valueChanged, this, [this] { update(); });
}

EntityResultCardFrame::~EntityResultCardFrame() = default;

// Uses the text when the view is a ResultCardText, the accessible name for another kind of widget,
// and an empty string when there is no view.
QString EntityResultCardFrame::title() const {
    const auto* view = titleView();
    return view ? view->text() : (m_fields.title ? m_fields.title->accessibleName() : QString());
}

QString EntityResultCardFrame::subtitle() const {
    const auto* view = subtitleView();
    return view ? view->text() : (m_fields.subtitle ? m_fields.subtitle->accessibleName() : QString());
}

// qobject_cast gives null both for a null pointer and for a widget of another class, so callers
// must check the result.
ResultCardText* EntityResultCardFrame::titleView() const {
    return qobject_cast<ResultCardText*>(m_fields.title);
}

ResultCardText* EntityResultCardFrame::subtitleView() const {
    return qobject_cast<ResultCardText*>(m_fields.subtitle);
}

// The constructor calls this before m_fold and m_chevron exist, so it must rely on m_fields alone.
EntityResultCardFrame::EndMark EntityResultCardFrame::endMark() const {
    if (expandable())
        return EndMark::chevron;
    return m_fields.onOpen ? EndMark::arrow : EndMark::none;
}

double EntityResultCardFrame::chevronTurn() const {
    return m_chevron ? Curves::easeInOut()(m_chevron->value()) : 0.0;
}

double EntityResultCardFrame::shadowAmount() const {
    return m_shadow->value();
}

void EntityResultCardFrame::setExpanded(bool expanded) {
    if (!expandable() || expanded == m_expanded)
        return;
    m_expanded = expanded;
    m_fold->setOpen(expanded);
    // A card that is not visible jumps to the end value too, so it does not come into view with
    // its chevron partway round.
    if (!isVisible() || reduceMotionOf(this))
        m_chevron->setValue(expanded ? 1.0 : 0.0);
    else
        m_chevron->animateTo(expanded ? 1.0 : 0.0);
    updateGeometry();
    update();
}

void EntityResultCardFrame::tap() {
    if (expandable()) {
        setExpanded(!m_expanded);
        return;
    }
    if (m_fields.onOpen)
        m_fields.onOpen(this);
}

// For a widget of 300 by 80 this is 0.5 to 299.5 across and 4.5 to 75.5 down. The extra 0.5 lets
// the 1-wide border fill whole pixels.
QRectF EntityResultCardFrame::cardRect() const {
    return QRectF(rect()).adjusted(0.5, kFrameOuterSpace + 0.5, -0.5, -kFrameOuterSpace - 0.5);
}

// With a header 40 high the fold starts at 4 + 12 + 40 = 56, and adding the inset of 12 gives 68,
// the top of the divider. Testing the fold's height instead of m_expanded keeps the details out of
// the area while a closing fold still has height.
QRect EntityResultCardFrame::headerRect() const {
    // The row with the card's inset around it: the whole card while the details are closed.
    const int bottom = m_fold && m_fold->height() > 0 ? m_fold->geometry().top() + kFrameInset : height();
    return {0, 0, width(), bottom};
}

QRectF EntityResultCardFrame::pressArea() const {
    return QRectF(headerRect());
}

bool EntityResultCardFrame::takesPresses() const {
    return expandable() || bool(m_fields.onOpen);
}

void EntityResultCardFrame::activateAt(QPoint) {
    tap();
}

void EntityResultCardFrame::enterEvent(QEnterEvent* event) {
    PressableControl::enterEvent(event);
    if (reduceMotionOf(this))
        m_shadow->setValue(1);
    else
        m_shadow->animateTo(1);
    // The fill and border follow hovered() directly, so they need a repaint that does not wait for
    // the shadow's animation.
    update();
}

void EntityResultCardFrame::leaveEvent(QEvent* event) {
    PressableControl::leaveEvent(event);
    if (reduceMotionOf(this))
        m_shadow->setValue(0);
    else
        m_shadow->animateTo(0);
    update();
}

void EntityResultCardFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF card = cardRect();
    const double shadow = m_shadow->value();
    if (shadow > 0) {
        // The list is copied because the theme's own shadows must stay unchanged. Scaling the
        // alpha fades them in: an alpha of 0.2 at a shadow value of 0.5 becomes 0.1.
        QList<BoxShadow> shadows = colors.cardShadow;
        for (BoxShadow& s : shadows)
            s.color = withOpacity(s.color, s.color.alphaF() * shadow);
        ShadowPainter::paint(p, card, kFrameRadius, shadows);
    }
    QPainterPath shape;
    shape.addRoundedRect(card, kFrameRadius, kFrameRadius);
    p.fillPath(shape, hovered() ? colors.surfaceRaised : colors.surface);
    p.save();
    p.setClipPath(shape);
    p.fillRect(QRectF(card.left(), card.top(), kAccentWidth, card.height()), m_fields.accent.resolve(this));
    p.restore();
    p.setPen(QPen(hovered() ? colors.borderStrong : colors.border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    if (keyboardFocus()) {
        p.setPen(QPen(accentColor, 2));
        p.drawRoundedRect(card.adjusted(1, 1, -1, -1), kFrameRadius - 1, kFrameRadius - 1);
    }

    const EndMark mark = endMark();
    if (mark == EndMark::none || !m_endSpace)
        return;
    const QRectF end = QRectF(m_endSpace->geometry()).translated(m_header->pos());
    p.save();
    p.translate(end.center());
    if (mark == EndMark::chevron) {
        p.rotate(180.0 * chevronTurn());
        IconPainter::paint(p, QRectF(-9, -9, 18, 18), kFrameChevronGlyph, 18, colors.textTertiary);
    } else {
        IconPainter::paint(p, QRectF(-6, -6, 12, 12), kFrameArrowGlyph, 12, colors.textFaint,
                           layoutDirection() == Qt::RightToLeft);
    }
    p.restore();
}

} // namespace korvella
