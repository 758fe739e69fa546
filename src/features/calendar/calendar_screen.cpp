/*
 * Builds the calendar page: a header, a view switch and a notice about stale calendars above one
 * exchangeable view. CalendarBody listens to the calendar state, and on each change sync decides
 * whether the present view can stay or makeView must supply a new one. The views receive their
 * behaviour as callbacks, which open tasks, notes, links, sheets or quick add, or change the
 * calendar state. Such a state change comes back through the same listener, so the callbacks never
 * swap views themselves. CalendarScreen merely hosts the body.
 */
#include "features/calendar/calendar_screen.h"

#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "core/time/device_timezone.h"
#include "data/sync/sync_providers.h"
#include "features/calendar/calendar_event_providers.h"
#include "features/calendar/calendar_header.h"
#include "features/calendar/calendar_month_view.h"
#include "features/calendar/calendar_settings_text.h"
#include "features/calendar/calendar_timeline.h"
#include "features/calendar/meeting_notes.h"
#include "features/calendar/next_occurrences_sheet.h"
#include "features/statistics/year_heatmap_view.h"
#include "features/tasks/task_mutations.h"
#include "shared/components/detail_panel/detail_panel_state.h"
#include "shared/components/hooks/quick_add_hook.h"
#include "shared/components/list/pull_to_refresh.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/motion_settings.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvella {

namespace {

const QString kCalendarScreenTag = QStringLiteral("[CalendarScreen]");

// The tile's circle: an open task is completed, a completed one reopened; a failure is the error toast.
QCoro::Task<> toggleCalendarTaskCompletion(QWidget* view, ProviderContainer& container, Task task) {
    TaskMutations& mutations = container.read(taskMutationsProvider.notifier());
    const QString taskId = task.id();
    // Taken from the task as passed in, so the direction is settled here even if the stored task
    // changes before the action runs.
    const bool reopen = task.completedAt().has_value();
    std::function<QCoro::Task<>()> action = [&mutations, taskId, reopen]() {
        return reopen ? mutations.uncompleteTask(taskId) : mutations.completeTask(taskId);
    };
    co_await runWithErrorToast(view, std::move(action));
}

} // namespace

QString calendarViewKey(const CalendarViewState& state) {
    // Joins the mode's text and the day count with an underscore, so a three-day view's key ends
    // in "_3". The selected date is not part of it.
    return calendarViewModeText(state.viewMode) + QLatin1Char('_') + QString::number(state.dayCount);
}

void showEventDay(ProviderContainer& container, const GoogleCalendarEvent& event) {
    // The day is worked out in the time zone of the service, and an event that yields none leaves
    // the calendar where it is.
    if (const auto day = eventLocalDay(event, *container.read(timezoneServiceProvider)))
        container.read(calendarProvider.notifier()).showDay(*day);
}

CalendarBody::CalendarBody(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator) {
    setObjectName(QStringLiteral("calendarBody"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new CalendarHeader(container, this);
    m_switch = new ViewModeSwitch(container, this);
    column->addWidget(m_header);
    column->addWidget(m_switch);
    // The notice has a box of its own so that hiding the box also removes the margins around the
    // text; a Qt layout gives a hidden widget no room.
    m_staleBox = new QWidget(this);
    auto* staleLine = new QHBoxLayout(m_staleBox);
    staleLine->setContentsMargins(24, 4, 24, 4);
    m_staleNotice =
        new CalendarPaintedText(QString(), TextStyle::make(13, 500), &AppColors::textSecondary, 0, m_staleBox);
    m_staleNotice->setObjectName(QStringLiteral("staleCalendarsNotice"));
    m_staleNotice->setFixedColor(warningRed);
    staleLine->addWidget(m_staleNotice, 1);
    column->addWidget(m_staleBox);
    const auto showStale = [this](const QList<StaleCalendar>& stale) {
        m_staleNotice->setText(staleCalendarsText(stale));
        m_staleBox->setVisible(!stale.isEmpty());
    };
    m_stale = m_container.listen(staleCalendarsProvider, showStale);
    // Fills in the present value once; the listener takes care of later changes.
    showStale(m_container.read(staleCalendarsProvider));
    m_state = m_container.listen(calendarProvider, [this](const CalendarViewState& state) { sync(state); });
    // Comes last because it appends the first view to the column, which must already hold the
    // header, the switch and the notice box.
    sync(m_container.read(calendarProvider));
}

TimelineGrid* CalendarBody::timeline() const {
    // Null while another kind of view is showing. sync deletes the view when it replaces it, so
    // callers should ask again rather than keep the pointer.
    return qobject_cast<TimelineGrid*>(m_view.data());
}

MonthView* CalendarBody::monthView() const {
    return qobject_cast<MonthView*>(m_view.data());
}

void CalendarBody::openTask(const QString& taskId) {
    // A docked detail panel takes the task directly; otherwise its route is pushed, and with
    // neither a docked panel nor a navigator nothing happens.
    if (isDetailPanelDocked(m_container))
        DetailPanel::openTask(m_container, taskId);
    else if (m_navigator)
        m_navigator->push(QStringLiteral("/tasks/") + taskId);
}

void CalendarBody::refresh() {
    // The provider holds a function, hence the second pair of parentheses. The work it starts is
    // detached, so nothing here waits for it.
    detach(m_container.read(globalRefreshProvider)(), kCalendarScreenTag);
}

// Returns a new view with the body as parent but not yet in the layout; sync puts it in place and
// disposes of the previous one.
QWidget* CalendarBody::makeView(const CalendarViewState& state) {
    switch (state.viewMode) {
    case CalendarViewMode::day:
    case CalendarViewMode::timeline: {
        TimelineActions actions;
        actions.create = [this](Date day, int hour, int minute) {
            QuickAddPresets presets;
            presets.date = day;
            // Counted from midnight: hour 9 and minute 30 give 9 * 60 + 30 = 570.
            presets.minuteOfDay = hour * 60 + minute;
            openQuickAdd(m_container, this, presets);
        };
        actions.openTask = [this](const QString& id) { openTask(id); };
        actions.meetingNote = [this](const GoogleCalendarEvent& event) {
            detach(openMeetingNote(this, m_container, m_navigator, event), kCalendarScreenTag);
        };
        actions.openEvent = [this](const GoogleCalendarEvent& event) { openEventLink(m_container, event); };
        actions.showDay = [this](Date day) { m_container.read(calendarProvider.notifier()).showDay(day); };
        actions.openNote = [this](const QString& noteId) {
            if (m_navigator)
                m_navigator->push(QStringLiteral("/notes/") + noteId);
        };
        actions.nextOccurrences = [this](const GoogleCalendarEvent& event) {
            openNextOccurrencesSheet(m_container, this, event);
        };
        // Day mode shows a single day whatever dayCount holds; the timeline mode uses the count.
        const int days = state.viewMode == CalendarViewMode::day ? 1 : state.dayCount;
        auto* grid = new TimelineGrid(m_container, state.selectedDate, days, std::move(actions), this);
        // The timeline gets its pull-to-refresh here, whereas MonthView has one as a member.
        new PullToRefresh(
            grid->scrollArea(), [this] { refresh(); }, grid);
        return grid;
    }
    case CalendarViewMode::month: {
        DayItemsList::Actions actions;
        // Unlike in the timeline, opening an event here moves the calendar to its day; the web
        // page has its own action, openLink.
        actions.openEvent = [this](const GoogleCalendarEvent& event) { showEventDay(m_container, event); };
        actions.openTask = [this](const QString& id) { openTask(id); };
        actions.completeTask = [this](const Task& task) {
            detach(toggleCalendarTaskCompletion(this, m_container, task), kCalendarScreenTag);
        };
        actions.addToDay = [this](Date day) {
            QuickAddPresets presets;
            // Only the date is preset, since the month's list offers no time of day to go with it.
            presets.date = day;
            openQuickAdd(m_container, this, presets);
        };
        actions.meetingNote = [this](const GoogleCalendarEvent& event) {
            detach(openMeetingNote(this, m_container, m_navigator, event), kCalendarScreenTag);
        };
        actions.nextOccurrences = [this](const GoogleCalendarEvent& event) {
            openNextOccurrencesSheet(m_container, this, event);
        };
        actions.openLink = [this](const GoogleCalendarEvent& event) { openEventLink(m_container, event); };
        // The note map is read at each call, so the answer reflects the notes known at that moment
        // and not those from when the view was made.
        actions.hasMeetingNote = [this](const QString& eventId) {
            return m_container.read(eventNoteMapProvider).contains(eventId);
        };
        return new MonthView(m_container, std::move(actions), this);
    }
    case CalendarViewMode::year:
        break;
    }
    // Reached by the break of the year case. Standing after the switch, it also gives the function
    // a result on every path.
    return new YearHeatmapView(m_container, int(state.focusedMonth.year()), this);
}

void CalendarBody::sync(const CalendarViewState& state) {
    const QString key = calendarViewKey(state);
    const bool timeline = state.viewMode == CalendarViewMode::day || state.viewMode == CalendarViewMode::timeline;
    const bool year = state.viewMode == CalendarViewMode::year;
    // False before the first view exists, which forces one to be made. When true, the view may
    // still be replaced: a three-day timeline whose selected date moves by one day is made anew,
    // while a month view stays.
    const bool sameView = m_view && state.viewMode == m_mode && state.dayCount == m_days;
    // The month view follows the state itself; a timeline is made for its first date, the year heatmap per year.
    if (sameView && !(timeline && state.selectedDate != m_start) && !(year && int(state.focusedMonth.year()) != m_year))
        return;
    // Only a change of mode or day count fades. The first view, a step to another date or year,
    // and reduced motion all swap at once.
    const bool fade = m_view && !sameView && !reduceMotionOf(this);
    // These four describe the view about to be made and are what the next call compares with, so
    // sameView and the check above must be evaluated before they change.
    m_mode = state.viewMode;
    m_days = state.dayCount;
    m_start = state.selectedDate;
    m_year = int(state.focusedMonth.year());
    QWidget* next = makeView(state);
    if (m_view) {
        layout()->replaceWidget(m_view, next);
        delete m_view;
    } else {
        // Only the first view is appended, with stretch 1 so that it takes the height left below
        // the other rows. The cast holds because the constructor installed a QVBoxLayout.
        static_cast<QVBoxLayout*>(layout())->addWidget(next, 1);
    }
    m_view = next;
    m_key = key;
    if (fade) {
        // The effect starts fully transparent and is attached before the view is shown, so the new
        // view does not flash at full strength before fading in.
        auto* effect = new QGraphicsOpacityEffect(next);
        effect->setOpacity(0);
        next->setGraphicsEffect(effect);
        auto* animation = new QPropertyAnimation(effect, "opacity", next);
        animation->setDuration(200);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        QPointer<QWidget> target = next;
        // Qt paints a widget with an effect through an intermediate pixmap, so the effect is
        // dropped once the view is opaque. setGraphicsEffect also deletes the effect it replaces.
        connect(animation, &QPropertyAnimation::finished, next, [target] {
            if (target)
                target->setGraphicsEffect(nullptr);
        });
        // The animation deletes itself when it ends; being a child of the view, it also goes with
        // it if another switch comes during the 200 ms.
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // Qt does not show a child at once when it joins a parent that is already visible, so the view
    // is shown explicitly.
    next->show();
}

CalendarScreen::CalendarScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_body(new CalendarBody(container, navigator, this)) {
    setObjectName(QStringLiteral("calendarScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_body);
}

} // namespace korvella
