/*
 * Supplies the card, texts, field, buttons and footer from which people dialogs are put together,
 * and the call that shows such a dialog. The painted widgets look up theme colours at each paint,
 * while the text field copies them into its palette and has to refresh it. Sizes come from the
 * same text styles that the paint code uses, so a change to a style or padding must keep both in
 * step. The footer watches its window and stacks its two rows when the width is compact. Content
 * passed to showPeopleDialog belongs to that call, whether or not a dialog appears.
 */
#include "features/people/people_dialog_parts.h"

#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/shadow/shadow_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

// Shared by sizeHint and paintEvent, so the label is measured in the font it is drawn with; the
// two styles below serve the same purpose.
TextStyle peopleAddButtonStyle() {
    return TextStyle::make(14, 600);
}

TextStyle peopleDialogButtonStyle() {
    return TextStyle::make(14, 500);
}

TextStyle peopleKindTagStyle() {
    return TextStyle::make(12, 500);
}

constexpr int kPeopleKindTagIcon = 14;

} // namespace

// ---- PeopleDialogCard ------------------------------------------------------------------------------------

PeopleDialogCard::PeopleDialogCard(qreal radius, QWidget* parent)
    : QWidget(parent)
    , m_radius(radius) {
    // The shadow spreads over the margin around the card, and what lies behind the widget has to
    // show through there.
    setAttribute(Qt::WA_TranslucentBackground);
}

QRect PeopleDialogCard::cardRect() const {
    // The widget is larger than the visible card by shadowMargin on every side, so content has to
    // be laid out inside this rectangle. With a margin of 20, say, a widget 400 wide shows a card
    // 360 wide.
    return rect().adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
}

void PeopleDialogCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF card(cardRect());
    // The order matters: the surface covers the part of the shadow under the card, and the border
    // goes on top of the surface.
    ShadowPainter::paint(p, card, m_radius, colors.cardShadow);
    p.setPen(Qt::NoPen);
    p.setBrush(colors.surface);
    p.drawRoundedRect(card, m_radius, m_radius);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withOpacity(colors.textPrimary, 0.1), 1));
    // Moved in by half a pixel so that the 1-pixel line lies wholly inside the card's edge instead
    // of straddling it.
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}

// ---- PeopleDialogDivider ---------------------------------------------------------------------------------

PeopleDialogDivider::PeopleDialogDivider(double opacity, QWidget* parent)
    : QWidget(parent)
    , m_opacity(opacity) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PeopleDialogDivider::paintEvent(QPaintEvent*) {
    // The temporary painter ends with this statement, before the widget's paint event returns.
    QPainter(this).fillRect(rect(), withOpacity(AppColors::of(this).textPrimary, m_opacity));
}

// ---- PeopleDialogText ------------------------------------------------------------------------------------

PeopleDialogText::PeopleDialogText(QString text, TextStyle style, QColor AppColors::*role, QWidget* parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_style(std::move(style))
    , m_role(role) {
    setAccessibleName(m_text);
    // The height is one line of the style, whatever the text: a longer text is never wrapped.
    setFixedHeight(int(std::ceil(m_style.lineHeight())));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PeopleDialogText::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(m_text);
    // The size hint depends on the text's width, so the layout has to ask for it again; update
    // alone would only repaint within the old size.
    updateGeometry();
    update();
}

// A valid colour takes the place of the theme role; passing an invalid QColor brings the role
// back.
void PeopleDialogText::setColor(QColor color) {
    m_color = std::move(color);
    update();
}

void PeopleDialogText::setAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    update();
}

QSize PeopleDialogText::sizeHint() const {
    return {int(std::ceil(QFontMetricsF(m_style.font()).horizontalAdvance(m_text))) + 2,
            int(std::ceil(m_style.lineHeight()))};
}

void PeopleDialogText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The role is a pointer to a member of AppColors, read at each paint, so a repaint after a
    // theme switch picks up the new colour. It is read only without a valid m_color, and then it
    // must not be null.
    const QColor color = m_color.isValid() ? m_color : AppColors::of(this).*m_role;
    // Centred text is shortened here by hand, since drawText would let a text wider than the
    // widget run out on both sides. Other alignments go to paintOneLine.
    if (m_alignment & Qt::AlignHCenter) {
        p.setFont(m_style.font());
        p.setPen(color);
        p.drawText(rect(), Qt::AlignCenter, QFontMetricsF(m_style.font()).elidedText(m_text, Qt::ElideRight, width()));
        return;
    }
    paintOneLine(p, QRectF(rect()), m_style, m_text, color);
}

// ---- PeopleEditorField -----------------------------------------------------------------------------------

PeopleEditorField::PeopleEditorField(QString hint, TextStyle textStyle, int maxLength, std::function<void()> onSubmit,
                                     QWidget* parent)
    : QLineEdit(parent) {
    setFrame(false);
    setPlaceholderText(hint);
    setAccessibleName(hint);
    setMaxLength(maxLength);
    setFont(textStyle.font());
    setTextMargins(0, 0, 0, 0);
    // Ten pixels are added to the rounded line height: a line of 20 gives a field of 30.
    setFixedHeight(int(std::ceil(textStyle.lineHeight())) + 10);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The callback moves into the connection and lives as long as the field does. An empty one
    // makes Enter do nothing here.
    connect(this, &QLineEdit::returnPressed, this, [onSubmit = std::move(onSubmit)] {
        if (onSubmit)
            onSubmit();
    });
    applyColors();
}

void PeopleEditorField::applyColors() {
    // setPalette sends a PaletteChange back to this same field, and changeEvent answers that with
    // another applyColors. The flag stops the round there; without it the calls could nest.
    if (m_applying)
        return;
    m_applying = true;
    const AppColors& colors = AppColors::of(this);
    QPalette palette = this->palette();
    // Set for all three groups, so the field looks the same when its window loses the focus or the
    // field is disabled.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, Qt::transparent);
        palette.setColor(group, QPalette::Text, colors.textPrimary);
        palette.setColor(group, QPalette::PlaceholderText, withOpacity(colors.textSecondary, 0.7));
    }
    setPalette(palette);
    m_applying = false;
}

void PeopleEditorField::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    // The theme above the field may have changed (a theme switch): its colours follow.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        applyColors();
}

void PeopleEditorField::showEvent(QShowEvent* event) {
    // Made before the dialog joined the window, the field learns the window's theme here.
    applyColors();
    QLineEdit::showEvent(event);
}

// ---- PeopleEditorKindTag ---------------------------------------------------------------------------------

PeopleEditorKindTag::PeopleEditorKindTag(char32_t icon, QString label, QWidget* parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_label(std::move(label)) {
    setAccessibleName(m_label);
    // This works only after m_label is set, since sizeHint measures it. The size is taken once,
    // for the label given here.
    setFixedSize(sizeHint());
}

QSize PeopleEditorKindTag::sizeHint() const {
    const double text = QFontMetricsF(peopleKindTagStyle().font()).horizontalAdvance(m_label);
    // From left to right: padding 8, icon 14, gap 4, the label, padding 8. A label 40.3 wide gives
    // 74.3, rounded up to 75.
    return {int(std::ceil(8 + kPeopleKindTagIcon + 4 + text + 8)), 28};
}

void PeopleEditorKindTag::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = AppColors::of(this).textSecondary;
    const bool rtl = isRightToLeft();
    // Mirrored by hand for right-to-left: in a tag 75 wide the icon starts at 75 - 8 - 14 = 53
    // instead of 8.
    const QRectF icon(rtl ? width() - 8 - kPeopleKindTagIcon : 8, 0, kPeopleKindTagIcon, height());
    IconPainter::paint(p, icon, m_icon, kPeopleKindTagIcon, ink);
    const double textLeft = 8 + kPeopleKindTagIcon + 4;
    // The text starts at 8 + 14 + 4 = 26. Mirrored in a tag 75 wide, its box runs from 0 to 49,
    // which keeps the gap of 4 before the icon at 53.
    const QRectF text =
        rtl ? QRectF(0, 0, width() - textLeft, height()) : QRectF(textLeft, 0, width() - textLeft, height());
    paintOneLine(p, text, peopleKindTagStyle(), m_label, ink);
}

// ---- PeopleEditorAddButton -------------------------------------------------------------------------------

PeopleEditorAddButton::PeopleEditorAddButton(QString label, std::function<void()> onPressed, QWidget* parent)
    : PressableControl(std::move(onPressed), parent)
    , m_label(std::move(label))
    , m_spin(new AnimationController(this, std::chrono::milliseconds(900))) {
    setAccessibleName(m_label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The ring's angle is read from the animation in paintEvent, so each step needs a repaint to
    // be seen.
    connect(m_spin, &AnimationController::valueChanged, this, [this] { update(); });
}

// Changes only how the button is painted; it does not enable or disable it.
void PeopleEditorAddButton::setNameFilled(bool filled) {
    if (filled == m_filled)
        return;
    m_filled = filled;
    update();
}

void PeopleEditorAddButton::setSaving(bool saving) {
    if (saving == m_saving)
        return;
    m_saving = saving;
    // With reduced motion the ring is still drawn but stands still, so saving remains visible. The
    // end of saving takes the other branch in either case.
    if (saving && !reduceMotionOf(this))
        m_spin->repeat();
    else
        m_spin->stop();
    // Swaps the label and the ring even when the animation reports no new value, as with reduced
    // motion.
    update();
}

QSize PeopleEditorAddButton::sizeHint() const {
    const QFontMetricsF metrics(peopleAddButtonStyle().font());
    // Padding of 16 at each side and 8 above and below. The label counts even while the ring is
    // shown, so the button keeps its width during saving.
    return {int(std::ceil(metrics.horizontalAdvance(m_label))) + 32,
            int(std::ceil(peopleAddButtonStyle().lineHeight())) + 16};
}

void PeopleEditorAddButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF box(rect());
    QColor fill = m_filled ? accentColor : withOpacity(colors.textPrimary, 0.05);
    // Only a filled, enabled button reacts to the pointer. A pressed button is usually hovered
    // too, so pressed is tested first.
    if (m_filled && isEnabled() && pressed())
        fill = fill.darker(110);
    else if (m_filled && isEnabled() && hovered())
        fill = fill.lighter(106);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, 6, 6);
    if (m_saving) {
        const double d = 16;
        const QRectF ring(box.center().x() - d / 2, box.center().y() - d / 2, d, d);
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, from three o'clock and
        // counter-clockwise, so the minus sign turns the ring clockwise. The animation's value
        // serves as a fraction of a turn: 0.25 starts the arc at -0.25 * 360 * 16 = -1440, which
        // is 90 degrees on. The arc spans 270 degrees and leaves a quarter open.
        p.drawArc(ring, int(-m_spin->value() * 360 * 16), 270 * 16);
    } else {
        p.setFont(peopleAddButtonStyle().font());
        p.setPen(m_filled ? QColor(Qt::white) : withOpacity(colors.textSecondary, 0.5));
        p.drawText(box, Qt::AlignCenter, m_label);
    }
    if (keyboardFocus())
        paintFocusRing(p, box, 6);
}

// ---- PeopleDialogButton ----------------------------------------------------------------------------------

PeopleDialogButton::PeopleDialogButton(QString label, QColor AppColors::*role, std::function<void()> onPressed,
                                       QWidget* parent)
    : PressableControl(std::move(onPressed), parent)
    , m_label(std::move(label))
    , m_role(role) {
    setAccessibleName(m_label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Passes a null role on to the other constructor, and that null is what makes paintEvent use the
// fixed colour. Such a button keeps its colour when the theme changes.
PeopleDialogButton::PeopleDialogButton(QString label, QColor color, std::function<void()> onPressed, QWidget* parent)
    : PeopleDialogButton(std::move(label), nullptr, std::move(onPressed), parent) {
    m_color = std::move(color);
}

QSize PeopleDialogButton::sizeHint() const {
    const QFontMetricsF metrics(peopleDialogButtonStyle().font());
    // Padding of 14 at each side and 8 above and below the label.
    return {int(std::ceil(metrics.horizontalAdvance(m_label))) + 28,
            int(std::ceil(peopleDialogButtonStyle().lineHeight())) + 16};
}

void PeopleDialogButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_role ? AppColors::of(this).*m_role : m_color;
    // At rest the button has no background, just its label. Hover and keyboard focus tint it at
    // 0.08 of the label's colour, and a press at 0.14, which wins when several apply.
    if (hovered() || pressed() || keyboardFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(color, pressed() ? 0.14 : 0.08));
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    p.setFont(peopleDialogButtonStyle().font());
    p.setPen(color);
    p.drawText(rect(), Qt::AlignCenter, m_label);
    if (keyboardFocus())
        paintFocusRing(p, QRectF(rect()), 6);
}

// ---- PeopleEditorFooter ----------------------------------------------------------------------------------

namespace {

// A row of widgets with no margins, each after the gap given with it.
QWidget* peopleFooterRow(QWidget* parent, PeopleEditorFooter::Items items) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    bool first = true;
    // The gap belongs in front of its widget, so the first item's gap is ignored: gaps of 5, 8 and
    // 12 leave 8 and 12 between three widgets. Each widget must be non-null, as it is used
    // straight away.
    for (const auto& [widget, gap] : items) {
        if (!first)
            layout->addSpacing(gap);
        first = false;
        // The row takes over the widget from whatever parent it had, so it is deleted along with
        // the row.
        widget->setParent(row);
        layout->addWidget(widget, 0, Qt::AlignVCenter);
    }
    return row;
}

} // namespace

PeopleEditorFooter::PeopleEditorFooter(Items chips, Items buttons, QWidget* parent)
    : QWidget(parent)
    , m_layout(new QBoxLayout(QBoxLayout::LeftToRight, this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
    // The chips' side has the stretch of 1 and takes all spare width, which pushes the buttons to
    // the far end.
    m_layout->addWidget(peopleFooterRow(this, chips), 1, Qt::AlignLeft | Qt::AlignVCenter);
    m_layout->addWidget(peopleFooterRow(this, buttons), 0, Qt::AlignRight | Qt::AlignVCenter);
}

void PeopleEditorFooter::updateCompact() {
    const bool compact = isCompactWidth(this);
    // Runs at each resize of the window, but lays the footer out again only when the compact limit
    // is crossed.
    if (compact == m_compact)
        return;
    m_compact = compact;
    // Compact puts the chips above the buttons with 4 between them; otherwise they stand side by
    // side with 8.
    m_layout->setDirection(compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_layout->setSpacing(compact ? 4 : 8);
    updateGeometry();
}

void PeopleEditorFooter::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The footer is usually built before it has its final window, and it can be shown in another
    // one later. The filter moves along, so just one window is watched and none gets it twice.
    if (window() != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window();
        m_window->installEventFilter(this);
    }
    // Needed on every show, since a change of window brings a new width without a resize event
    // from it.
    updateCompact();
}

bool PeopleEditorFooter::eventFilter(QObject* watched, QEvent* event) {
    // The window's width, not the card's, decides.
    if (watched == m_window && event->type() == QEvent::Resize)
        updateCompact();
    // The resize is only observed: the base class's answer is returned, so the window still
    // handles its own event.
    return QWidget::eventFilter(watched, event);
}

// ---- showPeopleDialog ------------------------------------------------------------------------------------

Overlay* showPeopleDialog(QWidget* context, QWidget* content, bool decorated) {
    OverlayHost* host = context ? OverlayHost::of(context) : nullptr;
    if (!host) {
        // The content is taken over even when there is no host to show it in, so the caller must
        // not touch it after a null result.
        delete content;
        return nullptr;
    }
    OverlayOptions options;
    options.decorated = decorated;
    return host->showDialog(content, options);
}

void setUpPeoplePickerRow(PressableControl* row, const QString& objectName, const QString& accessibleName, int height) {
    row->setObjectName(objectName);
    row->setAccessibleName(accessibleName);
    row->setCursor(Qt::PointingHandCursor);
    // StrongFocus lets a row be reached by Tab as well as by a click.
    row->setFocusPolicy(Qt::StrongFocus);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->setFixedHeight(height);
}

// The left and right values are insets for a left-to-right row and change sides in a right-to-left
// one. A subtitle that is set but empty still counts, so the title then sits in the two-line
// position.
void paintPeopleRowTexts(QPainter& p, const QWidget* row, double left, double right, const QString& title,
                         const TextStyle& titleStyle, const QColor& titleColor,
                         const std::optional<QString>& subtitle) {
    const AppColors& colors = AppColors::of(row);
    // Held at 0 when the insets take up more than the row's width, so no box gets a negative
    // width.
    const double width = std::max(0.0, row->width() - left - right);
    const bool rtl = row->isRightToLeft();
    const auto box = [&](double top, double h) {
        // In a row 300 wide with insets 56 and 16, both boxes are 228 wide. Left-to-right they run
        // from 56 to 284, right-to-left from 16 to 244, which leaves the 56 free on the right.
        return rtl ? QRectF(right, top, width, h) : QRectF(left, top, width, h);
    };
    if (!subtitle) {
        paintOneLine(p, box(0, row->height()), titleStyle, title, titleColor);
        return;
    }
    const TextStyle subtitleStyle = TextStyle::make(12, 400);
    const double titleHeight = std::ceil(titleStyle.lineHeight());
    const double subtitleHeight = std::ceil(subtitleStyle.lineHeight());
    // Centres the two lines as one block: in a row 56 high, with lines of 20 and 16, the title
    // starts at (56 - 36) / 2 = 10 and the subtitle at 30.
    const double top = (row->height() - titleHeight - subtitleHeight) / 2;
    paintOneLine(p, box(top, titleHeight), titleStyle, title, titleColor);
    paintOneLine(p, box(top + titleHeight, subtitleHeight), subtitleStyle, *subtitle, colors.textSecondary);
}

} // namespace korvella
