/*
 * Decides how a habit's progress appears in a row, then measures, places and paints the row's
 * text, streak badge and progress mark. The free functions at the top turn a habit into a kind,
 * tone, count or label, and the widgets follow these answers. A new habit enters through the row
 * body's `setHabit`, which hands it to the badge and the chip first because the text layout
 * depends on their size hints. Height, child positions and painting all derive from the same line
 * wrapping, so they agree for a given width. Mouse presses end in either the tap or the long-press
 * callback, not both.
 */
#include "features/habits/habit_row_parts.h"

#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/habits/habit_checkin_button.h"
#include "features/habits/habit_display.h"
#include "features/habits/habit_milestones.h"
#include "features/habits/habit_rules.h"
#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/chips/inline_chip.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"
#include "shared/utils/wrapped_lines.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kStreakFlameGlyph = 0xF86B;
constexpr int kStreakIconSize = 13;
constexpr int kStreakLeadingGap = 8;

TextStyle streakTextStyle() {
    return TextStyle::make(12, 700);
}

bool habitBuildsBoolean(const Habit& habit) {
    return habit.habitKind() == QLatin1String("boolean") && !habitIsAtMost(habit);
}

} // namespace

// Dots are kept for yes/no habits whose week or month target is small enough to count by eye: a
// target of 3 gives dots, while 1 or 10 gives a chip. A daily boolean habit that isn't a limit
// shows nothing until it is complete, then gets a chip. An unset `periodComplete` counts as not
// complete.
HabitPeriodChipKind habitPeriodChipKind(const Habit& habit) {
    if (habitIsYesNo(habit) && habitHasWeekOrMonthPeriod(habit) && habit.periodTarget() >= 2 &&
        habit.periodTarget() <= 7)
        return HabitPeriodChipKind::dots;
    if (habitBuildsBoolean(habit) && habit.period() == QLatin1String("day") && !habit.periodComplete().value_or(false))
        return HabitPeriodChipKind::none;
    return HabitPeriodChipKind::chip;
}

// Being over the limit is tested first, so it wins over completeness. A limit habit that counts as
// complete stays neutral, because accent is kept for habits that build something up.
HabitChipTone habitPeriodChipTone(const Habit& habit) {
    if (habitIsOverLimit(habit))
        return HabitChipTone::danger;
    const bool complete = habit.periodComplete().value_or(false);
    if (complete && !habitIsAtMost(habit))
        return HabitChipTone::accent;
    return HabitChipTone::neutral;
}

// Rounds to whole dots and never fills more than exist: a target of 3 with a value of 4 gives 3 of
// 3, and a missing value gives 0 of 3. The total is raised to at least 0 first, since `std::clamp`
// needs its lower bound not to exceed its upper one.
HabitPeriodDotCounts habitPeriodDotCounts(const Habit& habit) {
    const int total = std::max(0, int(std::lround(habit.periodTarget())));
    const int filled = std::clamp(int(std::lround(habit.periodValue().value_or(0.0))), 0, total);
    return {filled, total};
}

// Reads like "2 of 3 this week". Any period other than "month" is worded as a week, which suits
// the dots, as they appear only for week and month periods.
QString habitPeriodDotsLabel(const Habit& habit) {
    const HabitPeriodDotCounts counts = habitPeriodDotCounts(habit);
    return QString::number(counts.filled) + QStringLiteral(" of ") + QString::number(counts.total) +
           QStringLiteral(" this ") +
           (habit.period() == QLatin1String("month") ? QStringLiteral("month") : QStringLiteral("week"));
}

// Goes by exclusion: a complete habit of any kind but "measurable" is struck, unless it is a
// limit.
bool habitListRowStrikesTitle(const Habit& habit) {
    return habit.periodComplete().value_or(false) && habit.habitKind() != QLatin1String("measurable") &&
           !habitIsAtMost(habit);
}

// Narrower than the list row's rule: only the kind "boolean" is struck here, so a complete habit
// of another kind can be struck in the list and plain in the due row.
bool habitDueRowStrikesTitle(const Habit& habit) {
    return habit.periodComplete().value_or(false) && habitBuildsBoolean(habit);
}

// ---- HabitStreakBadge -------------------------------------------------------------------------------------

HabitStreakBadge::HabitStreakBadge(ProviderContainer& container, const Habit& habit, QWidget* parent)
    : QWidget(parent)
    , m_habit(habit)
    , m_bounce(new AnimationController(this, std::chrono::milliseconds(150), std::nullopt, 1.0)) {
    setObjectName(QStringLiteral("habitStreakBadge"));
    // Presses on the badge go to the row body beneath it, so the whole row reacts as one button.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_bounce, &AnimationController::valueChanged, this, [this] { update(); });
    setHabit(habit);
    // The milestone provider serves all badges, so the id picks out the one that should bounce.
    // `m_habit` is read when the milestone arrives, so a badge given another habit follows that
    // one. With reduced motion the badge stays still.
    m_milestones = container.listen(habitMilestoneProvider, [this](const std::optional<HabitMilestone>& milestone) {
        if (milestone && milestone->habitId == m_habit.id() && !reduceMotionOf(this))
            m_bounce->forward(0.0);
    });
}

// The accessible name is cleared when there is no streak, so a reused badge doesn't keep
// announcing the previous habit's number.
void HabitStreakBadge::setHabit(const Habit& habit) {
    m_habit = habit;
    setAccessibleName(showsStreak() ? streakText() + QStringLiteral(" streak") : QString());
    updateGeometry();
    update();
}

// A missing streak counts as 0. `streakText` relies on this test before it dereferences the
// optional.
bool HabitStreakBadge::showsStreak() const {
    return m_habit.currentStreak().value_or(0) >= 1;
}

QString HabitStreakBadge::streakText() const {
    return showsStreak() ? QString::number(*m_habit.currentStreak()) : QString();
}

double HabitStreakBadge::bounceScale() const {
    return habitBounceScale(m_bounce->value());
}

bool HabitStreakBadge::isBouncing() const {
    return m_bounce->isAnimating();
}

// Adds up the leading gap, icon, inner gap, text and 2 spare pixels: text 14 wide gives 8 + 13 + 2
// + 14 + 2 = 39. Without a streak the size is zero, which the row body takes as the sign to hide
// the badge.
QSize HabitStreakBadge::sizeHint() const {
    if (!showsStreak())
        return {0, 0};
    const TextStyle style = streakTextStyle();
    const int text = int(std::ceil(tabularFiguresWidth(style.font(), streakText())));
    return {kStreakLeadingGap + kStreakIconSize + 2 + text + 2,
            int(std::ceil(std::max<qreal>(16, style.lineHeight())))};
}

void HabitStreakBadge::paintEvent(QPaintEvent*) {
    if (!showsStreak())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = isRightToLeft();
    const double scale = bounceScale();
    const QPointF centre(width() / 2.0, height() / 2.0);
    // Moving the origin to the centre before scaling and back afterwards makes the bounce grow
    // evenly on all sides. Scaling alone would push the content away from the top left corner.
    p.translate(centre);
    p.scale(scale, scale);
    p.translate(-centre);
    const TextStyle style = streakTextStyle();
    const QFont font = style.font();
    const QString text = streakText();
    const double textWidth = tabularFiguresWidth(font, text);
    const double contentWidth = kStreakIconSize + 2 + textWidth;
    // Right to left, the gap moves to the right edge and the text stands left of the icon. At
    // width 39 with text 14 wide, the icon starts at 8 and the text at 23; mirrored, the text
    // starts at 2 and the icon at 18.
    const double start = rtl ? width() - kStreakLeadingGap - contentWidth : kStreakLeadingGap;
    const double iconX = rtl ? start + textWidth + 2 : start;
    IconPainter::paint(p, QRectF(iconX, (height() - kStreakIconSize) / 2.0, kStreakIconSize, kStreakIconSize),
                       kStreakFlameGlyph, kStreakIconSize, kHabitAccentColor);
    const QFontMetricsF metrics(font);
    // Centres the span from ascent to descent, not the baseline itself: height 16, ascent 11 and
    // descent 3 put the baseline at 8 + 4 = 12, so the text spans 1 to 15.
    const double baseline = height() / 2.0 + (metrics.ascent() - metrics.descent()) / 2;
    p.setPen(kHabitAccentColor);
    drawTabularFigures(p, QPointF(rtl ? start : start + kStreakIconSize + 2, baseline), font, text);
}

// ---- HabitPeriodDots --------------------------------------------------------------------------------------

HabitPeriodDots::HabitPeriodDots(const Habit& habit, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("habitPeriodDots"));
    setAccessibleRole(this, QAccessible::StaticText);
    setHabit(habit);
}

void HabitPeriodDots::setHabit(const Habit& habit) {
    m_counts = habitPeriodDotCounts(habit);
    setAccessibleName(habitPeriodDotsLabel(habit));
    updateGeometry();
    update();
}

// There is one gap fewer than dots, plus a pixel at each side that matches the offset of 1 in
// painting. A total of 0 gives width 0, as the gap term would otherwise go negative.
QSize HabitPeriodDots::sizeHint() const {
    const int n = m_counts.total;
    return {n > 0 ? n * dotSize + (n - 1) * dotGap + 2 : 0, dotSize + 4};
}

void HabitPeriodDots::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const bool rtl = isRightToLeft();
    const double y = height() / 2.0;
    for (int i = 0; i < m_counts.total; ++i) {
        // Right to left, the filled dots begin at the right edge: of three dots, the first one
        // takes slot 2.
        const int slot = rtl ? m_counts.total - 1 - i : i;
        const QPointF centre(1 + slot * (dotSize + dotGap) + dotSize / 2.0, y);
        if (i < m_counts.filled) {
            p.setPen(Qt::NoPen);
            p.setBrush(kHabitAccentColor);
            p.drawEllipse(centre, dotSize / 2.0, dotSize / 2.0);
        } else {
            p.setPen(QPen(colors.borderStrong, 1.2));
            p.setBrush(Qt::NoBrush);
            // The pen is 1.2 wide and straddles the outline, so the radius shrinks by half of that
            // and hollow dots come out as large as filled ones.
            p.drawEllipse(centre, dotSize / 2.0 - 0.6, dotSize / 2.0 - 0.6);
        }
    }
}

// ---- HabitPeriodChip --------------------------------------------------------------------------------------

HabitPeriodChip::HabitPeriodChip(const Habit& habit, QWidget* parent)
    : QWidget(parent)
    , m_habit(habit)
    , m_dots(new HabitPeriodDots(habit, this))
    , m_chip(new InlineChip(this)) {
    setObjectName(QStringLiteral("habitPeriodChip"));
    m_chip->setObjectName(QStringLiteral("habitStatusChip"));
    setHabit(habit);
}

// The kind is settled first, because visibility, accessible name, size hint and child placement
// all read it. For the kind `none` both children are hidden and the name is empty.
void HabitPeriodChip::setHabit(const Habit& habit) {
    m_habit = habit;
    m_kind = habitPeriodChipKind(habit);
    m_dots->setVisible(m_kind == HabitPeriodChipKind::dots);
    m_chip->setVisible(m_kind == HabitPeriodChipKind::chip);
    if (m_kind == HabitPeriodChipKind::dots)
        m_dots->setHabit(habit);
    applyLook();
    setAccessibleName(m_kind == HabitPeriodChipKind::chip   ? habitStatusLabel(habit)
                      : m_kind == HabitPeriodChipKind::dots ? habitPeriodDotsLabel(habit)
                                                            : QString());
    updateGeometry();
    // Qt sends no resize event when the widget keeps its size, yet the shown child or its hint may
    // have changed, so the placement is run by hand. The handler doesn't use its event, which
    // makes null fine here.
    resizeEvent(nullptr);
}

QString HabitPeriodChip::text() const {
    return m_kind == HabitPeriodChipKind::chip ? m_chip->text() : QString();
}

// Runs for every kind, so the hidden chip's look is current too. Danger and accent use fixed habit
// colours, while neutral refers to entries of the app palette.
void HabitPeriodChip::applyLook() {
    InlineChip::Look look;
    look.text = habitStatusLabel(m_habit);
    look.style = TextStyle::make(11, 600);
    look.radius = 8;
    look.padding = QMarginsF(8, 3, 8, 3);
    switch (habitPeriodChipTone(m_habit)) {
    case HabitChipTone::danger:
        look.textColor = ChipColor(kHabitDangerColor);
        look.fill = ChipColor(kHabitDangerColor, 0.12);
        break;
    case HabitChipTone::accent:
        look.textColor = ChipColor(kHabitAccentColor);
        look.fill = ChipColor(kHabitAccentColor, 0.12);
        break;
    case HabitChipTone::neutral:
        look.textColor = ChipColor::palette(&AppColors::textSecondary);
        look.fill = ChipColor::palette(&AppColors::surfaceSunken);
        break;
    }
    m_chip->setLook(look);
    m_chip->setAccessibleName(look.text);
}

QSize HabitPeriodChip::sizeHint() const {
    switch (m_kind) {
    case HabitPeriodChipKind::dots:
        return m_dots->sizeHint();
    case HabitPeriodChipKind::chip:
        return m_chip->sizeHint();
    case HabitPeriodChipKind::none:
        break;
    }
    return {0, 0};
}

// Keeps the child at the trailing edge and centred vertically: a hint 60 wide in a width of 100
// starts at 40, or at 0 right to left. In a narrower space the child shrinks to the full width.
// For `none` the hidden chip just gets an empty size.
void HabitPeriodChip::resizeEvent(QResizeEvent*) {
    const QSize hint = sizeHint();
    QWidget* shown = m_kind == HabitPeriodChipKind::dots ? static_cast<QWidget*>(m_dots) : m_chip;
    const int w = std::min(width(), hint.width());
    shown->setGeometry(isRightToLeft() ? 0 : width() - w, (height() - hint.height()) / 2, w, hint.height());
}

} // namespace korvella

// ---- HabitRowBody -----------------------------------------------------------------------------------------

namespace korvella {

namespace {

TextStyle habitRowTitleStyle() {
    return TextStyle::make(15, 600, 0, 1.3);
}

TextStyle habitRowScheduleStyle() {
    return TextStyle::make(12, 500, 0, 1.35);
}

// Counted in the height, the badge position and the painting alike; the three must use the same
// value or the badge drifts off its line.
constexpr int kHabitRowLineGap = 2;

} // namespace

HabitRowBody::HabitRowBody(ProviderContainer& container, const Habit& habit, QWidget* parent)
    : QWidget(parent)
    , m_habit(habit)
    , m_badge(new HabitStreakBadge(container, habit, this))
    , m_chip(new HabitPeriodChip(habit, this))
    , m_longPress(new QTimer(this)) {
    setObjectName(QStringLiteral("habitRowBody"));
    setCursor(Qt::PointingHandCursor);
    setAccessibleRole(this, QAccessible::Button);
    m_longPress->setSingleShot(true);
    m_longPress->setInterval(longPressMs);
    // The flag is set before the callback runs, so the release that follows the long press doesn't
    // count as a tap as well.
    connect(m_longPress, &QTimer::timeout, this, [this] {
        m_longPressed = true;
        longPress();
    });
    setHabit(habit, false);
}

void HabitRowBody::setHabit(const Habit& habit, bool struck, bool dimmed) {
    m_habit = habit;
    m_struck = struck;
    m_dimmed = dimmed;
    // Badge and chip take the habit before `updateGeometry` and `place`, because `linesFor`
    // subtracts their widths from the room for the text.
    m_badge->setHabit(habit);
    m_chip->setHabit(habit);
    setAccessibleName(habit.title() + QStringLiteral(", ") + habitScheduleLabel(habit));
    updateGeometry();
    place();
    update();
}

// The single source of the text layout. The chip and its gap are taken off the full width, and a
// row without a chip loses nothing. The floors of 40 and 20 keep the wrapping width positive in
// very narrow rows, where the text may then reach under the chip.
HabitRowBody::Lines HabitRowBody::linesFor(int width) const {
    Lines lines;
    const int chipWidth = m_chip->sizeHint().width();
    lines.textWidth = std::max(40, width - (chipWidth > 0 ? chipWidth + chipGap : 0));
    lines.title = wrappedLines(m_habit.title(), habitRowTitleStyle().font(), lines.textWidth, 2);
    // The streak follows the schedule's last line, so that line leaves it room.
    const int badgeWidth = m_badge->sizeHint().width();
    lines.schedule = wrappedLines(habitScheduleLabel(m_habit), habitRowScheduleStyle().font(),
                                  std::max(20, lines.textWidth - badgeWidth), 2);
    return lines;
}

QStringList HabitRowBody::titleLines() const {
    return linesFor(width()).title;
}

QStringList HabitRowBody::scheduleLines() const {
    return linesFor(width()).schedule;
}

// An empty schedule still counts as one line, since the badge is placed beside that line. The
// chip's height is the lower bound, so a short text can't cut it off.
int HabitRowBody::heightForWidth(int width) const {
    const Lines lines = linesFor(width);
    const double text = lines.title.size() * habitRowTitleStyle().lineHeight() + kHabitRowLineGap +
                        std::max<qsizetype>(1, lines.schedule.size()) * habitRowScheduleStyle().lineHeight();
    return std::max(int(std::ceil(text)), m_chip->sizeHint().height());
}

QSize HabitRowBody::sizeHint() const {
    return {280, heightForWidth(280)};
}

QSize HabitRowBody::minimumSizeHint() const {
    return {80, heightForWidth(80)};
}

void HabitRowBody::resizeEvent(QResizeEvent*) {
    place();
}

void HabitRowBody::place() {
    const Lines lines = linesFor(width());
    const bool rtl = isRightToLeft();
    const QSize chip = m_chip->sizeHint();
    m_chip->setGeometry(rtl ? 0 : width() - chip.width(), (height() - chip.height()) / 2, chip.width(), chip.height());
    const QSize badge = m_badge->sizeHint();
    // Visibility follows the size hint, so the badge comes and goes with the streak, and without
    // one the rest of the placement is skipped.
    m_badge->setVisible(badge.width() > 0);
    if (badge.width() <= 0)
        return;
    const TextStyle schedule = habitRowScheduleStyle();
    const QFontMetricsF metrics(schedule.font());
    const QString last = lines.schedule.isEmpty() ? QString() : lines.schedule.back();
    const int lastWidth = int(std::ceil(metrics.horizontalAdvance(last)));
    // The top of the last schedule line: all title lines, the gap, and every schedule line but the
    // last. With one title line and two schedule lines, that is one title line, 2 pixels and one
    // schedule line.
    const double top = lines.title.size() * habitRowTitleStyle().lineHeight() + kHabitRowLineGap +
                       (std::max<qsizetype>(1, lines.schedule.size()) - 1) * schedule.lineHeight();
    const int y = int(std::lround(top + (schedule.lineHeight() - badge.height()) / 2));
    const int textLeft = rtl ? width() - lines.textWidth : 0;
    // The badge follows directly on the last line's text and brings its own leading gap, so none
    // is added. Right to left it sits to the left of that text: at width 280, with text 100 wide
    // and a badge of 39, x is 141.
    const int x = rtl ? textLeft + lines.textWidth - lastWidth - badge.width() : lastWidth;
    m_badge->setGeometry(x, y, badge.width(), badge.height());
}

void HabitRowBody::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const Lines lines = linesFor(width());
    const bool rtl = isRightToLeft();
    const int left = rtl ? width() - lines.textWidth : 0;
    const Qt::Alignment align = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    const TextStyle title = habitRowTitleStyle();
    const QColor titleColor = m_dimmed ? colors.textSecondary : colors.textPrimary;
    p.setFont(title.font());
    double y = 0;
    const QFontMetricsF titleMetrics(title.font());
    for (const QString& line : lines.title) {
        const QRectF box(left, y, lines.textWidth, title.lineHeight());
        p.setPen(titleColor);
        p.drawText(box, align, line);
        // Each wrapped line gets its own stroke, as wide as its text and not the whole box, set 1
        // pixel below the middle of the line.
        if (m_struck) {
            const double w = titleMetrics.horizontalAdvance(line);
            const double x0 = rtl ? box.right() - w : box.left();
            p.setPen(QPen(titleColor, 1.2));
            p.drawLine(QPointF(x0, box.center().y() + 1), QPointF(x0 + w, box.center().y() + 1));
        }
        y += title.lineHeight();
    }
    y += kHabitRowLineGap;
    const TextStyle schedule = habitRowScheduleStyle();
    p.setFont(schedule.font());
    p.setPen(colors.textSecondary);
    for (const QString& line : lines.schedule) {
        p.drawText(QRectF(left, y, lines.textWidth, schedule.lineHeight()), align, line);
        y += schedule.lineHeight();
    }
}

void HabitRowBody::tap() {
    if (m_onTap)
        m_onTap();
}

void HabitRowBody::longPress() {
    if (m_onLongPress)
        m_onLongPress();
}

// Other buttons, and presses the row isn't taking, go to the base class, which leaves them
// unaccepted so that the parent widget can handle them.
void HabitRowBody::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_takesPresses) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_longPressed = false;
    // The timer runs only when there is a long-press callback. Without one, `m_longPressed` stays
    // false and a long hold still ends as a tap.
    if (m_onLongPress)
        m_longPress->start();
    event->accept();
}

void HabitRowBody::mouseReleaseEvent(QMouseEvent* event) {
    // A release counts only if this row took the press before it.
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    // Stopping the timer here keeps a short press from turning into a long press after the button
    // is up.
    m_longPress->stop();
    event->accept();
    // Letting go outside the row calls the tap off, as with an ordinary button.
    if (!m_longPressed && rect().contains(event->position().toPoint()))
        tap();
    m_longPressed = false;
}

} // namespace korvella
