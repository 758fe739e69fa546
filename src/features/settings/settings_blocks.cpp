/*
 * Builds the widgets of a settings screen: toned texts and icons, dividers, sections, cards and
 * several kinds of row. A section stacks cards and a card stacks rows, and the layouts take over
 * the widgets handed in, so the container becomes their parent and deletes them. Texts and icons
 * store a colour, so they look it up again when shown, reparented or told of a theme change;
 * dividers and cards ask the theme while painting. Rows store no setting themselves: taps and
 * switch changes go to the callback given at construction. The control row also watches its
 * window's width to choose between two arrangements.
 */
#include "features/settings/settings_blocks.h"

#include "features/scheduling/schedule_controls.h"
#include "shared/components/icon/icon_view.h"
#include "shared/components/rows/hover_surface.h"
#include "shared/components/sections/collapsible_section_header.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/components/theme/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace korvella {
namespace {

constexpr char32_t kSettingsChevronGlyph = 0xE15F; // chevron_right
constexpr int kSettingsRowMinHeight = 48;
constexpr int kSettingsStackedMinHeight = 56;

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when a role is added.
TextStyle settingsTextStyle(SettingsText::Role role) {
    switch (role) {
    case SettingsText::Role::cardTitle:
        return TextStyle::make(13, 700);
    case SettingsText::Role::rowTitle:
    case SettingsText::Role::actionLabel:
        return TextStyle::make(14, 500);
    case SettingsText::Role::subtitle:
        return TextStyle::make(12, 400);
    case SettingsText::Role::infoLabel:
        return TextStyle::make(11, 700, 1.76);
    }
    // Reached only by a value outside the enumerators above.
    return TextStyle::make(14, 400);
}

// A text block: the title and, when given, the subtitle below it.
QWidget* settingsTextBlock(const QString& title, const std::optional<QString>& subtitle) {
    // The block is returned without a parent, so the caller must put it into a layout or give it a
    // parent, or nobody deletes it.
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(new SettingsText(title, SettingsText::Role::rowTitle, SettingsText::Tone::primary));
    // An empty subtitle counts as none. SettingsSwitchRow passes a plain QString, which always
    // arrives as a filled optional, so the test for emptiness is what keeps a blank line out of
    // its block.
    if (subtitle && !subtitle->isEmpty())
        column->addWidget(new SettingsText(*subtitle, SettingsText::Role::subtitle, SettingsText::Tone::secondary));
    return block;
}

} // namespace

// The capitals of an infoLabel are made here, once, from the constructor's text; a text set later
// is shown as it is given.
SettingsText::SettingsText(const QString& text, Role role, Tone tone, QWidget* parent)
    : WrappedLabel(role == Role::infoLabel ? text.toUpper() : text, parent)
    , m_tone(tone) {
    setFont(settingsTextStyle(role).font());
    // Plain text shows a title such as "<b>" literally instead of letting the label detect rich
    // text.
    setTextFormat(Qt::PlainText);
    applyTone();
}

// These widgets are mostly built without a parent, so the constructor cannot yet know the theme
// they will sit in. ParentChange and Show bring the colour up to date once they are placed. The
// event still goes on to the base class, which has its own work to do with it.
bool SettingsText::event(QEvent* event) {
    if (event->type() == ThemeChangeEvent::type() || event->type() == QEvent::Show ||
        event->type() == QEvent::ParentChange)
        applyTone();
    return WrappedLabel::event(event);
}

// The theme is found through the widget, so the answer can change when the widget moves to another
// parent. A tone that is neither primary nor secondary gets the tertiary text colour.
QColor settingsToneColor(const QWidget* context, SettingsText::Tone tone) {
    const AppColors& colors = AppColors::of(context);
    return tone == SettingsText::Tone::primary     ? colors.textPrimary
           : tone == SettingsText::Tone::secondary ? colors.textSecondary
                                                   : colors.textTertiary;
}

SettingsIcon::SettingsIcon(char32_t glyph, qreal size, SettingsText::Tone tone, QWidget* parent)
    : IconView(glyph, size, parent)
    , m_tone(tone) {
    setColor(settingsToneColor(this, m_tone));
}

// Follows the same three events as SettingsText, but sets the icon's colour directly because it is
// not taken from the palette.
bool SettingsIcon::event(QEvent* event) {
    if (event->type() == ThemeChangeEvent::type() || event->type() == QEvent::Show ||
        event->type() == QEvent::ParentChange)
        setColor(settingsToneColor(this, m_tone));
    return IconView::event(event);
}

// Leaves early when the palette already holds the colour, because setPalette sends a palette
// change event and this runs on each Show. Setting the colour without naming a group covers
// active, inactive and disabled, so a disabled text keeps its tone.
void SettingsText::applyTone() {
    const QColor color = settingsToneColor(this, m_tone);
    QPalette p = palette();
    if (p.color(QPalette::WindowText) == color)
        return;
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}

SettingsDivider::SettingsDivider(QWidget* parent)
    : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SettingsDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::of(this).border);
}

SettingsSection::SettingsSection(const QString& title, char32_t icon, const QList<QWidget*>& cards, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // The header brings no bottom inset, so the gap to the first card is the column's spacing of
    // 12, the same as between cards.
    column->addWidget(new CollapsibleSectionHeader({.title = title, .icon = icon, .insets = QMargins(4, 22, 4, 0)}));
    for (QWidget* card : cards)
        column->addWidget(card);
}

SettingsCard::SettingsCard(std::optional<QString> title, std::optional<QString> description,
                           const QList<QWidget*>& rows, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(0);
    // A missing text and an empty one are treated alike; with neither, the heading and its extra
    // spacing are left out and the rows start 8 below the card's edge. With both, the title starts
    // at 8 + 8 = 16, the description follows 2 below it, and 8 more separate it from the first
    // row.
    const bool hasTitle = title && !title->isEmpty();
    const bool hasDescription = description && !description->isEmpty();
    if (hasTitle || hasDescription) {
        column->addSpacing(8);
        if (hasTitle)
            column->addWidget(new SettingsText(*title, SettingsText::Role::cardTitle, SettingsText::Tone::primary));
        if (hasDescription) {
            column->addSpacing(2);
            column->addWidget(
                new SettingsText(*description, SettingsText::Role::subtitle, SettingsText::Tone::secondary));
        }
        column->addSpacing(8);
    }
    // The divider goes before each row but the first, so three rows get two dividers and the last
    // row has none under it.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0)
            column->addWidget(new SettingsDivider);
        column->addWidget(rows[i]);
    }
}

void SettingsCard::paintEvent(QPaintEvent*) {
    const AppColors& colors = AppColors::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // Moving the path in by half a unit centres the one-unit outline inside the widget; on the
    // bare rectangle its outer half would be clipped. The fill comes first so that the outline
    // stays on top.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    painter.fillPath(card, colors.surface);
    painter.setPen(QPen(colors.border, 1));
    painter.drawPath(card);
}

SettingsSwitchRow::SettingsSwitchRow(const QString& title, const QString& subtitle, bool value,
                                     std::function<void(bool)> onChange, QWidget* parent)
    : QWidget(parent)
    , m_switch(new ScheduleSwitch(title, std::move(onChange))) {
    setMinimumHeight(kSettingsRowMinHeight);
    m_switch->setOn(value);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 8, 0, 8);
    line->setSpacing(12);
    // The stretch of 1 gives the text the spare width and leaves the switch at the far end of the
    // row.
    line->addWidget(settingsTextBlock(title, subtitle), 1);
    line->addWidget(m_switch, 0, Qt::AlignVCenter);
}

SettingsTapRow::SettingsTapRow(QWidget* content, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
    , m_surface(nullptr) {
    setMinimumHeight(kSettingsRowMinHeight);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the row but a click does not move the focus to it; keyPressEvent needs that
    // focus to work.
    setFocusPolicy(Qt::TabFocus);
    m_surface = new HoverSurface(content, HoverSurface::Look{.color = Qt::transparent,
                                                             .borderRadius = 8,
                                                             .duration = std::chrono::milliseconds(160),
                                                             .hoverTextOpacity = 0.03});
    // Presses anywhere, the content's empty space included, reach this row.
    m_surface->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(m_surface);
}

// Accepting the press makes this row the receiver of the matching release, even when the pointer
// has left it. A press of another button clears the mark.
void SettingsTapRow::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

// A tap needs a left press and a left release inside the row: press, drag off and release outside
// does nothing. The mark is cleared before the callback runs, so the row is back at rest by then.
void SettingsTapRow::mouseReleaseEvent(QMouseEvent* event) {
    const bool tap = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (tap && m_onTap)
        m_onTap();
}

// Return and the keypad's Enter are separate keys in Qt, hence both. Other keys, and these too
// when there is no callback, go on to QWidget, which leaves them to the parent.
void SettingsTapRow::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && m_onTap) {
        m_onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

namespace {

QWidget* settingsLinkContent(char32_t icon, const QString& title, QWidget* trailing) {
    auto* content = new QWidget;
    // The attribute covers the children too, so clicks on icon, title or trailing view fall
    // through to the row's surface. A trailing view therefore cannot take mouse input of its own;
    // null leaves it out.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* line = new QHBoxLayout(content);
    line->setContentsMargins(4, 8, 4, 8);
    line->setSpacing(12);
    auto* leading = new SettingsIcon(icon, 16, SettingsText::Tone::muted);
    line->addWidget(leading, 0, Qt::AlignVCenter);
    line->addWidget(new SettingsText(title, SettingsText::Role::rowTitle, SettingsText::Tone::primary), 1);
    if (trailing)
        line->addWidget(trailing, 0, Qt::AlignVCenter);
    auto* chevron = new SettingsIcon(kSettingsChevronGlyph, 18, SettingsText::Tone::muted);
    // The layout reverses its order in right-to-left languages, so the arrow has to turn with it.
    chevron->setMirroredInRightToLeft(true);
    line->addWidget(chevron, 0, Qt::AlignVCenter);
    return content;
}

QWidget* settingsActionContent(char32_t icon, const QString& label) {
    auto* content = new QWidget;
    // As in the link content, clicks pass through to the tap row around it.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* line = new QHBoxLayout(content);
    line->setContentsMargins(4, 8, 4, 8);
    line->setSpacing(12);
    line->addWidget(new SettingsIcon(icon, 16, SettingsText::Tone::secondary), 0, Qt::AlignVCenter);
    line->addWidget(new SettingsText(label, SettingsText::Role::actionLabel, SettingsText::Tone::secondary), 1);
    return content;
}

} // namespace

SettingsLinkRow::SettingsLinkRow(char32_t icon, const QString& title, QWidget* trailing, std::function<void()> onTap,
                                 QWidget* parent)
    : SettingsTapRow(settingsLinkContent(icon, title, trailing), std::move(onTap), parent) {}

SettingsActionRow::SettingsActionRow(char32_t icon, const QString& label, std::function<void()> onTap, QWidget* parent)
    : SettingsTapRow(settingsActionContent(icon, label), std::move(onTap), parent) {}

// The control must not be null, as it is given a parent without a check.
SettingsControlRow::SettingsControlRow(const QString& title, std::optional<QString> subtitle, QWidget* control,
                                       QWidget* parent)
    : QWidget(parent)
    , m_text(settingsTextBlock(title, subtitle))
    , m_control(control) {
    m_text->setParent(this);
    m_control->setParent(this);
    // Without a parent the row is its own window, whose width says nothing yet. Passing 480 starts
    // it side by side, since 480 is not below 480; event() corrects this once a real window is
    // known.
    arrange(window() == this ? stackBelowWidth : window()->width());
}

// Keeps the resize filter on the window the row currently sits in, moving it from the old window
// to the new. Show also catches a row whose ancestor, rather than the row itself, was put into
// another window. While the row is its own window, no filter is installed and the arrangement
// stays.
bool SettingsControlRow::event(QEvent* event) {
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
        QWidget* top = window();
        if (top != m_watched) {
            if (m_watched)
                m_watched->removeEventFilter(this);
            m_watched = top;
            if (m_watched && m_watched != this)
                m_watched->installEventFilter(this);
        }
        if (top != this)
            arrange(top->width());
    }
    return QWidget::event(event);
}

bool SettingsControlRow::eventFilter(QObject* watched, QEvent* event) {
    // The window already has its new size when Resize is delivered. The event is not consumed, so
    // the window still handles it.
    if (watched == m_watched && event->type() == QEvent::Resize)
        arrange(m_watched->width());
    return QWidget::eventFilter(watched, event);
}

QSize SettingsControlRow::minimumSizeHint() const {
    // The layout's own minimum, never below the row height of the arrangement.
    const QSize content = QWidget::minimumSizeHint();
    // Content 40 high gives 48 side by side and 56 stacked; taller content keeps its own height.
    return {content.width(), std::max(content.height(), m_stacked ? kSettingsStackedMinHeight : kSettingsRowMinHeight)};
}

QSize SettingsControlRow::sizeHint() const {
    const QSize content = QWidget::sizeHint();
    return content.expandedTo(minimumSizeHint());
}

// QWidget returns -1 when nothing in the layout depends on the width; the maximum turns that into
// the row's minimum height.
int SettingsControlRow::heightForWidth(int width) const {
    return std::max(QWidget::heightForWidth(width), minimumSizeHint().height());
}

// Changes direction at the limit: 479 stacks, 480 stands side by side. m_arranged lets the first
// call through even when the result equals the initial false, as that call builds the layout.
// Later calls reuse it and leave early unless the limit was crossed, so a window resize costs
// little.
void SettingsControlRow::arrange(int windowWidth) {
    const bool stacked = windowWidth < stackBelowWidth;
    if (m_arranged && stacked == m_stacked)
        return;
    m_arranged = true;
    m_stacked = stacked;
    auto* box = qobject_cast<QBoxLayout*>(layout());
    if (!box) {
        box = new QBoxLayout(QBoxLayout::LeftToRight, this);
        box->setContentsMargins(0, 8, 0, 8);
        box->addWidget(m_text);
        box->addWidget(m_control);
    }
    // Stacked, the control spans the full width below the text; side by side it keeps its natural width.
    box->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    box->setSpacing(stacked ? 8 : 12);
    // The stretch works along the layout's direction: side by side it hands the text the spare
    // width, while stacked it would pull the text taller.
    box->setStretchFactor(m_text, stacked ? 0 : 1);
    box->setAlignment(m_control, stacked ? Qt::Alignment() : Qt::AlignVCenter);
    // The size hints depend on m_stacked, so the parent layout has to ask for them again.
    updateGeometry();
}

// The infoLabel role makes the capitals, so callers pass the label in ordinary case: "Version" is
// shown as "VERSION".
SettingsInfoRow::SettingsInfoRow(const QString& label, const QString& value, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 10);
    column->setSpacing(4);
    column->addWidget(new SettingsText(label, SettingsText::Role::infoLabel, SettingsText::Tone::muted));
    column->addWidget(new SettingsText(value, SettingsText::Role::rowTitle, SettingsText::Tone::primary));
}

} // namespace korvella
