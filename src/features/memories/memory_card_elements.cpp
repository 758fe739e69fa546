/*
 * Builds the pieces that memory cards and the Looking Back pages are put together from. Text and
 * glyph widgets paint themselves, and the larger widgets arrange them in layouts and give the
 * group one accessible name where it is read as a whole. Themed colours are held as pointers to
 * AppColors members and looked up at paint time, so a change of theme needs only a repaint. The
 * source row and the menu button run callbacks given from outside, which may destroy the widget
 * that called them, so both copy what they run before running it.
 */
#include "features/memories/memory_card_elements.h"

#include "core/state/provider_container.h"
#include "core/time/device_timezone.h"
#include "features/memories/memory_card_texts.h"
#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/menus/context_menu.h"
#include "shared/components/menus/dialog_text_button.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/date_labels.h"
#include "shared/utils/entity_kinds.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kMemoryChevronGlyph = 0xF579; // chevron_right
constexpr char32_t kMemoryMoreGlyph = 0xF8D9;    // more_vert
constexpr std::chrono::milliseconds kMemoryRowHoverDuration{120};

TextStyle memoryTierStyle() {
    return TextStyle::make(11, 700, 1.2);
}

} // namespace

// ---- MemoryCardText ----------------------------------------------------------------------------------------

MemoryCardText::MemoryCardText(QString text, TextStyle style, int maxLines, QColor AppColors::*color, QWidget* parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_style(std::move(style))
    , m_maxLines(maxLines)
    , m_color(color) {
    // Clicks and hovering pass through the text to the widget beneath, so a press on a row's title
    // counts as a press on the row.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts ask a widget without a layout of its own for heightForWidth() only when its size
    // policy says so; without this, wrapped text would get its one-line height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void MemoryCardText::setAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    update();
}

int MemoryCardText::heightForWidth(int width) const {
    // The same block is built for measuring and for painting, so the lines wrap alike in both. A
    // change to one must be made in the others.
    const TextBlock block{m_style, m_text, m_alignment, m_maxLines};
    // Rounded up so that the last line isn't cut: a measured 37.2 becomes 38. The width is held to
    // at least 1 for widgets that have no size yet.
    return int(std::ceil(block.measure(std::max(1, width)).height()));
}

QSize MemoryCardText::sizeHint() const {
    const TextBlock block{m_style, m_text, m_alignment, m_maxLines};
    // A width this large leaves ordinary text unwrapped, so the hint is the text's natural width
    // and the layout narrows it from there.
    const QSizeF natural = block.measure(100000);
    return {int(std::ceil(natural.width())), int(std::ceil(natural.height()))};
}

QSize MemoryCardText::minimumSizeHint() const {
    // A least width of zero lets a layout squeeze the text as far as it must, while the least
    // height follows the wrapping at the present width.
    return {0, heightForWidth(std::max(1, width()))};
}

void MemoryCardText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const TextBlock block{m_style, m_text, m_alignment, m_maxLines};
    block.paint(p, QRectF(rect()), AppColors::of(this).*m_color);
}

// ---- MemoryGlyph -------------------------------------------------------------------------------------------

MemoryGlyph::MemoryGlyph(char32_t codePoint, double size, QColor AppColors::*color, bool mirroredInRightToLeft,
                         QWidget* parent)
    : QWidget(parent)
    , m_codePoint(codePoint)
    , m_size(size)
    , m_color(color)
    , m_mirror(mirroredInRightToLeft) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The layout may neither stretch nor shrink a glyph, so it keeps the square from sizeHint().
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void MemoryGlyph::setCodePoint(char32_t codePoint) {
    m_codePoint = codePoint;
    update();
}

// Takes the place of the themed colour, and no longer follows the theme. Passing an invalid QColor
// brings the themed one back, as paintEvent() tests for validity.
void MemoryGlyph::setFixedColor(const QColor& color) {
    m_fixed = color;
    update();
}

QSize MemoryGlyph::sizeHint() const {
    // Fractional sizes are rounded up, so a 14.5 glyph gets a 15 px square and isn't clipped.
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void MemoryGlyph::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_fixed.isValid() ? m_fixed : AppColors::of(this).*m_color;
    // Flipped only when the glyph asks for it and the layout runs right to left; either alone
    // leaves it as drawn.
    IconPainter::paint(p, QRectF(rect()), m_codePoint, m_size, color, m_mirror && layoutDirection() == Qt::RightToLeft);
}

// ---- MemoryCardHeader --------------------------------------------------------------------------------------

MemoryCardHeader::MemoryCardHeader(const Memory& memory, QWidget* trailing, QWidget* parent)
    : QWidget(parent)
    , m_label(new MemoryCardText(memoryTierLabel(memory), memoryTierStyle(), 2, &AppColors::textSecondary))
    , m_trailing(trailing) {
    setObjectName(QStringLiteral("memoryCardHeader"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // The stretch gives the label all spare width, which pushes the trailing widget to the end.
    row->addWidget(m_label, 1, Qt::AlignVCenter);
    // The trailing widget may be null. When there is one, the layout makes it a child of the
    // header, which then owns it.
    if (m_trailing)
        row->addWidget(m_trailing, 0, Qt::AlignVCenter);
    m_label->setAccessibleName(m_label->text());
}

QString MemoryCardHeader::tierText() const {
    return m_label->text();
}

// ---- MemoryHeadline ----------------------------------------------------------------------------------------

MemoryHeadline::MemoryHeadline(const Memory& memory, double headlineSize, QWidget* parent)
    : QWidget(parent)
    , m_headline(new MemoryCardText(memory.headline(), TextStyle::make(headlineSize, 700, -0.02 * headlineSize, 1.25),
                                    0, &AppColors::textPrimary))
    , m_body(new MemoryCardText(memory.body(), TextStyle::make(14, 400), 0, &AppColors::textSecondary)) {
    setObjectName(QStringLiteral("memoryHeadline"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_headline);
    column->addSpacing(8);
    column->addWidget(m_body);
    // The headline and body are offered to screen readers as one piece of static text, worded by
    // memorySpokenSummary().
    setAccessibleRole(this, QAccessible::StaticText);
    setAccessibleName(memorySpokenSummary(memory));
}

// ---- MemorySourceRow ---------------------------------------------------------------------------------------

MemorySourceRow::MemorySourceRow(ProviderContainer& container, RouteNavigator* navigator, MemorySourceItem item,
                                 Options options, std::function<void(const MemorySourceItem&)> onOpen, QWidget* parent)
    : PressableControl({}, parent)
    , m_navigator(navigator)
    , m_item(std::move(item))
    , m_onOpen(std::move(onOpen))
    , m_hover(new AnimationController(this, kMemoryRowHoverDuration)) {
    setObjectName(QStringLiteral("memorySourceRow"));
    setOnPressed([this] { open(); });
    // Each step of the hover animation repaints the row, since paintEvent() takes the fill's
    // strength from its value.
    connect(m_hover, &AnimationController::valueChanged, this, [this] { update(); });
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    // An emphasized row has more padding, a larger title of up to two lines, and room for a
    // snippet; a plain one keeps its title to one line.
    const int vertical = options.emphasized ? 12 : 9;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, vertical, 12, vertical);
    row->setSpacing(0);
    row->addWidget(new MemoryGlyph(memoryKindIcon(m_item.entityType()), 16, &AppColors::textTertiary,
                                   memoryKindIconMirrored(m_item.entityType())),
                   0, Qt::AlignVCenter);
    row->addSpacing(10);

    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_title = new MemoryCardText(m_item.title(), TextStyle::make(options.emphasized ? 14.5 : 13.5, 600),
                                 options.emphasized ? 2 : 1, &AppColors::textPrimary);
    column->addWidget(m_title);
    // A snippet of white space alone counts as none. The gap is added together with the text, so
    // nothing is left between title and date when it is absent.
    if (options.emphasized && !m_item.snippet().trimmed().isEmpty()) {
        column->addSpacing(3);
        m_snippet = new MemoryCardText(m_item.snippet(), TextStyle::make(13, 400), 2, &AppColors::textSecondary);
        column->addWidget(m_snippet);
    }
    if (options.showDate) {
        column->addSpacing(options.emphasized ? 5 : 2);
        // Read once, while the row is built, so the date's wording stays fixed for the row's life.
        // Without a timezone service the plain short date is used.
        const TimezoneService* zone = container.read(timezoneServiceProvider);
        const QString dateText =
            zone ? memorySourceDateText(m_item.occurredAt(), *zone) : formatShortDate(m_item.occurredAt());
        m_date = new MemoryCardText(dateText, TextStyle::make(11.5, 400), 1, &AppColors::textFaint);
        column->addWidget(m_date);
    }
    // The text column takes the free width and keeps the chevron at the row's end.
    row->addLayout(column, 1);
    row->addSpacing(8);
    row->addWidget(new MemoryGlyph(kMemoryChevronGlyph, 10, &AppColors::textTertiary, true), 0, Qt::AlignVCenter);

    // Builds one sentence from the parts on show, in the order title, snippet, date. A plain row
    // never speaks its snippet, because it doesn't display it.
    QString spoken = m_item.title();
    if (m_snippet)
        spoken += QStringLiteral(", ") + m_item.snippet();
    if (m_date)
        spoken += QStringLiteral(", ") + m_date->text();
    setAccessibleName(spoken);
}

QString MemorySourceRow::targetLocation() const {
    // A type that has no route of its own leads to "/" instead of failing.
    return entityRoutePath(m_item.entityType(), m_item.entityId()).value_or(QStringLiteral("/"));
}

void MemorySourceRow::open() {
    selectionFeedback();
    // The callback may rebuild the row's holder: keep what the push needs first.
    const QString location = targetLocation();
    RouteNavigator* navigator = m_navigator;
    // Turns null if the callback destroys the row, which the check before the push relies on.
    QPointer<MemorySourceRow> self(this);
    if (m_onOpen) {
        // The callback runs from a local copy, because destroying the row would also destroy the
        // member function object in the middle of its call.
        const auto onOpen = m_onOpen;
        onOpen(m_item);
    }
    // A row destroyed by the callback doesn't navigate. One merely scheduled with deleteLater()
    // still exists at this point, so it does.
    if (navigator && self)
        navigator->push(location);
}

void MemorySourceRow::enterEvent(QEnterEvent* event) {
    // The base class is called first so that its own hover handling keeps working beside the
    // animation.
    PressableControl::enterEvent(event);
    m_hover->animateTo(1.0);
}

void MemorySourceRow::leaveEvent(QEvent* event) {
    PressableControl::leaveEvent(event);
    m_hover->animateTo(0.0);
}

void MemorySourceRow::paintEvent(QPaintEvent*) {
    const AppColors& colors = AppColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Keeps the whole 1 px outline inside the widget, centred on its pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(colors.border, 1));
    // The fill follows the animation from clear to an opacity of 0.03; halfway through it is
    // 0.015.
    p.setBrush(withOpacity(colors.textPrimary, 0.03 * m_hover->value()));
    p.drawRoundedRect(box, 12, 12);
}

// ---- MemoryMenuButton --------------------------------------------------------------------------------------

MemoryMenuButton::MemoryMenuButton(QList<MemoryMenuItem> items, QWidget* parent)
    : PressableControl({}, parent)
    , m_items(std::move(items)) {
    setObjectName(QStringLiteral("memoryMenuButton"));
    setOnPressed([this] { openMenu(); });
    setToolTip(QStringLiteral("More"));
    setAccessibleName(QStringLiteral("More"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QStringList MemoryMenuButton::labels() const {
    QStringList out;
    for (const MemoryMenuItem& item : m_items)
        out << item.label;
    return out;
}

Overlay* MemoryMenuButton::openMenu() {
    QList<ContextMenuEntry> entries;
    // Each entry's id is its index as text, so the third item gets "2". Items are told apart by
    // place, and two with the same label still run their own actions.
    for (int i = 0; i < m_items.size(); ++i)
        entries << contextMenuItem(m_items[i].icon, m_items[i].label, QString::number(i));
    // The menu can outlast the button, so its callback holds a QPointer and does nothing once the
    // button is gone.
    QPointer<MemoryMenuButton> self(this);
    // The menu is placed at the button's lower left corner, in global coordinates.
    return showContextMenuAt(this, mapToGlobal(QPoint(0, height())), entries,
                             [self](const std::optional<QString>& chosen) {
                                 // No choice means there is nothing to run.
                                 if (!self || !chosen)
                                     return;
                                 bool ok = false;
                                 const int index = chosen->toInt(&ok);
                                 if (ok)
                                     self->choose(index);
                             });
}

void MemoryMenuButton::choose(int index) {
    // An index outside the list is ignored.
    if (index < 0 || index >= m_items.size())
        return;
    // The action may remove this button with its holder.
    const std::function<void()> action = m_items[index].action;
    // An item may come without an action, and calling an empty std::function would throw.
    if (action)
        action();
}

QSize MemoryMenuButton::sizeHint() const {
    // Matches the size the glyph is painted at, so the highlight behind it has no margin.
    return {18, 18};
}

void MemoryMenuButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    // Keyboard focus gets the same highlight as hovering, and a press a stronger one. Pressing
    // wins when several hold at once: 0.1 rather than 0.06.
    if (hovered() || pressed() || keyboardFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(colors.textPrimary, pressed() ? 0.1 : 0.06));
        p.drawRoundedRect(QRectF(rect()), 4, 4);
    }
    IconPainter::paint(p, QRectF(rect()), kMemoryMoreGlyph, 18, colors.textTertiary);
}

// ---- LookingBackEmptyState / LookingBackErrorState ---------------------------------------------------------

LookingBackEmptyState::LookingBackEmptyState(char32_t icon, QString title, QString message, QWidget* parent)
    : QWidget(parent)
    , m_title(new MemoryCardText(std::move(title), TextStyle::make(17, 700), 0, &AppColors::textPrimary))
    , m_message(new MemoryCardText(std::move(message), TextStyle::make(14, 400), 0, &AppColors::textSecondary)) {
    setObjectName(QStringLiteral("lookingBackEmptyState"));
    // The text fills the column's width, so its lines have to be centred inside the widget as
    // well.
    m_title->setAlignment(Qt::AlignHCenter);
    m_message->setAlignment(Qt::AlignHCenter);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 0, 40, 0);
    column->setSpacing(0);
    // This stretch and the equal one at the end share the spare height, which centres the group
    // vertically.
    column->addStretch(1);
    // The glyph has a fixed size and would otherwise sit at one side of its cell.
    column->addWidget(new MemoryGlyph(icon, 40, &AppColors::textFaint), 0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(m_title);
    column->addSpacing(8);
    column->addWidget(m_message);
    column->addStretch(1);
    // The state is read out as title, full stop, message. Both come from the child widgets, since
    // the parameters were moved into them.
    setAccessibleName(m_title->text() + QStringLiteral(". ") + m_message->text());
}

QString LookingBackEmptyState::title() const {
    return m_title->text();
}

QString LookingBackEmptyState::message() const {
    return m_message->text();
}

LookingBackErrorState::LookingBackErrorState(QString title, QString message, std::function<void()> onRetry,
                                             QWidget* parent)
    : QWidget(parent)
    , m_title(new MemoryCardText(std::move(title), TextStyle::make(16, 500), 0, &AppColors::textPrimary))
    , m_message(new MemoryCardText(std::move(message), TextStyle::make(14, 400), 0, &AppColors::textSecondary))
    , m_retry(new DialogTextButton(QStringLiteral("Retry"), std::nullopt, std::move(onRetry))) {
    setObjectName(QStringLiteral("lookingBackErrorState"));
    m_title->setAlignment(Qt::AlignHCenter);
    // As in the empty state, centring the widget's lines is separate from the layout's own
    // alignment.
    m_message->setAlignment(Qt::AlignHCenter);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 0, 40, 0);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(m_title);
    column->addSpacing(8);
    column->addWidget(m_message);
    column->addSpacing(16);
    // The alignment keeps Retry at its own width instead of stretching it across the column.
    column->addWidget(m_retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // Names the group only; Retry remains a control of its own with its own label.
    setAccessibleName(m_title->text() + QStringLiteral(". ") + m_message->text());
}

QString LookingBackErrorState::title() const {
    return m_title->text();
}

QString LookingBackErrorState::message() const {
    return m_message->text();
}

} // namespace korvella
