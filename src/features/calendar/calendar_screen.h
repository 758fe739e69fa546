#pragma once

#include "core/state/subscription.h"
#include "core/time/date.h"
#include "data/models/google_calendar.h"
#include "features/calendar/calendar_state.h"

#include <QPointer>
#include <QString>
#include <QWidget>

namespace korvella {

class CalendarHeader;
class CalendarPaintedText;
class MonthView;
class ProviderContainer;
class RouteNavigator;
class TimelineGrid;
class ViewModeSwitch;

// The switcher key of a state: "CalendarViewMode.timeline_3". A new key cross-fades the view.
QString calendarViewKey(const CalendarViewState& state);

// Puts the calendar on the day an event belongs to in the user's zone (its local day, never its UTC date) in
// the one-day timeline; an event without a start changes nothing.
void showEventDay(ProviderContainer& container, const GoogleCalendarEvent& event);

// The calendar screen's body: the header, the view switch and the view of the current mode, which fills the rest.
class CalendarBody : public QWidget {
    Q_OBJECT
public:
    CalendarBody(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);

    CalendarHeader* header() const { return m_header; }
    ViewModeSwitch* viewSwitch() const { return m_switch; }
    // The current view: a TimelineGrid, a MonthView or the year panel.
    QWidget* currentView() const { return m_view; }
    TimelineGrid* timeline() const;
    MonthView* monthView() const;
    QString viewKey() const { return m_key; }
    // "… could not be refreshed; …" while a calendar's events are its saved ones; hidden otherwise.
    CalendarPaintedText* staleNotice() const { return m_staleNotice; }
    // The action of the grids and the lists: the detail panel when docked, else the task's page.
    void openTask(const QString& taskId);

private:
    void sync(const CalendarViewState& state);
    void refresh();
    QWidget* makeView(const CalendarViewState& state);

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    CalendarHeader* m_header;
    ViewModeSwitch* m_switch;
    QPointer<QWidget> m_view;
    QString m_key;
    CalendarViewMode m_mode = CalendarViewMode::month;
    int m_days = 0;
    Date m_start;
    int m_year = 0;
    QWidget* m_staleBox = nullptr;
    CalendarPaintedText* m_staleNotice = nullptr;
    Subscription m_state;
    Subscription m_stale;
};

// The "/calendar" destination.
class CalendarScreen : public QWidget {
    Q_OBJECT
public:
    CalendarScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);
    CalendarBody* body() const { return m_body; }

private:
    CalendarBody* m_body;
};

} // namespace korvella
