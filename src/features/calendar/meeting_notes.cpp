/*
 * Finds or makes the note that belongs to a calendar event, opens event links, parses colour texts
 * and picks the coming occurrences of a series. The main path is openMeetingNote: it waits for the
 * notes list, opens the note whose googleEventId is the event's, and otherwise has
 * buildMeetingNoteContent write a title and body that go out through the notes mutations. The
 * provider offers the same link between event and note as a plain lookup. The colour parsers share
 * a fallback and the hex helpers, and nextOccurrences picks events that occurrenceText can turn
 * into row texts.
 */
#include "features/calendar/meeting_notes.h"

#include "core/state/provider_container.h"
#include "core/time/device_timezone.h"
#include "core/time/timezone_service.h"
#include "features/notes/note_mutations.h"
#include "features/notes/notes_notifier.h"
#include "features/tasks/task_days.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/utils/date_labels.h"
#include "shared/utils/url_launcher.h"

#include <QDate>
#include <QLocale>
#include <QPointer>
#include <QStringList>
#include <QTime>
#include <QWidget>

#include <algorithm>

namespace korvella {

namespace {

const QColor kDefaultCalendarColor(0x3E, 0x57, 0x66);

// The application's texts are English, and so are its date words.
QLocale meetingNoteLocale() {
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

QDate qDateOf(Date day) {
    return QDate(int(day.year()), day.month(), day.day());
}

QDate qDateOf(const DateTime::Wall& wall) {
    return QDate(int(wall.year), wall.month, wall.day);
}

QTime qTimeOf(const DateTime::Wall& wall) {
    return QTime(wall.hour, wall.minute, wall.second);
}

// Takes ASCII hex digits and at least one of them, so an empty text or one still carrying a '#' is
// refused. Both colour parsers ask this before converting, because toUInt gives 0 for a text it
// can't read and that would pass for a colour.
bool allHex(QStringView text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    });
}

// The lowest `digits` hex digits of a hexadecimal text (all of them when shorter).
quint32 lowHexDigits(QStringView text, int digits) {
    // `digits` may be at most 8, which is what fits a quint32; toUInt gives 0 on overflow. With 8,
    // "FF803E5766" is read as 803E5766.
    return text.right(digits).toUInt(nullptr, 16);
}

// An event without a start instant sorts as if it began in 2100, which puts it behind the ones
// with a nearer start.
DateTime occurrenceSortKey(const GoogleCalendarEvent& event) {
    const std::optional<DateTime> start = eventStartInstant(event);
    return start ? *start : DateTime::utc(2100, 1, 1);
}

// An instance names its series through recurringEventId; an event without one stands for the
// series itself. Both therefore give the same id.
QString seriesIdOf(const GoogleCalendarEvent& event) {
    return event.recurringEventId().value_or(event.id());
}

} // namespace

extern const Provider<QHash<QString, QString>> eventNoteMapProvider = Provider<QHash<QString, QString>>(
    [](Ref& ref) {
        QHash<QString, QString> map;
        for (const Note& note : loadedNotesOf(ref.watch(notesProvider)))
            if (note.googleEventId() && !note.googleEventId()->isEmpty())
                map.insert(*note.googleEventId(), note.id());
        return map;
    },
    ProviderOptions{.autoDispose = true, .name = "eventNoteMapProvider"});

MeetingNoteContent buildMeetingNoteContent(const GoogleCalendarEvent& event, const TimezoneService& zone, Date today) {
    const QLocale locale = meetingNoteLocale();
    const bool allDay = isAllDay(event);
    std::optional<QDate> startDay;
    std::optional<QTime> startTime;
    std::optional<QTime> endTime;
    if (allDay) {
        // The date of an all-day event is the same everywhere.
        if (const auto day = Date::parse(*event.start()->date()))
            startDay = qDateOf(*day);
    } else if (const auto start = eventStartInstant(event)) {
        // The instant becomes wall time in `zone` before date and time are split, because the day
        // can differ: 23:30 UTC in a zone two hours ahead is 01:30 of the next day.
        const DateTime::Wall wall = zone.toLocal(*start).wall();
        startDay = qDateOf(wall);
        startTime = qTimeOf(wall);
        // Reached only with a known start, so endTime is never set without startTime. The end's
        // date is not kept: an event from 11 PM to 1 AM shows both times under the start's day.
        if (event.end())
            if (const auto end = toDateTime(*event.end()))
                endTime = qTimeOf(zone.toLocal(*end).wall());
    }

    MeetingNoteContent out;
    // "Standup" on March 5 becomes "Standup — Mar 5". The fallback day also serves an all-day
    // event whose date does not parse.
    out.title = event.summary().value_or(QStringLiteral("(No title)")) + QStringLiteral(" — ") +
                locale.toString(startDay.value_or(qDateOf(today)), QStringLiteral("MMM d"));

    QStringList lines;
    if (startDay) {
        QString when = locale.toString(*startDay, QStringLiteral("dddd, MMMM d"));
        if (allDay) {
            when += QStringLiteral(" · All day");
        } else {
            // startTime holds a value here, since the timed branch sets it together with startDay.
            when += QStringLiteral(" · ") + locale.toString(*startTime, QStringLiteral("h:mm AP"));
            if (endTime)
                when += QStringLiteral(" - ") + locale.toString(*endTime, QStringLiteral("h:mm AP"));
        }
        lines << when;
    }
    if (event.location() && !event.location()->isEmpty())
        lines << QStringLiteral("Location: ") + *event.location();
    if (event.attendees()) {
        QStringList names;
        for (const GoogleEventAttendee& attendee : *event.attendees()) {
            // The display name wins over the email, and an attendee with neither adds nothing to
            // the list.
            if (attendee.displayName())
                names << *attendee.displayName();
            else if (attendee.email())
                names << *attendee.email();
        }
        const QString joined = names.join(QStringLiteral(", "));
        if (!joined.isEmpty())
            lines << QStringLiteral("Attendees: ") + joined;
    }
    out.content = lines.join(QLatin1Char('\n'));
    // The last line may end in white space taken over from the event, such as a location with a
    // trailing line break. With no start, location or attendees the body is simply empty.
    while (!out.content.isEmpty() && out.content.back().isSpace())
        out.content.chop(1);
    return out;
}

// The event is taken by value because it is still read after a wait, when the caller's own copy
// may be gone. The container and navigator are held as a plain reference and pointer and must last
// as long as the view; only the view is tracked.
QCoro::Task<> openMeetingNote(QWidget* context, ProviderContainer& container, RouteNavigator* navigator,
                              GoogleCalendarEvent event) {
    // The container lives as long as the view that asked; nothing is done for a view already gone.
    QPointer<QWidget> self = context;
    if (!self)
        co_return;
    // The user went elsewhere meanwhile: the note is made, but no page is pushed over where they are now.
    const QString askedAt = navigator ? navigator->location() : QString();
    // The view is tested first, so the navigator is not read once the view is gone. Without a
    // navigator only the view counts.
    const auto stillThere = [&] { return self && (!navigator || navigator->location() == askedAt); };
    // Decide only on the loaded list: an event's note the list has not shown yet must not get a twin. A list
    // that fails to load throws here, before anything is created.
    auto loading = container.future(notesProvider);
    co_await loading;
    if (!self)
        co_return;
    const QList<Note> notes = loadedNotesOf(container.read(notesProvider));
    for (const Note& note : notes) {
        if (note.googleEventId() == event.id()) {
            if (navigator && stillThere())
                navigator->push(QStringLiteral("/notes/") + note.id());
            // Ends here even if the page was not pushed: the event has its note, so none may be
            // created.
            co_return;
        }
    }

    const MeetingNoteContent built =
        buildMeetingNoteContent(event, *container.read(timezoneServiceProvider), container.read(todayAnchorProvider));
    CreateNoteRequest::Fields fields;
    fields.title = built.title;
    fields.content = built.content;
    fields.isPinned = false;
    // Later requests and eventNoteMapProvider find the note by this id; without it the next
    // request would create another.
    fields.googleEventId = event.id();
    const CreateNoteRequest request(std::move(fields));
    auto creating = container.read(noteMutationsProvider.notifier()).createNote(request);
    const Note created = co_await creating;
    if (!stillThere())
        co_return;
    if (navigator)
        navigator->push(QStringLiteral("/notes/") + created.id());
}

void openEventLink(ProviderContainer& container, const GoogleCalendarEvent& event) {
    const std::optional<QString>& link = event.htmlLink();
    if (!link || link->isEmpty())
        return;
    // Refused addresses (plain http off the machine, other schemes) are logged by the launcher, never opened.
    launchSecureWebUrl(*link, container.read(urlLauncherProvider));
}

QColor eventColorFromHex(const std::optional<QString>& text) {
    if (!text || text->size() < 7)
        return kDefaultCalendarColor;
    const QStringView digits = QStringView(*text).mid(1);
    if (!allHex(digits))
        return kDefaultCalendarColor;
    // The first character was dropped unread, and six digits are kept with full alpha: "#3E5766"
    // and "#FF3E5766" both give an opaque 3E5766.
    return QColor::fromRgb(QRgb(0xFF000000u | lowHexDigits(digits, 6)));
}

QColor calendarColorFromHex(const std::optional<QString>& text) {
    if (!text || text->isEmpty())
        return kDefaultCalendarColor;
    QString digits = *text;
    const qsizetype hash = digits.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        digits.remove(hash, 1);
    // Supplies the alpha when the text has none: "3E5766" becomes "FF3E5766". A text with its own
    // alpha pushes this one out of the lowest eight digits: "803E5766" becomes "FF803E5766" and is
    // read with alpha 80.
    digits.prepend(QStringLiteral("FF"));
    if (!allHex(digits))
        return kDefaultCalendarColor;
    // An ARGB value of 32 bits: longer texts keep their lowest eight digits.
    return QColor::fromRgba(QRgb(lowHexDigits(digits, 8)));
}

QString occurrenceText(const GoogleCalendarEvent& event) {
    const std::optional<DateTime> start = eventStartInstant(event);
    if (!start)
        return QStringLiteral("(unknown time)");
    const Date day = start->toLocal().date();
    const QString date = meetingNoteLocale().monthName(day.month(), QLocale::ShortFormat) + QLatin1Char(' ') +
                         QString::number(day.day()) + QStringLiteral(", ") + QString::number(day.year());
    if (isAllDay(event))
        return date;
    // A service never initialised reads the machine's own clock.
    const TimezoneService machine([] { return QString(); });
    return date + QStringLiteral(" · ") + formatTimeShort(*start, machine);
}

QList<GoogleCalendarEvent> nextOccurrences(const QList<GoogleCalendarEvent>& events, const GoogleCalendarEvent& event,
                                           DateTime now) {
    const QString series = seriesIdOf(event);
    QList<GoogleCalendarEvent> out;
    for (const GoogleCalendarEvent& e : events)
        if (e.id() == series || e.recurringEventId() == series)
            out.append(e);
    // Sorting comes before the cut to six, which would otherwise keep whichever events came first
    // in the input. Being stable, it leaves events with equal starts in their input order.
    std::stable_sort(out.begin(), out.end(), [](const GoogleCalendarEvent& a, const GoogleCalendarEvent& b) {
        return occurrenceSortKey(a).isBefore(occurrenceSortKey(b));
    });
    out.erase(std::remove_if(out.begin(), out.end(),
                             [&now](const GoogleCalendarEvent& e) {
                                 const auto start = eventStartInstant(e);
                                 // The test is strict and looks at the start: an event starting
                                 // exactly at `now` stays, one already running goes. An event
                                 // without a start is kept and can fill one of the six places.
                                 return start && start->isBefore(now);
                             }),
              out.end());
    if (out.size() > 6)
        out.resize(6);
    return out;
}

} // namespace korvella
