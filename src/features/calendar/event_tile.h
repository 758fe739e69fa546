#pragma once

#include "data/models/google_calendar.h"
#include "features/calendar/event_agenda_parts.h"
#include "shared/components/menus/context_menu.h"

#include <QColor>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QLabel;

namespace korvella {

class MentionRichText;
class TimezoneService;

// The event is part of a series: it has recurrence rules or names the series it comes from.
bool isRecurringEvent(const GoogleCalendarEvent& event);

// "All day" for an all-day event; none without a start instant; else the start's short time and, with an end,
// " - " and the end's, read in `zone`.
QString eventTimeRange(const GoogleCalendarEvent& event, const TimezoneService& zone);

// The tile's menu: the meeting-note entry, "See next occurrences" for a recurring event, "Open in Google Calendar".
QList<ContextMenuEntry> eventTileMenuEntries(bool hasMeetingNote, bool recurring);

struct EventTileOptions {
    GoogleCalendarEvent event;
    QColor primaryColor;
    QColor secondaryColor;
    bool hasMeetingNote = false;
    std::optional<QString> meetingNoteId;
    std::function<void(const GoogleCalendarEvent&)> onMeetingNote;
    // "See next occurrences": the host opens the occurrences sheet (limited to six) for the event.
    std::function<void(const GoogleCalendarEvent&)> onNextOccurrences;
    // The external-link icon and menu entry; the host opens the event's htmlLink (openEventLink).
    std::function<void(const GoogleCalendarEvent&)> onOpenLink;
    // The note icon with a known note id; the host pushes "/notes/<id>".
    std::function<void(const QString& noteId)> onOpenNote;
};

// One event of a date's list: its dot, title (with mention chips) and repeat icon, the time text, the note and
// external-link icons. A tap elsewhere opens the menu at the tile's centre, a secondary click or a long press at
// the pointer.
class EventTile : public EventPressRow {
    Q_OBJECT
public:
    EventTile(EventTileOptions options, const TimezoneService& zone, QWidget* parent = nullptr);

    const EventTileOptions& options() const { return m_options; }
    QColor dotColor() const { return m_dot; }
    QString titleText() const;
    QString timeText() const { return m_time; }
    bool declined() const { return m_declined; }
    bool recurring() const { return m_recurring; }
    QRect noteIconRect() const;
    QRect linkIconRect() const;
    QList<ContextMenuEntry> menuEntries() const;
    void choose(const QString& value);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void tapped(QPoint pos);
    void openMenu(QPoint globalPos);
    int textLeft() const;
    int textWidth(int width) const;
    int titleHeight() const;

    EventTileOptions m_options;
    QColor m_dot;
    QString m_time;
    bool m_declined;
    bool m_recurring;
    MentionRichText* m_title = nullptr; // none while declined: that title is drawn struck through
};

} // namespace korvella
