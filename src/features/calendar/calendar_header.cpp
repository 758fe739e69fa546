/*
 * Builds the controls above the calendar: the period title with its Today, Previous and Next
 * buttons, and the row of view chips with a day-count stepper. Clicks only call calendarProvider's
 * notifier; CalendarHeader and ViewModeSwitch listen to that provider and bring their widgets up
 * to date in sync(), which they also run once when constructed. The title and the test for the
 * current period are computed from the view state alone and share one rule for the number of days
 * shown. CalendarTextButton paints the pill, chip and sign looks itself.
 */
#include "features/calendar/calendar_header.h"

#include "core/state/provider_container.h"
#include "features/tasks/task_days.h"
#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/frames/page_header.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace korvella {

namespace {

constexpr char32_t kCalendarChevronLeft = 0xE15E;
constexpr char32_t kCalendarChevronRight = 0xE15F;
constexpr int kCalendarMaxDays = 14;

QString englishDate(Date day, const char* pattern) {
    // The locale is fixed to English so that month and weekday names match the English words in
    // the controls, whatever the system language.
    return QLocale(QLocale::English)
        .toString(QDate(int(day.year()), day.month(), day.day()), QString::fromLatin1(pattern));
}

int calendarTimelineDays(const CalendarViewState& state) {
    // The clamp keeps the label and the current-period test on a range that has at least one day:
    // a dayCount of 0 counts as 1, one of 20 as 14. The day view ignores dayCount, which may still
    // hold the timeline's value.
    return state.viewMode == CalendarViewMode::day ? 1 : std::clamp(state.dayCount, 1, kCalendarMaxDays);
}

} // namespace

QString calendarPeriodLabel(const CalendarViewState& state) {
    switch (state.viewMode) {
    case CalendarViewMode::month:
        return englishDate(state.focusedMonth, "MMMM yyyy");
    case CalendarViewMode::year:
        return QString::number(state.focusedMonth.year());
    case CalendarViewMode::day:
    case CalendarViewMode::timeline:
        break;
    }
    const int days = calendarTimelineDays(state);
    // A timeline of one day is labelled like the day view, with its weekday.
    if (days == 1)
        return englishDate(state.selectedDate, "dddd, MMMM d");
    // The last day is part of the period, hence the minus one: 3 days from Dec 28 end on Dec 30
    // and read "Dec 28 – 30".
    const Date last = state.selectedDate.addDays(days - 1);
    const QString first = englishDate(state.selectedDate, "MMM d");
    const QString dash = QStringLiteral(" \u2013 ");
    // The month numbers alone decide: Dec 28 – Jan 3 names both months.
    if (last.month() == state.selectedDate.month())
        return first + dash + QString::number(last.day());
    return first + dash + englishDate(last, "MMM d");
}

bool isCurrentPeriod(const CalendarViewState& state, Date today) {
    switch (state.viewMode) {
    case CalendarViewMode::month:
        // The year has to match too, or the same month of another year would count as current.
        return state.focusedMonth.year() == today.year() && state.focusedMonth.month() == today.month();
    case CalendarViewMode::year:
        return state.focusedMonth.year() == today.year();
    case CalendarViewMode::day:
    case CalendarViewMode::timeline:
        break;
    }
    // Half-open: 3 days from the 10th hold the 10th, 11th and 12th, but not the 13th.
    return state.selectedDate <= today && today < state.selectedDate.addDays(calendarTimelineDays(state));
}

// ---- text buttons ---------------------------------------------------------------------------------

CalendarTextButton::CalendarTextButton(QString text, Look look, std::function<void()> onPressed, QWidget* parent)
    : PressableControl({}, parent)
    , m_text(std::move(text))
    , m_look(look) {
    setAccessibleName(m_text);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button, while a click leaves the focus where it is.
    setFocusPolicy(Qt::TabFocus);
    // Set here rather than passed to the base, so that the wrapper can drop presses while disabled
    // and accept an empty callback, as the day count passes one.
    setOnPressed([this, onPressed = std::move(onPressed)] {
        if (isEnabled() && onPressed)
            onPressed();
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The accessible name follows the text, so a name given separately, like the one of the minus
// sign, would be lost by calling this. Only a repaint is requested and no new layout: a button
// whose text changes needs a fixed width, as m_count has.
void CalendarTextButton::setText(const QString& text) {
    if (m_text == text)
        return;
    m_text = text;
    setAccessibleName(text);
    update();
}

void CalendarTextButton::setSelected(bool selected) {
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

QSize CalendarTextButton::sizeHint() const {
    // Measured at weight 600, the weight of pills and selected chips. An unselected chip paints at
    // 500 but keeps the same width, so the row does not shift when the selection moves.
    const QFontMetrics metrics(TextStyle::make(13, 600).font());
    switch (m_look) {
    case Look::pill:
        // The text is drawn centred, so the 28 extra pixels leave 14 on each side.
        return {metrics.horizontalAdvance(m_text) + 28, 30};
    case Look::chip:
        return {metrics.horizontalAdvance(m_text) + 28, 32};
    case Look::sign:
        return {28, 28};
    }
    return {28, 28};
}

void CalendarTextButton::changeEvent(QEvent* event) {
    // paintEvent picks its colours by isEnabled(), hence the repaint when that changes.
    if (event->type() == QEvent::EnabledChange)
        update();
    PressableControl::changeEvent(event);
}

void CalendarTextButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    // A pen of width 1 is centred on its path. The half-pixel inset puts the outline on whole
    // pixels and keeps it from being cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor textColor = colors.textPrimary;
    int weight = 600;
    // Each look draws only its background here and may change the text colour and weight; the text
    // itself is drawn once for all of them further down.
    switch (m_look) {
    case Look::pill:
        p.setPen(QPen(colors.borderStrong, 1));
        p.setBrush(hovered() ? withOpacity(colors.textPrimary, 0.04) : Qt::transparent);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        break;
    case Look::chip:
        if (m_selected) {
            p.setPen(QPen(colors.border, 1));
            p.setBrush(colors.surface);
            p.drawRoundedRect(box, 8, 8);
        } else {
            textColor = colors.textSecondary;
            weight = 500;
            // An unselected chip has no outline, only a faint fill under the pointer, so it is not
            // mistaken for the selected one.
            if (hovered()) {
                p.setPen(Qt::NoPen);
                p.setBrush(withOpacity(colors.textPrimary, 0.04));
                p.drawRoundedRect(box, 8, 8);
            }
        }
        break;
    case Look::sign:
        // A disabled sign, such as the minus at one day, gives no hover response.
        if (hovered() && isEnabled()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(colors.textPrimary, 0.06));
            p.drawEllipse(box);
        }
        break;
    }
    // Disabled is tested first and wins over pressed. The pressed state fades whichever colour the
    // look has chosen, so it comes after the switch.
    if (!isEnabled())
        textColor = withOpacity(colors.textSecondary, 0.4);
    else if (pressed())
        textColor = withOpacity(textColor, 0.7);
    p.setPen(textColor);
    // A lone plus or minus is drawn at size 16, a longer sign text such as "14d" at 13, like the
    // pills and chips.
    p.setFont(TextStyle::make(m_look == Look::sign && m_text.size() == 1 ? 16 : 13, weight).font());
    p.drawText(rect(), Qt::AlignCenter, m_text);
    // Drawn last so that the ring lies over the background and the text.
    if (keyboardFocus())
        paintFocusRing(p, QRectF(rect()), 8);
}

// ---- navigation -----------------------------------------------------------------------------------

CalendarNavControls::CalendarNavControls(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container) {
    setObjectName(QStringLiteral("calendarNavControls"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_today = new CalendarTextButton(
        QStringLiteral("Today"), CalendarTextButton::Look::pill,
        [this] {
            selectionFeedback();
            // Changes the state only. The header's listener then calls sync(), which hides the
            // pill once today is in view.
            m_container.read(calendarProvider.notifier()).goToToday();
        },
        this);
    m_today->setObjectName(QStringLiteral("calendarTodayPill"));
    m_today->setToolTip(QStringLiteral("Go to today"));
    m_previous = new IconButton(
        kCalendarChevronLeft, 22, QSize(32, 32), QStringLiteral("Previous"),
        [this] {
            selectionFeedback();
            m_container.read(calendarProvider.notifier()).goToPrevious();
        },
        this);
    m_previous->setToolTip(QStringLiteral("Previous"));
    m_next = new IconButton(
        kCalendarChevronRight, 22, QSize(32, 32), QStringLiteral("Next"),
        [this] {
            selectionFeedback();
            m_container.read(calendarProvider.notifier()).goToNext();
        },
        this);
    m_next->setToolTip(QStringLiteral("Next"));
    row->addWidget(m_today);
    row->addSpacing(4);
    row->addWidget(m_previous);
    row->addWidget(m_next);
}

void CalendarNavControls::sync(const CalendarViewState& state) {
    // Offered only while today lies outside the period shown.
    m_today->setVisible(!isCurrentPeriod(state, m_container.read(todayAnchorProvider)));
}

CalendarHeader::CalendarHeader(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_nav(new CalendarNavControls(container, this)) {
    setObjectName(QStringLiteral("calendarHeader"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The listener covers later changes; the direct call after it fills the header for the state
    // at hand.
    m_watch = m_container.listen(calendarProvider, [this](const CalendarViewState& state) { sync(state); });
    sync(m_container.read(calendarProvider));
}

void CalendarHeader::sync(const CalendarViewState& state) {
    // Comes before the early return below, because the pill can change while the label stays the
    // same: day labels carry no year.
    m_nav->sync(state);
    const QString subtitle = calendarPeriodLabel(state);
    // A state change that leaves the label alone keeps the header. On the first call m_header is
    // still null, so one is made whatever the label.
    if (m_header && subtitle == m_subtitle)
        return;
    m_subtitle = subtitle;
    // The shared header takes its subtitle when made: a new period makes a new one around the same controls.
    if (m_header) {
        // The old header holds the controls as its action. Taken back first, they are not deleted
        // with it as its children. This matters all the more as sync() can run from within a click
        // on one of those very buttons.
        m_nav->setParent(this);
        delete m_header;
    }
    m_header = new PageHeader(PageHeader::Fields{.title = QStringLiteral("Calendar"),
                                                 .subtitle = subtitle,
                                                 .action = m_nav,
                                                 .insets = QMargins(24, 20, 24, 0)},
                              this);
    layout()->addWidget(m_header);
    // Qt hides a widget when its parent is changed, so the controls have to be shown again after
    // the move.
    m_nav->show();
}

// ---- view switch ----------------------------------------------------------------------------------

ViewModeSwitch::ViewModeSwitch(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container) {
    setObjectName(QStringLiteral("viewModeSwitch"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // A narrow window scrolls the row sideways instead of squeezing it; no bar under it.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content stretches to the viewport when there is room; below its minimum width it keeps
    // that width and scrolls.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(24, 6, 24, 6);
    row->setSpacing(4);
    // Copied into the click handlers, which outlive this constructor. It looks the notifier up at
    // each click instead of holding a reference to it.
    const auto notifier = [this]() -> CalendarNotifier& { return m_container.read(calendarProvider.notifier()); };
    // The order counts: sync() addresses the chips by index, from 0 for Day to 3 for Year. A new
    // mode has to be added in both places.
    const struct {
        const char* label;
        CalendarViewMode mode;
    } modes[] = {{"Day", CalendarViewMode::day},
                 {"Multi-Day", CalendarViewMode::timeline},
                 {"Month", CalendarViewMode::month},
                 {"Year", CalendarViewMode::year}};
    for (const auto& m : modes) {
        // A copy for the handler, since the array ends with the constructor.
        const CalendarViewMode mode = m.mode;
        auto* chip = new CalendarTextButton(
            QString::fromLatin1(m.label), CalendarTextButton::Look::chip,
            [notifier, mode] {
                selectionFeedback();
                notifier().setViewMode(mode);
            },
            content);
        m_chips.append(chip);
        row->addWidget(chip);
    }
    m_stepper = new QWidget(content);
    auto* stepper = new QHBoxLayout(m_stepper);
    stepper->setContentsMargins(8, 0, 0, 0);
    stepper->setSpacing(2);
    m_minus = new CalendarTextButton(
        QStringLiteral("\u2212"), CalendarTextButton::Look::sign,
        [this, notifier] {
            selectionFeedback();
            // Based on the count at the time of the click. sync() disables the sign at 1 and a
            // disabled button drops its press, so from 2 this asks for 1 and then no further.
            notifier().setDayCount(m_container.read(calendarProvider).dayCount - 1);
        },
        m_stepper);
    // Replaces the name taken from the text, which would be announced as a bare sign.
    m_minus->setAccessibleName(QStringLiteral("Fewer days"));
    m_plus = new CalendarTextButton(
        QStringLiteral("+"), CalendarTextButton::Look::sign,
        [this, notifier] {
            selectionFeedback();
            notifier().setDayCount(m_container.read(calendarProvider).dayCount + 1);
        },
        m_stepper);
    m_plus->setAccessibleName(QStringLiteral("More days"));
    // Serves as a plain label in the look of a sign: it has no callback, takes no focus and lets
    // mouse events through.
    m_count = new CalendarTextButton(QString(), CalendarTextButton::Look::sign, {}, m_stepper);
    // Wider than the 28 of a sign's size hint, and fixed, so that going from "9d" to "10d" does
    // not push the plus sign aside.
    m_count->setFixedWidth(36);
    m_count->setFocusPolicy(Qt::NoFocus);
    m_count->setAttribute(Qt::WA_TransparentForMouseEvents);
    stepper->addWidget(m_minus);
    stepper->addWidget(m_count);
    stepper->addWidget(m_plus);
    row->addWidget(m_stepper);
    row->addStretch(1);
    scroll->setWidget(content);
    // QScrollArea::setWidget() turns the background fill of its widget on, so it has to be turned
    // off again after that call.
    content->setAutoFillBackground(false);
    // The tallest items are the chips at 32; with margins of 6 above and below the content is 44
    // high, and the 10 extra make 54.
    scroll->setFixedHeight(content->sizeHint().height() + 10);
    outer->addWidget(scroll);
    m_watch = m_container.listen(calendarProvider, [this](const CalendarViewState& state) { sync(state); });
    sync(m_container.read(calendarProvider));
}

QString ViewModeSwitch::dayCountText() const {
    // Empty while the stepper is hidden, though m_count keeps its text then.
    return stepperShown() ? m_count->text() : QString();
}

bool ViewModeSwitch::stepperShown() const {
    // isHidden() follows the last setVisible() call, so the answer holds even before the window is
    // shown, when isVisible() would still be false.
    return !m_stepper->isHidden();
}

void ViewModeSwitch::sync(const CalendarViewState& state) {
    const bool timeline = state.viewMode == CalendarViewMode::timeline;
    // A timeline of one day counts as Day, so with dayCount 1 this chip is lit instead of
    // Multi-Day. The stepper goes by the mode alone and stays, which leaves a way back to more
    // days.
    m_chips[0]->setSelected(state.viewMode == CalendarViewMode::day || (timeline && state.dayCount == 1));
    m_chips[1]->setSelected(timeline && state.dayCount > 1);
    m_chips[2]->setSelected(state.viewMode == CalendarViewMode::month);
    m_chips[3]->setSelected(state.viewMode == CalendarViewMode::year);
    m_stepper->setVisible(timeline);
    // The signs stop at the same bounds that calendarTimelineDays clamps to: at 1 only plus works,
    // at 14 only minus.
    m_minus->setEnabled(state.dayCount > 1);
    m_plus->setEnabled(state.dayCount < kCalendarMaxDays);
    m_count->setText(QString::number(state.dayCount) + QLatin1Char('d'));
}

} // namespace korvella
