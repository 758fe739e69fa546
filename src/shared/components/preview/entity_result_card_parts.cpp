/*
 * Supplies the small views that fill a result card: badges, chips, contact and attendee lines, a
 * progress bar, an open button and wrapping text. Most of them take their data in the constructor,
 * set an accessible name from it and draw themselves in paintEvent(). Colours pass through
 * resultCardInk(), which needs a widget to find the theme, so they are worked out while painting,
 * or in MetaChip's case when a polish or theme event arrives. Size hints and paint code share the
 * same fixed offsets, so the two have to be changed together. Text and chip rows also derive their
 * height from their width.
 */
#include "shared/components/preview/entity_result_card_parts.h"

#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/layout/wrap_row.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/text_painting.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kPartsAreaGlyph = 0xF091;       // folder
constexpr char32_t kPartsProjectGlyph = 0xEFAE;    // assignment
constexpr char32_t kPartsSubProjectGlyph = 0xE2A3; // account_tree
constexpr char32_t kPartsGoalGlyph = 0xE673;       // track_changes
constexpr char32_t kPartsGoalDoneGlyph = 0xE22C;   // emoji_events
constexpr char32_t kPartsNoteGlyph = 0xE0F4;       // sticky_note_2
constexpr char32_t kPartsPinGlyph = 0xF2D7;        // push_pin
constexpr char32_t kPartsCalendarGlyph = 0xE122;   // calendar_today
constexpr char32_t kPartsCheckGlyph = 0xE156;      // check
constexpr char32_t kPartsAcceptedGlyph = 0xE159;   // check_circle
constexpr char32_t kPartsDeclinedGlyph = 0xE5C9;   // cancel
constexpr char32_t kPartsTentativeGlyph = 0xE8FD;  // help_outline
constexpr char32_t kPartsAwaitingGlyph = 0xE88B;   // hourglass_empty
constexpr char32_t kPartsArrowGlyph = 0xE09C;      // arrow_forward

// English, whatever the locale.
constexpr std::array<const char*, 12> kPartsMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

TextStyle partsLineStyle() {
    return TextStyle::make(12, 400, 0, 1.35);
}

// Taken from the font's real metrics rather than from 12 × 1.35, and rounded up so a row has room
// for the whole line.
int partsLineHeight() {
    return int(std::ceil(QFontMetricsF(partsLineStyle().font()).height()));
}

void partsOneLine(QPainter& p, const QRectF& box, const TextStyle& style, const QString& text, const QColor& color) {
    paintOneLine(p, box, style, text, color);
}

} // namespace

// Outside the dark theme the colour is returned as it is; in the dark theme white is mixed in with
// a factor of 0.45. Pass the original colour, since feeding a result back in would lighten it
// again.
QColor resultCardInk(const QColor& color, const QWidget* context) {
    if (Theme::of(context).brightness != Brightness::dark)
        return color;
    return blendColors(color, QColor(Qt::white), 0.45);
}

// Takes the first character of the first two words, so "ada  maria stone" gives "AM" and "ada"
// gives "A". An empty name or one made of spaces gives "?".
QString initialsOf(const QString& name) {
    // Dropping empty parts makes doubled spaces harmless and guarantees that the at(0) below has a
    // character to read.
    const QStringList pieces = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return QStringLiteral("?");
    // A whole first character, so a surrogate pair is never split.
    const auto first = [](const QString& piece) { return piece.left(piece.at(0).isHighSurrogate() ? 2 : 1); };
    QString initials = first(pieces[0]);
    if (pieces.size() > 1)
        initials += first(pieces[1]);
    return initials.toUpper();
}

// ---- badges -------------------------------------------------------------------------------------------------

IconBadge::IconBadge(QColor color, char32_t icon, QWidget* parent)
    : QWidget(parent)
    , m_color(std::move(color))
    , m_icon(icon) {
    setFixedSize(kSize, kSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The tint and radius are read here, at paint time, so a subclass may still set them in its
// constructor. The background uses the plain colour and the icon the one adjusted for the theme.
void IconBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, kSize, kSize);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(m_color, m_tint));
    p.drawRoundedRect(box, m_radius, m_radius);
    IconPainter::paint(p, box, m_icon, 18, resultCardInk(m_color, this));
}

GoalBadge::GoalBadge(QColor color, bool completed, QWidget* parent)
    : IconBadge(std::move(color), completed ? kPartsGoalDoneGlyph : kPartsGoalGlyph, parent) {
    setAccessibleName(completed ? QStringLiteral("Completed goal") : QStringLiteral("Goal"));
}

ProjectBadge::ProjectBadge(QColor color, bool subProject, QWidget* parent)
    : IconBadge(std::move(color), subProject ? kPartsSubProjectGlyph : kPartsProjectGlyph, parent) {
    setAccessibleName(subProject ? QStringLiteral("Sub-project") : QStringLiteral("Project"));
}

NoteBadge::NoteBadge(bool pinned, QWidget* parent)
    : IconBadge(ResultCardColors::slate, pinned ? kPartsPinGlyph : kPartsNoteGlyph, parent)
    , m_pinned(pinned) {
    // These replace the base badge's values after its constructor has run, which is early enough
    // because they are read when painting.
    m_radius = 8;
    m_tint = 0.10;
    setAccessibleName(pinned ? QStringLiteral("Pinned note") : QStringLiteral("Note"));
}

// The initials are worked out once here; the avatar keeps them and not the name.
InitialsAvatar::InitialsAvatar(const QString& name, QWidget* parent)
    : QWidget(parent)
    , m_initials(initialsOf(name)) {
    setFixedSize(kSize, kSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void InitialsAvatar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF box(0, 0, kSize, kSize);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(ResultCardColors::sage, 0.15));
    p.drawEllipse(box);
    p.setPen(resultCardInk(ResultCardColors::sage, this));
    p.setFont(TextStyle::make(12, 700, 0.5).font());
    p.drawText(box, Qt::AlignCenter, m_initials);
}

resultcard::TaskCheckCircle::TaskCheckCircle(bool completed, QColor color, QWidget* parent)
    : QWidget(parent)
    , m_completed(completed)
    , m_color(std::move(color)) {
    // Two units taller than the circle, which paintEvent() draws from y 2 so that it sits slightly
    // below the top edge.
    setFixedSize(20, 22);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(completed ? QStringLiteral("Completed") : QStringLiteral("Open"));
}

void resultcard::TaskCheckCircle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(0, 2, 20, 20);
    const QColor ink = resultCardInk(m_color, this);
    p.setPen(QPen(ink, 2));
    p.setBrush(Qt::NoBrush);
    // The ring's pen is 2 wide, so an inset of 1 makes its outer edge touch the 20-unit square
    // without crossing it.
    p.drawEllipse(circle.adjusted(1, 1, -1, -1));
    if (m_completed)
        IconPainter::paint(p, circle, kPartsCheckGlyph, 14, ink);
}

DateBadge::DateBadge(std::optional<QDate> date, QWidget* parent)
    : QWidget(parent)
    , m_date(date && date->isValid() ? date : std::nullopt) {
    // An invalid date has been turned into an absent one by now, so the other methods need to test
    // just m_date before using its month and day.
    setFixedSize(kSize, kSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(m_date ? monthText() + QLatin1Char(' ') + dayText() : QStringLiteral("No date"));
}

QString DateBadge::monthText() const {
    if (!m_date)
        return {};
    // Months count from 1 and the table from 0, so March, month 3, reads entry 2 and gives "MAR".
    // A valid date keeps the index within 0 to 11.
    return QString::fromLatin1(kPartsMonths[std::size_t(m_date->month() - 1)]).toUpper();
}

QString DateBadge::dayText() const {
    return m_date ? QString::number(m_date->day()) : QString();
}

void DateBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF box(0, 0, kSize, kSize);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(ResultCardColors::slate, 0.12));
    p.drawRoundedRect(box, 9, 9);
    const QColor ink = resultCardInk(ResultCardColors::slate, this);
    if (!m_date) {
        IconPainter::paint(p, box, kPartsCalendarGlyph, 18, ink);
        return;
    }
    const TextStyle month = TextStyle::make(8, 700, 0.5);
    const TextStyle day = TextStyle::make(14, 700, 0, 1.1);
    const double monthHeight = QFontMetricsF(month.font()).height();
    // Repeats the size and line factor of the day style above, giving 15.4; keep the two in step.
    const double dayHeight = 14 * 1.1;
    // Centres month and day as one block by splitting the height left over equally above and
    // below.
    const double top = (kSize - monthHeight - dayHeight) / 2;
    p.setPen(ink);
    p.setFont(month.font());
    p.drawText(QRectF(0, top, kSize, monthHeight), Qt::AlignCenter, monthText());
    p.setFont(day.font());
    // The box starts 1 higher and is 2 taller than the day's line, so its centre does not move but
    // the digits get a little more room before they are clipped.
    p.drawText(QRectF(0, top + monthHeight - 1, kSize, dayHeight + 2), Qt::AlignCenter, dayText());
}

// ---- MetaChip -----------------------------------------------------------------------------------------------

namespace {
InlineChip::Look metaChipLook(char32_t icon, QString label, const std::optional<QColor>& color) {
    InlineChip::Look look;
    look.glyph = icon;
    look.iconSize = 13;
    // This has to be read before the label is moved from on the next line. A chip without a label
    // gets no gap, so no blank strip trails its icon.
    look.iconGap = label.isEmpty() ? 0 : 4;
    look.text = std::move(label);
    look.style = TextStyle::make(11, 500, 0, 1.3);
    // Without a colour the chip refers to a palette entry; a given colour is stored as it is, and
    // MetaChip::event() adjusts it to the theme.
    const ChipColor ink = color ? ChipColor(*color) : ChipColor::palette(&AppColors::textTertiary);
    look.iconColor = ink;
    look.textColor = ink;
    return look;
}
} // namespace

// The base is initialised first and reads color by reference, so it is still intact there; it is
// moved into m_color afterwards.
MetaChip::MetaChip(char32_t icon, QString label, std::optional<QColor> color, QWidget* parent)
    : InlineChip(metaChipLook(icon, std::move(label), color), parent)
    , m_color(std::move(color)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool MetaChip::event(QEvent* event) {
    // A fixed colour is lifted for the dark theme whenever the theme changes.
    if (m_color && (event->type() == ThemeChangeEvent::type() || event->type() == QEvent::Polish)) {
        Look next = look();
        // Starts from m_color and not from the current look, so repeated theme changes do not
        // lighten the chip further and a return to the light theme restores the original.
        next.iconColor = ChipColor(resultCardInk(*m_color, this));
        next.textColor = next.iconColor;
        // Skips setLook() when the event changes nothing, such as a polish in the light theme.
        if (!(next == look()))
            setLook(std::move(next));
    }
    return InlineChip::event(event);
}

// ---- ContactLine, AttendeeRow -------------------------------------------------------------------------------

ContactLine::ContactLine(char32_t icon, QString text, QWidget* parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_text(std::move(text)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(m_text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize ContactLine::sizeHint() const {
    const double w = 15 + 8 + QFontMetricsF(partsLineStyle().font()).horizontalAdvance(m_text);
    // The width is icon 15, gap 8 and text. The height is the taller of icon and line plus 4
    // below, so a line of 17 gives 21; paintEvent() takes the 4 off again before centring.
    return {int(std::ceil(w)), std::max(15, partsLineHeight()) + 4};
}

// A layout may squeeze the line to a width of 40, but its height stays fixed.
QSize ContactLine::minimumSizeHint() const {
    return {40, sizeHint().height()};
}

void ContactLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AppColors& colors = AppColors::of(this);
    const double line = height() - 4;
    IconPainter::paint(p, QRectF(0, (line - 15) / 2, 15, 15), m_icon, 15, colors.textTertiary);
    // The text starts at 15 + 8 = 23. The lower bound of 0 keeps the box from getting a negative
    // width when the widget is narrower than that.
    partsOneLine(p, QRectF(23, 0, std::max(0, width() - 23), line), partsLineStyle(), m_text, colors.textPrimary);
}

AttendeeRow::AttendeeRow(QString name, std::optional<QString> status, QWidget* parent)
    : QWidget(parent)
    , m_name(std::move(name))
    , m_reply(replyOf(status)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Indexed by the numeric value of Reply, as is the glyph table in paintEvent(), so both must
    // keep the order of that enum.
    static const char* const replies[] = {"accepted", "declined", "tentative", "awaiting reply"};
    setAccessibleName(m_name + QStringLiteral(", ") + QString::fromLatin1(replies[int(m_reply)]));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The match is exact and case-sensitive: "accepted" is recognised, "Accepted" is not. An absent or
// unknown status counts as awaiting.
AttendeeRow::Reply AttendeeRow::replyOf(const std::optional<QString>& status) {
    if (status == QStringLiteral("accepted"))
        return Reply::accepted;
    if (status == QStringLiteral("declined"))
        return Reply::declined;
    if (status == QStringLiteral("tentative"))
        return Reply::tentative;
    return Reply::awaiting;
}

QColor AttendeeRow::replyColor() const {
    switch (m_reply) {
    case Reply::accepted:
        return resultCardInk(ResultCardColors::sage, this);
    case Reply::declined:
        return resultCardInk(ResultCardColors::rust, this);
    case Reply::tentative:
        return resultCardInk(ResultCardColors::amber, this);
    case Reply::awaiting:
        break;
    }
    // An awaited reply uses the theme's own text colour directly, so it needs no adjustment by
    // resultCardInk().
    return AppColors::of(this).textTertiary;
}

QSize AttendeeRow::sizeHint() const {
    const double w = 14 + 8 + QFontMetricsF(partsLineStyle().font()).horizontalAdvance(m_name);
    return {int(std::ceil(w)), std::max(14, partsLineHeight()) + 4};
}

QSize AttendeeRow::minimumSizeHint() const {
    return {40, sizeHint().height()};
}

void AttendeeRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double line = height() - 4;
    static const char32_t glyphs[] = {kPartsAcceptedGlyph, kPartsDeclinedGlyph, kPartsTentativeGlyph,
                                      kPartsAwaitingGlyph};
    IconPainter::paint(p, QRectF(0, (line - 14) / 2, 14, 14), glyphs[int(m_reply)], 14, replyColor(),
                       m_reply == Reply::tentative && layoutDirection() == Qt::RightToLeft);
    partsOneLine(p, QRectF(22, 0, std::max(0, width() - 22), line), partsLineStyle(), m_name,
                 AppColors::of(this).textPrimary);
}

// ---- GoalProgressBar ----------------------------------------------------------------------------------------

GoalProgressBar::GoalProgressBar(double fraction, QColor color, QWidget* parent)
    : QWidget(parent)
    , m_fraction(std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0)
    , m_color(std::move(color)) {
    // The stored fraction is now within 0 to 1: 1.3 became 1, -0.2 became 0, and NaN or infinity
    // became 0. The finite test is needed because clamping leaves NaN as it is.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Progress ") + percentText(m_fraction));
}

// Rounds to the nearest whole percent, so 0.666 gives "67%". It does not clamp, so a direct call
// with 1.2 gives "120%". Values that are not finite are replaced first because lround() has no
// defined result for them.
QString GoalProgressBar::percentText(double fraction) {
    if (!std::isfinite(fraction))
        fraction = 0;
    return QString::number(std::lround(fraction * 100)) + QLatin1Char('%');
}

QSize GoalProgressBar::sizeHint() const {
    const TextStyle style = TextStyle::make(11, 600);
    // Bar 6, gap 4 and one line of text; paintEvent() places the baseline at 10 plus the ascent to
    // match.
    return {120, 6 + 4 + int(std::ceil(QFontMetricsF(style.font()).height()))};
}

QSize GoalProgressBar::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

void GoalProgressBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QColor ink = resultCardInk(m_color, this);
    const QRectF track(0, 0, width(), 6);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(AppColors::of(this).textPrimary, 0.06));
    p.drawRoundedRect(track, 4, 4);
    if (m_fraction > 0) {
        p.setBrush(m_color);
        // Small progress stays visible through a minimum width of 6: on a track of 200, a fraction
        // of 0.01 would be 2 wide and is drawn as 6. Zero draws no fill at all.
        p.drawRoundedRect(QRectF(0, 0, std::max(6.0, track.width() * m_fraction), 6), 4, 4);
    }
    const TextStyle style = TextStyle::make(11, 600);
    const QFontMetricsF metrics(style.font());
    p.setFont(style.font());
    p.setPen(ink);
    p.drawText(QPointF(0, 10 + metrics.ascent()), percentText(m_fraction));
}

// ---- PriorityBadge ------------------------------------------------------------------------------------------

PriorityBadge::PriorityBadge(TaskPriority priority, QWidget* parent)
    : QWidget(parent)
    , m_priority(priority) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text());
}

// No priority gives an empty text, which also becomes the badge's accessible name.
QString PriorityBadge::textOf(TaskPriority priority) {
    switch (priority) {
    case TaskPriority::high:
        return QStringLiteral("HIGH");
    case TaskPriority::medium:
        return QStringLiteral("MED");
    case TaskPriority::low:
        return QStringLiteral("LOW");
    case TaskPriority::none:
        break;
    }
    return {};
}

// High and none share the fallback after the switch, so a new priority without its own case would
// get that colour too.
QColor PriorityBadge::colorOf(TaskPriority priority) {
    switch (priority) {
    case TaskPriority::medium:
        return ResultCardColors::amber;
    case TaskPriority::low:
        return ResultCardColors::slate;
    case TaskPriority::high:
    case TaskPriority::none:
        break;
    }
    return ResultCardColors::terracotta;
}

QSize PriorityBadge::sizeHint() const {
    const QFontMetricsF metrics(TextStyle::make(10, 600).font());
    // Adds 6 on the left and right and 2 above and below; paintEvent() centres the text in the
    // whole rectangle, which yields those margins.
    return {int(std::ceil(metrics.horizontalAdvance(text()))) + 12, int(std::ceil(metrics.height())) + 4};
}

void PriorityBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QColor color = colorOf(m_priority);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(color, 0.15));
    p.drawRoundedRect(QRectF(rect()), 4, 4);
    p.setPen(resultCardInk(color, this));
    p.setFont(TextStyle::make(10, 600).font());
    p.drawText(QRectF(rect()), Qt::AlignCenter, text());
}

// ---- OpenItemButton -----------------------------------------------------------------------------------------

namespace {
TextStyle openItemStyle() {
    return TextStyle::make(12, 600, 0.5);
}
} // namespace

OpenItemButton::OpenItemButton(QString label, ChipColor color, std::function<void()> action, QWidget* parent)
    : PressableControl(std::move(action), parent)
    , m_label(std::move(label))
    , m_color(std::move(color)) {
    setAccessibleName(m_label);
    setAccessibleRole(this, QAccessible::Button);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // Lets the button take focus by Tab as well as by click; the ring in paintEvent() is drawn for
    // keyboard focus.
    setFocusPolicy(Qt::StrongFocus);
}

QSize OpenItemButton::sizeHint() const {
    const QFontMetricsF metrics(openItemStyle().font());
    // Pad 8, arrow 15, gap 4, label and pad 8, rounded up: a label 50.2 wide gives 85.2, so 86.
    // The label is painted at 27, the sum of the first three.
    return {int(std::ceil(8 + 15 + 4 + metrics.horizontalAdvance(m_label) + 8)), 28};
}

void OpenItemButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QColor ink = resultCardInk(m_color.resolve(this), this);
    if (hovered() || pressed()) {
        p.setPen(Qt::NoPen);
        // There is no fill at rest. Pressed is tested before hover because both can hold at once,
        // and the press should show more strongly.
        p.setBrush(withOpacity(ink, pressed() ? 0.16 : 0.08));
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    if (keyboardFocus()) {
        p.setPen(QPen(ink, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
    const double mid = height() / 2.0;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    IconPainter::paint(p, QRectF(8, mid - 7.5, 15, 15), kPartsArrowGlyph, 15, ink, rtl);
    const TextStyle style = openItemStyle();
    const QFontMetricsF metrics(style.font());
    p.setFont(style.font());
    p.setPen(ink);
    p.drawText(QPointF(8 + 15 + 4, mid - metrics.height() / 2 + metrics.ascent()), m_label);
}

// ---- ResultCardText -----------------------------------------------------------------------------------------

ResultCardText::ResultCardText(QString text, TextStyle style, int maxLines, ChipColor color, QWidget* parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_style(std::move(style))
    , m_maxLines(maxLines)
    , m_color(std::move(color)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(m_text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag layouts would not ask heightForWidth() and would give wrapped text the
    // height of its unwrapped size hint.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Striking the text through does not change its measured size, so a repaint is enough.
void ResultCardText::setStruck(bool struck) {
    m_struck = struck;
    update();
}

int ResultCardText::heightForWidth(int width) const {
    TextBlock block{m_style, m_text, Qt::AlignLeft, m_maxLines};
    return int(std::ceil(block.measure(std::max(1, width)).height()));
}

// Works back from the height: at size 14 and factor 1.35 a line is 18.9, two lines are 37.8,
// rounded up to 38, and 38 / 18.9 rounds to 2. A style without a factor falls back to the font's
// line spacing.
int ResultCardText::shownLineCount() const {
    const double line =
        m_style.height > 0 ? m_style.size * m_style.height : QFontMetricsF(m_style.font()).lineSpacing();
    return int(std::lround(heightForWidth(width()) / line));
}

QSize ResultCardText::sizeHint() const {
    TextBlock block{m_style, m_text, Qt::AlignLeft, m_maxLines};
    // The very large width keeps the text from wrapping, so the hint is its natural width.
    const QSizeF natural = block.measure(100000);
    return {int(std::ceil(natural.width())), int(std::ceil(natural.height()))};
}

QSize ResultCardText::minimumSizeHint() const {
    return {0, heightForWidth(std::max(1, width()))};
}

void ResultCardText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Built from the same style, text and line limit as in heightForWidth(), so what is painted
    // fits the height that was measured.
    TextBlock block{m_style, m_text, Qt::AlignLeft, m_maxLines};
    block.strikeOut = m_struck;
    block.paint(p, QRectF(rect()), m_color.resolve(this));
}

// ---- MetaChipRow --------------------------------------------------------------------------------------------

MetaChipRow::MetaChipRow(QList<QWidget*> chips, QWidget* parent)
    : QWidget(parent)
    , m_chips(std::move(chips)) {
    // The row takes over the chips as its children. Entries must not be null, as they are used
    // here and in sizeHint() without a check.
    for (QWidget* chip : m_chips)
        chip->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// With apply false this just measures and returns the height needed; with apply true it also moves
// the chips. The gap of 8 must match the one sizeHint() adds up.
int MetaChipRow::arrange(int width, bool apply) const {
    return flowWidgets(m_chips, QRect(0, 0, width, 0), 8, 4, apply);
}

QSize MetaChipRow::sizeHint() const {
    int w = 0;
    for (QWidget* chip : m_chips)
        w += chip->sizeHint().width() + 8;
    // Chips 40 and 60 wide add up to 116 with a gap after each, and dropping the last gap gives
    // 108. An empty row would come to -8 and is held at 0.
    return {std::max(0, w - 8), arrange(std::max(1, w), false)};
}

QSize MetaChipRow::minimumSizeHint() const {
    return {0, heightForWidth(std::max(1, width()))};
}

// The chips are positioned here and not by a layout, so they are placed again whenever the row's
// size changes.
void MetaChipRow::resizeEvent(QResizeEvent*) {
    arrange(width(), true);
}

} // namespace korvella
