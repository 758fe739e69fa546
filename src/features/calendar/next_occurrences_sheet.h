#pragma once

#include "core/state/async_value.h"
#include "core/state/subscription.h"
#include "data/models/google_calendar.h"

#include <QWidget>

class QVBoxLayout;

namespace korvella {

class CalendarPaintedText;
class Overlay;
class ProviderContainer;

// One occurrence of a series: an event icon and its start ("Mar 5, 2025 · 9 AM") on the machine clock.
class OccurrenceRow : public QWidget {
    Q_OBJECT
public:
    explicit OccurrenceRow(const GoogleCalendarEvent& event, QWidget* parent = nullptr);

    QString text() const;

private:
    CalendarPaintedText* m_text;
};

// The next six occurrences of an event's series within a year from today, the cached ones first
// (googleCalendarEventsProvider of today..+365 days).
class NextOccurrencesSheet : public QWidget {
    Q_OBJECT
public:
    NextOccurrencesSheet(ProviderContainer& container, GoogleCalendarEvent event, QWidget* parent = nullptr);
    ~NextOccurrencesSheet() override;

private:
    void showValue(const AsyncValue<QList<GoogleCalendarEvent>>& value);
    void clearBody();

    ProviderContainer& m_container;
    GoogleCalendarEvent m_event;
    QVBoxLayout* m_body = nullptr;
    Subscription m_events; // last: ends before the children go
};

// Opens the sheet over `context`'s window; nothing without a context.
Overlay* openNextOccurrencesSheet(ProviderContainer& container, QWidget* context, const GoogleCalendarEvent& event);

} // namespace korvella
