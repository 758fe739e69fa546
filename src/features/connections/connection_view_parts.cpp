/*
 * Draws and lays out the small widgets that the connections views are built from: a collapsing
 * box, a group header, an action button, and loading, error, count and note rows. The text styles,
 * the badge and the chevron painter at the top are shared, so widths measured for layout match
 * what is painted. The group header and the collapsing box do not know each other: the header
 * reports a toggle through its callback, and whoever owns both passes the new state to
 * setExpanded. Both run an AnimationController whose value goes between 0 and 1, and repaint or
 * ask for a new layout as it changes.
 */
#include "features/connections/connection_view_parts.h"

#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/animation/curves.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/menus/dialog_text_button.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kConnectionsChevronGlyph = 0xE246; // expand_more
// Shared by the expander and the header's chevron, so that a box and its header opened together
// move for the same time.
constexpr std::chrono::milliseconds kConnectionsToggleDuration{180};

TextStyle connectionsBadgeStyle() {
    return TextStyle::make(11, 600);
}

int connectionsRowHeightOf(const TextStyle& style, int minimum) {
    // Rounded up so that a fractional line height is not cut: with a minimum of 24, a line of 24.3
    // gives a row of 25.
    return std::max(minimum, int(std::ceil(style.lineHeight())));
}

} // namespace

TextStyle connectionsCaptionStyle() {
    return TextStyle::make(12, 600, 0.5);
}

TextStyle connectionsTitleStyle() {
    return TextStyle::make(12, 500);
}

TextStyle connectionsSmallStyle() {
    return TextStyle::make(11, 400);
}

double connectionsCaptionLine() {
    static const double line = connectionsCaptionStyle().lineHeight();
    return line;
}

double connectionsTitleLine() {
    static const double line = connectionsTitleStyle().lineHeight();
    return line;
}

double connectionsSmallLine() {
    static const double line = connectionsSmallStyle().lineHeight();
    return line;
}

double connectionsBadgeWidth(const QString& text) {
    // The 12 units are 6 on each side of the centred text. An advance of 13.2 becomes 14, and the
    // badge 26 wide.
    return std::ceil(QFontMetricsF(connectionsBadgeStyle().font()).horizontalAdvance(text)) + 12;
}

double paintConnectionsBadge(QPainter& painter, double left, double centreY, const QString& text,
                             const QWidget* themed) {
    const AppColors& colors = AppColors::of(themed);
    const double width = connectionsBadgeWidth(text);
    // The box is 18 high and the corner radius below is 9, half of that, which makes the short
    // ends round.
    const QRectF box(left, centreY - 9, width, 18);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(colors.textPrimary, 0.08));
    painter.drawRoundedRect(box, 9, 9);
    painter.restore();
    // Moves the text down by half the height the line leaves free: a line height of 14 in the box
    // of 18 starts 2 below its top.
    TextBlock{connectionsBadgeStyle(), text, Qt::AlignHCenter, 1}.paint(
        painter, box.adjusted(0, (18 - connectionsBadgeStyle().lineHeight()) / 2, 0, 0), colors.textSecondary);
    return width;
}

void paintConnectionsChevron(QPainter& painter, const QRectF& box, double turn, const QColor& color) {
    painter.save();
    // The origin goes to the centre of the box before the rotation and back after it, so the glyph
    // turns in place instead of swinging around the painter's origin. A turn of 0.5 is 90 degrees.
    painter.translate(box.center());
    painter.rotate(180.0 * turn);
    painter.translate(-box.center());
    IconPainter::paint(painter, box, kConnectionsChevronGlyph, std::min(box.width(), box.height()), color);
    painter.restore();
}

// ---- ConnectionsExpander -------------------------------------------------------------------------------

ConnectionsExpander::ConnectionsExpander(QWidget* child, bool expanded, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
    , m_expanded(expanded)
    , m_open(new AnimationController(this, kConnectionsToggleDuration, std::nullopt, expanded ? 1.0 : 0.0)) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (m_child) {
        // Reparenting hides a widget in Qt, so the visibility has to be set after it. The expander
        // also owns the child from here on.
        m_child->setParent(this);
        m_child->installEventFilter(this);
        m_child->setVisible(expanded);
    }
    // Runs on each animation step. updateGeometry makes the parent layout ask for the height
    // again, which is what moves the content below. closed needs m_expanded to be false as well,
    // so a value of 0 at the start of an opening does not report a collapse.
    connect(m_open, &AnimationController::valueChanged, this, [this] {
        if (m_child)
            m_child->setVisible(m_open->value() > 0);
        updateGeometry();
        if (m_open->value() <= 0 && !m_expanded)
            emit closed();
    });
}

void ConnectionsExpander::setExpanded(bool expanded) {
    if (expanded == m_expanded)
        return;
    // Set before m_open moves, because the valueChanged handler reads it to tell the end of a
    // collapse from the start of an opening.
    m_expanded = expanded;
    if (m_child && expanded)
        m_child->setVisible(true);
    // A hidden expander jumps as well, since nobody would see the steps.
    const bool jump = reduceMotionOf(this) || !isVisible();
    // Read before the value moves. A collapse asked for while the value is still 0, such as one
    // right after an expand and before its first step, has no way left to run, so closed is
    // emitted at the end of this method.
    const bool alreadyShut = m_open->value() <= 0;
    if (jump)
        m_open->setValue(expanded ? 1.0 : 0.0);
    else
        m_open->animateTo(expanded ? 1.0 : 0.0);
    // During a collapse the child stays visible until the value reaches 0; during an opening it is
    // visible from the start, while the value may still be 0.
    if (m_child)
        m_child->setVisible(m_open->value() > 0 || expanded);
    placeChild();
    updateGeometry();
    if (!expanded && alreadyShut)
        emit closed();
}

double ConnectionsExpander::openFraction() const {
    // The curve is applied on reading, so m_open keeps its plain value for the comparisons with 0
    // and 1 elsewhere in the class.
    return Curves::easeOutCubic()(m_open->value());
}

int ConnectionsExpander::childHeight(int width) const {
    if (!m_child)
        return 0;
    // A child whose height depends on its width, such as ConnectionsNote, is asked for the height
    // at this width; for the others the hint's height is taken whatever the width. The QPointer
    // turns null when the child is deleted, which gives 0 above.
    if (m_child->hasHeightForWidth())
        return m_child->heightForWidth(width);
    return m_child->sizeHint().height();
}

int ConnectionsExpander::heightForWidth(int width) const {
    // Fully open skips the curve, so a rounding error in it cannot make the ceil below add a unit.
    // In between, a child of 101 at a fraction of 0.5 gives 51.
    const double fraction = m_open->value() >= 1.0 ? 1.0 : openFraction();
    return int(std::ceil(childHeight(width) * fraction));
}

QSize ConnectionsExpander::sizeHint() const {
    // With no width of its own yet, the expander measures at the child's preferred width, and
    // without a child it asks for nothing.
    const int w = width() > 0 ? width() : (m_child ? m_child->sizeHint().width() : 0);
    return {w, heightForWidth(w)};
}

bool ConnectionsExpander::event(QEvent* event) {
    // The child asks for room by posting here (it has no layout of ours to invalidate): pass it on up, or the
    // page keeps the height the child had when it opened and cuts off what loaded later.
    if (event->type() == QEvent::LayoutRequest) {
        placeChild();
        updateGeometry();
    }
    return QWidget::event(event);
}

bool ConnectionsExpander::eventFilter(QObject* watched, QEvent* event) {
    // Catches layout requests delivered to the child itself, while event() handles those posted to
    // the expander. The event is not consumed, so the child still processes it.
    if (watched == m_child && event->type() == QEvent::LayoutRequest) {
        placeChild();
        updateGeometry();
    }
    return QWidget::eventFilter(watched, event);
}

void ConnectionsExpander::resizeEvent(QResizeEvent*) {
    placeChild();
}

void ConnectionsExpander::placeChild() {
    if (m_child)
        m_child->setGeometry(0, 0, width(), childHeight(width()));
}

// ---- ConnectionsGroupHeader ----------------------------------------------------------------------------

ConnectionsGroupHeader::ConnectionsGroupHeader(Fields fields, std::function<void(bool)> onToggled, QWidget* parent)
    : PressableControl({}, parent)
    , m_fields(std::move(fields))
    , m_onToggled(std::move(onToggled))
    , m_turn(new AnimationController(this, kConnectionsToggleDuration)) {
    // The header starts collapsed, so a group that starts open needs a call to setExpandedNow as
    // well.
    setOnPressed([this] { toggle(); });
    connect(m_turn, &AnimationController::valueChanged, this, [this] { update(); });
    setAccessibleRole(this, QAccessible::Button);
    setAccessibleName(m_fields.accessibleLabel);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ConnectionsGroupHeader::setCount(int count, QString accessibleLabel) {
    // The label is built by the caller and is not derived from the count, so both are replaced
    // together to keep what is read aloud equal to the badge.
    m_fields.count = count;
    m_fields.accessibleLabel = std::move(accessibleLabel);
    setAccessibleName(m_fields.accessibleLabel);
    update();
}

void ConnectionsGroupHeader::toggle() {
    selectionFeedback();
    // Flipped before the callback at the end, which receives the new state and finds isExpanded()
    // already agreeing with it.
    m_expanded = !m_expanded;
    if (reduceMotionOf(this))
        m_turn->setValue(m_expanded ? 1.0 : 0.0);
    else
        m_turn->animateTo(m_expanded ? 1.0 : 0.0);
    update();
    if (m_onToggled)
        m_onToggled(m_expanded);
}

void ConnectionsGroupHeader::setExpandedNow(bool expanded) {
    m_expanded = expanded;
    m_turn->setValue(expanded ? 1.0 : 0.0);
    update();
}

double ConnectionsGroupHeader::chevronTurn() const {
    return m_turn->value();
}

QSize ConnectionsGroupHeader::sizeHint() const {
    return {240, connectionsRowHeightOf(connectionsCaptionStyle(), 44)};
}

void ConnectionsGroupHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    // The highlight is 0.08 strong while pressed and 0.04 for hover or keyboard focus alone.
    if (hovered() || pressed() || keyboardFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(colors.textPrimary, pressed() ? 0.08 : 0.04));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    const double mid = height() / 2.0;
    double x = 4;
    IconPainter::paint(p, QRectF(x, mid - 7, 14, 14), m_fields.glyph, 14, colors.textTertiary);
    x += 14 + 6;
    const QString count = QString::number(m_fields.count);
    // Laid out from both ends: the chevron is fixed at the right, the icon at the left, and the
    // title takes what remains after the badge and its two gaps of 8. At a width of 240 with a
    // badge of 26, the chevron starts at 220, x is 24 and the title has at most 220 - 8 - 26 - 8 -
    // 24 = 154. A short title takes less, and the badge follows it directly.
    const double chevronLeft = width() - 4 - 16;
    const double badge = connectionsBadgeWidth(count);
    const double titleWidth = QFontMetricsF(connectionsCaptionStyle().font()).horizontalAdvance(m_fields.title) + 2;
    // A header too narrow for all parts gives the title no width rather than a negative one.
    const double titleRoom = std::max(0.0, std::min(titleWidth, chevronLeft - 8 - badge - 8 - x));
    paintOneLine(p, QRectF(x, 0, titleRoom, height()), connectionsCaptionStyle(), m_fields.title, colors.textSecondary);
    paintConnectionsBadge(p, x + titleRoom + 8, mid, count, this);
    paintConnectionsChevron(p, QRectF(chevronLeft, mid - 8, 16, 16), m_turn->value(), colors.textTertiary);
}

// ---- ConnectionActionButton ----------------------------------------------------------------------------

ConnectionActionButton::ConnectionActionButton(Look look, std::function<void()> onPressed, QWidget* parent)
    : PressableControl({}, parent)
    , m_look(std::move(look)) {
    setAccessibleRole(this, QAccessible::Button);
    setAccessibleName(m_look.label);
    setToolTip(m_look.label);
    setFixedSize(44, 44);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Goes through the setter so that a button built without a callback starts disabled.
    setPressCallback(std::move(onPressed));
}

void ConnectionActionButton::setPressCallback(std::function<void()> onPressed) {
    // Has to come before the move in the next line, after which the state of onPressed is
    // unspecified. The enabled state also decides takesPresses().
    setEnabled(bool(onPressed));
    setOnPressed(std::move(onPressed));
    update();
}

std::optional<QColor> ConnectionActionButton::fillColor() const {
    if (!m_look.emphasised)
        return std::nullopt;
    // A given background is used as it is; without one the fill is the foreground at 0.12 opacity.
    return m_look.background ? *m_look.background : withOpacity(m_look.foreground, 0.12);
}

void ConnectionActionButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Centred in the fixed 44 by 44 widget: 7 + 30 + 7. The margin around the square still belongs
    // to the widget and its press area.
    const QRectF square(7, 7, 30, 30);
    p.setPen(Qt::NoPen);
    if (const std::optional<QColor> fill = fillColor()) {
        p.setBrush(*fill);
        p.drawRoundedRect(square, 8, 8);
    }
    // Drawn over the fill, so an emphasised button keeps its colour underneath the hover or press
    // tint.
    if (isEnabled() && (hovered() || pressed() || keyboardFocus())) {
        p.setBrush(withOpacity(m_look.foreground, pressed() ? 0.16 : 0.08));
        p.drawRoundedRect(square, 8, 8);
    }
    const QColor ink = isEnabled() ? m_look.foreground : withOpacity(m_look.foreground, 0.4);
    // The icon is centred the same way: 14 + 16 + 14 makes 44.
    IconPainter::paint(p, QRectF(14, 14, 16, 16), m_look.glyph, 16, ink);
}

// ---- ConnectionsLoadingRow -----------------------------------------------------------------------------

ConnectionsLoadingRow::ConnectionsLoadingRow(QString text, QString accessibleLabel, QWidget* parent)
    : QWidget(parent)
    , m_text(std::move(text)) {
    // Reads m_text because the parameter has been moved from by now. An empty label falls back to
    // the visible text.
    setAccessibleName(accessibleLabel.isEmpty() ? m_text : accessibleLabel);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* spinner = new LoadingSpinner(14, 2, std::nullopt, this);
    // Placed once, from the hinted height: a row of 32 puts the spinner 9 from the top. The fixed
    // vertical policy keeps a layout at that height; a row forced to another one would leave the
    // spinner off centre.
    spinner->setGeometry(0, (sizeHint().height() - 14) / 2, 14, 14);
}

QSize ConnectionsLoadingRow::sizeHint() const {
    return {240, connectionsRowHeightOf(TextStyle::make(12, 400), 32)};
}

void ConnectionsLoadingRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const AppColors& colors = AppColors::of(this);
    // The text starts at 22, after the spinner's 14 units and a gap of 8, and its width stops at 0
    // in a narrower row.
    paintOneLine(p, QRectF(22, 0, std::max(0, width() - 22), height()), TextStyle::make(12, 400), m_text,
                 colors.textTertiary);
}

// ---- ConnectionsErrorRow -------------------------------------------------------------------------------

ConnectionsErrorRow::ConnectionsErrorRow(QString text, std::function<void()> onRetry, QWidget* parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_retry(new DialogTextButton(QStringLiteral("Retry"), accentColor, std::move(onRetry), this)) {
    setAccessibleName(m_text);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Enlarges a small button to 44 in either direction and leaves a larger one alone. sizeHint()
    // reads the resulting height, so the row grows with the button.
    m_retry->setFixedSize(std::max(44, m_retry->width()), std::max(44, m_retry->height()));
}

QSize ConnectionsErrorRow::sizeHint() const {
    return {240, std::max(44, m_retry->height())};
}

void ConnectionsErrorRow::resizeEvent(QResizeEvent*) {
    // Keeps the button at the right edge and vertically centred. paintEvent takes the button's x
    // as the limit of the text, so this position also sets how much room the text has.
    m_retry->move(width() - m_retry->width(), (height() - m_retry->height()) / 2);
}

void ConnectionsErrorRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const AppColors& colors = AppColors::of(this);
    paintOneLine(p, QRectF(0, 0, std::max(0, m_retry->x() - 8), height()), TextStyle::make(12, 400), m_text,
                 colors.textSecondary);
}

// ---- ConnectionsCountHeader ----------------------------------------------------------------------------

ConnectionsCountHeader::ConnectionsCountHeader(QString title, int count, QWidget* parent)
    : QWidget(parent)
    , m_title(std::move(title))
    , m_count(count) {
    // Built from the members, as the title parameter has been moved from. A title "Linked items"
    // with 3 is read as "Linked items, 3".
    setAccessibleName(m_title + QStringLiteral(", ") + QString::number(m_count));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize ConnectionsCountHeader::sizeHint() const {
    return {240, connectionsRowHeightOf(connectionsCaptionStyle(), 24)};
}

void ConnectionsCountHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const AppColors& colors = AppColors::of(this);
    // The title gives way so that the badge stays inside the row: at a width of 100 with a badge
    // of 26 it gets at most 100 - 8 - 26 = 66. The 2 added to the advance are spare room for the
    // text.
    const double titleWidth =
        std::min<double>(QFontMetricsF(connectionsCaptionStyle().font()).horizontalAdvance(m_title) + 2,
                         std::max(0.0, width() - 8 - connectionsBadgeWidth(QString::number(m_count))));
    paintOneLine(p, QRectF(0, 0, titleWidth, height()), connectionsCaptionStyle(), m_title, colors.textSecondary);
    paintConnectionsBadge(p, titleWidth + 8, height() / 2.0, QString::number(m_count), this);
}

// ---- ConnectionsNote -----------------------------------------------------------------------------------

ConnectionsNote::ConnectionsNote(QString text, TextStyle style, QWidget* parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_style(std::move(style)) {
    setAccessibleName(m_text);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int ConnectionsNote::heightForWidth(int width) const {
    // Layouts ask for the same width repeatedly, and measuring wrapped text is the costly part.
    // The key is the width alone, which holds because text and style are not changed after
    // construction; a setter for either would have to clear m_measured.
    if (const auto known = m_measured.constFind(width); known != m_measured.cend())
        return *known;
    const int height = int(std::ceil(TextBlock{m_style, m_text, Qt::AlignHCenter}.measure(width).height()));
    m_measured.insert(width, height);
    return height;
}

QSize ConnectionsNote::sizeHint() const {
    // 320 stands in as the wrapping width while the note has none of its own.
    const int w = width() > 0 ? width() : 320;
    return {w, heightForWidth(w)};
}

void ConnectionsNote::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Uses the same style, text and alignment as heightForWidth, so the lines wrap as they were
    // measured.
    TextBlock{m_style, m_text, Qt::AlignHCenter}.paint(p, QRectF(rect()), AppColors::of(this).textTertiary);
}

} // namespace korvella
