#pragma once

#include "core/state/subscription.h"
#include "core/time/date.h"
#include "data/models/google_calendar.h"
#include "features/calendar/event_agenda_parts.h"
#include "shared/components/menus/context_menu.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace korvella {

class ProviderContainer;
class RouteNavigator;

// All-day events first in their given order, then the timed ones by start, those without a start last.
QList<GoogleCalendarEvent> orderAgendaEvents(const QList<GoogleCalendarEvent>& events);

// The colour a user chose for the event's calendar: only when overridden and "#" with six hex digits.
std::optional<QColor> agendaEventColor(const GoogleCalendarEvent& event);

// "ALL DAY" for an all-day event; the start in the machine's local time ("9:05 AM"), or "--:--" without one.
QString agendaTimeText(const GoogleCalendarEvent& event);

// 30 % when dismissed (declined or not), 55 % when only declined, else opaque.
double agendaRowOpacity(bool dismissed, bool declined);

// The event menu: the meeting-note entry, "Open in Google Calendar", then "Restore" or "Dismiss for today".
// `withRestore` false leaves restore out (the compact list never shows dismissed events).
QList<ContextMenuEntry> eventAgendaMenuEntries(bool hasNote, bool dismissed, bool withRestore = true);

// What the rows do; the slots fill these from the container, tests give their own.
struct EventAgendaActions {
    std::function<void(const QString& eventId)> dismiss;
    std::function<void(const QString& eventId)> restore;
    std::function<void(QWidget* context, const GoogleCalendarEvent& event)> meetingNote;
    std::function<void(const GoogleCalendarEvent& event)> openInGoogleCalendar;
    // Puts the calendar on the event's day and goes there.
    std::function<void(const GoogleCalendarEvent& event)> open;
    std::function<void(const QString& noteId)> openNote;
};

// The container's actions: DismissedEvents, openMeetingNote, openEventLink, CalendarNotifier::showDay then
// "/calendar" (replacing the location), and "/notes/<id>"; without a navigator nothing navigates.
EventAgendaActions eventAgendaActions(ProviderContainer& container, RouteNavigator* navigator);

// The day opening an event puts the calendar on: its start's day in the user's zone (where the calendar places
// it), not the UTC date the parsed start carries; an all-day event's own date; today without a start.
Date eventAgendaOpenDay(ProviderContainer& container, const GoogleCalendarEvent& event);

// Runs the menu's answer on `event`.
void runEventAgendaChoice(const EventAgendaActions& actions, QWidget* context, const GoogleCalendarEvent& event,
                          const QString& choice);

struct EventAgendaRowState {
    GoogleCalendarEvent event;
    bool dismissed = false;
    bool hasNote = false;
    std::optional<QString> noteId;
};

// One event of the agenda card: the time column, the title (two lines), the note icon and the restore slot.
class EventAgendaRow : public EventPressRow {
    Q_OBJECT
public:
    EventAgendaRow(EventAgendaRowState state, EventAgendaActions actions, QWidget* parent = nullptr);

    const EventAgendaRowState& state() const { return m_state; }
    QString timeText() const { return m_time; }
    QColor timeColor() const;
    double rowOpacity() const;
    bool showsNoteIcon() const { return m_state.hasNote && !m_state.dismissed; }
    bool showsRestore() const { return m_state.dismissed; }
    QRect noteIconRect() const;
    QRect restoreRect() const;
    QList<ContextMenuEntry> menuEntries() const;
    // The choice as the menu would give it.
    void choose(const QString& value);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void tapped(QPoint pos);
    int titleWidth(int width) const;

    EventAgendaRowState m_state;
    EventAgendaActions m_actions;
    QString m_time;
    QString m_title;
};

// The events of a day in a card with a left stripe, or the empty text when there are none.
class EventAgendaCard : public QWidget {
    Q_OBJECT
public:
    EventAgendaCard(EventAgendaActions actions, QWidget* parent = nullptr);

    void setContent(const QList<GoogleCalendarEvent>& events, const QSet<QString>& dismissed,
                    const QHash<QString, QString>& noteMap, const QString& emptyText);
    QList<EventAgendaRow*> rows() const { return m_rows; }
    EventAgendaRow* row(const QString& eventId) const;
    QString emptyText() const { return m_rows.isEmpty() ? m_emptyText : QString(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    EventAgendaActions m_actions;
    QList<EventAgendaRow*> m_rows;
    QString m_emptyText;
};

// One line of a Next 7 Days day: the start time (or a dot for an all-day event) and the muted title.
class CompactEventRow : public EventPressRow {
    Q_OBJECT
public:
    CompactEventRow(EventAgendaRowState state, EventAgendaActions actions, QWidget* parent = nullptr);

    const EventAgendaRowState& state() const { return m_state; }
    QColor rowColor() const;
    QString timeText() const;
    QRect noteIconRect() const;
    QList<ContextMenuEntry> menuEntries() const;
    void choose(const QString& value);
    QSize sizeHint() const override { return {300, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void tapped(QPoint pos);

    EventAgendaRowState m_state;
    EventAgendaActions m_actions;
};

// The events of a day not dismissed, one compact row each; no room at all when none is left.
class CompactEventList : public QWidget {
    Q_OBJECT
public:
    explicit CompactEventList(EventAgendaActions actions, QWidget* parent = nullptr);

    void setContent(const QList<GoogleCalendarEvent>& events, const QSet<QString>& dismissed,
                    const QHash<QString, QString>& noteMap);
    QList<CompactEventRow*> rows() const { return m_rows; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    EventAgendaActions m_actions;
    QList<CompactEventRow*> m_rows;
};

// The agenda above the Today and Tomorrow lists. Hidden while no calendar is connected or the day's events are
// not there yet; connected and free, it shows `emptyText`.
class DayAgendaSlot : public QWidget {
    Q_OBJECT
public:
    DayAgendaSlot(ProviderContainer& container, Date day, QString emptyText, EventAgendaActions actions,
                  QWidget* parent = nullptr);
    ~DayAgendaSlot() override;

    EventAgendaCard* card() const { return m_card; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();

    ProviderContainer& m_container;
    Date m_day;
    QString m_emptyText;
    EventAgendaCard* m_card;
    std::vector<Subscription> m_watches; // last: end before the children go
};

// The events under one Next 7 Days heading; hidden while the day has none to show.
class DayEventsSlot : public QWidget {
    Q_OBJECT
public:
    DayEventsSlot(ProviderContainer& container, Date day, EventAgendaActions actions, QWidget* parent = nullptr);
    ~DayEventsSlot() override;

    CompactEventList* list() const { return m_list; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();

    ProviderContainer& m_container;
    Date m_day;
    CompactEventList* m_list;
    std::vector<Subscription> m_watches; // last: end before the children go
};

// The task screens' slots (`ListSlotHooks::dayAgenda`, `ListSlotHooks::dayEvents`); `navigator` opens the
// calendar and notes (the composition passes the app's router).
QWidget* makeDayAgenda(ProviderContainer& container, Date day, const QString& emptyText, QWidget* parent,
                       RouteNavigator* navigator = nullptr);
QWidget* makeDayEvents(ProviderContainer& container, Date day, QWidget* parent, RouteNavigator* navigator = nullptr);

} // namespace korvella
