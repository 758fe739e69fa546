/*
 * Shows a day's calendar events in two forms, a card of full rows and a compact list, and runs
 * what the user picks on them. Each slot widget listens to providers, re-reads them on a change
 * and passes the events to its card or list, which deletes its rows and builds new ones in agenda
 * order. Taps and menu choices travel from a row into the callbacks of EventAgendaActions, so rows
 * hold neither container nor navigator. Heights travel from the rows through the card or list to
 * the slot, which reports changes to VirtualListView. The container and the navigator are kept
 * without ownership and must outlive the widgets.
 */
#include "features/calendar/event_agenda.h"

#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "core/time/device_timezone.h"
#include "core/time/timezone_service.h"
#include "features/calendar/calendar_event_providers.h"
#include "features/calendar/calendar_preferences.h"
#include "features/calendar/calendar_state.h"
#include "features/calendar/calendar_time_format.h"
#include "features/calendar/day_column_layout.h"
#include "features/calendar/meeting_notes.h"
#include "features/tasks/task_days.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/list/virtual_list_model.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>

namespace korvella {
namespace {

constexpr char32_t kAgendaNoteGlyph = 0xEFAE;
constexpr char32_t kAgendaCreateNoteGlyph = 0xF00D;
constexpr char32_t kAgendaExternalGlyph = 0xE45C;
constexpr char32_t kAgendaRestoreGlyph = 0xE514;
constexpr char32_t kAgendaDismissGlyph = 0xE16A;
// Row geometry, used for measuring as well as for painting and placing; a number written out in
// only one of those places would let them drift apart.
constexpr int kAgendaTimeColumn = 62;
constexpr int kAgendaIconSlot = 24;
constexpr int kAgendaRowPadding = 8;
constexpr int kAgendaCardLeft = 14; // the stripe and the gap after it
constexpr int kAgendaCardRight = 8;
constexpr int kAgendaCardVertical = 6;
constexpr int kCompactRowHeight = 18;
constexpr int kCompactIndent = 16;
const QColor kAgendaDefaultColor{0x3E, 0x57, 0x66};
const QColor kAgendaNoteColor{0x7A, 0x85, 0x60};

// Scales the alpha the colour already has: a border at 0.5 drawn with 0.6 ends up at 0.3.
QColor agendaAlpha(QColor color, double alpha) {
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

// A missing summary and an empty one are treated alike.
QString agendaTitle(const GoogleCalendarEvent& event) {
    const QString summary = event.summary().value_or(QString());
    return summary.isEmpty() ? QStringLiteral("(No title)") : summary;
}

bool agendaHex6(const QString& text) {
    if (text.size() != 6)
        return false;
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return std::isxdigit(c.unicode()) && c.unicode() < 128; });
}

// The note map gives three cases. No entry means no note. An entry with an id sets both hasNote
// and noteId. An entry with an empty id sets only hasNote, so the icon shows but tapping it opens
// nothing.
EventAgendaRowState agendaRowState(const GoogleCalendarEvent& event, const QSet<QString>& dismissed,
                                   const QHash<QString, QString>& noteMap) {
    EventAgendaRowState state{.event = event, .dismissed = dismissed.contains(event.id())};
    const auto note = noteMap.constFind(event.id());
    state.hasNote = note != noteMap.constEnd();
    if (state.hasNote && !note.value().isEmpty())
        state.noteId = note.value();
    return state;
}

void agendaOpenMenu(QWidget* row, QPoint globalPos, QList<ContextMenuEntry> entries,
                    std::function<void(const QString&)> choose) {
    // The menu may finish without a value, in which case nothing runs.
    showContextMenuAt(row, globalPos, std::move(entries), [choose = std::move(choose)](std::optional<QString> value) {
        if (value)
            choose(*value);
    });
}

// The event is taken by value because the coroutine can outlast the row that held it. The
// container and navigator are plain pointers and must live until the coroutine ends.
QCoro::Task<> agendaMeetingNote(QPointer<QWidget> context, ProviderContainer* container, RouteNavigator* navigator,
                                GoogleCalendarEvent event) {
    // The new note rebuilds the agenda, and the row that asked goes with it: the open waits on the row's window
    // (and on the user staying where they asked, which openMeetingNote checks), not on the row.
    QPointer<QWidget> window = context ? context->window() : nullptr;
    try {
        auto opening = openMeetingNote(window, *container, navigator, std::move(event));
        co_await opening;
    } catch (const std::exception& error) {
        // The failure is logged in every case, but the toast is raised only while the window still
        // exists.
        logError(QStringLiteral("[EventAgenda]"), QStringLiteral("meeting note"), error);
        if (window)
            showErrorToast(*container, QStringLiteral("Could not open the meeting note"));
    }
}

} // namespace

// Tries three sources in turn: the event's day in the zone service's zone, the local day of its
// start, and finally today. The service may be null, and either lookup may give nothing, so a day
// always comes back.
Date eventAgendaOpenDay(ProviderContainer& container, const GoogleCalendarEvent& event) {
    if (const TimezoneService* zone = container.read(timezoneServiceProvider))
        if (const std::optional<Date> day = eventLocalDay(event, *zone))
            return *day;
    if (const std::optional<DateTime> start = eventStartInstant(event))
        return start->toLocal().date();
    return container.read(todayAnchorProvider);
}

// All-day events come first in the order given, then timed events by start, with those lacking a
// start at the end.
QList<GoogleCalendarEvent> orderAgendaEvents(const QList<GoogleCalendarEvent>& events) {
    QList<GoogleCalendarEvent> allDay;
    QList<GoogleCalendarEvent> timed;
    for (const GoogleCalendarEvent& event : events)
        (isAllDay(event) ? allDay : timed).append(event);
    std::stable_sort(timed.begin(), timed.end(), [](const GoogleCalendarEvent& a, const GoogleCalendarEvent& b) {
        const std::optional<DateTime> x = eventStartInstant(a);
        const std::optional<DateTime> y = eventStartInstant(b);
        // Two events without a start compare as equal and so keep their order. Returning true both
        // ways round would break the strict ordering that stable_sort requires.
        if (!x || !y)
            return x.has_value() && !y.has_value();
        return x->isBefore(*y);
    });
    return allDay + timed;
}

// Gives a colour only when the event's own one overrides the default and is written as # and six
// hex digits. Otherwise it gives none, and each kind of row picks its own fallback.
std::optional<QColor> agendaEventColor(const GoogleCalendarEvent& event) {
    if (!event.colorOverridden() || !event.calendarColor())
        return std::nullopt;
    QString text = *event.calendarColor();
    if (!text.startsWith(QLatin1Char('#')))
        return std::nullopt;
    text.remove(0, 1);
    // Checked before converting because toUInt returns 0 for text it cannot read, which would show
    // as black.
    if (!agendaHex6(text))
        return std::nullopt;
    // "#3E5766" becomes 0x3E5766, that is red 62, green 87, blue 102. This overload ignores alpha,
    // so the colour is opaque.
    return QColor::fromRgb(text.toUInt(nullptr, 16));
}

QString agendaTimeText(const GoogleCalendarEvent& event) {
    if (isAllDay(event))
        return QStringLiteral("ALL DAY");
    const std::optional<DateTime> start = eventStartInstant(event);
    // A timed event without a usable start still gets a row, with dashes in place of the time.
    if (!start)
        return QStringLiteral("--:--");
    const DateTime::Wall wall = start->toLocal().wall();
    return clockText(wall.hour, wall.minute);
}

// Dismissed outranks declined, so an event that is both is drawn at 0.3.
double agendaRowOpacity(bool dismissed, bool declined) {
    if (dismissed)
        return 0.3;
    return declined ? 0.55 : 1.0;
}

// The last argument of each entry is the value that runEventAgendaChoice compares against, so a
// change to one must be made in both. Opening and creating a note share the value "note", since a
// single action serves both.
QList<ContextMenuEntry> eventAgendaMenuEntries(bool hasNote, bool dismissed, bool withRestore) {
    QList<ContextMenuEntry> entries;
    entries << (hasNote ? contextMenuItem(kAgendaNoteGlyph, QStringLiteral("Open meeting note"), QStringLiteral("note"))
                        : contextMenuItem(kAgendaCreateNoteGlyph, QStringLiteral("Create meeting note"),
                                          QStringLiteral("note")));
    entries << contextMenuItem(kAgendaExternalGlyph, QStringLiteral("Open in Google Calendar"),
                               QStringLiteral("external"));
    // A dismissed event never offers Dismiss. With withRestore false it offers neither of the two.
    if (dismissed && withRestore)
        entries << contextMenuItem(kAgendaRestoreGlyph, QStringLiteral("Restore"), QStringLiteral("restore"));
    else if (!dismissed)
        entries << contextMenuItem(kAgendaDismissGlyph, QStringLiteral("Dismiss for today"), QStringLiteral("dismiss"));
    return entries;
}

// The callbacks capture the container and navigator as plain pointers, so they must not be called
// after either is gone. The navigator may be null: navigation is then skipped, though open still
// sets the calendar's day.
EventAgendaActions eventAgendaActions(ProviderContainer& container, RouteNavigator* navigator) {
    ProviderContainer* c = &container;
    EventAgendaActions actions;
    actions.dismiss = [c](const QString& id) { c->read(dismissedEventsProvider.notifier()).dismiss(id); };
    actions.restore = [c](const QString& id) { c->read(dismissedEventsProvider.notifier()).restore(id); };
    actions.meetingNote = [c, navigator](QWidget* context, const GoogleCalendarEvent& event) {
        // The coroutine is detached because a callback cannot await it. The context goes in as a
        // QPointer since the row may be deleted while the note is opening.
        detach(agendaMeetingNote(QPointer<QWidget>(context), c, navigator, event), QStringLiteral("[EventAgenda]"));
    };
    actions.openInGoogleCalendar = [c](const GoogleCalendarEvent& event) { openEventLink(*c, event); };
    actions.open = [c, navigator](const GoogleCalendarEvent& event) {
        // The day is set before navigating, so the calendar state already holds it when the page
        // opens.
        c->read(calendarProvider.notifier()).showDay(eventAgendaOpenDay(*c, event));
        if (navigator)
            navigator->go(QStringLiteral("/calendar"));
    };
    actions.openNote = [navigator](const QString& noteId) {
        if (navigator)
            navigator->push(QStringLiteral("/notes/") + noteId);
    };
    return actions;
}

// An action left unset makes its choice do nothing, and so does an unknown value.
void runEventAgendaChoice(const EventAgendaActions& actions, QWidget* context, const GoogleCalendarEvent& event,
                          const QString& choice) {
    if (choice == QLatin1String("note") && actions.meetingNote)
        actions.meetingNote(context, event);
    else if (choice == QLatin1String("external") && actions.openInGoogleCalendar)
        actions.openInGoogleCalendar(event);
    else if (choice == QLatin1String("restore") && actions.restore)
        actions.restore(event.id());
    else if (choice == QLatin1String("dismiss") && actions.dismiss)
        actions.dismiss(event.id());
}

// ---- EventAgendaRow -------------------------------------------------------------------------------

EventAgendaRow::EventAgendaRow(EventAgendaRowState state, EventAgendaActions actions, QWidget* parent)
    : EventPressRow(parent)
    , m_state(std::move(state))
    , m_actions(std::move(actions))
    , m_time(agendaTimeText(m_state.event))
    , m_title(agendaTitle(m_state.event)) {
    // The time and title are read from m_state, not from the parameter that was moved away, so
    // m_state must be declared ahead of m_time and m_title. Both texts are computed once, as a row
    // is replaced instead of updated.
    setObjectName(QStringLiteral("eventAgendaRow"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    onTap = [this](QPoint pos) { tapped(pos); };
    onMenu = [this](QPoint global) {
        // The menu can answer after setContent has deleted this row. The QPointer is then null and
        // the choice is dropped instead of reaching a dead object.
        QPointer<EventAgendaRow> self(this);
        agendaOpenMenu(this, global, menuEntries(), [self](const QString& value) {
            if (self)
                self->choose(value);
        });
    };
}

QColor EventAgendaRow::timeColor() const {
    return agendaEventColor(m_state.event).value_or(AppColors::of(this).textSecondary);
}

double EventAgendaRow::rowOpacity() const {
    return agendaRowOpacity(m_state.dismissed, declinedByUser(m_state.event));
}

QList<ContextMenuEntry> EventAgendaRow::menuEntries() const {
    return eventAgendaMenuEntries(m_state.hasNote, m_state.dismissed);
}

void EventAgendaRow::choose(const QString& value) {
    runEventAgendaChoice(m_actions, this, m_state.event, value);
}

// Room for both icon slots is kept even when no icon shows, so the title does not wrap differently
// once one appears. A width of 400 leaves 400 - 62 - 48 - 4 = 286; the floor of 40 covers very
// narrow rows.
int EventAgendaRow::titleWidth(int width) const {
    return std::max(40, width - kAgendaTimeColumn - 2 * kAgendaIconSlot - 4);
}

QRect EventAgendaRow::restoreRect() const {
    return {width() - kAgendaIconSlot, (height() - kAgendaIconSlot) / 2, kAgendaIconSlot, kAgendaIconSlot};
}

// Stays one slot to the left of the restore icon even when that one is not shown, so dismissing an
// event does not shift the note icon.
QRect EventAgendaRow::noteIconRect() const {
    return restoreRect().translated(-kAgendaIconSlot, 0);
}

// The icons are tested before the row as a whole. A hit on an icon returns even if its action is
// unset or the note has no id, so it never falls through to opening the calendar.
void EventAgendaRow::tapped(QPoint pos) {
    if (showsRestore() && restoreRect().contains(pos)) {
        if (m_actions.restore)
            m_actions.restore(m_state.event.id());
        return;
    }
    if (showsNoteIcon() && noteIconRect().contains(pos)) {
        if (m_state.noteId && m_actions.openNote)
            m_actions.openNote(*m_state.noteId);
        return;
    }
    if (m_actions.open)
        m_actions.open(m_state.event);
}

// Wraps with the same font, width and two-line limit as paintEvent; if they differed, lines would
// be cut off or leave a gap. With a line spacing of 20, one line gives max(24, 20) + 16 = 40 and
// two give 40 + 16 = 56.
int EventAgendaRow::heightForWidth(int width) const {
    const QFont font = Theme::of(this).text.bodyMedium.font();
    const int lines = std::max<int>(1, int(agendaElidedLines(m_title, font, titleWidth(width), 2).size()));
    return std::max(kAgendaIconSlot, lines * QFontMetrics(font).lineSpacing()) + 2 * kAgendaRowPadding;
}

QSize EventAgendaRow::sizeHint() const {
    // Before the first layout there is no width to measure the wrapping with, so 400 stands in.
    const int w = width() > 0 ? width() : 400;
    return {w, heightForWidth(w)};
}

void EventAgendaRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Set once on the painter, so it fades text and icons alike.
    p.setOpacity(rowOpacity());
    const Theme& theme = Theme::of(this);
    // Dismissed and declined events share the strike-out and the grey title; only the opacity
    // tells them apart.
    const bool muted = m_state.dismissed || declinedByUser(m_state.event);
    const QFont titleFont = theme.text.bodyMedium.font();
    const QFontMetrics titleMetrics(titleFont);
    const int top = kAgendaRowPadding;

    QFont timeFont = theme.text.labelMedium.font();
    if (isAllDay(m_state.event)) {
        timeFont = theme.text.labelSmall.font();
        timeFont.setBold(true);
        timeFont.setCapitalization(QFont::AllUppercase);
        timeFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    }
    p.setFont(timeFont);
    p.setPen(timeColor());
    // The box has the title's line height, not the time font's, so the smaller time text is
    // centred on the title's first line.
    p.drawText(QRect(0, top, kAgendaTimeColumn - 4, titleMetrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(timeFont).elidedText(m_time, Qt::ElideRight, kAgendaTimeColumn - 4));

    // The strike-out goes on a copy. Wrapping below still uses titleFont, the font heightForWidth
    // measured with.
    QFont drawn = titleFont;
    drawn.setStrikeOut(muted);
    p.setFont(drawn);
    p.setPen(muted ? theme.colors.textSecondary : theme.colors.textPrimary);
    const int tw = titleWidth(width());
    int y = top;
    for (const QString& line : agendaElidedLines(m_title, titleFont, tw, 2)) {
        p.drawText(QRect(kAgendaTimeColumn, y, tw, titleMetrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += titleMetrics.lineSpacing();
    }
    const QRect firstLine(0, top, width(), titleMetrics.lineSpacing());
    if (showsNoteIcon()) {
        QRect box = noteIconRect();
        box.moveTop(firstLine.center().y() - box.height() / 2);
        IconPainter::paint(p, box, kAgendaNoteGlyph, 16, kAgendaNoteColor);
    }
    if (showsRestore()) {
        QRect box = restoreRect();
        box.moveTop(firstLine.center().y() - box.height() / 2);
        IconPainter::paint(p, box, kAgendaRestoreGlyph, 16, theme.colors.textSecondary);
    }
}

// ---- EventAgendaCard ------------------------------------------------------------------------------

EventAgendaCard::EventAgendaCard(EventAgendaActions actions, QWidget* parent)
    : QWidget(parent)
    , m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("eventAgendaCard"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Replaces all rows. The old ones are deleted at once, so a pointer obtained from row() is invalid
// after this call.
void EventAgendaCard::setContent(const QList<GoogleCalendarEvent>& events, const QSet<QString>& dismissed,
                                 const QHash<QString, QString>& noteMap, const QString& emptyText) {
    qDeleteAll(m_rows);
    m_rows.clear();
    m_emptyText = emptyText;
    for (const GoogleCalendarEvent& event : orderAgendaEvents(events)) {
        auto* row = new EventAgendaRow(agendaRowState(event, dismissed, noteMap), m_actions, this);
        // A child added to a parent that is already visible stays hidden until it is shown.
        row->show();
        m_rows << row;
    }
    updateGeometry();
    // Rows are placed here as well as in resizeEvent, because new content of the same total height
    // brings no resize.
    place();
    update();
}

// Null when no row has the id; otherwise the pointer is good until the next setContent.
EventAgendaRow* EventAgendaCard::row(const QString& eventId) const {
    for (EventAgendaRow* row : m_rows)
        if (row->state().event.id() == eventId)
            return row;
    return nullptr;
}

// Must add up the same margins and inner width that place() uses. Two rows of 40 give 12 + 80 =
// 92. An empty card is as high as one line of text with its padding.
int EventAgendaCard::heightForWidth(int width) const {
    const int inner = width - kAgendaCardLeft - kAgendaCardRight;
    if (m_rows.isEmpty())
        return QFontMetrics(Theme::of(this).text.bodyMedium.font()).lineSpacing() + 2 * kAgendaRowPadding +
               2 * kAgendaCardVertical;
    int h = 2 * kAgendaCardVertical;
    for (const EventAgendaRow* row : m_rows)
        h += row->heightForWidth(inner);
    return h;
}

QSize EventAgendaCard::sizeHint() const {
    const int w = width() > 0 ? width() : 400;
    return {w, heightForWidth(w)};
}

void EventAgendaCard::resizeEvent(QResizeEvent*) {
    place();
}

void EventAgendaCard::place() {
    const int inner = width() - kAgendaCardLeft - kAgendaCardRight;
    int y = kAgendaCardVertical;
    for (EventAgendaRow* row : m_rows) {
        // Each height is asked for at the inner width, since wrapping depends on it, and the next
        // row starts where this one ends.
        const int h = row->heightForWidth(inner);
        row->setGeometry(kAgendaCardLeft, y, inner, h);
        y += h;
    }
}

void EventAgendaCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = Theme::of(this);
    QPainterPath card;
    // The half-pixel inset puts the centre of the one-pixel border on pixel centres and keeps its
    // outer edge inside the widget.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(card, theme.colors.surface);
    p.setPen(QPen(agendaAlpha(theme.colors.border, 0.6), 1));
    p.drawPath(card);
    p.save();
    // Clipping to the card keeps the square-cornered stripe from sticking out at the rounded
    // corners. The clip is undone before the text is drawn.
    p.setClipPath(card);
    p.fillRect(QRectF(0, 0, 3, height()), agendaAlpha(kAgendaDefaultColor, 0.35));
    p.restore();
    if (!m_rows.isEmpty())
        return;
    QFont italic = theme.text.bodyMedium.font();
    italic.setItalic(true);
    p.setFont(italic);
    p.setPen(theme.colors.textSecondary);
    // Starts at 14 + 62 = 76, where the titles of rows would start, so the empty text lines up
    // with them.
    const QRect line(kAgendaCardLeft + kAgendaTimeColumn, 0, width() - kAgendaCardLeft - kAgendaTimeColumn - 8,
                     height());
    p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(italic).elidedText(m_emptyText, Qt::ElideRight, line.width()));
}

// ---- CompactEventRow ------------------------------------------------------------------------------

CompactEventRow::CompactEventRow(EventAgendaRowState state, EventAgendaActions actions, QWidget* parent)
    : EventPressRow(parent)
    , m_state(std::move(state))
    , m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("compactEventRow"));
    // The height is fixed because CompactEventList gets its own height by multiplying it by the
    // number of rows.
    setFixedHeight(kCompactRowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    onTap = [this](QPoint pos) { tapped(pos); };
    onMenu = [this](QPoint global) {
        // Guards against the row being deleted by a rebuild while its menu is open.
        QPointer<CompactEventRow> self(this);
        agendaOpenMenu(this, global, menuEntries(), [self](const QString& value) {
            if (self)
                self->choose(value);
        });
    };
}

QColor CompactEventRow::rowColor() const {
    return agendaAlpha(agendaEventColor(m_state.event).value_or(kAgendaDefaultColor), 0.8);
}

// Empty for an all-day event, for which paintEvent draws a dot instead.
QString CompactEventRow::timeText() const {
    return isAllDay(m_state.event) ? QString() : agendaTimeText(m_state.event);
}

QRect CompactEventRow::noteIconRect() const {
    return {width() - kCompactRowHeight, 0, kCompactRowHeight, kCompactRowHeight};
}

QList<ContextMenuEntry> CompactEventRow::menuEntries() const {
    // The list leaves dismissed events out, so its rows pass false for dismissed and always offer
    // Dismiss, never Restore.
    return eventAgendaMenuEntries(m_state.hasNote, false, false);
}

void CompactEventRow::choose(const QString& value) {
    runEventAgendaChoice(m_actions, this, m_state.event, value);
}

// As in the full row, a tap on the note icon ends here even without an id to open.
void CompactEventRow::tapped(QPoint pos) {
    if (m_state.hasNote && noteIconRect().contains(pos)) {
        if (m_state.noteId && m_actions.openNote)
            m_actions.openNote(*m_state.noteId);
        return;
    }
    if (m_actions.open)
        m_actions.open(m_state.event);
}

void CompactEventRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = Theme::of(this);
    int x = kCompactIndent;
    const QColor color = rowColor();
    // One column for the times and the all-day dot, so the titles of a day line up.
    const QFont timeFont = theme.text.labelSmall.font();
    const QFontMetrics timeMetrics(timeFont);
    // The sample text sets a common width for the times plus a gap of 8.
    const int column = timeMetrics.horizontalAdvance(QStringLiteral("12:00 PM")) + 8;
    if (isAllDay(m_state.event)) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(x, (height() - 6) / 2.0, 6, 6));
    } else {
        p.setFont(timeFont);
        p.setPen(color);
        const QString time = timeText();
        p.drawText(QRect(x, 0, std::max(column, timeMetrics.horizontalAdvance(time) + 2), height()),
                   Qt::AlignLeft | Qt::AlignVCenter, time);
        // A time wider than the sample pushes only its own title to the right. If the column is 60
        // and the time is 58 wide, x moves by 58 + 8 - 60 = 6; shorter times move nothing.
        x += std::max(0, timeMetrics.horizontalAdvance(time) + 8 - column);
    }
    x += column;
    QFont titleFont = theme.text.bodySmall.font();
    titleFont.setStrikeOut(declinedByUser(m_state.event));
    p.setFont(titleFont);
    p.setPen(theme.colors.textSecondary);
    // The title stops short of the note icon if there is one. The widths below are held at 0 or
    // more for rows too narrow for any title.
    const int right = m_state.hasNote ? noteIconRect().left() - 4 : width() - 4;
    p.drawText(QRect(x, 0, std::max(0, right - x), height()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(titleFont).elidedText(agendaTitle(m_state.event), Qt::ElideRight, std::max(0, right - x)));
    if (m_state.hasNote)
        IconPainter::paint(p, noteIconRect(), kAgendaNoteGlyph, 13, agendaAlpha(kAgendaDefaultColor, 0.5));
}

// ---- CompactEventList -----------------------------------------------------------------------------

CompactEventList::CompactEventList(EventAgendaActions actions, QWidget* parent)
    : QWidget(parent)
    , m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("compactEventList"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Dismissed events are removed before any row is built, so rows() can be empty although events
// were passed in. DayEventsSlot relies on this to decide whether to show itself.
void CompactEventList::setContent(const QList<GoogleCalendarEvent>& events, const QSet<QString>& dismissed,
                                  const QHash<QString, QString>& noteMap) {
    qDeleteAll(m_rows);
    m_rows.clear();
    QList<GoogleCalendarEvent> kept;
    for (const GoogleCalendarEvent& event : events)
        if (!dismissed.contains(event.id()))
            kept << event;
    for (const GoogleCalendarEvent& event : orderAgendaEvents(kept)) {
        auto* row = new CompactEventRow(agendaRowState(event, dismissed, noteMap), m_actions, this);
        row->show();
        m_rows << row;
    }
    updateGeometry();
    place();
}

// The width is ignored because rows never wrap. The extra 4 is the 2 above the first row, where
// place() starts, and 2 below the last: three rows give 58. An empty list takes no height.
int CompactEventList::heightForWidth(int) const {
    return m_rows.isEmpty() ? 0 : int(m_rows.size()) * kCompactRowHeight + 4;
}

QSize CompactEventList::sizeHint() const {
    return {width() > 0 ? width() : 300, heightForWidth(0)};
}

void CompactEventList::resizeEvent(QResizeEvent*) {
    place();
}

void CompactEventList::place() {
    int y = 2;
    for (CompactEventRow* row : m_rows) {
        row->setGeometry(0, y, width(), kCompactRowHeight);
        y += kCompactRowHeight;
    }
}

// ---- the slots ------------------------------------------------------------------------------------

namespace {

// The events of `day`: today's and tomorrow's through their own providers, a later day of the week from the
// upcoming days.
AsyncValue<QList<GoogleCalendarEvent>> agendaEventsOf(ProviderContainer& container, Date day) {
    // Today is read on each call, so the same day can move from the upcoming days to tomorrow's or
    // today's provider as the anchor advances.
    const Date today = container.read(todayAnchorProvider);
    if (day == today)
        return container.read(todayEventsProvider);
    if (day == today.addDays(1))
        return container.read(tomorrowEventsProvider);
    const AsyncValue<QList<DayEvents>> upcoming = container.read(upcomingEventsProvider);
    // Upcoming days without a value, whatever the cause, are passed on as loading, which the slot
    // answers by hiding.
    if (!upcoming.valuePtr())
        return AsyncValue<QList<GoogleCalendarEvent>>::loading();
    return AsyncValue<QList<GoogleCalendarEvent>>::data(eventsOnDay(*upcoming.valuePtr(), day));
}

} // namespace

DayAgendaSlot::DayAgendaSlot(ProviderContainer& container, Date day, QString emptyText, EventAgendaActions actions,
                             QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_day(day)
    , m_emptyText(std::move(emptyText))
    , m_card(new EventAgendaCard(std::move(actions), this)) {
    setObjectName(QStringLiteral("dayAgenda"));
    QPointer<DayAgendaSlot> self(this);
    // One callback serves every provider. It ignores the value it is given because rebuild() reads
    // all of them afresh, and the QPointer makes a call after the slot's deletion harmless.
    const auto later = [self](const auto&) {
        if (self)
            self->rebuild();
    };
    m_watches.push_back(container.listen(googleCalendarConnectedProvider, later));
    m_watches.push_back(container.listen(dismissedEventsProvider, later));
    m_watches.push_back(container.listen(eventNoteMapProvider, later));
    m_watches.push_back(container.listen(todayAnchorProvider, later));
    const Date today = container.read(todayAnchorProvider);
    // These day tests match the ones in agendaEventsOf, and the two must be changed together.
    if (day == today)
        m_watches.push_back(container.listen(todayEventsProvider, later));
    else if (day == today.addDays(1))
        m_watches.push_back(container.listen(tomorrowEventsProvider, later));
    else
        m_watches.push_back(container.listen(upcomingEventsProvider, later));
    rebuild();
}

// The listeners are let go first, while the card still exists; child widgets are deleted only
// later, in the base class destructor.
DayAgendaSlot::~DayAgendaSlot() {
    m_watches.clear();
}

void DayAgendaSlot::rebuild() {
    const AsyncValue<bool> connected = m_container.read(googleCalendarConnectedProvider);
    const AsyncValue<QList<GoogleCalendarEvent>> events = agendaEventsOf(m_container, m_day);
    // Shown only when the connection is known to be on and the events have a value. An empty list
    // of events still counts, and the card then shows its empty text.
    const bool show = connected.valuePtr() && *connected.valuePtr() && events.valuePtr();
    if (show)
        m_card->setContent(*events.valuePtr(), m_container.read(dismissedEventsProvider),
                           m_container.read(eventNoteMapProvider), m_emptyText);
    // Equality means the current state is the opposite of the wanted one. isHidden() is used
    // because isVisible() is also false when merely an ancestor is hidden.
    if (isHidden() == show)
        setVisible(show);
    updateGeometry();
    // No layout manages the card, so its geometry is set by hand here, since a content change need
    // not resize the slot, and again in resizeEvent.
    m_card->setGeometry(0, 0, width(), m_card->heightForWidth(width()));
    // The slot's height may have changed, to or from 0 when it was hidden or shown, and the list
    // view has to learn of it.
    VirtualListView::rowSizeChanged(this);
}

int DayAgendaSlot::heightForWidth(int width) const {
    // A hidden slot reports no height, so it leaves no gap between its neighbours.
    return isHidden() ? 0 : m_card->heightForWidth(width);
}

QSize DayAgendaSlot::sizeHint() const {
    const int w = width() > 0 ? width() : 400;
    return {w, heightForWidth(w)};
}

void DayAgendaSlot::resizeEvent(QResizeEvent*) {
    m_card->setGeometry(0, 0, width(), m_card->heightForWidth(width()));
}

DayEventsSlot::DayEventsSlot(ProviderContainer& container, Date day, EventAgendaActions actions, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_day(day)
    , m_list(new CompactEventList(std::move(actions), this)) {
    setObjectName(QStringLiteral("dayEvents"));
    QPointer<DayEventsSlot> self(this);
    const auto later = [self](const auto&) {
        if (self)
            self->rebuild();
    };
    // These are the three providers that rebuild() reads. Unlike the agenda slot, this one takes
    // its events from the upcoming days whatever the day is.
    m_watches.push_back(container.listen(upcomingEventsProvider, later));
    m_watches.push_back(container.listen(dismissedEventsProvider, later));
    m_watches.push_back(container.listen(eventNoteMapProvider, later));
    rebuild();
}

DayEventsSlot::~DayEventsSlot() {
    m_watches.clear();
}

void DayEventsSlot::rebuild() {
    const AsyncValue<QList<DayEvents>> upcoming = m_container.read(upcomingEventsProvider);
    const QList<GoogleCalendarEvent> events =
        upcoming.valuePtr() ? eventsOnDay(*upcoming.valuePtr(), m_day) : QList<GoogleCalendarEvent>{};
    m_list->setContent(events, m_container.read(dismissedEventsProvider), m_container.read(eventNoteMapProvider));
    // Asked after setContent and of the rows, not of the events, so a day whose events are all
    // dismissed is hidden too.
    const bool show = !m_list->rows().isEmpty();
    if (isHidden() == show)
        setVisible(show);
    updateGeometry();
    m_list->setGeometry(0, 0, width(), m_list->heightForWidth(width()));
    VirtualListView::rowSizeChanged(this);
}

int DayEventsSlot::heightForWidth(int width) const {
    return isHidden() ? 0 : m_list->heightForWidth(width);
}

QSize DayEventsSlot::sizeHint() const {
    const int w = width() > 0 ? width() : 300;
    return {w, heightForWidth(w)};
}

void DayEventsSlot::resizeEvent(QResizeEvent*) {
    // The list is not in a layout, so it has to follow the slot's width here.
    m_list->setGeometry(0, 0, width(), m_list->heightForWidth(width()));
}

// The parent owns the returned widget; without a parent the caller does. The slot keeps a
// reference to the container, which must outlive it.
QWidget* makeDayAgenda(ProviderContainer& container, Date day, const QString& emptyText, QWidget* parent,
                       RouteNavigator* navigator) {
    return new DayAgendaSlot(container, day, emptyText, eventAgendaActions(container, navigator), parent);
}

QWidget* makeDayEvents(ProviderContainer& container, Date day, QWidget* parent, RouteNavigator* navigator) {
    return new DayEventsSlot(container, day, eventAgendaActions(container, navigator), parent);
}

} // namespace korvella
