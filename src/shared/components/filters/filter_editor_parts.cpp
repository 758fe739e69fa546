/*
 * Paints three small widgets with QPainter: a section heading, a chip with a close mark, and an
 * outlined add button. Each measures its text in sizeHint and uses the same paddings again in
 * paintEvent, so the two have to change together. The chip follows its own mouse press and
 * release, while the add button passes its callback to PressableControl. A chip never takes itself
 * off the screen: it calls the callback given at construction and the host does the rest.
 */
#include "shared/components/filters/filter_editor_parts.h"

#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kFilterCloseGlyph = 57706;
constexpr char32_t kFilterAddGlyph = 57415;

// Both sizeHint and paintEvent of the heading call this, so the text is measured in the font it is
// drawn in.
TextStyle filterSectionStyle() {
    return TextStyle::make(14, 600, 0.1);
}

TextStyle filterChipStyle() {
    return TextStyle::make(12, 500, 0.5);
}

// Chip geometry: padding, glyph, gaps and close mark.
constexpr double kChipPadX = 10;
constexpr double kChipHeight = 30;
constexpr double kChipGlyph = 14;
constexpr double kChipClose = 16;
constexpr double kChipGap = 6;

// Measures in the chip style, which both the chip and the add button paint with; a different font
// in either would make its size hint wrong.
double filterTextWidth(const QString& text) {
    return QFontMetricsF(filterChipStyle().font()).horizontalAdvance(text);
}

} // namespace

// ---- FilterSectionLabel -------------------------------------------------------------------------------------

FilterSectionLabel::FilterSectionLabel(QString text, QWidget* parent)
    : QWidget(parent)
    , m_text(std::move(text)) {
    // Text painted by hand is not exposed to assistive tools, so the name and role are set
    // explicitly.
    setAccessibleName(m_text);
    setAccessibleRole(this, QAccessible::StaticText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Rounds up so that a fractional width is not cut: 81.2 becomes 82, and paintEvent then has no
// reason to elide at that width. The extra 8 falls below the text because painting starts at the
// top.
QSize FilterSectionLabel::sizeHint() const {
    const TextStyle style = filterSectionStyle();
    const QFontMetricsF metrics(style.font());
    return {int(std::ceil(metrics.horizontalAdvance(m_text))), int(std::ceil(metrics.height())) + 8};
}

void FilterSectionLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const TextStyle style = filterSectionStyle();
    const QFontMetricsF metrics(style.font());
    p.setFont(style.font());
    p.setPen(AppColors::of(this).textSecondary);
    // drawText takes the baseline, so a y of one ascent puts the top of the line at 0.
    p.drawText(QPointF(0, metrics.ascent()), metrics.elidedText(m_text, Qt::ElideRight, width()));
}

// ---- FilterChoiceChip ---------------------------------------------------------------------------------------

FilterChoiceChip::FilterChoiceChip(QString label, char32_t glyph, std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent)
    , m_label(std::move(label))
    , m_glyph(glyph)
    , m_onRemove(std::move(onRemove)) {
    // Tab reaches the chip but a click does not focus it, so Delete and Backspace work after
    // tabbing to it.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(m_label + QStringLiteral(", remove"));
    setAccessibleRole(this, QAccessible::Button);
}

QSize FilterChoiceChip::sizeHint() const {
    // With a label 40.3 wide this is 10 + 14 + 6 + 40.3 + 6 + 16 + 10 = 102.3, rounded up to 103.
    const double w = kChipPadX + kChipGlyph + kChipGap + filterTextWidth(m_label) + kChipGap + kChipClose + kChipPadX;
    return {int(std::ceil(w)), int(kChipHeight)};
}

// Measured from the right edge so it follows the mark when the chip is resized. At width 103 it
// starts at 73 and is 30 wide, reaching the edge; its extra 4 pixels stay inside the 6-pixel gap
// after the label. Mouse handling tests against this box, so it has to move with the mark drawn in
// paintEvent.
QRectF FilterChoiceChip::removeRect() const {
    // A little more than the glyph, so the mark is easy to hit.
    return {width() - kChipPadX - kChipClose - 4, 0, kChipClose + 4 + kChipPadX, double(height())};
}

// Shared by the mouse and the keyboard; without a callback it does nothing.
void FilterChoiceChip::remove() {
    if (m_onRemove)
        m_onRemove();
}

void FilterChoiceChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The half-pixel inset centres the 1-pixel border on whole pixels, which keeps it sharp under
    // antialiasing.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(withOpacity(accentColor, 0.3), 1));
    p.setBrush(withOpacity(accentColor, 0.15));
    p.drawRoundedRect(box, 6, 6);
    if (hasFocus()) {
        p.setPen(QPen(accentColor, 2));
        p.setBrush(Qt::NoBrush);
        // One pixel further in, the 2-pixel ring covers 0.5 to 2.5 from the edge and is not
        // clipped.
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 6, 6);
    }
    const double mid = height() / 2.0;
    IconPainter::paint(p, QRectF(kChipPadX, mid - kChipGlyph / 2, kChipGlyph, kChipGlyph), m_glyph, kChipGlyph,
                       accentColor);
    const TextStyle style = filterChipStyle();
    const QFontMetricsF metrics(style.font());
    const double textLeft = kChipPadX + kChipGlyph + kChipGap;
    // What is left after the same terms sizeHint adds up: at width 103 it is 103 - 30 - 6 - 16 -
    // 10 = 41, enough for a 40.3 label. The floor of 0 keeps a very narrow chip from passing a
    // negative width.
    const double textWidth = std::max(0.0, width() - textLeft - kChipGap - kChipClose - kChipPadX);
    p.setFont(style.font());
    p.setPen(accentColor);
    // Centres the line box on mid, then goes down by the ascent to the baseline.
    p.drawText(QPointF(textLeft, mid - metrics.height() / 2 + metrics.ascent()),
               metrics.elidedText(m_label, Qt::ElideRight, textWidth));
    IconPainter::paint(p, QRectF(width() - kChipPadX - kChipClose, mid - kChipClose / 2, kChipClose, kChipClose),
                       kFilterCloseGlyph, kChipClose, accentColor);
}

// Each press sets the flag afresh, so one outside the mark or with another button clears it. Not
// calling the base leaves the event accepted, so the matching release comes here too.
void FilterChoiceChip::mousePressEvent(QMouseEvent* event) {
    m_pressedOnRemove = event->button() == Qt::LeftButton && removeRect().contains(event->position());
}

// Removes only when press and release both fall in the mark's box; dragging off it before letting
// go cancels.
void FilterChoiceChip::mouseReleaseEvent(QMouseEvent* event) {
    const bool hit = m_pressedOnRemove && event->button() == Qt::LeftButton && removeRect().contains(event->position());
    // Cleared before the callback runs, so nothing here touches the chip after remove().
    m_pressedOnRemove = false;
    if (hit)
        remove();
}

void FilterChoiceChip::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        remove();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- FilterAddButton ----------------------------------------------------------------------------------------

FilterAddButton::FilterAddButton(QString label, std::function<void()> onTap, QWidget* parent)
    : PressableControl(std::move(onTap), parent)
    , m_label(std::move(label)) {
    setAccessibleName(m_label);
    setAccessibleRole(this, QAccessible::Button);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// An unchanged label costs no layout or repaint. A new one needs updateGeometry, because the size
// policy is fixed and the hint depends on the label.
void FilterAddButton::setLabel(QString label) {
    if (label == m_label)
        return;
    m_label = std::move(label);
    setAccessibleName(m_label);
    updateGeometry();
    update();
}

// The first three terms give 34, the x where paintEvent starts the label; the 14 is the right
// padding. A label 50.5 wide gives 98.5, rounded up to 99.
QSize FilterAddButton::sizeHint() const {
    return {int(std::ceil(12 + 16 + 6 + filterTextWidth(m_label) + 14)), 34};
}

void FilterAddButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(withOpacity(colors.textPrimary, 0.1), 1));
    p.setBrush(hovered() || pressed() ? withOpacity(colors.textPrimary, 0.04) : QColor(Qt::transparent));
    p.drawRoundedRect(box, 8, 8);
    if (keyboardFocus()) {
        p.setPen(QPen(accentColor, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 8, 8);
    }
    const double mid = height() / 2.0;
    IconPainter::paint(p, QRectF(12, mid - 8, 16, 16), kFilterAddGlyph, 16, colors.textSecondary);
    const TextStyle style = filterChipStyle();
    const QFontMetricsF metrics(style.font());
    p.setFont(style.font());
    p.setPen(colors.textSecondary);
    // Drawn without eliding, relying on the width from sizeHint.
    p.drawText(QPointF(34, mid - metrics.height() / 2 + metrics.ascent()), m_label);
}

} // namespace korvella
