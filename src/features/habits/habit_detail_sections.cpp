/*
 * Builds the sections of a habit's page: today's panel, the streak tiles, the activity grid, the
 * reminders and the recent check-ins. Free functions turn a habit and its records into plain
 * contents such as labels, tones and cell fills, and the widgets show or paint these. Apart from
 * today's panel, which takes its habit from outside, the sections watch providers and re-read them
 * on a change. The tiles and the grid update in place, while reminders and check-ins replace their
 * body widget. User actions run the habit actions or detached coroutines that hold the notifier by
 * shared pointer, and new data returns through the watches or setHabit.
 */
#include "features/habits/habit_detail_sections.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/network/app_failure.h"
#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "core/time/device_timezone.h"
#include "features/habits/habit_actions.h"
#include "features/habits/habit_detail_controls.h"
#include "features/habits/habit_display.h"
#include "features/habits/habit_milestones.h"
#include "features/habits/habit_mutations.h"
#include "features/habits/habit_providers.h"
#include "features/habits/habit_reminders.h"
#include "features/habits/habit_rules.h"
#include "features/scheduling/time_picker_dialog.h"
#include "features/settings/synced_toggles.h"
#include "features/tasks/task_days.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/layout/wrap_row.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/sections/collapsible_section_header.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/text_painting.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace korvella {

namespace {

constexpr char32_t kHabitCurrentGlyph = 0xF86B;
constexpr char32_t kHabitLongestGlyph = 0xF01A;
constexpr char32_t kHabitLast30Glyph = 0xF02C;
constexpr char32_t kHabitAddGlyph = 0xF537;
constexpr char32_t kHabitBellGlyph = 0xF0027;
constexpr char32_t kHabitRemoveGlyph = 0xF647;
constexpr char32_t kHabitSkipGlyph = 0xE518;
constexpr char32_t kHabitDoneGlyph = 0xE159;
constexpr int kHabitGridCell = 14;
// A cell of 14 plus a gap of 4. The bare 4 in the grid's width and height sums is this gap, so the
// three numbers change together.
constexpr int kHabitGridPitch = 18;
// The note under the list spells this number out in its text, so a change here needs one there.
constexpr int kHabitCheckinsShown = 12;
const QString kHabitSectionsTag = QStringLiteral("HabitDetailSections");

bool habitDetailIsMeasurable(const Habit& habit) {
    return habit.habitKind() == QLatin1String("measurable");
}

QString habitDetailUnitWord(const Habit& habit) {
    // A missing unit and one made of spaces count alike: both give "one", so the button reads "Add
    // one", while " km " gives "Add km".
    const QString unit = habit.unit().value_or(QString()).trimmed();
    return unit.isEmpty() ? QStringLiteral("one") : unit;
}

// The shared pointer lets a running delete keep the notifier alive after the row that started it
// has been rebuilt away. The cast relies on the provider's notifier being a HabitMutations.
std::shared_ptr<HabitMutations> habitDetailMutations(ProviderContainer& container) {
    return std::static_pointer_cast<HabitMutations>(
        container.read(habitMutationsProvider.notifier()).shared_from_this());
}

QCoro::Task<> habitDetailDeleteCheckin(std::shared_ptr<HabitMutations> mutations, QString habitId, QString checkinId) {
    co_await mutations->deleteCheckin(std::move(habitId), std::move(checkinId));
}

// An add that fails says so; one queued offline says it waits. The list stays as it is either way.
QCoro::Task<> habitDetailAddReminder(QPointer<QWidget> view, std::shared_ptr<HabitRemindersNotifier> notifier,
                                     QString remindAt) {
    std::exception_ptr failure;
    try {
        co_await notifier->addReminder(std::move(remindAt));
    } catch (const CancelledError&) {
        // Cancelling is not a failure to report, so it passes on without a toast.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // The view is tested after the wait, since the section may have been destroyed while the
    // request ran; there is then nowhere to show a toast.
    if (!failure || !view)
        co_return;
    // Tested before the error toast because a queued add arrives as an exception too, though it is
    // only waiting.
    if (isOfflineQueuedError(failure)) {
        if (ProviderContainer* container = providerContainerOf(view))
            showToast(*container, QStringLiteral("Reminder will be added when you're back online"), ToastTone::info);
        co_return;
    }
    showMutationErrorToast(view, failure);
}

// Nothing is caught here: an exception goes on to detach, which runs this under the sections' tag.
QCoro::Task<> habitDetailRemoveReminder(std::shared_ptr<HabitRemindersNotifier> notifier, QString reminderId) {
    co_await notifier->removeReminder(std::move(reminderId));
}

// A line of painted text whose colour is read when painting, so it follows the theme.
class HabitDetailTextLine : public QWidget {
public:
    HabitDetailTextLine(TextStyle style, Qt::Alignment alignment, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_style(style)
        , m_alignment(alignment) {
        setFixedHeight(int(std::ceil(m_style.lineHeight())));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setText(const QString& text, std::function<QColor(const AppColors&)> color, bool italic = false) {
        m_text = text;
        m_color = std::move(color);
        m_italic = italic;
        setAccessibleName(text);
        update();
    }
    const QString& text() const { return m_text; }
    QSize sizeHint() const override {
        // The two extra pixels keep rounding from making the text a hair wider than its widget,
        // which would elide it at its own preferred size.
        return {int(std::ceil(QFontMetricsF(m_style.font()).horizontalAdvance(m_text))) + 2, height()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QFont font = m_style.font();
        font.setItalic(m_italic);
        p.setFont(font);
        // Before the first setText there is no colour function, and the primary text colour stands
        // in.
        p.setPen(m_color ? m_color(AppColors::of(this)) : AppColors::of(this).textPrimary);
        // Measured with the font that is drawn, italics included, so the cut falls where the
        // painted text really ends.
        const QString shown = QFontMetricsF(font).elidedText(m_text, Qt::ElideRight, width());
        p.drawText(rect(), int(m_alignment | Qt::AlignVCenter), shown);
    }

private:
    TextStyle m_style;
    Qt::Alignment m_alignment;
    QString m_text;
    std::function<QColor(const AppColors&)> m_color;
    bool m_italic = false;
};

// A short paragraph in the secondary colour that wraps at the width it gets.
class HabitDetailNote : public QWidget {
public:
    HabitDetailNote(QString text, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_text(std::move(text)) {
        setAccessibleName(m_text);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    const QString& text() const { return m_text; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // The box is 10000 px tall so that only the width limits the text, and the wrap flag is
        // the one paintEvent uses, so measured and painted lines agree. A width of 0 is raised to
        // 1 to keep the rectangle valid.
        const QRect box = QFontMetrics(noteStyle().font())
                              .boundingRect(QRect(0, 0, std::max(1, width), 10000), Qt::TextWordWrap, m_text);
        return box.height() + 2;
    }
    QSize sizeHint() const override { return {320, heightForWidth(320)}; }
    QSize minimumSizeHint() const override { return {120, heightForWidth(120)}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(noteStyle().font());
        p.setPen(AppColors::of(this).textSecondary);
        p.drawText(rect(), int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap), m_text);
    }

private:
    static TextStyle noteStyle() { return TextStyle::make(13, 400); }
    QString m_text;
};

// Later, not now: the change may come from a handler inside the body.
void dropHabitDetailBody(QPointer<QWidget>& body) {
    if (body) {
        // Hidden right away, so that the old body gives up its place in the layout before it is
        // deleted.
        body->hide();
        body->deleteLater();
    }
    // The pointer is the caller's own field, taken by reference, so the section can put a new body
    // there at once.
    body = nullptr;
}

} // namespace

// ---- pure rules ------------------------------------------------------------------------------------

HabitTodayPanelContent habitTodayPanelContent(const Habit& habit) {
    HabitTodayPanelContent content;
    const bool skipped = habit.todaySkipped().value_or(false);
    const bool atMost = habitIsAtMost(habit);
    // A limit counts amounts whatever its kind. A habit that is neither a limit nor measurable
    // gets no add, log or reset button, only the check-in button and the skips.
    const bool amounts = atMost || habitDetailIsMeasurable(habit);
    // A skip hides the usual status text, even if the habit also has a value for today.
    content.status = skipped ? QStringLiteral("Skipped today") : habitStatusLabel(habit);
    // Over the limit is tested first, so it wins over a period that also counts as complete. If
    // neither holds, the tone keeps its default.
    if (habitIsOverLimit(habit))
        content.tone = HabitTodayPanelContent::Tone::danger;
    else if (habit.periodComplete().value_or(false))
        content.tone = HabitTodayPanelContent::Tone::habit;
    if (amounts) {
        // A limit with the unit "cup" reads "Log cup", and a measurable habit without a unit reads
        // "Add one".
        content.addLabel = (atMost ? QStringLiteral("Log ") : QStringLiteral("Add ")) + habitDetailUnitWord(habit);
        content.logAmount = true;
        // With nothing logged today there is nothing to reset, and a missing value counts as 0.
        content.resetToday = habit.todayValue().value_or(0.0) > 0;
    }
    // Skipping makes no sense for a day already skipped or done. Since undoSkip needs a skipped
    // day, the two buttons never show together.
    content.skipToday = habitCanSkip(habit) && !skipped && !habitIsDoneToday(habit);
    content.undoSkip = skipped;
    return content;
}

int habitCompletedDaysInLast30(const QList<HabitDaySummary>& history, Date today) {
    // Calendar days, so a clock change inside the window moves nothing.
    const Date cutOff = today.addDays(-30);
    // The cut-off day itself counts: on the 31st of a month the window opens on the 1st. Days with
    // a record that is not complete are left out.
    return int(std::count_if(history.begin(), history.end(), [cutOff](const HabitDaySummary& day) {
        return day.complete() && habitCalendarDay(day.day()) >= cutOff;
    }));
}

QString habitStreakSuffix(const Habit& habit) {
    // The streak counts periods, so its unit follows the habit's period: 3 reads "3wk" for a week
    // and "3mo" for a month. Any other period text falls through to days.
    if (habit.period() == QLatin1String("week"))
        return QStringLiteral("wk");
    if (habit.period() == QLatin1String("month"))
        return QStringLiteral("mo");
    return QStringLiteral("d");
}

// The order is fixed, because HabitStreakStats matches tiles to contents by index. Missing streaks
// count as 0, and only a running current streak is highlighted.
QList<HabitStatTileContent> habitStreakTiles(const Habit& habit, int completedLast30) {
    const QString suffix = habitStreakSuffix(habit);
    const qint64 current = habit.currentStreak().value_or(0);
    const qint64 longest = habit.longestStreak().value_or(0);
    return {
        {kHabitCurrentGlyph, QString::number(current) + suffix, QStringLiteral("Current"), current > 0},
        {kHabitLongestGlyph, QString::number(longest) + suffix, QStringLiteral("Longest"), false},
        {kHabitLast30Glyph, QString::number(completedLast30), QStringLiteral("Last 30d"), false},
    };
}

int habitGridColumns(double availableWidth) {
    // N columns need 18 * N - 4 px, as the last one has no gap after it; adding 4 evens that out.
    // A width of 464 gives 468 / 18 = 26 columns, and 463 gives 25.
    const int columns = int(std::floor((availableWidth + 4) / kHabitGridPitch));
    // Below 6 columns the grid no longer shrinks with the width, and above 26 it stops growing and
    // leaves the rest of the width empty.
    return std::clamp(columns, 6, 26);
}

// The grid ends on the Sunday of the current week, so each column holds a full week from Monday to
// Sunday. On a Wednesday, weekday 2, that is 6 - 2 = 4 days ahead.
Date habitGridLastDay(Date today) {
    // weekday() counts Monday as 0, so Sunday is 6 days on from it.
    return today.addDays(6 - today.weekday());
}

Date habitGridFirstDay(Date today, int columns) {
    // Counted back from the last Sunday with both ends included: 6 columns hold 42 days, so the
    // first lies 41 days earlier and is a Monday. Row 0 of the grid depends on that.
    return habitGridLastDay(today).addDays(-(qint64(columns) * 7 - 1));
}

QString habitGridTooltip(Date day, const HabitDaySummary* summary) {
    // Put together by hand as year, month and day with leading zeros, so the text does not change
    // with the user's locale.
    const QString date = QString::number(day.year()) + QLatin1Char('-') +
                         QString::number(day.month()).rightJustified(2, QLatin1Char('0')) + QLatin1Char('-') +
                         QString::number(day.day()).rightJustified(2, QLatin1Char('0'));
    // No record shows a dash, which keeps it apart from a record whose total is 0.
    if (!summary)
        return date + QStringLiteral(" · —");
    return date + QStringLiteral(" · ") + formatHabitNumber(summary->total()) +
           (summary->complete() ? QStringLiteral(" ✓") : QString());
}

HabitGridCell habitGridCell(const Habit& habit, const HabitDaySummary* summary, Date day, Date today) {
    HabitGridCell cell;
    cell.day = day;
    cell.today = day == today;
    // Decided first: a later day of this week gets no tooltip, so hovering or tapping it shows
    // nothing.
    if (day > today) {
        cell.fill = HabitGridCell::Fill::future;
        return cell;
    }
    cell.tooltip = habitGridTooltip(day, summary);
    // Complete is tested before the total, so a complete day has full opacity whatever amount it
    // holds.
    if (summary && summary->complete()) {
        cell.fill = HabitGridCell::Fill::complete;
        cell.opacity = 1;
    } else if (summary && summary->total() > 0) {
        const double target = habit.periodTarget();
        // The share of the target is capped at 1. Half the target gives 0.18 + 0.37 * 0.5 = 0.365
        // and the full target 0.55, so a partial day stays clearly paler than a complete one.
        // Without a target the ratio is 0.5, which also avoids dividing by zero.
        const double ratio = target > 0 ? std::min(1.0, summary->total() / target) : 0.5;
        cell.fill = HabitGridCell::Fill::partial;
        cell.opacity = 0.18 + 0.37 * ratio;
    }
    // A past day without a record, or with a total of 0, gets here with the default fill and keeps
    // its tooltip.
    return cell;
}

QString habitCheckinRowLabel(const Habit& habit, const HabitCheckin& checkin) {
    // Tested before the kind, so a skipped record of a measurable habit does not read as an
    // amount.
    if (checkin.skipped())
        return QStringLiteral("Skipped");
    if (habitDetailIsMeasurable(habit)) {
        // The space belongs to the unit, so an amount without a unit ends right after the number.
        const QString unit = habit.unit().value_or(QString()).trimmed();
        return QLatin1Char('+') + formatHabitNumber(checkin.value()) +
               (unit.isEmpty() ? QString() : QLatin1Char(' ') + unit);
    }
    return QStringLiteral("Done");
}

QString habitCheckinTimeText(const DateTime& checkedAt, const TimezoneService& zone) {
    static const char* const weekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    // Converted to local wall time first, and the weekday is taken from that local date. A
    // check-in late in the evening therefore stays on the user's day even if it is already the
    // next day in UTC.
    const DateTime::Wall w = zone.toLocal(checkedAt).wall();
    const Date day = Date::fromYmd(w.year, w.month, w.day);
    // Hour 0 becomes 12 AM and hour 12 stays 12 PM, while 13 becomes 1 PM. The remainder alone
    // would print 0 for both midnight and noon.
    const int hour12 = w.hour % 12 == 0 ? 12 : w.hour % 12;
    // The weekday table starts with Monday because weekday() counts Monday as 0. Only the minute
    // is padded, giving texts like "Mon, 3/9 · 12:05 AM".
    return QString::fromLatin1(weekdays[day.weekday()]) + QStringLiteral(", ") + QString::number(w.month) +
           QLatin1Char('/') + QString::number(w.day) + QStringLiteral(" · ") + QString::number(hour12) +
           QLatin1Char(':') + QString::number(w.minute).rightJustified(2, QLatin1Char('0')) +
           (w.hour < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

// ---- the painted button ----------------------------------------------------------------------------

HabitDetailButton::HabitDetailButton(QString label, std::optional<char32_t> icon, bool outlined,
                                     std::function<void()> onPressed, QWidget* parent)
    : PressableControl(std::move(onPressed), parent)
    , m_label(std::move(label))
    , m_icon(icon)
    , m_outlined(outlined)
    , m_color(kHabitAccentColor) {
    setObjectName(m_label);
    setAccessibleName(m_label);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void HabitDetailButton::setLabel(const QString& label) {
    if (label == m_label)
        return;
    m_label = label;
    // The object name follows the label, so a lookup by name finds the button under the text it
    // shows now.
    setObjectName(label);
    setAccessibleName(label);
    // The preferred width comes from the text, so the layout has to ask for it again.
    updateGeometry();
    update();
}

void HabitDetailButton::setColor(const QColor& color) {
    m_color = color;
    update();
}

QSize HabitDetailButton::sizeHint() const {
    const TextStyle style = TextStyle::make(14, 600);
    const double text = QFontMetricsF(style.font()).horizontalAdvance(m_label);
    // The icon takes 18 px plus a 6 px gap. An outlined button with an icon and 50 px of text asks
    // for 50 + 24 + 32 = 106 by 40 px.
    const int icon = m_icon ? 18 + 6 : 0;
    return {int(std::ceil(text)) + icon + (m_outlined ? 32 : 20), m_outlined ? 40 : 34};
}

void HabitDetailButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    // Moved in by half a pixel, so the 1 px outline falls on whole pixels and is not cut at the
    // widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_outlined) {
        p.setPen(QPen(withOpacity(m_color, 0.6), 1));
        p.setBrush(hovered() ? withOpacity(m_color, 0.08) : QColor(Qt::transparent));
        p.drawRoundedRect(box, 10, 10);
    } else if (hovered() || keyboardFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(colors.textSecondary, 0.08));
        p.drawRoundedRect(box, 8, 8);
    }
    const TextStyle style = TextStyle::make(14, 600);
    const double text = QFontMetricsF(style.font()).horizontalAdvance(m_label);
    const double icon = m_icon ? 18 + 6 : 0;
    // Icon and label are centred as one group. If they do not fit, the group starts at 4 px and
    // the label loses its end, not its beginning.
    const double left = std::max(4.0, (width() - text - icon) / 2);
    if (m_icon)
        IconPainter::paint(p, QRectF(left, (height() - 18) / 2.0, 18, 18), *m_icon, 18, m_color);
    paintOneLine(p, QRectF(left + icon, 0, width() - left - icon, height()), style, m_label, m_color);
}

// ---- today panel -----------------------------------------------------------------------------------

HabitTodayPanel::HabitTodayPanel(ProviderContainer& container, Habit habit, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_habit(std::move(habit)) {
    setObjectName(QStringLiteral("habitTodayPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 20, 16, 16);
    column->setSpacing(0);

    m_button = makeHabitDetailCheckInButton(m_container, m_habit, this);
    column->addWidget(m_button, 0, Qt::AlignHCenter);
    column->addSpacing(12);

    auto* status = new HabitDetailTextLine(TextStyle::make(15, 700), Qt::AlignHCenter, this);
    status->setObjectName(QStringLiteral("habitTodayStatus"));
    m_status = status;
    column->addWidget(status);
    column->addSpacing(12);

    // Appends a button to the column and hands it back. The five buttons are made once here; later
    // updates only show, hide, relabel and recolour them.
    const auto addButton = [column](HabitDetailButton* button, int gap) {
        column->addSpacing(gap);
        column->addWidget(button, 0, Qt::AlignHCenter);
        return button;
    };
    // The label is empty until apply sets it. This callback and the ones below read m_habit when
    // pressed, so they act on the newest copy and not on the one the panel was built with.
    m_add = addButton(
        new HabitDetailButton(
            QString(), kHabitAddGlyph, true, [this] { checkInAction(m_container, this, m_habit, 1.0); }, this),
        0);
    m_logAmount = addButton(new HabitDetailButton(
                                QStringLiteral("Log amount…"), std::nullopt, false,
                                [this] { logAmountAction(m_container, this, m_habit); }, this),
                            4);
    m_reset = addButton(new HabitDetailButton(
                            QStringLiteral("Reset today"), std::nullopt, false,
                            [this] { undoCheckInAction(m_container, this, m_habit); }, this),
                        0);
    m_skip = addButton(new HabitDetailButton(
                           QStringLiteral("Skip today"), std::nullopt, false,
                           [this] { skipAction(m_container, this, m_habit); }, this),
                       0);
    // Only the skip is taken back, never an amount logged today.
    m_undoSkip = addButton(new HabitDetailButton(
                               QStringLiteral("Undo skip"), std::nullopt, false,
                               [this] { undoSkipAction(m_container, this, m_habit); }, this),
                           0);
    // Last, because it touches the status line and the five buttons, which have to exist by now.
    apply();
}

void HabitTodayPanel::setHabit(const Habit& habit) {
    m_habit = habit;
    // The check-in button is not covered by apply, so it gets the new habit here.
    setHabitDetailCheckInButtonHabit(m_button, habit);
    apply();
}

void HabitTodayPanel::apply() {
    m_content = habitTodayPanelContent(m_habit);
    const QColor habitColor = habitDisplayColor(m_habit);
    // The tone is passed as a function of the theme. The secondary colour is thus looked up at
    // each paint and follows a theme change, while the habit's colour is captured by value.
    std::function<QColor(const AppColors&)> tone;
    switch (m_content.tone) {
    case HabitTodayPanelContent::Tone::danger:
        tone = [](const AppColors&) { return kHabitDangerColor; };
        break;
    case HabitTodayPanelContent::Tone::habit:
        tone = [habitColor](const AppColors&) { return habitColor; };
        break;
    case HabitTodayPanelContent::Tone::secondary:
        tone = [](const AppColors& c) { return c.textSecondary; };
        break;
    }
    static_cast<HabitDetailTextLine*>(m_status)->setText(m_content.status, tone);
    m_add->setVisible(m_content.addLabel.has_value());
    // Without an add label the button is hidden, so the empty text is not seen.
    m_add->setLabel(m_content.addLabel.value_or(QString()));
    m_logAmount->setVisible(m_content.logAmount);
    m_reset->setVisible(m_content.resetToday);
    m_skip->setVisible(m_content.skipToday);
    m_undoSkip->setVisible(m_content.undoSkip);
    for (HabitDetailButton* button : {m_add, m_logAmount, m_reset, m_skip, m_undoSkip})
        button->setColor(habitColor);
}

QStringList HabitTodayPanel::actionLabels() const {
    QStringList labels;
    // Listed from top to bottom. isHidden tells what apply decided, so the list is right even
    // while the panel itself is not on screen.
    for (HabitDetailButton* button : {m_add, m_logAmount, m_reset, m_skip, m_undoSkip})
        if (!button->isHidden())
            labels << button->label();
    return labels;
}

bool HabitTodayPanel::press(const QString& label) {
    for (HabitDetailButton* button : {m_add, m_logAmount, m_reset, m_skip, m_undoSkip})
        if (!button->isHidden() && button->label() == label) {
            button->trigger();
            return true;
        }
    return false;
}

void HabitTodayPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    p.setPen(QPen(colors.border, 1));
    p.setBrush(colors.surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

// ---- streak figures --------------------------------------------------------------------------------

HabitStatTile::HabitStatTile(HabitStatTileContent content, QWidget* parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setContent(std::move(content));
}

// The object and accessible names are renewed along with the figure, so a screen reader hears the
// new value. The height depends on the text styles alone and stays the same from one content to
// the next.
void HabitStatTile::setContent(HabitStatTileContent content) {
    m_content = std::move(content);
    setObjectName(m_content.label);
    setAccessibleName(m_content.label + QStringLiteral(": ") + m_content.value);
    setFixedHeight(sizeHint().height());
    update();
}

QSize HabitStatTile::sizeHint() const {
    const int value = int(std::ceil(TextStyle::make(18, 700).lineHeight()));
    const int label = int(std::ceil(TextStyle::make(12, 500).lineHeight()));
    // These are the steps paintEvent walks down: padding, icon, gap, value, gap, label, padding.
    // With line heights of 25 and 17 they add up to 92. A change to one place needs the same
    // change in the other.
    return {96, 12 + 18 + 6 + value + 2 + label + 12};
}

QSize HabitStatTile::minimumSizeHint() const {
    return {64, sizeHint().height()};
}

void HabitStatTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    p.setPen(QPen(colors.border, 1));
    p.setBrush(colors.surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    const TextStyle valueStyle = TextStyle::make(18, 700);
    const TextStyle labelStyle = TextStyle::make(12, 500);
    double top = 12;
    IconPainter::paint(p, QRectF(12, top, 18, 18), m_content.icon, 18,
                       m_content.highlighted ? kHabitAccentColor : colors.textSecondary);
    top += 18 + 6;
    const double valueHeight = std::ceil(valueStyle.lineHeight());
    paintOneLine(p, QRectF(12, top, width() - 24, valueHeight), valueStyle, m_content.value, colors.textPrimary);
    top += valueHeight + 2;
    paintOneLine(p, QRectF(12, top, width() - 24, std::ceil(labelStyle.lineHeight())), labelStyle, m_content.label,
                 colors.textSecondary);
}

HabitStreakStats::HabitStreakStats(ProviderContainer& container, Habit habit, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_habit(std::move(habit)) {
    setObjectName(QStringLiteral("habitStreakStats"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // The tiles are made with a count of 0 just to have the right number of them; apply puts in
    // the real count.
    for (const HabitStatTileContent& content : habitStreakTiles(m_habit, 0)) {
        auto* tile = new HabitStatTile(content, this);
        m_tiles << tile;
        row->addWidget(tile, 1);
    }
    m_history = watch(m_container, habitHistoryProvider(m_habit.id()), this, [this](const auto&) { apply(); });
    // The 30-day window moves with the date, so a new day needs a recount even if the history has
    // not changed.
    m_today = watch(m_container, todayAnchorProvider, this, [this](const auto&) { apply(); });
    apply();
}

void HabitStreakStats::setHabit(const Habit& habit) {
    m_habit = habit;
    apply();
}

void HabitStreakStats::apply() {
    const AsyncValue<QList<HabitDaySummary>> history = m_container.read(habitHistoryProvider(m_habit.id()));
    // Without a history, whether it is loading or failed, the count is taken over an empty list
    // and the tile shows 0.
    const int last30 = habitCompletedDaysInLast30(history.valueOr({}), m_container.read(todayAnchorProvider));
    const QList<HabitStatTileContent> contents = habitStreakTiles(m_habit, last30);
    // Bounded by both lists, and an unchanged tile is skipped so that it is not repainted.
    for (int i = 0; i < m_tiles.size() && i < contents.size(); ++i)
        if (!(m_tiles[i]->content() == contents[i]))
            m_tiles[i]->setContent(contents[i]);
}

// ---- activity grid ---------------------------------------------------------------------------------

HabitHistoryGrid::HabitHistoryGrid(ProviderContainer& container, Habit habit, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_habit(std::move(habit)) {
    setObjectName(QStringLiteral("habitHistoryGrid"));
    setAccessibleName(QStringLiteral("Activity"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Placed by hand: a layout of its own would answer the grid's height for width.
    m_spinner = new LoadingSpinner(20, 2, std::nullopt, this);
    m_spinner->resize(m_spinner->sizeHint());
    // The watches come after the spinner is made, because reload shows or hides it.
    m_history = watch(m_container, habitHistoryProvider(m_habit.id()), this, [this](const auto&) { reload(); });
    m_todayWatch = watch(m_container, todayAnchorProvider, this, [this](const auto&) { reload(); });
    reload();
}

void HabitHistoryGrid::setHabit(const Habit& habit) {
    m_habit = habit;
    // The habit gives only the colour and the target for the shading, both read while painting, so
    // a repaint is enough. The days come from the history provider.
    update();
}

void HabitHistoryGrid::reload() {
    const AsyncValue<QList<HabitDaySummary>> history = m_container.read(habitHistoryProvider(m_habit.id()));
    m_today = m_container.read(todayAnchorProvider);
    m_days.clear();
    // Keyed by day number, so that painting up to 182 cells and answering a hover take one lookup
    // per day and not a search through the list.
    if (const QList<HabitDaySummary>* days = history.valuePtr())
        for (const HabitDaySummary& day : *days)
            m_days.insert(habitCalendarDay(day.day()).daysSinceEpoch(), day);
    const bool wasError = m_error;
    // A value wins over both other states: a reload or a failed reload that still holds old days
    // keeps them on show.
    m_loading = !history.valuePtr() && !history.hasError();
    m_error = !history.valuePtr() && history.hasError();
    m_spinner->setVisible(m_loading);
    // Only a change: showing a grid not yet in its page would make it a window of its own.
    if (m_error != wasError)
        setVisible(!m_error);
    // Loading, loaded and failed have different heights, so the layout has to measure again.
    updateGeometry();
    update();
}

int HabitHistoryGrid::columns() const {
    return habitGridColumns(width());
}

QSize HabitHistoryGrid::sizeHint() const {
    // 26 columns need 26 * 18 - 4 = 464 px, the width at which the grid reaches its full span.
    return {26 * kHabitGridPitch - 4, heightForWidth(26 * kHabitGridPitch - 4)};
}

QSize HabitHistoryGrid::minimumSizeHint() const {
    return {0, heightForWidth(0)};
}

// The width changes the number of columns but not the seven rows, so it plays no part: 7 * 18 - 4
// = 122 px once loaded, 120 while the spinner shows, and 0 after an error, when the grid is
// hidden.
int HabitHistoryGrid::heightForWidth(int) const {
    if (m_error)
        return 0;
    return m_loading ? 120 : 7 * kHabitGridPitch - 4;
}

HabitGridCell HabitHistoryGrid::cellFor(Date day) const {
    // A day missing from the map is passed on as null, which the cell rules read as a day without
    // a record.
    const auto found = m_days.constFind(day.daysSinceEpoch());
    return habitGridCell(m_habit, found == m_days.constEnd() ? nullptr : &found.value(), day, m_today);
}

std::optional<Date> HabitHistoryGrid::dayAt(QPoint pos) const {
    // Negative positions are turned away first, because integer division rounds towards zero: x =
    // -5 would otherwise land in column 0.
    if (m_loading || pos.x() < 0 || pos.y() < 0)
        return std::nullopt;
    const int column = pos.x() / kHabitGridPitch;
    const int row = pos.y() / kHabitGridPitch;
    // A position past the last column or row hits nothing, and neither does the gap between cells,
    // remainders 14 to 17.
    if (column >= columns() || row >= 7 || pos.x() % kHabitGridPitch >= kHabitGridCell ||
        pos.y() % kHabitGridPitch >= kHabitGridCell)
        return std::nullopt;
    // Days run down the column first. At (40, 20) the column is 2 with remainder 4 and the row is
    // 1 with remainder 2, so the day is the 16th of the grid, a Tuesday.
    return habitGridFirstDay(m_today, columns()).addDays(qint64(column) * 7 + row);
}

QString HabitHistoryGrid::tooltipAt(QPoint pos) const {
    const std::optional<Date> day = dayAt(pos);
    // A gap and a future day both end as an empty text, which the callers read as no tooltip.
    return day ? cellFor(*day).tooltip : QString();
}

void HabitHistoryGrid::paintEvent(QPaintEvent*) {
    // While loading only the spinner child is seen, as the empty map would otherwise paint a
    // half-year without activity.
    if (m_loading)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QColor habitColor = habitDisplayColor(m_habit);
    const int count = columns();
    // Worked out as in dayAt, from the same column count, so the cell under the pointer is the day
    // that was painted there.
    const Date first = habitGridFirstDay(m_today, count);
    for (int column = 0; column < count; ++column)
        for (int row = 0; row < 7; ++row) {
            const HabitGridCell cell = cellFor(first.addDays(qint64(column) * 7 + row));
            const QRectF box(column * kHabitGridPitch, row * kHabitGridPitch, kHabitGridCell, kHabitGridCell);
            switch (cell.fill) {
            case HabitGridCell::Fill::future:
                // Goes on with the next row of the loop, so a future day stays unpainted.
                continue;
            case HabitGridCell::Fill::complete:
            case HabitGridCell::Fill::partial:
                p.setPen(Qt::NoPen);
                p.setBrush(withOpacity(habitColor, cell.opacity));
                p.drawRoundedRect(box, 3, 3);
                break;
            case HabitGridCell::Fill::none:
                p.setPen(QPen(colors.border, 1));
                p.setBrush(colors.surface);
                p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
                break;
            }
            // Drawn over the fill, so today stands out whatever its state. The inset is half the
            // 1.5 px pen, which keeps the ring inside the cell.
            if (cell.today) {
                p.setPen(QPen(habitColor, 1.5));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 3, 3);
            }
        }
}

void HabitHistoryGrid::resizeEvent(QResizeEvent* event) {
    // The spinner has no layout, so it is centred again on each resize.
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    QWidget::resizeEvent(event);
}

bool HabitHistoryGrid::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = tooltipAt(help->pos());
        // One widget holds the whole grid, so the text is worked out from the position. Over a gap
        // the tooltip of the last cell is taken down.
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        // Marks the event as handled, so QWidget does not look for a tooltip of its own.
        return true;
    }
    return QWidget::event(event);
}

void HabitHistoryGrid::mouseReleaseEvent(QMouseEvent* event) {
    // A click or tap shows the same text as hovering, which serves input without a hover.
    const QString text = tooltipAt(event->position().toPoint());
    if (!text.isEmpty())
        QToolTip::showText(event->globalPosition().toPoint(), text, this);
    QWidget::mouseReleaseEvent(event);
}

// ---- reminders -------------------------------------------------------------------------------------

HabitReminderChip::HabitReminderChip(QString label, std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent)
    , m_label(std::move(label))
    , m_onRemove(std::move(onRemove)) {
    setObjectName(m_label);
    setAccessibleName(m_label);
    auto* remove = new IconButton(
        kHabitRemoveGlyph, 14, QSize(24, 24), QStringLiteral("Remove ") + m_label + QStringLiteral(" reminder"),
        [this] { this->remove(); }, this);
    remove->setObjectName(QStringLiteral("habitReminderRemove"));
    // The size depends on the label, set by the initialisers above. It is fixed from here on, so
    // the remove button can be placed once: 4 px from the right edge and (34 - 24) / 2 = 5 px from
    // the top.
    const QSize size = sizeHint();
    remove->move(size.width() - 4 - 24, (size.height() - 24) / 2);
    setFixedSize(size);
}

void HabitReminderChip::remove() {
    if (m_onRemove)
        m_onRemove();
}

QSize HabitReminderChip::sizeHint() const {
    const double text = QFontMetricsF(TextStyle::make(13, 600).font()).horizontalAdvance(m_label);
    // From left to right: padding, bell, gap, text, gap, remove button, padding. A label 60 px
    // wide gives a chip of 126 by 34 px.
    return {12 + 16 + 6 + int(std::ceil(text)) + 4 + 24 + 4, 34};
}

void HabitReminderChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(colors.border, 1));
    p.setBrush(colors.surface);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    IconPainter::paint(p, QRectF(12, (height() - 16) / 2.0, 16, 16), kHabitBellGlyph, 16, kHabitAccentColor);
    // The 32 px taken off at the right are the remove button with 4 px on each side, so the label
    // does not run under it.
    paintOneLine(p, QRectF(12 + 16 + 6, 0, width() - 12 - 16 - 6 - 32, height()), TextStyle::make(13, 600), m_label,
                 colors.textPrimary);
}

AddReminderChip::AddReminderChip(std::function<void()> onPressed, QWidget* parent)
    : PressableControl(std::move(onPressed), parent) {
    setObjectName(QStringLiteral("addReminderChip"));
    setAccessibleName(QStringLiteral("Add reminder"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The label is constant, so the size is settled once, and the wrapping row sees the same width
    // each time.
    setFixedSize(sizeHint());
}

QSize AddReminderChip::sizeHint() const {
    const double text =
        QFontMetricsF(TextStyle::make(13, 600).font()).horizontalAdvance(QStringLiteral("Add reminder"));
    return {12 + 16 + 6 + int(std::ceil(text)) + 14, 34};
}

void AddReminderChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(hovered() || keyboardFocus() ? colors.borderStrong : colors.border, 1));
    p.setBrush(hovered() ? withOpacity(colors.textSecondary, 0.06) : QColor(Qt::transparent));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    IconPainter::paint(p, QRectF(12, (height() - 16) / 2.0, 16, 16), kHabitAddGlyph, 16, colors.textSecondary);
    paintOneLine(p, QRectF(12 + 16 + 6, 0, width() - 12 - 16 - 6, height()), TextStyle::make(13, 600),
                 QStringLiteral("Add reminder"), colors.textSecondary);
}

HabitRemindersSection::HabitRemindersSection(ProviderContainer& container, QString habitId, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_habitId(std::move(habitId)) {
    setObjectName(QStringLiteral("habitRemindersSection"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_watch = watch(m_container, habitRemindersProvider(m_habitId), this, [this](const auto&) { apply(); });
    // The tracking switch decides whether the note shows, so turning it on or off elsewhere
    // rebuilds the section too.
    m_tracking = watch(m_container, habitTrackingProvider, this, [this](const auto&) { apply(); });
    apply();
}

QString habitRemindersTrackingNote(bool trackingOn) {
    // An empty text means no note; apply tests for that to decide whether the chips need a box
    // around them.
    if (trackingOn)
        return {};
    return QStringLiteral("Reminders only go off while habit tracking is on. Turn it on in Settings.");
}

void HabitRemindersSection::apply() {
    const AsyncValue<QList<HabitReminder>> value = m_container.read(habitRemindersProvider(m_habitId));
    dropHabitDetailBody(m_body);
    // Only a first load shows the spinner. A reload that still has its old reminders keeps the
    // chips.
    m_loading = !value.valuePtr() && !value.hasError();
    if (m_loading) {
        auto* box = new QWidget(this);
        box->setFixedHeight(40);
        auto* layout = new QHBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new LoadingSpinner(18, 2, std::nullopt, box), 0, Qt::AlignCenter);
        m_body = box;
    } else {
        auto* row = new WrapRow(8, 8, this);
        row->setObjectName(QStringLiteral("habitReminderChips"));
        // On an error only the add chip: a failed reload still lets the user add.
        if (const QList<HabitReminder>* reminders = value.valuePtr())
            for (const HabitReminder& reminder : *reminders) {
                // Copied, because the reminder belongs to the list read in this call, while the
                // chip's handler runs much later.
                const QString id = reminder.id();
                row->add(new HabitReminderChip(formatReminderLabel(reminder.remindAt()), [this, id] {
                    // The notifier is fetched at the click and not when the chip is built, and the
                    // shared pointer then keeps it alive for the removal, which can outlast this
                    // section.
                    auto notifier = std::static_pointer_cast<HabitRemindersNotifier>(
                        m_container.read(habitRemindersProvider(m_habitId).notifier()).shared_from_this());
                    detach(habitDetailRemoveReminder(std::move(notifier), id), kHabitSectionsTag);
                }));
            }
        row->add(new AddReminderChip([this] { openAdd(); }));
        m_body = row;
        // The reminder pass sends nothing with habit tracking off (the default): said where a reminder is added.
        const QString note = habitRemindersTrackingNote(m_container.read(habitTrackingProvider));
        if (!note.isEmpty()) {
            auto* box = new QWidget(this);
            auto* column = new QVBoxLayout(box);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(8);
            // The chips move into the box with the note, so m_body covers both and the next
            // rebuild drops them together.
            row->setParent(box);
            column->addWidget(row);
            auto* line = new HabitDetailNote(note, box);
            line->setObjectName(QStringLiteral("habitRemindersTrackingNote"));
            column->addWidget(line);
            m_body = box;
        }
    }
    m_column->addWidget(m_body);
    m_body->show();
}

QString HabitRemindersSection::trackingNote() const {
    if (m_body)
        if (const auto* note = m_body->findChild<HabitDetailNote*>(QStringLiteral("habitRemindersTrackingNote")))
            return note->text();
    return {};
}

QStringList HabitRemindersSection::chipLabels() const {
    QStringList labels;
    // Only the current body is searched, so chips waiting for deletion are not listed twice.
    if (m_body)
        for (const HabitReminderChip* chip : m_body->findChildren<HabitReminderChip*>())
            labels << chip->label();
    return labels;
}

void HabitRemindersSection::openAdd() {
    // The picker opens at 9:00. If no overlay comes back there is nothing to wait for, and nothing
    // is added.
    Overlay* overlay = TimePickerDialog::show(this, TimeOfDay{9, 0});
    if (!overlay)
        return;
    // The section is the context object, so the connection ends with it and a picker that closes
    // later does not call into a destroyed section. Without a chosen time nothing is added.
    connect(overlay, &Overlay::finished, this, [this](const QVariant& result, bool dismissed) {
        if (const std::optional<TimeOfDay> time = TimePickerDialog::chosenTime(result, dismissed))
            addAt(time->hour, time->minute);
    });
}

void HabitRemindersSection::addAt(int hour, int minute) {
    auto notifier = std::static_pointer_cast<HabitRemindersNotifier>(
        m_container.read(habitRemindersProvider(m_habitId).notifier()).shared_from_this());
    // The view goes along as a guarded pointer because it is needed only for toasts after the
    // wait; the add itself runs to its end without it.
    detach(habitDetailAddReminder(QPointer<QWidget>(this), std::move(notifier), reminderTimeText(hour, minute)),
           kHabitSectionsTag);
}

// ---- check-ins -------------------------------------------------------------------------------------

HabitCheckinRow::HabitCheckinRow(ProviderContainer& container, Habit habit, HabitCheckin checkin, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_habit(std::move(habit))
    , m_checkin(std::move(checkin)) {
    setObjectName(QStringLiteral("habitCheckinRow"));
    // Worked out once for the life of the row, in the time zone the service has at that moment.
    m_time = habitCheckinTimeText(m_checkin.checkedAt(), *m_container.read(timezoneServiceProvider));
    setAccessibleName(label() + QStringLiteral(", ") + m_time);
    setFixedHeight(44);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // The stretch pushes the remove button to the right edge. Label and time are not widgets:
    // paintEvent draws them in the space left free.
    row->addStretch(1);
    auto* remove = new IconButton(
        kHabitRemoveGlyph, 16, QSize(32, 32), QStringLiteral("Undo this check-in"), [this] { this->remove(); }, this);
    remove->setObjectName(QStringLiteral("habitCheckinRemove"));
    row->addWidget(remove, 0, Qt::AlignVCenter);
}

QString HabitCheckinRow::label() const {
    return habitCheckinRowLabel(m_habit, m_checkin);
}

void HabitCheckinRow::remove() {
    std::shared_ptr<HabitMutations> mutations = habitDetailMutations(m_container);
    const QString habitId = m_habit.id();
    const QString checkinId = m_checkin.id();
    // Holds copies and no pointer to the row, since removing the check-in changes the list and the
    // section then rebuilds its rows. The coroutine gets these copies by value in turn.
    std::function<QCoro::Task<>()> action = [mutations, habitId, checkinId] {
        return habitDetailDeleteCheckin(mutations, habitId, checkinId);
    };
    detach(runWithErrorToast(this, std::move(action)), kHabitSectionsTag);
}

QSize HabitCheckinRow::sizeHint() const {
    return {320, 44};
}

void HabitCheckinRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const bool skipped = m_checkin.skipped();
    IconPainter::paint(p, QRectF(0, (height() - 18) / 2.0, 18, 18), skipped ? kHabitSkipGlyph : kHabitDoneGlyph, 18,
                       skipped ? colors.textSecondary : habitDisplayColor(m_habit));
    const TextStyle timeStyle = TextStyle::make(12, 400);
    const double timeWidth = std::ceil(QFontMetricsF(timeStyle.font()).horizontalAdvance(m_time)) + 2;
    // The 32 px button and 8 px of air come off the right. In a row of 320 px with a time 90 px
    // wide, the time starts at 190 and the label runs from 30 to 178.
    const double right = width() - 32 - 8;
    TextStyle labelStyle = TextStyle::make(14, 500);
    const double labelLeft = 18 + 12;
    // In a very narrow row the label's width falls to 0 and not below, and the time keeps its full
    // width.
    const double labelRight = std::max(labelLeft, right - timeWidth - 12);
    // A skipped record is set in italics, so its font is prepared here and the text elided with
    // that same font.
    if (skipped) {
        QFont font = labelStyle.font();
        font.setItalic(true);
        p.setFont(font);
        p.setPen(colors.textSecondary);
        p.drawText(QRectF(labelLeft, 0, labelRight - labelLeft, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(font).elidedText(label(), Qt::ElideRight, labelRight - labelLeft));
    } else {
        paintOneLine(p, QRectF(labelLeft, 0, labelRight - labelLeft, height()), labelStyle, label(),
                     colors.textPrimary);
    }
    paintOneLine(p, QRectF(right - timeWidth, 0, timeWidth, height()), timeStyle, m_time, colors.textSecondary);
}

HabitCheckinsSection::HabitCheckinsSection(ProviderContainer& container, Habit habit, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_habit(std::move(habit)) {
    setObjectName(QStringLiteral("habitCheckinsSection"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // The header is kept for the section's whole life and only the body below it is replaced. It
    // has to exist before the first apply, which casts it back to its type.
    m_header = new CollapsibleSectionHeader({}, this);
    m_column->addWidget(m_header);
    m_watch = watch(m_container, habitCheckinsProvider(m_habit.id()), this, [this](const auto&) { apply(); });
    apply();
}

void HabitCheckinsSection::setHabit(const Habit& habit) {
    m_habit = habit;
    // The rows hold their own copy of the habit for colour and unit, so a new habit means new
    // rows.
    apply();
}

void HabitCheckinsSection::toggle() {
    // The folded state lives in the section and not in the body, so it survives the rebuilds that
    // new data brings.
    m_collapsed = !m_collapsed;
    apply();
}

void HabitCheckinsSection::apply() {
    const AsyncValue<QList<HabitCheckin>> value = m_container.read(habitCheckinsProvider(m_habit.id()));
    const QList<HabitCheckin> records = value.valueOr({});
    // The count covers all the records received and not just the rows shown: with 20 records the
    // header says 20 above 12 rows. Without records, or before they arrive, it has no count.
    static_cast<CollapsibleSectionHeader*>(m_header)->setFields({
        .title = QStringLiteral("Check-ins"),
        .count = records.isEmpty() ? std::nullopt : std::optional<int>(int(records.size())),
        .onToggle = [this] { toggle(); },
        .showChevron = true,
        .collapsed = m_collapsed,
        .insets = QMargins(0, 8, 0, 6),
    });
    // Dropped before the folded check, so folding leaves no body behind and the queries below then
    // report no rows and no texts.
    dropHabitDetailBody(m_body);
    if (m_collapsed)
        return;
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Four cases: no answer yet gives a spinner, an empty answer a line of text, records their
    // rows. An error without any value matches none of the branches, and the body stays empty.
    if (!value.valuePtr() && !value.hasError()) {
        auto* box = new QWidget(body);
        box->setFixedHeight(36);
        auto* layout = new QHBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new LoadingSpinner(18, 2, std::nullopt, box), 0, Qt::AlignCenter);
        column->addWidget(box);
    } else if (value.valuePtr() && records.isEmpty()) {
        auto* text = new HabitDetailTextLine(TextStyle::make(13, 400), Qt::AlignLeft, body);
        text->setObjectName(QStringLiteral("habitCheckinsEmpty"));
        text->setText(QStringLiteral("No check-ins yet"), [](const AppColors& c) { return c.textSecondary; });
        column->addSpacing(8);
        column->addWidget(text);
    } else if (value.valuePtr()) {
        // Takes the first records in the order the provider gives them.
        for (int i = 0; i < records.size() && i < kHabitCheckinsShown; ++i)
            column->addWidget(new HabitCheckinRow(m_container, m_habit, records[i], body));
        // Exactly 12 records fit without a note; the 13th brings it up.
        if (records.size() > kHabitCheckinsShown) {
            auto* note = new HabitDetailTextLine(TextStyle::make(12, 400), Qt::AlignLeft, body);
            note->setObjectName(QStringLiteral("habitCheckinsNote"));
            note->setText(QStringLiteral("Showing the last 12"), [](const AppColors& c) { return c.textTertiary; });
            column->addSpacing(6);
            column->addWidget(note);
        }
    }
    m_body = body;
    m_column->addWidget(body);
    body->show();
}

QList<HabitCheckinRow*> HabitCheckinsSection::rows() const {
    // Folded means no body and so an empty list. Rows of a dropped body are not found, as only the
    // current one is searched.
    return m_body ? m_body->findChildren<HabitCheckinRow*>() : QList<HabitCheckinRow*>();
}

bool HabitCheckinsSection::showsNote() const {
    return m_body && m_body->findChild<QWidget*>(QStringLiteral("habitCheckinsNote"));
}

bool HabitCheckinsSection::showsEmptyText() const {
    return m_body && m_body->findChild<QWidget*>(QStringLiteral("habitCheckinsEmpty"));
}

int HabitCheckinsSection::headerCount() const {
    // A header without a count reads as 0, the same as an empty list.
    return static_cast<CollapsibleSectionHeader*>(m_header)->fields().count.value_or(0);
}

} // namespace korvella
